// SPDX-License-Identifier: MIT
// Letter case folding eight bytes at a time, for the comparisons that run for every line:
// the sort's key order and the requested-list lookups. The results equal byte-wise ASCII
// folding (A-Z as a-z, every other byte itself); loads never read past the bytes given.
//
// Data path: under the scanner, the requested list and the sort: the per-line letter-case work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace folded {

inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight bytes of `word` with A-Z turned into a-z, all at once: a byte below 0x80 whose
// value lies from 'A' to 'Z' gets the bit 0x20.
inline std::uint64_t FoldWord(std::uint64_t word) {
    std::uint64_t low = word & ~kHighBits;
    std::uint64_t atLeastA = low + 0x3f3f3f3f3f3f3f3full;  // high bit set where low >= 'A'
    std::uint64_t pastZ = low + 0x2525252525252525ull;     // high bit set where low > 'Z'
    std::uint64_t upper = atLeastA & ~pastZ & ~word & kHighBits;
    return word | (upper >> 2);
}

// Up to eight bytes of `text` as one word (first byte lowest), zero-padded; reads no byte
// past `length`.
inline std::uint64_t LoadWord(const char* text, std::size_t length) {
    std::uint64_t word;
    if (length >= 8) {
        std::memcpy(&word, text, 8);
        return word;
    }
    if (length >= 4) {
        // Two four-byte loads that overlap in the middle.
        std::uint32_t low, high;
        std::memcpy(&low, text, 4);
        std::memcpy(&high, text + length - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << (8 * (length - 4)));
    }
    if (length == 0)
        return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    return bytes[0] | (static_cast<std::uint64_t>(bytes[length / 2]) << (8 * (length / 2))) |
           (static_cast<std::uint64_t>(bytes[length - 1]) << (8 * (length - 1)));
}

// Up to eight folded bytes of `text` as a number that orders as the bytes do (first byte
// highest), zero-padded.
inline std::uint64_t OrderedWord(const char* text, std::size_t length) {
    return __builtin_bswap64(FoldWord(LoadWord(text, length)));
}

// Whether `text` folded equals `folded`, both `length` bytes long.
inline bool EqualsFolded(const char* folded, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; i += 8) {
        std::size_t piece = length - i < 8 ? length - i : 8;
        if (LoadWord(folded + i, piece) != FoldWord(LoadWord(text + i, piece)))
            return false;
    }
    return true;
}

// Compares `a` and `b` letter case aside, from byte `from` on (the bytes before are equal):
// negative, zero or positive; of two texts where one begins the other, the shorter is the
// smaller. Neither text may hold a zero byte.
inline int CompareFolded(const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                         std::size_t from = 0) {
    std::size_t common = aLength < bLength ? aLength : bLength;
    for (std::size_t i = from; i < common; i += 8) {
        std::size_t piece = common - i < 8 ? common - i : 8;
        std::uint64_t x = OrderedWord(a + i, piece), y = OrderedWord(b + i, piece);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

}  // namespace folded
