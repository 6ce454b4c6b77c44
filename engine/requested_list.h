// SPDX-License-Identifier: MIT
// RequestedList: the requested domains or field values of a request, prepared so that each
// line costs one hash lookup instead of a walk over the whole list.
//
// Every entry is folded (A-Z as a-z) and kept with the first index at which it appears, so a
// lookup gives what a walk in list order gives: `FindDomain` answers as MatchDomain does, and
// `FindField` gives the first value in list order that the line holds as MatchField reads a
// line. Built once per request; read only afterwards, on the thread that runs the request.
// Field lookups read the delimiter set (scanner.h), which must not change after the build.
//
// Data path: inside the router: the lookup of a line's domain or field value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RequestedList {
  public:
    explicit RequestedList(const std::vector<std::string>& entries);

    // The index of the first entry equal to the domain, letter case aside, or -1.
    int FindDomain(const char* domain, std::size_t length) const;

    // The index of the first entry (in list order) that the line holds as a whole token,
    // with or without enclosing double quotes, or -1. Empty entries and entries holding a
    // delimiter never match, as a token can hold neither.
    int FindField(const char* line) const;

    // Folds and hashes `length` bytes: the hash of the folded text.
    static std::uint64_t HashFolded(const char* text, std::size_t length);

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;  // where the folded entry starts in folded_
        std::uint32_t length = 0;
        int index = -1;  // -1: the slot is free
    };
    // The first index of a folded text of `length` bytes with `hash`, or -1.
    int Find(std::uint64_t hash, const char* text, std::size_t length) const;
    void Add(std::string_view entry, int index);

    std::string folded_;         // every kept entry, folded, one after the other
    std::uint64_t lengths_ = 0;  // bit n set: an entry is n bytes long (n < 64)
    // Bit (hash >> 48) set for every entry's hash: most texts that are no entry are told so
    // by one bit, without a walk over the slots.
    std::vector<std::uint64_t> hashBits_;
    // The same for a cheaper hash of each entry's first and last eight bytes (QuickHash), which
    // is asked first.
    std::vector<std::uint64_t> quickBits_;
    bool hasLongEntry_ = false;  // an entry is 64 bytes long or longer
    std::vector<Slot> slots_;  // open addressing, linear probing; a power of two, at most half full
};
