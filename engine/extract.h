// SPDX-License-Identifier: MIT
// ExtractHost::ExtractDomains: one whole extraction request, from the argument strings to
// the finished outputs. The C entry point ExtractDomains (include/varnok.h) calls it.
//
// Data path: the start of the data path: request -> output plan -> for each source, ProcessFile
// (reader -> scanner -> router -> writer -> sorter -> file layer).
#pragma once

#include "include/varnok.h"

namespace ExtractHost {

void ExtractDomains(char* sources, char* domains, const char* output, char* options,
                    ProgressCallback callback, void* user);

}  // namespace ExtractHost
