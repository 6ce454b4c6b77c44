// SPDX-License-Identifier: MIT
#include "app/form_request.h"

#include "resources/resource_ids.h"

#include <cstdio>
#include <optional>

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The first character of the UTF-8 text `text` outside ASCII: its bytes and its code point.
// A byte that starts no valid sequence stands for itself.
struct Character {
    std::string bytes;
    char32_t codePoint = 0;
};
std::optional<Character> firstNonAscii(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            continue;
        // The sequence length comes from the lead byte alone: 0xC3 gives 2, 0xE2 gives 3, and a
        // byte from 0x80 to 0xBF gives 1.
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Only the lead byte's payload bits are kept. For "é" (C3 A9) this gives 0x03, and the
        // loop below makes (0x03 << 6) | 0x29 = 0xE9.
        char32_t codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        // A lone byte, or a sequence cut short by the end of the text, is reported as its lead
        // byte with that byte's value as its code point.
        if (length == 1 || i + length > text.size())
            return Character{text.substr(i, 1), lead};
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        return Character{text.substr(i, length), codePoint};
    }
    return std::nullopt;
}

// The first checked row whose path holds a comma, or -1.
int rowWithComma(const std::vector<FormValues::Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].checked && rows[i].path.find(',') != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

std::string hexByte(unsigned char byte) {
    char text[5];
    // Five chars hold "0x", two digits and the terminator: a tab gives "0x09" and a comma gives
    // "0x2C".
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace

bool JobFacts::outputIsFolder() const {
    return !output.empty() && isSeparator(output.back());
}

std::variant<RunArguments, Refusal> buildRunArguments(const FormValues& form) {
    RunArguments arguments;
    JobFacts& job = arguments.job;
    for (const FormValues::Row& row : form.rows) {
        if (!row.checked)
            continue;
        // Sources are joined by commas in row order. A checked row with an empty path still adds
        // its separator to `sources`, but it is not added to job.sources.
        if (!arguments.sources.empty())
            arguments.sources += ',';
        arguments.sources += row.path;
        if (!row.path.empty())
            job.sources.push_back(row.path);
    }
    arguments.domains = form.domains;
    arguments.output = form.output;
    // The engine knows an output folder by its trailing separator.
    if (form.outputIsExistingFolder && !arguments.output.empty() &&
        !isSeparator(arguments.output.back())) {
        // An existing folder typed as "mail" is passed as "mail/", so the engine and
        // outputIsFolder() both see a folder.
        arguments.output += '/';
    }

    // The delimiters, each byte as "0x" and two upper-case hexadecimal digits.
    std::string delimiters;
    auto addDelimiter = [&](unsigned char byte) {
        if (!delimiters.empty())
            delimiters += ',';
        delimiters += hexByte(byte);
    };
    if (form.delimTab)
        addDelimiter('\t');
    if (form.delimComma)
        addDelimiter(',');
    for (char byte : form.additionalDelimiters)
        addDelimiter(static_cast<unsigned char>(byte));

    std::string& options = arguments.options;
    auto addOption = [&](const std::string& option) {
        if (!options.empty())
            options += ' ';
        options += option;
    };
    if (form.fields)
        addOption("/ef");
    if (form.emailsOnly)
        addOption("/eo");
    // De-duplication is sent only with sorting: /sd in place of /s.
    if (form.sort)
        addOption(form.deDup ? "/sd" : "/s");
    if (form.exclude)
        addOption("/excl");
    // Single File wins over one output per source, and job.perSource below follows the same rule.
    if (form.singleFile) {
        addOption("/sf");
    } else if (form.perSource) {
        addOption("/sfpf");
    }
    if (!form.suffix.empty())
        addOption("/sfx=" + form.suffix);
    if (!delimiters.empty())
        addOption("/delim=" + delimiters);

    job.output = arguments.output;
    job.suffix = form.suffix;
    job.sorted = form.sort;
    job.singleFile = form.singleFile;
    job.perSource = !form.singleFile && form.perSource;

    if (arguments.sources.empty()) {
        bool anyRow = false;
        // Tells an all-unchecked list apart from an empty one, so that the message can add the
        // hint about checking files.
        for (const FormValues::Row& row : form.rows)
            anyRow = anyRow || !row.path.empty();
        std::string message = "You must specify at least one source file.";
        if (anyRow)
            message += "\n\nEvery file in Source Files is unchecked: check the files to read.";
        return Refusal{message, ids::kSourceList};
    }
    // The row goes with the refusal so that the offending source can be pointed out in the list.
    if (const int row = rowWithComma(form.rows); row >= 0) {
        return Refusal{"The source file \"" + form.rows[row].path +
                           "\" cannot be read: its name holds a comma (\",\"), and commas "
                           "separate the source files.\n\nRename the file, or copy it under a "
                           "name without a comma.",
                       ids::kSourceList, row};
    }
    if (arguments.output.empty())
        return Refusal{"You must specify the output file or folder.", ids::kOutput};
    // The refusals are checked after all the arguments are built, so a refused form only discards
    // the strings already made.
    if (const std::optional<Character> character = firstNonAscii(form.additionalDelimiters)) {
        char codePoint[16];
        // "é" is reported as "U+00E9".
        std::snprintf(codePoint, sizeof codePoint, "U+%04X", unsigned(character->codePoint));
        return Refusal{"The character \"" + character->bytes + "\" (" + codePoint +
                           ") cannot be a delimiter: Additional Delimiters accepts ASCII "
                           "characters only.",
                       ids::kDelimiters};
    }
    if (form.suffix.find(' ') != std::string::npos) {
        return Refusal{"The suffix \"" + form.suffix +
                           "\" cannot be used: it holds a blank (\" \"), and blanks separate "
                           "the options.\n\nWrite \"_\" or \"-\" in place of the blank.",
                       ids::kSuffix};
    }
    // The test is made on the output after a trailing "/" may have been added, so an existing
    // folder typed without a slash is refused here too.
    if (job.singleFile && job.outputIsFolder()) {
        return Refusal{
            "You must specify output file.\n\nSingle File writes every line to one "
            "file, and Output File/Folder names a folder: type a file name there, or "
            "uncheck Single File.",
            ids::kSingleFile};
    }
    if (job.perSource && !job.outputIsFolder()) {
        return Refusal{
            "You must specify output folder.\n\nSingle Output File For Each Source "
            "File writes one file per source into a folder, and Output File/Folder "
            "names a file: end it with \"/\", or uncheck Single Output File For Each "
            "Source File.",
            ids::kPerFile};
    }
    return arguments;
}

std::string outputTooltip(const std::string& output, const std::string& workingFolder,
                          bool isExistingFolder) {
    if (output.empty())
        return std::string();
    std::string path = output;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // Whether the output is a folder is decided before a relative path is joined to
    // `workingFolder`, so only the typed text and `isExistingFolder` count.
    const bool isFolder = isExistingFolder || path.back() == '/';
    // For example, "a\..\b.txt" in "/w" becomes "/w/a/../b.txt" and then resolves to "Output file:
    // /w/b.txt".
    if (path.front() != '/')
        path = workingFolder + "/" + path;

    // The path's parts, without empty parts, "." and the part before each "..".
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The `<=` lets the last part after the final slash be read; after a trailing slash that part
    // is empty and dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        // A ".." at the root has nothing to remove and is ignored.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string whole;
    for (const std::string& part : parts)
        whole += "/" + part;
    // A path that resolves to the root, such as "/..", leaves no parts and is shown as "/".
    if (whole.empty() || isFolder)
        whole += "/";
    return (isFolder ? "Output folder: " : "Output file: ") + whole;
}
