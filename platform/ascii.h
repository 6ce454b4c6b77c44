// SPDX-License-Identifier: MIT
// ASCII case folding, the only letter case rule the program knows: A-Z equal a-z, every other
// byte (0x80 to 0xFF included) equals only itself. No locale plays a part.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The lower case of one byte: A-Z become a-z, every other byte stays.
inline unsigned char FoldCase(unsigned char c) {
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
}

// Whether `a` and `b` are equal, letter case aside.
inline bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(static_cast<unsigned char>(a[i])) !=
            FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Whether `text` begins with `prefix`, letter case aside.
inline bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

// `text` in lower case.
inline std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace platform
