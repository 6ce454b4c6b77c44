// SPDX-License-Identifier: MIT
// The output plan: the name of every output file of a request, and the clearing of old files
// of those names before they are written again.
//
// Names are built from the output file (stem B, extension E, ".txt" when it has none) or,
// for an output folder P, from each source's file name (N, E), with the suffix X and each
// domain D ("." turned into "_"): B X E, B_D X E, P N X E, P N_D X E. In split mode the plan
// holds the template B X E (or P N X E) and the point after B (or N) where each domain met
// in the text is inserted.
//
// Data path: before the data path: the names the writers write to.
#pragma once

#include <string>

#include "engine/request.h"

// The position of the extension dot of `name`: the last "." after the last path separator,
// or npos.
std::size_t ExtensionDot(const std::string& name);

// Fills `request.plan` (names, shared slots, insertion point): for the output
// file when `source` is null, otherwise for that source in the output folder.
void PlanOutputs(ExtractRequest& request, const std::string* source);

// Deletes the old file `name`, if there is one, before an output of that name is written.
// False, with the system's reason in `*reason`, when a file of that name is there and cannot
// be deleted. Nothing asks first whether it exists: a failed existence test would leave an old
// file for the new lines to be added to; a deletion that fails counts only when the file is
// there (a read-only folder refuses to delete what it does not hold).
bool RemoveOldOutput(const std::string& name, int* reason);

// Deletes every planned file that exists. Reports under "ExtractHost::ExtractDomains" and
// returns false, ending the request, when one cannot be deleted or is a source.
bool ClearOutputs(ExtractRequest& request);

// The part of a split output's name that a domain gives: the domain with A-Z in lower case and
// ".", "/" and "\\" turned into "_". Reuses `tag`'s storage.
void SplitTag(const char* domain, std::size_t length, std::string* tag);

// Composes into `name` the split output for a domain: the template up to the insertion point,
// "_", the domain with A-Z in lower case and ".", "/" and "\" turned into "_", and the rest
// of the template. Reuses `name`'s storage.
void SplitOutputName(const std::string& outputTemplate, std::size_t insertPoint, const char* domain,
                     std::size_t length, std::string* name);
