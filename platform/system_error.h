// SPDX-License-Identifier: MIT
// The system's own text for an error code (an errno value), as the system words it.
#pragma once

#include <string>

namespace platform {

// Empty when the system has no text for the code.
std::string SystemErrorText(int code);

}  // namespace platform
