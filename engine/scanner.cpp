#include "engine/scanner.h"

#include <cstring>

bool DelimiterSet[256];

void SetDelimiters(const char* text) {
    std::memset(DelimiterSet, 0, sizeof DelimiterSet);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        DelimiterSet[*p] = true;
    }
}

const char* FindFirstDelimiter(const char* s) {
    const char* p = SkipToDelimiter(s);
    return *p ? p : nullptr;
}

const char* SkipToDelimiter(const char* p) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    while (*q && !DelimiterSet[*q])
        ++q;
    return reinterpret_cast<const char*>(q);
}

const char* FindLastDelimiter(const char* begin, const char* end) {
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
    const char* at = static_cast<const char*>(std::memchr(line, '@', length));
    if (!at)
        return false;
    SpanAround(line, at, span);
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
