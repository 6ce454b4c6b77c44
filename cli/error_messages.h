// SPDX-License-Identifier: MIT
// ErrorMessages words the engine's error reports as a Unix tool words its messages: one line
// "FILE: reason" for each failure (the program's name is put in front by the caller), the
// engine's caption left out, as it names the engine's code rather than anything the person
// gave. The engine runs with silent reporting, so each failure to open, read or remove a file
// is followed by a "System Error" report with the system's reason, which completes the line
// of that file; reports of missing files get their reason from the file system, asked through
// the function given. Names are shown as the person gave them (standard input and output
// rather than the host's stand-ins for them). Not thread-safe: used on the request's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class ErrorMessages {
  public:
    // The name to show for a path the engine reports.
    using ShownName = std::function<std::string(const std::string& path)>;
    // Why `path` is not found (as a folder with `folder`): the system's text, such as "No such
    // file or directory", "Permission denied" or "Not a directory".
    using MissingReason = std::function<std::string(const std::string& path, bool folder)>;

    ErrorMessages(ShownName shownName, MissingReason missingReason);

    // Takes one error report of the engine and returns the lines it completes: none while a
    // report waits for its reason, one or two otherwise.
    std::vector<std::string> Take(std::string_view caption, std::string_view message);
    // The line of a report still waiting for its reason, worded without one.
    std::vector<std::string> Flush();

  private:
    std::string Shown(std::string_view path) const;

    ShownName shownName_;
    MissingReason missingReason_;
    // A failure to open, read or remove a file, waiting for the reason that follows it: what
    // comes before the reason, and the whole line to say without one.
    std::optional<std::pair<std::string, std::string>> waiting_;
};

}  // namespace cli
