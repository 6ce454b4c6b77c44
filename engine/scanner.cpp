// SPDX-License-Identifier: MIT
#include "engine/scanner.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The vector searches read whole aligned 16-byte blocks around a string, which the address
// and thread sanitizers would take for reads out of bounds (or of freed memory).
#if defined(__GNUC__) || defined(__clang__)
#define VARNOK_READS_AROUND_STRINGS __attribute__((no_sanitize("address", "thread")))
#else
#define VARNOK_READS_AROUND_STRINGS
#endif

bool DelimiterSet[256];

namespace {

// The delimiters again as bytes for the vector searches, when there are few of them (a
// request names usually four). Unused places hold zero, which the searches may match: a line
// holds no zero byte before its end.
constexpr int kVectorDelimiters = 8;
int delimiterCount = 0;
unsigned char delimiterBytes[kVectorDelimiters];

#if defined(__SSE2__)
// Each delimiter byte in all sixteen lanes, made when the delimiters are set.
__m128i delimiterVectors[kVectorDelimiters];

// Bit i set where byte i of `chunk` is a delimiter or zero.
inline unsigned Classify(__m128i chunk) {
    __m128i found = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
    switch (delimiterCount) {
        case 8:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[7]));
            [[fallthrough]];
        case 7:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[6]));
            [[fallthrough]];
        case 6:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[5]));
            [[fallthrough]];
        case 5:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[4]));
            [[fallthrough]];
        case 4:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[3]));
            [[fallthrough]];
        case 3:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[2]));
            [[fallthrough]];
        case 2:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[1]));
            [[fallthrough]];
        case 1:
            found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, delimiterVectors[0]));
            break;
        default:
            break;
    }
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// An aligned 16-byte load never crosses a page, so it may read the bytes around a string
// that lie in the same 16 bytes; the searches use only the bits of the string's own bytes.
inline const char* AlignedChunk(const char* p) {
    return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{15});
}
#define VARNOK_VECTOR_SEARCH 1
#endif

}  // namespace

void SetDelimiters(const char* text) {
    std::memset(DelimiterSet, 0, sizeof DelimiterSet);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        DelimiterSet[*p] = true;
    }
    delimiterCount = 0;
    for (int c = 1; c < 256; ++c) {
        if (!DelimiterSet[c])
            continue;
        if (delimiterCount == kVectorDelimiters) {
            delimiterCount = kVectorDelimiters + 1;  // too many: the byte-wise searches serve
            break;
        }
        delimiterBytes[delimiterCount++] = static_cast<unsigned char>(c);
    }
#if defined(__SSE2__)
    for (int i = 0; i < delimiterCount && i < kVectorDelimiters; ++i)
        delimiterVectors[i] = _mm_set1_epi8(static_cast<char>(delimiterBytes[i]));
#endif
}

const char* FindFirstDelimiter(const char* s) {
    const char* p = SkipToDelimiter(s);
    return *p ? p : nullptr;
}

VARNOK_READS_AROUND_STRINGS
const char* SkipToDelimiter(const char* p) {
#ifdef VARNOK_VECTOR_SEARCH
    if (delimiterCount <= kVectorDelimiters) {
        const char* chunk = AlignedChunk(p);
        unsigned found =
            Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk))) >> (p - chunk);
        if (found != 0)
            return p + __builtin_ctz(found);
        for (;;) {
            chunk += 16;
            found = Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk)));
            if (found != 0)
                return chunk + __builtin_ctz(found);
        }
    }
#endif
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    while (*q && !DelimiterSet[*q])
        ++q;
    return reinterpret_cast<const char*>(q);
}

VARNOK_READS_AROUND_STRINGS
const char* FindLastDelimiter(const char* begin, const char* end) {
#ifdef VARNOK_VECTOR_SEARCH
    if (delimiterCount <= kVectorDelimiters) {
        if (end <= begin)
            return nullptr;
        const char* chunk = AlignedChunk(end - 1);
        // Only the bytes from begin up to end count.
        unsigned keep = 0xFFFFu >> (15 - (end - 1 - chunk));
        for (;;) {
            if (chunk < begin)
                keep &= 0xFFFFu << (begin - chunk);
            unsigned found =
                Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk))) & keep;
            if (found != 0)
                return chunk + (31 - __builtin_clz(found));
            if (chunk <= begin)
                return nullptr;
            chunk -= 16;
            keep = 0xFFFFu;
        }
    }
#endif
    for (const char* p = end; p > begin;) {
        --p;
        if (IsDelimiter(static_cast<unsigned char>(*p)))
            return p;
    }
    return nullptr;
}

const char* FindTokenStart(const char* rangeStart, const char* p) {
    const char* delimiter = p > rangeStart ? FindLastDelimiter(rangeStart, p) : nullptr;
    return delimiter ? delimiter + 1 : rangeStart;
}

namespace {

// The address around the line's first "@", at `at`.
void SpanAround(const char* line, const char* at, AddressSpan* span) {
    const char* domainStart = at + 1;
    const char* addressEnd = SkipToDelimiter(domainStart);
    // No delimiter lies between the "@" and the address end, so the token start is found
    // from the "@" on (which is itself included, since it may be a delimiter).
    const char* addressStart = FindTokenStart(line, domainStart);
    if (*addressStart == '"' && addressStart < addressEnd - 1 && addressEnd[-1] == '"') {
        ++addressStart;
        --addressEnd;
    }
    span->addressStart = addressStart;
    span->domainStart = domainStart;
    span->addressEnd = addressEnd;
}

}  // namespace

bool LocateAddress(const char* line, AddressSpan* span) {
    const char* at = std::strchr(line, '@');
    if (!at)
        return false;
    SpanAround(line, at, span);
    return true;
}

bool LocateAddress(const char* line, std::size_t length, AddressSpan* span) {
    const char *start, *at, *end;
    if (!FindAddressToken(line, length, &start, &at, &end))
        return false;
    if (*start == '"' && start < end - 1 && end[-1] == '"') {
        ++start;
        --end;
    }
    span->addressStart = start;
    span->domainStart = at + 1;
    span->addressEnd = end;
    return true;
}

const char* ScanLine(const char* p, const char* end, AddressToken* token) {
    const char* const lineStart = p;
    const char* lastDelimiter = nullptr;  // the last delimiter before the "@", while unfound
    const char* at = nullptr;
    const char* start = nullptr;
    const char* tokenEnd = nullptr;
    auto finish = [&](const char* terminator) {
        token->found = at != nullptr;
        token->at = at;
        token->start = start;
        token->end = tokenEnd ? tokenEnd : terminator;
        return terminator;
    };
#ifdef VARNOK_VECTOR_SEARCH
    if (delimiterCount <= kVectorDelimiters) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        const __m128i atSign = _mm_set1_epi8('@');
        for (; end - p >= 16; p += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            unsigned terminators = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                             _mm_cmpeq_epi8(bytes, zero))));
            const unsigned inLine =
                terminators != 0 ? (1u << __builtin_ctz(terminators)) - 1 : 0xFFFFu;
            if (!tokenEnd) {
                unsigned delimiters = Classify(bytes) & inLine;
                if (!at) {
                    unsigned atSigns =
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, atSign))) &
                        inLine;
                    if (atSigns != 0) {
                        const int a = __builtin_ctz(atSigns);
                        at = p + a;
                        const unsigned upToAt = (2u << a) - 1;
                        unsigned before = delimiters & upToAt;
                        start = before != 0 ? p + (31 - __builtin_clz(before)) + 1
                                            : (lastDelimiter ? lastDelimiter + 1 : lineStart);
                        unsigned after = delimiters & ~upToAt;
                        if (after != 0)
                            tokenEnd = p + __builtin_ctz(after);
                    } else if (delimiters != 0) {
                        lastDelimiter = p + (31 - __builtin_clz(delimiters));
                    }
                } else if (delimiters != 0) {
                    tokenEnd = p + __builtin_ctz(delimiters);
                }
            }
            if (terminators != 0)
                return finish(p + __builtin_ctz(terminators));
        }
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n' || c == '\0')
            return finish(p);
        if (!at) {
            if (c == '@') {
                at = p;
                start = IsDelimiter(c) ? p + 1 : (lastDelimiter ? lastDelimiter + 1 : lineStart);
            } else if (IsDelimiter(c)) {
                lastDelimiter = p;
            }
        } else if (!tokenEnd && IsDelimiter(c)) {
            tokenEnd = p;
        }
    }
    return nullptr;
}

VARNOK_READS_AROUND_STRINGS
bool FindAddressToken(const char* line, std::size_t length, const char** start, const char** at,
                      const char** end) {
#ifdef VARNOK_VECTOR_SEARCH
    if (delimiterCount <= kVectorDelimiters) {
        // One pass over the line, sixteen bytes at a time: the delimiters met before the "@"
        // give the token's start, the first one after it (or the line's zero) its end.
        const char* const stop = line + length;  // the line's zero
        const __m128i atSign = _mm_set1_epi8('@');
        const char* lastDelimiter = nullptr;
        const char* chunk = AlignedChunk(line);
        unsigned first = 0xFFFFu << (line - chunk) & 0xFFFFu;
        for (;; chunk += 16, first = 0xFFFFu) {
            __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(chunk));
            unsigned inLine = first;
            if (stop - chunk < 16)
                inLine &= (1u << (stop - chunk)) - 1;  // the bytes before the zero
            unsigned delimiters = Classify(bytes) & inLine;
            unsigned atSigns =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, atSign))) & inLine;
            if (atSigns == 0) {
                if (stop - chunk < 16)
                    return false;
                if (delimiters != 0)
                    lastDelimiter = chunk + (31 - __builtin_clz(delimiters));
                continue;
            }
            const int p = __builtin_ctz(atSigns);
            *at = chunk + p;
            // The "@" itself counts as a delimiter before the address when it is one.
            const unsigned upToAt = (2u << p) - 1;
            unsigned before = delimiters & upToAt;
            if (before != 0) {
                *start = chunk + (31 - __builtin_clz(before)) + 1;
            } else {
                *start = lastDelimiter ? lastDelimiter + 1 : line;
            }
            unsigned after = delimiters & ~upToAt;
            while (after == 0 && stop - chunk >= 16) {
                chunk += 16;
                after = Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk)));
            }
            *end = after != 0 ? chunk + __builtin_ctz(after) : stop;
            return true;
        }
    }
#endif
    const char* found = static_cast<const char*>(std::memchr(line, '@', length));
    if (!found)
        return false;
    *at = found;
    *end = SkipToDelimiter(found + 1);
    // No delimiter lies between the "@" and the end, so the token start is found from the
    // "@" on (which is itself included, since it may be a delimiter).
    *start = FindTokenStart(line, found + 1);
    return true;
}

static bool EqualFolded(const char* a, const char* b, int length) {
    for (int i = 0; i < length; ++i) {
        if (FoldCase(static_cast<unsigned char>(a[i])) !=
            FoldCase(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int MatchDomain(const char* domain, int length, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<int>(list[i].size()) == length &&
            EqualFolded(domain, list[i].data(), length)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool MatchField(const char* line, const char* value, int valueLength) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    const unsigned char* v = reinterpret_cast<const unsigned char*>(value);
    int matched = 0;
    bool active = true;
    bool quoted = false;
    if (*p == '"') {
        ++p;
        quoted = true;
    }
    for (; *p; ++p) {
        unsigned char c = *p;
        if (DelimiterSet[c]) {
            if (matched >= 1 && matched == valueLength)
                return true;
            matched = 0;
            active = true;
            quoted = false;
            if (p[1] == '"') {
                ++p;
                quoted = true;
            }
        } else if (active) {
            if (matched < valueLength && FoldCase(c) == FoldCase(v[matched])) {
                ++matched;
            } else if (quoted && c == '"' && matched >= 1 && matched == valueLength &&
                       (p[1] == 0 || DelimiterSet[p[1]])) {
                return true;
            } else {
                matched = 0;
                active = false;
            }
        }
    }
    return matched >= 1 && matched == valueLength;
}
