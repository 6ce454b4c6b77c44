// SPDX-License-Identifier: MIT
#include "platform/system_error.h"

#include <cstring>

namespace platform {

std::string SystemErrorText(int code) {
    char buffer[1024];
    // GNU strerror_r returns the text, which may or may not be in `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace platform
