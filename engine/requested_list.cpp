// SPDX-License-Identifier: MIT
#include "engine/requested_list.h"

#include <cstring>

#include "engine/folded_words.h"
#include "engine/scanner.h"

namespace {

using folded::EqualsFolded;
using folded::FoldWord;
using folded::LoadWord;

inline std::uint64_t Mix(std::uint64_t hash) {
    hash ^= hash >> 32;
    hash *= 0xd6e8feb86659fd93ull;
    return hash ^ (hash >> 32);
}

// A cheap hash of a folded text from its first and last eight bytes and its length, for the
// filter that tells most texts that are no entry so before the whole text is hashed.
inline std::uint64_t QuickHash(const char* text, std::size_t length) {
    std::uint64_t first = FoldWord(LoadWord(text, length < 8 ? length : 8));
    std::uint64_t last = length > 8 ? FoldWord(LoadWord(text + length - 8, 8)) : 0;
    return (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^
           (length * 0x165667B19E3779F9ull);
}

}  // namespace

std::uint64_t RequestedList::HashFolded(const char* text, std::size_t length) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    for (std::size_t i = 0; i < length; i += 8) {
        std::size_t piece = length - i < 8 ? length - i : 8;
        hash = (hash ^ FoldWord(LoadWord(text + i, piece))) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    return Mix(hash);
}

RequestedList::RequestedList(const std::vector<std::string>& entries) {
    std::size_t size = 16;
    while (size < entries.size() * 2)
        size *= 2;
    slots_.resize(size);
    hashBits_.assign(1024, 0);
    quickBits_.assign(1024, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        Add(entries[i], static_cast<int>(i));
}

void RequestedList::Add(std::string_view entry, int index) {
    std::uint64_t hash = HashFolded(entry.data(), entry.size());
    if (Find(hash, entry.data(), entry.size()) >= 0)
        return;  // an earlier entry is the same: it keeps every match
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].index >= 0)
        i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<std::uint32_t>(folded_.size()),
                 static_cast<std::uint32_t>(entry.size()), index};
    hashBits_[hash >> 54] |= std::uint64_t{1} << (hash >> 48 & 63);
    const std::uint64_t quick = QuickHash(entry.data(), entry.size());
    quickBits_[quick >> 54] |= std::uint64_t{1} << (quick >> 48 & 63);
    if (entry.size() < 64)
        lengths_ |= std::uint64_t{1} << entry.size();
    else
        hasLongEntry_ = true;
    for (char c : entry)
        folded_.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(c))));
}

int RequestedList::Find(std::uint64_t hash, const char* text, std::size_t length) const {
    if ((hashBits_[hash >> 54] >> (hash >> 48 & 63) & 1) == 0)
        return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.index < 0)
            return -1;
        if (slot.hash == hash && slot.length == length &&
            EqualsFolded(folded_.data() + slot.offset, text, length)) {
            return slot.index;
        }
    }
}

int RequestedList::FindDomain(const char* domain, std::size_t length) const {
    // Most lines of a list are at no requested domain; most of those have a length that no
    // entry has.
    if (length < 64 ? (lengths_ >> length & 1) == 0 : !hasLongEntry_)
        return -1;
    // Most of the others are told by a hash of two words, before all of the text is hashed.
    const std::uint64_t quick = QuickHash(domain, length);
    if ((quickBits_[quick >> 54] >> (quick >> 48 & 63) & 1) == 0)
        return -1;
    return Find(HashFolded(domain, length), domain, length);
}

int RequestedList::FindField(const char* line) const {
    // Each token is compared whole: it starts at the line's start or after a delimiter, an
    // opening double quote is not part of it, and when it had one, a closing quote at its
    // end may be left off too.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    int first = -1;
    for (;;) {
        bool quoted = *p == '"';
        if (quoted)
            ++p;
        const unsigned char* start = p;
        while (*p && !DelimiterSet[*p])
            ++p;
        const std::size_t length = static_cast<std::size_t>(p - start);
        const char* token = reinterpret_cast<const char*>(start);
        if (length > 0) {
            int index = FindDomain(token, length);
            if (index >= 0 && (first < 0 || index < first))
                first = index;
            if (quoted && length > 1 && start[length - 1] == '"') {
                index = FindDomain(token, length - 1);
                if (index >= 0 && (first < 0 || index < first))
                    first = index;
            }
        }
        if (*p == '\0' || first == 0)
            return first;
        ++p;  // the delimiter
    }
}
