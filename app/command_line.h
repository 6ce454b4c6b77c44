// SPDX-License-Identifier: MIT
// The windowed application's command line: its own two options, --help and --version, which
// are answered on standard output before any window system is touched, and Qt's standard
// options (-style, -platform, ...), which are left to Qt. Any other option is a usage error.
// Arguments that are not options change nothing.
//
// Pure functions over the argument texts; no Qt, any thread.
#pragma once

#include <string>
#include <vector>

struct AppCommandLine {
    enum class Action {
        Run,         // open the window, with Qt's options left in place for Qt
        Help,        // print helpText() and end with 0
        Version,     // print versionText() and end with 0
        UsageError,  // print `message` and a hint on standard error, and end with 2
    };
    Action action = Action::Run;
    std::string message;  // for a usage error: what is wrong, without the program's name
};

// Reads `arguments` (without the program's name). --help wins over --version, and both over a
// usage error that comes after them; the first usage error is the one told.
AppCommandLine parseAppCommandLine(const std::vector<std::string>& arguments);

// The text --help prints, and the one --version prints.
std::string helpText();
std::string versionText();
