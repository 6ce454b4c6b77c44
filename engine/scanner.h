// SPDX-License-Identifier: MIT
// The line scanner: the delimiter set of the running request and the byte-level operations
// that find a line's e-mail address, its domain, and requested domains or field values.
//
// A line is a NUL-terminated byte string without its terminator. Bytes are unsigned; the only
// case folding is ASCII (A-Z equal a-z). The operations never copy, change or allocate, and
// only read the delimiter set, which `SetDelimiters` replaces at the start of a request on
// the request's thread; one request runs at a time.
//
// Data path: the second stage: reader -> scanner -> router -> writer -> sorter -> file layer.
#pragma once

#include <string>
#include <vector>

#include "platform/ascii.h"

// One flag per byte value; a byte whose flag is set separates the tokens of a line. NUL ends
// a line and is never a delimiter.
extern bool DelimiterSet[256];

// Clears every flag, then sets the flag of every byte of `text`.
void SetDelimiters(const char* text);

inline bool IsDelimiter(unsigned char c) {
    return DelimiterSet[c];
}

// The first delimiter of `s`, or nullptr when the string ends first.
const char* FindFirstDelimiter(const char* s);

// The first position at or after `p` that holds a delimiter or the terminating NUL.
const char* SkipToDelimiter(const char* p);

// The last delimiter in [begin, end), or nullptr when there is none.
const char* FindLastDelimiter(const char* begin, const char* end);

// The position after the nearest delimiter before `p`, looking back no further than
// `rangeStart`; `rangeStart` when there is none.
const char* FindTokenStart(const char* rangeStart, const char* p);

// Where a line's address lies: the token that holds its first "@", without a pair of double
// quotes that encloses the whole token. `domainStart` is the byte after the "@";
// `addressEnd` ends both the address and the domain, and lies at or after `domainStart`.
struct AddressSpan {
    const char* addressStart = nullptr;
    const char* domainStart = nullptr;
    const char* addressEnd = nullptr;
};

// False when the line holds no "@".
bool LocateAddress(const char* line, AddressSpan* span);
// The same for a line whose text is `length` bytes long (its zero stands at line[length]).
bool LocateAddress(const char* line, std::size_t length, AddressSpan* span);

// Where a line's address token lies, before any quote removal (see FindAddressToken).
struct AddressToken {
    bool found = false;  // the line holds an "@"
    const char* start = nullptr;
    const char* at = nullptr;
    const char* end = nullptr;
};

// Looks for the end of the line that starts at `p` within [p, end): the first CR, LF or zero
// byte, or nullptr when none comes before `end`. When one is found, `*token` describes the
// address token of the line [p, that byte), in the same pass over its bytes.
const char* ScanLine(const char* p, const char* end, AddressToken* token);

// The token that holds the first "@" of a line whose text is `length` bytes long (its zero at
// line[length]), before any quote removal: where it starts, its "@", and where it ends (at
// the next delimiter or the line's end). False when the line holds no "@". One pass over the
// line: the address search and the sort key both use it.
bool FindAddressToken(const char* line, std::size_t length, const char** start, const char** at,
                      const char** end);

// The index of the first entry of `list` equal to the domain, letter case aside, or -1.
int MatchDomain(const char* domain, int length, const std::vector<std::string>& list);

// Whether one token of the line equals `value` (letter case aside), with or without
// enclosing double quotes; the closing quote may be missing.
bool MatchField(const char* line, const char* value, int valueLength);

using platform::FoldCase;
