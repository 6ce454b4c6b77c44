// SPDX-License-Identifier: MIT
// The line end of every line the engine writes: CR LF, or LF alone when the request asks for
// it ("/lf"). Outputs, run files and merges all end their lines with it, so a sorted output
// holds one kind of line end throughout. Process-wide, like the delimiter set: set by the
// request on its thread before any writer starts, and only read while the request runs (also
// by the background thread that writes runs, which starts its work after that).
#pragma once

#include <string_view>

// Makes LineEnd() LF alone (`lfOnly`) or CR LF.
void SetLineEnd(bool lfOnly);

// "\r\n" or "\n".
std::string_view LineEnd();
