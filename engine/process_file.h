// SPDX-License-Identifier: MIT
// ExtractHost::ProcessFile: the work of a request on one source file. Reads it line by
// line, selects each line by the domain of its address or by a field value, and writes the
// whole line or the address alone to the output it belongs to.
//
// The outputs of this source are finished (written, sorted, merged) before it returns;
// split-mode outputs are added to the request's `sharedOutputs` and finished with the
// request. Runs on the request's thread.
//
// Data path: one source through the whole path: reader -> scanner -> router -> writer.
#pragma once

#include <string>

#include "engine/request.h"

namespace ExtractHost {

// Sets `request.breakFlag` when the callback asks to stop.
void ProcessFile(const std::string& source, ExtractRequest& request);

}  // namespace ExtractHost
