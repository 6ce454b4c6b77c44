// SPDX-License-Identifier: MIT
#include "platform/profile.h"

#include <climits>

#include "platform/ascii.h"

namespace platform {
namespace {

// The same characters isspace accepts in the C locale, without depending on the locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name between the brackets of a section header line, or false when `line` is no header.
bool ParseHeader(std::string_view line, std::string_view* name) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return false;
    // The last ']' closes the name, so "[a] ; note" gives "a" and "[a]b]" gives "a]b".
    std::size_t close = text.rfind(']');
    if (close == std::string_view::npos)
        return false;
    *name = Trim(text.substr(1, close - 1));
    return true;
}

// The key name of a "key=value" line, or false when `line` holds no key (a comment, a blank
// line, a line without "=").
bool ParseKey(std::string_view line, std::string_view* key) {
    std::string_view text = Trim(line);
    // A line starting with ';' is a comment.
    if (text.empty() || text.front() == ';')
        return false;
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    *key = Trim(text.substr(0, equals));
    // "=x" has an empty key and is not a key line.
    return !key->empty();
}

std::string ValueOf(std::string_view line) {
    // Only called for key lines, so '=' is present; `name = "a b" ` gives `a b`, while a lone `"`
    // stays as it is.
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

ProfileFile::ProfileFile(std::string_view text) {
    // The headerless first section holds the lines before any header.
    sections_.emplace_back();
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark is stripped so that a header on the first line still parses.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            AddLine(text);
            break;
        }
        AddLine(text.substr(0, end));
        std::size_t next = end + 1;
        // CR LF counts as one break and a lone CR or LF as one each: "a\r\n\r\nb" gives "a", "",
        // "b", and a final break adds no empty line.
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        text.remove_prefix(next);
    }
}

void ProfileFile::AddLine(std::string_view text) {
    // A default-constructed profile starts with no sections.
    if (sections_.empty())
        sections_.emplace_back();
    std::string_view name;
    if (ParseHeader(text, &name)) {
        Section& section = sections_.emplace_back();
        section.foldedName = Folded(name);
        section.hasHeader = true;
        section.lines.push_back({std::string(text), false});
        return;
    }
    Section& section = sections_.back();
    std::string_view key;
    // Lines before the first header are never keys.
    bool isKey = section.hasHeader && ParseKey(text, &key);
    if (isKey)
        section.keys.emplace(Folded(key), section.lines.size());
    section.lines.push_back({std::string(text), isKey});
}

const ProfileFile::Line* ProfileFile::FindLine(std::string_view section,
                                               std::string_view key) const {
    std::string foldedSection = Folded(section);
    std::string foldedKey = Folded(key);
    // A section name may occur more than once; they are searched in order and the first one
    // holding the key wins.
    for (const Section& s : sections_) {
        if (!s.hasHeader || s.foldedName != foldedSection)
            continue;
        auto found = s.keys.find(foldedKey);
        if (found != s.keys.end())
            return &s.lines[found->second];
    }
    return nullptr;
}

ProfileFile::Section* ProfileFile::FindSection(std::string_view section) {
    std::string folded = Folded(section);
    for (Section& s : sections_) {
        if (s.hasHeader && s.foldedName == folded)
            return &s;
    }
    return nullptr;
}

bool ProfileFile::Find(std::string_view section, std::string_view key, std::string* value) const {
    const Line* line = FindLine(section, key);
    if (!line)
        return false;
    *value = ValueOf(line->text);
    return true;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    std::string value;
    return Find(section, key, &value) ? value : std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    std::string value;
    // A key present with an empty value still yields the fallback here.
    if (!Find(section, key, &value) || value.empty())
        return fallback;
    std::size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-') {
        negative = value[i] == '-';
        ++i;
    }
    long long magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Digits stop accumulating once the magnitude passes INT_MAX, so it never overflows;
        // "-2147483648" reaches exactly INT_MIN and "99999999999" clamps to INT_MAX.
        if (magnitude <= INT_MAX)
            magnitude = magnitude * 10 + (value[i] - '0');
    }
    long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < INT_MIN)
        return INT_MIN;
    return static_cast<int>(result);
}

void ProfileFile::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
    std::string oneLine(value);
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }

    std::string foldedSection = Folded(section);
    std::string foldedKey = Folded(key);
    for (Section& s : sections_) {
        if (!s.hasHeader || s.foldedName != foldedSection)
            continue;
        auto found = s.keys.find(foldedKey);
        if (found == s.keys.end())
            continue;
        Line& line = s.lines[found->second];
        std::string_view spelled;
        // The key keeps its spelling from the file but the line is rebuilt: "Width = \"3\"" set to
        // 5 becomes "Width=5".
        ParseKey(line.text, &spelled);
        line.text = std::string(spelled) + "=" + oneLine;
        return;
    }

    // A missing key goes to the first section of that name, or to a new section at the end, whose
    // header keeps the caller's spelling.
    Section* target = FindSection(section);
    if (!target) {
        // A blank line sets the new section apart from the text before it.
        if (!sections_.empty() && !sections_.back().lines.empty() &&
            !Trim(sections_.back().lines.back().text).empty()) {
            sections_.back().lines.push_back({"", false});
        }
        target = &sections_.emplace_back();
        target->foldedName = foldedSection;
        target->hasHeader = true;
        std::string header(1, '[');
        header.append(section);
        header += ']';
        target->lines.push_back({header, false});
    }
    // After the section's last line of text, so that blank lines closing it stay after it.
    std::size_t at = target->lines.size();
    // `at > 1` keeps the header at index 0: for [header, "a=1", "", ""] the key goes in at index
    // 2.
    while (at > 1 && Trim(target->lines[at - 1].text).empty())
        --at;
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at),
                         {std::string(key) + "=" + oneLine, true});
    // Only blank lines follow `at`, and they are never keys, so the indices already stored in
    // `keys` stay valid after the insert.
    target->keys.emplace(foldedKey, at);
}

void ProfileFile::SetInt(std::string_view section, std::string_view key, int value) {
    SetString(section, key, std::to_string(value));
}

std::string ProfileFile::Text() const {
    // Every line is written with LF, so a file read with CR LF is written back with LF.
    std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const Section& s : sections_) {
        for (const Line& line : s.lines) {
            text += line.text;
            text += '\n';
        }
    }
    return text;
}

}  // namespace platform
