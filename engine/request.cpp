// SPDX-License-Identifier: MIT
#include "engine/request.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/error_report.h"
#include "engine/line_end.h"
#include "engine/out_file.h"
#include "engine/scanner.h"
#include "platform/ascii.h"

namespace {

constexpr const char* kCaption = "ExtractHost::ExtractDomains";

// The console prefix, at the very start of the option string only.
constexpr std::string_view kConsolePrefixes[] = {"/console", "-console"};
// Options that carry a value after their name (written without their "/" or "-").
constexpr std::string_view kSuffixOption = "sfx=";
constexpr std::string_view kDelimitersOption = "delim=";
constexpr std::string_view kSilentOption = "silent";

bool HasOptionMark(const char* word) {
    return word[0] == '/' || word[0] == '-';
}

// Whether `word` is the option `name` (given without its "/"), written with "/" or "-".
bool IsOption(const char* word, std::string_view name) {
    return HasOptionMark(word) && platform::EqualFolded(word + 1, name);
}

// The value of `word` when it is the option `name` (ending in "="), or nullptr.
const char* OptionValue(const char* word, std::string_view name) {
    if (!HasOptionMark(word) || !platform::StartsWithFolded(word + 1, name))
        return nullptr;
    return word + 1 + name.size();
}

// Splits `text` in place at every `separator` and hands each non-empty item to `take`,
// which returns false to stop.
template <typename Take>
void SplitInPlace(char* text, char separator, Take take) {
    char* item = text;
    for (char* p = text;; ++p) {
        if (*p == separator || *p == '\0') {
            bool last = *p == '\0';
            *p = '\0';
            if (*item != '\0' && !take(item))
                return;
            if (last)
                return;
            item = p + 1;
        }
    }
}

// Copies the non-empty comma-separated items of `text` into `list`, splitting `text` in
// place. False when there are more than `limit`.
bool SplitList(char* text, std::size_t limit, std::vector<std::string>* list) {
    bool fits = true;
    SplitInPlace(text, ',', [&](char* item) {
        fits = list->size() < limit;
        if (fits)
            list->emplace_back(item);
        return fits;
    });
    return fits;
}

// The value of a "/delim=" item read as a hexadecimal number, as "%x" reads one: blanks,
// a sign and a "0x" prefix may come first, and the number ends at the first byte that is not
// a hexadecimal digit. False when no digit follows ("", "zz", "0x", "0xg").
bool ParseHexItem(const std::string& item, unsigned int* value) {
    std::size_t i = 0;
    while (i < item.size() && std::isspace(static_cast<unsigned char>(item[i])))
        ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-'))
        negative = item[i++] == '-';
    if (i + 1 < item.size() && item[i] == '0' && (item[i + 1] == 'x' || item[i + 1] == 'X'))
        i += 2;  // the digits must follow: "0x" alone is no number
    // As "%x" reads it: a number too large for 64 bits is the largest one, whatever its sign.
    std::size_t digits = 0;
    std::uint64_t number = 0;
    bool overflow = false;
    for (; i < item.size() && std::isxdigit(static_cast<unsigned char>(item[i])); ++i, ++digits) {
        char c = item[i];
        unsigned int digit = c <= '9' ? static_cast<unsigned int>(c - '0')
                                      : static_cast<unsigned int>((c | 0x20) - 'a' + 10);
        if (number > (UINT64_MAX >> 4))
            overflow = true;
        number = number * 16 + digit;
    }
    if (digits == 0)
        return false;
    if (overflow)
        number = UINT64_MAX;
    else if (negative)
        number = 0 - number;
    *value = static_cast<unsigned int>(number);
    return true;
}

// The delimiter bytes of a "/delim=" list: each comma-separated item is read as a
// hexadecimal number and its low byte taken. A zero byte ends the list; an item without
// hexadecimal digits ("0x" or "zz", say) is passed over.
std::string ParseDelimiterList(const char* list) {
    std::string bytes;
    std::string copy = list;
    std::size_t begin = 0;
    while (begin <= copy.size() && bytes.size() < ExtractRequest::kMaxDelimiters) {
        std::size_t end = copy.find(',', begin);
        if (end == std::string::npos)
            end = copy.size();
        unsigned int value = 0;
        if (ParseHexItem(copy.substr(begin, end - begin), &value)) {
            unsigned char byte = static_cast<unsigned char>(value & 0xFF);
            if (byte == 0)
                break;
            bytes.push_back(static_cast<char>(byte));
        }
        begin = end + 1;
    }
    return bytes;
}

// Applies the words of `options` to the request. Returns the first unknown word, or nullptr.
const char* ParseOptions(char* options, ExtractRequest* request) {
    const char* unknown = nullptr;
    SplitInPlace(options, ' ', [&](char* word) {
        if (IsOption(word, "eo")) {
            request->emailsOnly = true;
        } else if (IsOption(word, "s")) {
            request->sort = true;
        } else if (IsOption(word, "sd")) {
            request->sort = true;
            request->dedup = true;
        } else if (IsOption(word, "sf")) {
            request->singleFile = true;
            request->filePerSource = false;
        } else if (IsOption(word, "sfpf")) {
            if (!request->singleFile)
                request->filePerSource = true;
        } else if (IsOption(word, "excl")) {
            request->exclude = true;
        } else if (const char* suffix = OptionValue(word, kSuffixOption)) {
            request->suffix = suffix;
        } else if (const char* list = OptionValue(word, kDelimitersOption)) {
            request->delimiters = ParseDelimiterList(list);
        } else if (IsOption(word, "ef")) {
            request->fieldsMode = true;
        } else if (IsOption(word, "lf")) {
            request->lfLineEnds = true;
        } else if (IsOption(word, kSilentOption)) {
            // Read before anything else (HasSilentOption).
        } else {
            unknown = word;
            return false;
        }
        return true;
    });
    return unknown;
}

// Whether one of the blank-separated words of `options` is the silent option. Read before the
// lists are, so that their errors are already reported silently; `options` is not changed.
bool HasSilentOption(const char* options) {
    std::string_view words = options;
    while (!words.empty()) {
        std::size_t blank = words.find(' ');
        std::string_view word = words.substr(0, blank);
        if (word.size() > 1 && (word[0] == '/' || word[0] == '-') &&
            platform::EqualFolded(word.substr(1), kSilentOption)) {
            return true;
        }
        if (blank == std::string_view::npos)
            break;
        words.remove_prefix(blank + 1);
    }
    return false;
}

// Reads the console prefix and returns where the options proper begin.
char* ApplyConsolePrefix(char* options) {
    for (std::string_view prefix : kConsolePrefixes) {
        if (!platform::StartsWithFolded(options, prefix))
            continue;
        char after = options[prefix.size()];
        if (after == '\0' || after == ' ') {
            SetConsoleReporting(1);
            return options + prefix.size();
        }
        // The prefix run into a word: reporting goes to the error box, and the whole word is
        // read as an option (and refused).
        SetConsoleReporting(0);
        return options;
    }
    return options;
}

}  // namespace

ExtractRequest::ExtractRequest(ProgressCallback callback_, void* user_)
    : callback(callback_), user(user_) {
    sources.reserve(kMaxSources);
    domains.reserve(kMaxDomains);
}

ExtractRequest::~ExtractRequest() {
    // Only a request that ended by an exception gets here with its outputs open: they are
    // finished all the same, and nothing may leave.
    try {
        FinishOutputs();
    } catch (...) {
    }
}

void ExtractRequest::FinishOutputs() {
    if (finished_)
        return;
    finished_ = true;
    sharedOutputs.CloseAll(&breakFlag);
    // Every writer has closed: each output that lost lines says how many, once.
    for (const auto& [name, lines] : pool.TakeLostLines())
        ReportLostLines(callback, user, lines, name);
}

const RequestedList& ExtractRequest::Requested() {
    if (!requested)
        requested = std::make_unique<RequestedList>(domains);
    return *requested;
}

bool ExtractRequest::IsSourceFile(const std::string& path) const {
    platform::FileIdentity identity;
    if (!platform::Files().Identity(path, &identity))
        return false;
    for (const platform::FileIdentity& source : sourceIdentities) {
        if (source == identity)
            return true;
    }
    return false;
}

bool FileExists(const std::string& path) {
    return platform::Files().Exists(path);
}

bool IsDirectory(const std::string& path) {
    return platform::Files().IsFolder(path);
}

bool ParseRequest(char* sources, char* domains, const char* output, char* options,
                  ExtractRequest* request) {
    ProgressCallback callback = request->callback;
    void* user = request->user;
    char empty[1] = "";
    if (!sources)
        sources = empty;
    if (!domains)
        domains = empty;
    if (!options)
        options = empty;

    SetSilentReporting(HasSilentOption(options));
    char* optionWords = ApplyConsolePrefix(options);

    if (!SplitList(sources, ExtractRequest::kMaxSources, &request->sources)) {
        ReportError(callback, user, kCaption, "Too many source files.");
        return false;
    }
    if (request->sources.empty()) {
        ReportError(callback, user, kCaption, "You must specify at least one source file.");
        return false;
    }

    if (!SplitList(domains, ExtractRequest::kMaxDomains, &request->domains)) {
        ReportError(callback, user, kCaption, "Too many domains.");
        return false;
    }
    if (request->domains.empty()) {
        // No domain: nothing is excluded, so every address goes to an output.
        request->domains.emplace_back();
        request->exclude = true;
    }

    if (!output || *output == '\0') {
        ReportError(callback, user, kCaption, "You must specify the output file or folder.");
        return false;
    }
    request->output = output;
    char last = request->output.back();
    request->outputIsFolder = last == '\\' || last == '/';

    if (const char* unknown = ParseOptions(optionWords, request)) {
        ReportErrorFormat(callback, user, kCaption, "Unknown option: %s", unknown);
        return false;
    }
    SetDelimiters(request->delimiters.c_str());
    SetLineEnd(request->lfLineEnds);

    for (const std::string& source : request->sources) {
        if (!FileExists(source)) {
            ReportErrorFormat(callback, user, kCaption, "File not found: %s", source.c_str());
            return false;
        }
    }
    if (request->outputIsFolder) {
        if (request->singleFile) {
            ReportError(callback, user, kCaption, "You must specify output file.");
            return false;
        }
        if (!IsDirectory(request->output)) {
            ReportErrorFormat(callback, user, kCaption, "Folder not found: %s",
                              request->output.c_str());
            return false;
        }
    } else if (request->filePerSource) {
        ReportError(callback, user, kCaption, "You must specify output folder.");
        return false;
    }
    return true;
}
