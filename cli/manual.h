// SPDX-License-Identifier: MIT
// The console host's manual, written once: --help, the manual page varnok-extract(1) and the
// bash completion are rendered from the same sections and from the option table of
// command_line.h, so they cannot drift apart. Pure functions; any thread.
#pragma once

#include <string>

namespace cli {

// The text of --help, wrapped to 80 columns.
std::string HelpText();

// The manual page in roff (man(7) macros), for the given version.
std::string ManPage(const std::string& version);

// A bash completion script for varnok-extract: option names anywhere, file names for SOURCES
// (after the last comma) and OUTPUT, nothing for DOMAINS, designed options after the three.
std::string BashCompletion();

}  // namespace cli
