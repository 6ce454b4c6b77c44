// SPDX-License-Identifier: MIT
// The engine's one error path: every failure is reported once, where it happens, through
// the request's ProgressCallback as an error call and then to the person, either as a line
// on standard output (console reporting) or in the host's error box.
//
// The routines run on the thread of the request. `consoleReporting` is process-wide and is
// written only at the start of a request.
//
// Data path: beside the data path: every stage reports its failures here.
#pragma once

#include <string>

#include "include/varnok.h"

// 1 while errors are printed on standard output instead of shown in the error box.
// Changed only by a request that starts with the console prefix.
extern int consoleReporting;

void SetConsoleReporting(int flag);

// Silent reporting: errors reach the person only through the callback, neither printed nor
// shown in the error box, and the failure to open, read or remove a file is followed by a
// report of the system's reason (ReportReason), for a host that words its own messages; an
// output's failure is reported as "Error while writing file: %s" and its reason. Set by every
// request at its start, from its "/silent" option; the console prefix then has no effect.
void SetSilentReporting(bool silent);
bool SilentReporting();

// Reports `message` under `caption`.
void ReportError(ProgressCallback callback, void* user, const char* caption, const char* message);

// Reports `format` with its one "%s" filled with `argument`, under `caption`.
void ReportErrorFormat(ProgressCallback callback, void* user, const char* caption,
                       const char* format, const char* argument);

// Reports the system's text for the error code `code` (an errno value) under "System Error".
void ReportSystemError(ProgressCallback callback, void* user, int code);

// ReportSystemError with the calling thread's last error code.
void ReportLastError(ProgressCallback callback, void* user);

// In silent reporting, ReportSystemError for `code`, the reason of the failure just reported;
// otherwise, or for a code of 0 (no reason known), nothing, so that the designed messages stay
// as they are for every other host.
void ReportReason(ProgressCallback callback, void* user, int code);

// The system text cut after its last character worth keeping: trailing full stops, blanks,
// control characters and bytes 128 to 255 are dropped.
std::string TrimSystemText(std::string text);
