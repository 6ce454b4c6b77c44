// SPDX-License-Identifier: MIT
// A profile (INI) file: "[section]" header lines, each followed by its "key=value" lines.
//
// `ProfileFile` holds one file's lines in memory and reads and edits keys the way a profile
// file is meant to be read and written: section and key names match without regard to ASCII
// case, the first matching key wins, the blanks around a value and one pair of enclosing quotes
// are not part of it, and a key that is present with an empty value is found (its value is the
// empty text, not the caller's default). Setting a key replaces its value in place or appends it
// to its section, adding the section at the end when it is missing; every other line stays as
// it stands. An object belongs to one thread; the file is read and written whole.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class ProfileFile {
  public:
    ProfileFile() = default;
    // The profile held in `text`; lines end with LF, CR LF or CR.
    explicit ProfileFile(std::string_view text);

    // Reads the file at `path`. A missing or unreadable file gives an empty profile.
    static ProfileFile Read(const std::string& path);

    // Writes the whole profile to `path`, creating the file when it is missing. The text goes to
    // a new file beside it that then takes the old one's place, so a failed write (a full disk, a
    // read-only folder) leaves the old file as it was. Returns false on failure (errno tells why).
    bool Write(const std::string& path) const;

    // Whether the key is present; `*value` receives its value when it is.
    bool Find(std::string_view section, std::string_view key, std::string* value) const;
    // The key's value, or `fallback` when the section or the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view fallback) const;
    // The key's value read as a decimal integer (an optional sign, then digits; reading stops at
    // the first other character, and a value without digits is 0), or `fallback` when the key is
    // missing or its value is empty. Values beyond the range of int are clamped to it.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Replaces the key's value, or appends the key after the last key of its section. A line break
    // in `value` would start a new line of the file, so each one is written as a blank.
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);

    // The file's text: its lines, each ended by LF.
    std::string Text() const;

  private:
    // One line of the file as it stands, and what it is.
    struct Line {
        std::string text;
        bool isKey = false;  // a "key=value" line inside a section
    };
    // A "[name]" header and the lines up to the next header. Lines before the first header
    // belong to a section without header, which is never matched.
    struct Section {
        std::string foldedName;
        bool hasHeader = false;
        std::vector<Line> lines;  // lines[0] is the header when hasHeader
        // Folded key name -> index in `lines` of its first occurrence.
        std::unordered_map<std::string, std::size_t> keys;
    };

    const Line* FindLine(std::string_view section, std::string_view key) const;
    Section* FindSection(std::string_view section);
    void AddLine(std::string_view text);

    std::vector<Section> sections_;
    bool byteOrderMark_ = false;  // the text began with the UTF-8 mark, which Text() keeps
};

}  // namespace platform
