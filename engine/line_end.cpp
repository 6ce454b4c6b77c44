// SPDX-License-Identifier: MIT
#include "engine/line_end.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// Starts as CR LF, so lines end that way until SetLineEnd asks for LF alone.
std::string_view lineEnd = kCrLf;

}  // namespace

void SetLineEnd(bool lfOnly) {
    lineEnd = lfOnly ? kLf : kCrLf;
}

// The view refers to a string literal, so it stays valid even after a later SetLineEnd.
std::string_view LineEnd() {
    return lineEnd;
}
