// SPDX-License-Identifier: MIT
#include "engine/scanner.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

namespace {

// What ScanLine has found of a line so far, as it goes through the line a chunk at a time.
struct LineScan {
    const char* lineStart;
    const char* lastDelimiter = nullptr;  // the last delimiter before the "@", while unfound
    const char* at = nullptr;
    const char* start = nullptr;
    const char* tokenEnd = nullptr;

    // Takes a chunk at `p` of at most 32 bytes, given as bit masks of its terminators (CR, LF,
    // zero), "@" signs and delimiters, `all` having a bit for each of its bytes. True when the
    // line ends in the chunk, at `*terminator`.
    bool Take(const char* p, std::uint32_t terminators, std::uint32_t atSigns,
              std::uint32_t delimiters, std::uint32_t all, const char** terminator) {
        const std::uint32_t inLine =
            terminators != 0 ? (std::uint32_t{1} << __builtin_ctz(terminators)) - 1 : all;
        if (!tokenEnd) {
            delimiters &= inLine;
            if (!at) {
                atSigns &= inLine;
                if (atSigns != 0) {
                    const int a = __builtin_ctz(atSigns);
                    at = p + a;
                    const std::uint32_t upToAt = (std::uint32_t{2} << a) - 1;
                    const std::uint32_t before = delimiters & upToAt;
                    start = before != 0 ? p + (31 - __builtin_clz(before)) + 1
                                        : (lastDelimiter ? lastDelimiter + 1 : lineStart);
                    const std::uint32_t after = delimiters & ~upToAt;
                    if (after != 0)
                        tokenEnd = p + __builtin_ctz(after);
                } else if (delimiters != 0) {
                    lastDelimiter = p + (31 - __builtin_clz(delimiters));
                }
            } else if (delimiters != 0) {
                tokenEnd = p + __builtin_ctz(delimiters);
            }
        }
        if (terminators == 0)
            return false;
        *terminator = p + __builtin_ctz(terminators);
        return true;
    }

    // The byte-wise scan of [p, end), for what the chunks left.
    const char* Rest(const char* p, const char* end) {
        for (; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\r' || c == '\n' || c == '\0')
                return p;
            if (!at) {
                if (c == '@') {
                    at = p;
                    start =
                        IsDelimiter(c) ? p + 1 : (lastDelimiter ? lastDelimiter + 1 : lineStart);
                } else if (IsDelimiter(c)) {
                    lastDelimiter = p;
                }
            } else if (!tokenEnd && IsDelimiter(c)) {
                tokenEnd = p;
            }
        }
        return nullptr;
    }

    const char* Finish(const char* terminator, AddressToken* token) const {
        if (terminator) {
            token->found = at != nullptr;
            token->at = at;
            token->start = start;
            token->end = tokenEnd ? tokenEnd : terminator;
        }
        return terminator;
    }
};

#ifdef VARNOK_VECTOR_SEARCH
// Takes the sixteen bytes at `p`; true when the line ends in them.
inline bool TakeSixteen(LineScan& scan, const char* p, const char** terminator) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned terminators = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                       _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    const unsigned atSigns =
        scan.at
            ? 0u
            : static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('@'))));
    const unsigned delimiters = scan.tokenEnd ? 0u : Classify(bytes);
    return scan.Take(p, terminators, atSigns, delimiters, 0xFFFFu, terminator);
}

// Sixteen bytes at a time.
const char* ScanLineSse2(const char* p, const char* end, AddressToken* token) {
    LineScan scan{p};
    if (delimiterCount <= kVectorDelimiters) {
        const char* terminator;
        for (; end - p >= 16; p += 16) {
            if (TakeSixteen(scan, p, &terminator))
                return scan.Finish(terminator, token);
        }
    }
    return scan.Finish(scan.Rest(p, end), token);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes at a time, where the processor can (AVX2): a line of sixty bytes is one
// or two chunks instead of four.
__attribute__((target("avx2"))) const char* ScanLineAvx2(const char* p, const char* end,
                                                         AddressToken* token) {
    LineScan scan{p};
    if (delimiterCount <= kVectorDelimiters) {
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i zero = _mm256_setzero_si256();
        const __m256i atSign = _mm256_set1_epi8('@');
        __m256i delimiterSet[kVectorDelimiters];
        for (int i = 0; i < delimiterCount; ++i)
            delimiterSet[i] = _mm256_set1_epi8(static_cast<char>(delimiterBytes[i]));
        for (; end - p >= 32; p += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const std::uint32_t terminators =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, lf)),
                    _mm256_cmpeq_epi8(bytes, zero))));
            std::uint32_t atSigns = 0;
            if (!scan.at) {
                atSigns = static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, atSign)));
            }
            std::uint32_t delimiters = 0;
            if (!scan.tokenEnd) {
                __m256i found = _mm256_setzero_si256();
                for (int i = 0; i < delimiterCount; ++i)
                    found = _mm256_or_si256(found, _mm256_cmpeq_epi8(bytes, delimiterSet[i]));
                delimiters = static_cast<std::uint32_t>(_mm256_movemask_epi8(found));
            }
            const char* terminator;
            if (scan.Take(p, terminators, atSigns, delimiters, 0xFFFFFFFFu, &terminator))
                return scan.Finish(terminator, token);
        }
        // The last bytes, fewer than a chunk: sixteen at once, then one by one.
        const char* terminator;
        if (end - p >= 16) {
            if (TakeSixteen(scan, p, &terminator))
                return scan.Finish(terminator, token);
            p += 16;
        }
    }
    return scan.Finish(scan.Rest(p, end), token);
}

using ScanLineFunction = const char* (*)(const char*, const char*, AddressToken*);

// The widest scan this processor runs, chosen once.
ScanLineFunction ChooseScanLine() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? ScanLineAvx2 : ScanLineSse2;
}
const ScanLineFunction scanLineImpl = ChooseScanLine();
#endif
#endif

}  // namespace

VARNOK_READS_AROUND_STRINGS
const char* ScanLine(const char* p, const char* end, AddressToken* token) {
#if defined(VARNOK_VECTOR_SEARCH) && defined(__x86_64__) && defined(__GNUC__)
    return scanLineImpl(p, end, token);
#elif defined(VARNOK_VECTOR_SEARCH)
    return ScanLineSse2(p, end, token);
#else
    LineScan scan{p};
    return scan.Finish(scan.Rest(p, end), token);
#endif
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
