// SPDX-License-Identifier: MIT
// Writes the console host's manual page and bash completion from the source of its --help,
// at build time:  varnok_extract_docs VERSION MANPAGE COMPLETION
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/manual.h"

namespace {

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "varnok_extract_docs: cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VERSION MANPAGE COMPLETION\n", argv[0]);
        return 2;
    }
    bool written =
        WriteFile(argv[2], cli::ManPage(argv[1])) && WriteFile(argv[3], cli::BashCompletion());
    return written ? 0 : 1;
}
