// SPDX-License-Identifier: MIT
#include "engine/error_report.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/system_error.h"

// Reports each error first to the request's callback as an error call, then, unless silent
// reporting is on, as a bracketed line on standard output under console reporting or in the
// platform's error box. The format and system-error routines build their message and pass it to
// ReportError, each falling back to a fixed-size text when memory runs out.
int consoleReporting = 0;

namespace {

bool silentReporting = false;

}  // namespace

void SetConsoleReporting(int flag) {
    consoleReporting = flag;
}

void SetSilentReporting(bool silent) {
    silentReporting = silent;
}

bool SilentReporting() {
    return silentReporting;
}

void ReportError(ProgressCallback callback, void* user, const char* caption, const char* message) {
    if (callback) {
        callback(caption, message, 0, true, user);  // the answer to an error call is ignored
    }
    if (silentReporting)
        return;
    if (consoleReporting != 0) {
        std::printf("[%s] %s\n", caption, message);
        std::fflush(stdout);
    } else {
        platform::ShowErrorBox(caption, message);
    }
}

void ReportErrorFormat(ProgressCallback callback, void* user, const char* caption,
                       const char* format, const char* argument) {
    // Names have no length limit, so the message is sized to fit rather than cut; without
    // memory for that, it is cut to the 2,047 characters that fit here.
    int length = std::snprintf(nullptr, 0, format, argument);
    std::string message;
    try {
        // A negative length from snprintf (an encoding error) leaves the message empty; otherwise
        // the string holds exactly the text, and the write below gets one more byte for its
        // terminating zero.
        message.assign(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    } catch (const std::bad_alloc&) {
        char cut[2048];
        std::snprintf(cut, sizeof cut, format, argument);
        ReportError(callback, user, caption, cut);
        return;
    }
    std::snprintf(message.data(), message.size() + 1, format, argument);
    ReportError(callback, user, caption, message.c_str());
}

std::string TrimSystemText(std::string text) {
    std::size_t end = text.size();
    while (end > 0) {
        // As a signed char, bytes 128 to 255 are negative and fail `c > 32`, so they are trimmed
        // with blanks and control characters; "Access denied. \r\n" becomes "Access denied".
        signed char c = static_cast<signed char>(text[end - 1]);
        if (c != '.' && c > 32)
            break;
        --end;
    }
    text.resize(end);
    return text;
}

void ReportSystemError(ProgressCallback callback, void* user, int code) {
    std::string text;
    try {
        text = TrimSystemText(platform::SystemErrorText(code));
    } catch (const std::bad_alloc&) {
        // The report that memory ran out must not need memory itself.
        char fallback[32];
        // 32 bytes hold "Error " with any int value, so this text is never cut.
        std::snprintf(fallback, sizeof fallback, "Error %d", code);
        ReportError(callback, user, "System Error",
                    code == ENOMEM ? "Cannot allocate memory" : fallback);
        return;
    }
    ReportError(callback, user, "System Error", text.c_str());
}

void ReportLastError(ProgressCallback callback, void* user) {
    ReportSystemError(callback, user, platform::LastError());
}

void ReportReason(ProgressCallback callback, void* user, int code) {
    // Only silent reporting with a known reason adds the system text; every other case reports
    // nothing more.
    if (silentReporting && code != 0)
        ReportSystemError(callback, user, code);
}
