// SPDX-License-Identifier: MIT
#include "platform/message_box.h"

#include <cstdio>

namespace platform {
namespace {

// The context is ignored; fflush makes the line appear at once even when standard error has been
// made buffered.
void PrintOnStandardError(const char* caption, const char* message, void*) {
    std::fprintf(stderr, "[%s] %s\n", caption, message);
    std::fflush(stderr);
}

ErrorBoxHandler errorBoxHandler = PrintOnStandardError;
void* errorBoxContext = nullptr;

}  // namespace

void SetErrorBoxHandler(ErrorBoxHandler handler, void* context) {
    // A null handler restores the default and drops the context, so an old context is never passed
    // on with the default line.
    errorBoxHandler = handler ? handler : PrintOnStandardError;
    errorBoxContext = handler ? context : nullptr;
}

void ShowErrorBox(const char* caption, const char* message) {
    errorBoxHandler(caption, message, errorBoxContext);
}

}  // namespace platform
