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
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        if (length == 1 || i + length > text.size())
            return Character{text.substr(i, 1), lead};
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        return Character{text.substr(i, length), codePoint};
    }
    return std::nullopt;
}

std::string hexByte(unsigned char byte) {
    char text[5];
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
        if (!arguments.sources.empty())
            arguments.sources += ',';
        arguments.sources += row.path;
        if (!row.path.empty())
            job.sources.push_back(row.path);
    }
    arguments.domains = form.domains;
    arguments.output = form.output;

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
    if (form.sort)
        addOption(form.deDup ? "/sd" : "/s");
    if (form.exclude)
        addOption("/excl");
    if (form.singleFile) {
        addOption("/sf");
    } else if (form.perSource) {
        addOption("/sfpf");
    }
    if (!form.suffix.empty())
        addOption("/sfx=" + form.suffix);
    if (!delimiters.empty())
        addOption("/delim=" + delimiters);

    job.output = form.output;
    job.suffix = form.suffix;
    job.sorted = form.sort;
    job.singleFile = form.singleFile;
    job.perSource = !form.singleFile && form.perSource;

    if (arguments.sources.empty()) {
        bool anyRow = false;
        for (const FormValues::Row& row : form.rows)
            anyRow = anyRow || !row.path.empty();
        std::string message = "You must specify at least one source file.";
        if (anyRow)
            message += "\n\nEvery file in Source Files is unchecked: check the files to read.";
        return Refusal{message, ids::kSourceList};
    }
    if (arguments.output.empty())
        return Refusal{"You must specify the output file or folder.", ids::kOutput};
    if (const std::optional<Character> character = firstNonAscii(form.additionalDelimiters)) {
        char codePoint[16];
        std::snprintf(codePoint, sizeof codePoint, "U+%04X", unsigned(character->codePoint));
        return Refusal{"The character \"" + character->bytes + "\" (" + codePoint +
                           ") cannot be a delimiter: Additional Delimiters accepts ASCII "
                           "characters only.",
                       ids::kDelimiters};
    }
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
