// SPDX-License-Identifier: MIT
// The parsing and validation of a request against the model: the lists, the console prefix,
// silent reporting, the options and their values, the delimiter list, and the one error reported,
// first in the designed order. The disk is a stand-in: a name exists unless it starts with "!", and
// it is a folder when it ends with "/" or "\".
//
// Input: the sources, the domains, the output and the options, separated by line ends.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/error_report.h"
#include "engine/request.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "tests/engine/model.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool NameExists(const std::string& name) {
    return !name.empty() && name[0] != '!';
}

bool NameIsFolder(const std::string& name) {
    return NameExists(name) && (name.back() == '/' || name.back() == '\\');
}

// The stand-in disk: only the existence and folder tests are asked.
class NamedFiles : public platform::PosixFileSystem {
  public:
    bool Exists(const std::string& path) override { return NameExists(path); }
    bool IsFolder(const std::string& path) override { return NameIsFolder(path); }
};

NamedFiles namedFiles;

int Record(const char* title, const char* text, int, bool isError, void* user) {
    if (isError)
        static_cast<std::vector<std::string>*>(user)->push_back(std::string(title) + "|" + text);
    return 0;
}

void Quiet(const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetFilesForTesting(&namedFiles);
    platform::SetErrorBoxHandler(Quiet, nullptr);
    // Console reporting prints on standard output, which libFuzzer does not use.
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> fields(4);
    std::size_t field = 0;
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n' && field < 3) {
            ++field;
        } else if (c != '\0') {
            fields[field] += c;
        }
    }
    std::string sources = fields[0], domains = fields[1], options = fields[3];
    const std::string& output = fields[2];

    std::vector<std::string> errors;
    ExtractRequest request(Record, &errors);
    SetConsoleReporting(0);
    bool parsed =
        ParseRequest(sources.data(), domains.data(), output.c_str(), options.data(), &request);

    model::Request expected;
    std::string error = model::ParseArguments(fields[0], fields[1], output, fields[3], &expected);
    if (error.empty())
        error = model::CheckOnDisk(expected, NameExists, NameIsFolder);
    const std::string what = "sources " + Shown(fields[0]) + ", domains " + Shown(fields[1]) +
                             ", output " + Shown(output) + ", options " + Shown(fields[3]);
    Check(parsed == error.empty(), [&] { return "whether " + what + " is accepted"; });
    Check(errors == (error.empty() ? std::vector<std::string>{} : std::vector<std::string>{error}),
          [&] {
              return "the error of " + what + ": " + (errors.empty() ? "none" : Shown(errors[0])) +
                     " against " + Shown(error);
          });
    Check(consoleReporting == (expected.consoleReporting ? 1 : 0),
          [&] { return "console reporting after " + what; });
    Check(SilentReporting() == expected.silentReporting,
          [&] { return "silent reporting after " + what; });
    SetConsoleReporting(0);
    if (!parsed)
        return 0;
    Check(request.sources == expected.sources, [&] { return "the sources of " + what; });
    Check(request.domains == expected.domains, [&] { return "the domains of " + what; });
    Check(request.emailsOnly == expected.emailsOnly && request.sort == expected.sort &&
              request.dedup == expected.dedup && request.singleFile == expected.singleFile &&
              request.filePerSource == expected.filePerSource &&
              request.exclude == expected.exclude && request.fieldsMode == expected.fieldsMode &&
              request.outputIsFolder == expected.outputIsFolder &&
              request.lfLineEnds == expected.lfLineEnds,
          [&] { return "the flags of " + what; });
    Check(request.suffix == expected.suffix, [&] { return "the suffix of " + what; });
    Check(request.delimiters == expected.delimiters, [&] {
        return "the delimiters of " + what + ": " + Shown(request.delimiters) + " against " +
               Shown(expected.delimiters);
    });
    return 0;
}
