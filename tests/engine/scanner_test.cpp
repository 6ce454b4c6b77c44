// SPDX-License-Identifier: MIT
#include "engine/scanner.h"
#include "engine/requested_list.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <string>

namespace {

// The delimiter set most tests install: tab, comma, semicolon and bar.
const char kDefault[] = "\t,;|";

// The set to install, the line, and the address and domain expected from it.
struct AddressCase {
    const char* name;
    const char* delimiters;
    const char* line;
    const char* address;  // nullptr: no address
    const char* domain;
};

class LocateAddressCases : public ::testing::TestWithParam<AddressCase> {};

// SetDelimiters changes a set the scanner functions share, so each test installs its own before
// searching.
TEST_P(LocateAddressCases, FindsTheTokenOfTheFirstAt) {
    const AddressCase& c = GetParam();
    SetDelimiters(c.delimiters);
    AddressSpan span;
    bool found = LocateAddress(c.line, &span);
    if (!c.address) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    // The address runs from addressStart and the domain from domainStart, both up to the same
    // addressEnd.
    EXPECT_EQ(std::string(span.addressStart, span.addressEnd), c.address);
    EXPECT_EQ(std::string(span.domainStart, span.addressEnd), c.domain);
}

// Only the token holding the first '@' is taken, from the delimiter before it to the one after; a
// blank belongs to it unless listed. Quotes are dropped only as a pair around the whole token: a
// lone opening quote stays in the address, a lone closing one in the domain, and one quote cannot
// be both ends, as "\"@" shows. A later '@' stays in the domain. When '@' is itself a delimiter
// the token starts after it, so address and domain are equal. A high byte is a delimiter only when
// listed.
INSTANTIATE_TEST_SUITE_P(
    LocateAddress, LocateAddressCases,
    ::testing::Values(
        AddressCase{"AddressBetweenFields", kDefault, "Smith,user@Abc.Def,NY", "user@Abc.Def",
                    "Abc.Def"},
        AddressCase{"OnlyTheFirstAddressCounts", kDefault, "a@b.test;e@f.test", "a@b.test",
                    "b.test"},
        AddressCase{"BlankSeparatesNothingByDefault", kDefault, "user@abc.def is here",
                    "user@abc.def is here", "abc.def is here"},
        AddressCase{"BlankSeparatesWhenListed", "\t,;| ", "user@abc.def is here", "user@abc.def",
                    "abc.def"},
        AddressCase{"QuotesAroundTheWholeTokenAreRemoved", kDefault, "\"user@abc.def\";Jane",
                    "user@abc.def", "abc.def"},
        AddressCase{"OpeningQuoteAloneStays", kDefault, "\"user@abc.def;Jane", "\"user@abc.def",
                    "abc.def"},
        AddressCase{"ClosingQuoteAloneStaysInTheDomain", kDefault, "user@abc.def\";Jane",
                    "user@abc.def\"", "abc.def\""},
        AddressCase{"NoAtNoAddress", kDefault, "no address here", nullptr, nullptr},
        AddressCase{"EmptyDomain", kDefault, "user@", "user@", ""},
        AddressCase{"NothingBeforeTheAt", kDefault, "x,@abc.def", "@abc.def", "abc.def"},
        AddressCase{"LaterAtBelongsToTheDomain", kDefault, "a@b@c,d", "a@b@c", "b@c"},
        AddressCase{"AtAsDelimiterLeavesTheDomainAlone", "\t,;|@", "user@abc.def", "abc.def",
                    "abc.def"},
        AddressCase{"HighByteDelimiter", "\xA7", "x\xA7u@d.test\xA7y", "u@d.test", "d.test"},
        AddressCase{"HighByteIsOrdinaryUnlessListed", kDefault, "x\xA7u@d.test", "x\xA7u@d.test",
                    "d.test"},
        AddressCase{"LoneQuoteIsNotAPair", kDefault, "\"@", "\"@", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

// Each call replaces the set whole: after "," neither '|' nor the tab is a delimiter.
TEST(SetDelimiters, ReplacesTheWholeSet) {
    SetDelimiters("|");
    EXPECT_TRUE(IsDelimiter('|'));
    SetDelimiters(",");
    EXPECT_FALSE(IsDelimiter('|'));
    EXPECT_TRUE(IsDelimiter(','));
    EXPECT_FALSE(IsDelimiter('\t'));
}

// In "ab,cd;ef" the delimiters sit at 2 and 5. FindFirstDelimiter gives null when there is none,
// while SkipToDelimiter stops on the terminator. FindLastDelimiter looks at [begin, end) only, so
// an end of line + 2 misses the comma at 2. FindTokenStart gives the byte after the last delimiter
// before its second argument, or its first argument when none precedes.
TEST(DelimiterSearches, FindFirstLastAndTokenStart) {
    SetDelimiters(kDefault);
    const char* line = "ab,cd;ef";
    EXPECT_EQ(FindFirstDelimiter(line), line + 2);
    EXPECT_EQ(FindFirstDelimiter("abc"), nullptr);
    EXPECT_EQ(SkipToDelimiter(line + 3), line + 5);
    EXPECT_EQ(*SkipToDelimiter(line + 6), '\0');
    EXPECT_EQ(FindLastDelimiter(line, line + 8), line + 5);
    EXPECT_EQ(FindLastDelimiter(line, line + 2), nullptr);
    EXPECT_EQ(FindTokenStart(line, line + 4), line + 3);
    EXPECT_EQ(FindTokenStart(line, line), line);
    EXPECT_EQ(FindTokenStart(line + 3, line + 4), line + 3);
}

// MatchDomain gives the first entry equal to the domain with letter case ignored, or -1. Nothing
// is trimmed and no suffix matches, so "abc.def " and "sub.abc.def" miss, and so does an entry led
// by a blank. The empty domain matches the empty entry at 2, and entry 1 is never returned because
// entry 0 equals it.
TEST(MatchDomain, FirstEntryEqualLetterCaseAside) {
    std::vector<std::string> list = {"abc.def", "ABC.def", "", "x.org"};
    auto match = [&](const std::string& d) {
        return MatchDomain(d.data(), static_cast<int>(d.size()), list);
    };
    EXPECT_EQ(match("Abc.Def"), 0);
    EXPECT_EQ(match("x.ORG"), 3);
    EXPECT_EQ(match(""), 2);
    EXPECT_EQ(match("sub.abc.def"), -1);
    EXPECT_EQ(match("abc.def "), -1);
    EXPECT_EQ(match("bc.def"), -1);
    std::vector<std::string> blank = {" abc.def"};
    EXPECT_EQ(MatchDomain("abc.def", 7, blank), -1);
}

struct FieldCase {
    const char* line;
    bool holds;
};

class MatchFieldCases : public ::testing::TestWithParam<FieldCase> {};

// A line holds the value when some delimited token equals it, letter case aside, bare, between
// quotes, or after an opening quote alone.
TEST_P(MatchFieldCases, ValueAbcAsAWholeToken) {
    SetDelimiters(kDefault);
    EXPECT_EQ(MatchField(GetParam().line, "abc", 3), GetParam().holds) << GetParam().line;
}

// A blank next to the value is not trimmed, "abcd" and "xabc" are not whole tokens, and a token
// that fails does not end the search, so "ab,abc" and "abcabc,abc" hold.
INSTANTIATE_TEST_SUITE_P(
    MatchField, MatchFieldCases,
    ::testing::Values(FieldCase{"x,ABC,y", true}, FieldCase{"x,abc", true}, FieldCase{"abc", true},
                      FieldCase{"\"abc\",y", true}, FieldCase{"x,\"abc\"", true},
                      FieldCase{"x,\"abc", true}, FieldCase{"\"abc", true},
                      FieldCase{"x,ab", false}, FieldCase{"x,abcd", false},
                      FieldCase{"x,abcd,y", false}, FieldCase{"x, abc", false},
                      FieldCase{"x,\"abc\"d", false}, FieldCase{"x,\"abc\"d,y", false},
                      FieldCase{"xabc,y", false}, FieldCase{"x,a\"bc", false}, FieldCase{"", false},
                      FieldCase{"ab,abc", true}, FieldCase{"abcabc,abc", true}));

// No token holds a delimiter, so "a,b" can never match; an empty value fails even where two commas
// enclose an empty field.
TEST(MatchField, EmptyValueAndValueWithDelimiterNeverMatch) {
    SetDelimiters(kDefault);
    EXPECT_FALSE(MatchField("a,,b", "", 0));
    EXPECT_FALSE(MatchField("", "", 0));
    EXPECT_FALSE(MatchField("a,b", "a,b", 3));
}

// ---- The delimiter searches at every alignment ----

TEST(DelimiterSearches, AgreeWithAByteByByteSearchAtEveryOffsetAndLength) {
    // Strings start at every offset of a 16-byte block and end anywhere, so that the vector
    // steps meet the string's start, its end and the block edges in every position.
    std::mt19937 random(11);
    // High bytes check that bytes above 0x7F are read alike by every search; the sets add '@', a
    // quote, a high byte and letters.
    const std::string alphabet = "ab,;\t|x@\"\xE9\xFF";
    for (const char* delimiters : {",", "\t,;|", ",;|\t@\xE9\"x", "\t,;|@\xE9\"xa"}) {
        SetDelimiters(delimiters);
        // strchr also finds the string's terminator, so "&& c" keeps NUL out of the reference set.
        auto isDelimiter = [&](char c) { return std::strchr(delimiters, c) != nullptr && c; };
        // An offset below 16, a length below 60 and the terminator fit in 96 bytes; the rest is
        // filled with 'Z', which no set lists.
        alignas(16) char buffer[96];
        for (int round = 0; round < 400; ++round) {
            std::size_t offset = random() % 16, length = random() % 60;
            std::memset(buffer, 'Z', sizeof buffer);
            for (std::size_t i = 0; i < length; ++i)
                buffer[offset + i] = alphabet[random() % alphabet.size()];
            buffer[offset + length] = '\0';
            const char* text = buffer + offset;
            // from runs up to length, so each search is also started on the terminator itself.
            for (std::size_t from = 0; from <= length; ++from) {
                const char* expected = text + from;
                while (*expected && !isDelimiter(*expected))
                    ++expected;
                ASSERT_EQ(SkipToDelimiter(text + from) - text, expected - text)
                    << "[" << text << "] from " << from << " delimiters [" << delimiters << "]";
                const char* last = nullptr;
                for (const char* p = text; p < text + from; ++p) {
                    if (isDelimiter(*p))
                        last = p;
                }
                // The reference keeps the last delimiter strictly before text + from, null when
                // there is none.
                ASSERT_EQ(FindLastDelimiter(text, text + from), last)
                    << "[" << text << "] up to " << from << " delimiters [" << delimiters << "]";
            }
            // The one-pass address token against its definition: the token around the first
            // "@", bounded by the delimiters before and after it.
            const char* at = std::strchr(text, '@');
            const char *start = nullptr, *found = nullptr, *end = nullptr;
            // FindAddressToken reports whether the text holds an '@' and, when it does, the
            // token's start, that first '@' and the token's end.
            ASSERT_EQ(FindAddressToken(text, length, &start, &found, &end), at != nullptr)
                << "[" << text << "]";
            if (at) {
                const char* expectedEnd = at + 1;
                while (*expectedEnd && !isDelimiter(*expectedEnd))
                    ++expectedEnd;
                // The backward walk starts at at + 1, so when '@' is itself a delimiter the token
                // begins just after it, as the AtAsDelimiterLeavesTheDomainAlone row expects.
                const char* expectedStart = at + 1;
                while (expectedStart > text && !isDelimiter(expectedStart[-1]))
                    --expectedStart;
                EXPECT_EQ(found, at) << "[" << text << "]";
                EXPECT_EQ(start - text, expectedStart - text) << "[" << text << "]";
                EXPECT_EQ(end - text, expectedEnd - text) << "[" << text << "]";
            }
        }
    }
}

// ScanLine gives the first CR, LF or NUL in the range, or null when there is none, and fills the
// token for the bytes before it, which must equal what FindAddressToken finds on that line alone.
TEST(ScanLine, FindsTheLineEndAndTheAddressTokenInOnePass) {
    std::mt19937 random(13);
    // The length 11 keeps the literal's bytes, and the NUL is appended apart so that random bytes
    // can hold an embedded terminator.
    const std::string alphabet = std::string("ab,;\t|@\"\xE9\r\n", 11) + std::string(1, '\0');
    // The last set lists CR, so CR is both a delimiter and a line end there.
    for (const char* delimiters : {"\t,;|", ",;|\t@\xE9\"x", "\t,;|@\xE9\"xa\r"}) {
        SetDelimiters(delimiters);
        for (int round = 0; round < 6000; ++round) {
            std::string bytes;
            if (round % 2 == 0) {
                for (std::size_t n = random() % 70; n > 0; --n)
                    bytes += alphabet[random() % alphabet.size()];
            } else {
                // Long lines, their end (if any) anywhere: the wide steps meet the "@", the
                // delimiters and the end at every position of a step.
                const std::string inLine = "ab,;\t|\"\xE9";
                for (std::size_t n = random() % 140; n > 0; --n)
                    bytes += inLine[random() % inLine.size()];
                // Two '@' and one line end are each put at a random place, three times in four;
                // "\r\n"[random() % 3] picks CR, LF or the literal's terminating NUL.
                for (char c : {'@', '@', '\r'}) {
                    if (!bytes.empty() && random() % 4 != 0)
                        bytes[random() % bytes.size()] = c == '\r' ? "\r\n"[random() % 3] : c;
                }
            }
            AddressToken token;
            const char* begin = bytes.data();
            const char* found = ScanLine(begin, begin + bytes.size(), &token);
            // The three-byte string passes the NUL to find_first_of, so the line ends at the first
            // CR, LF or NUL.
            std::size_t lineEnd = bytes.find_first_of(std::string("\r\n\0", 3));
            if (lineEnd == std::string::npos) {
                ASSERT_EQ(found, nullptr) << bytes;
                continue;
            }
            ASSERT_EQ(found - begin, static_cast<std::ptrdiff_t>(lineEnd)) << bytes;
            std::string line = bytes.substr(0, lineEnd);
            AddressToken expected;
            // The reference runs on a copy of the line, so offsets are compared from each string's
            // own start.
            expected.found = FindAddressToken(line.c_str(), line.size(), &expected.start,
                                              &expected.at, &expected.end);
            ASSERT_EQ(token.found, expected.found) << "[" << line << "]";
            if (expected.found) {
                EXPECT_EQ(token.start - begin, expected.start - line.c_str()) << "[" << line << "]";
                EXPECT_EQ(token.at - begin, expected.at - line.c_str()) << "[" << line << "]";
                EXPECT_EQ(token.end - begin, expected.end - line.c_str()) << "[" << line << "]";
            }
        }
    }
}

// ---- The requested list as a lookup table ----

// The walk over the list in list order, as the scanner defines a match: what the lookup must
// give for every line.
int FirstFieldByWalk(const char* line, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (MatchField(line, values[i].c_str(), static_cast<int>(values[i].size())))
            return static_cast<int>(i);
    }
    return -1;
}

TEST(RequestedList, AnswersAsTheWalkInListOrderDoes) {
    // Random lines and values over a small alphabet meet quotes, delimiters, letter case,
    // repeated and empty entries, and entries that are prefixes of each other.
    const char alphabet[] = "aAbB\"@,;| .\xC3\xA9";
    std::mt19937 random(7);
    auto text = [&](std::size_t maxLength) {
        std::string t;
        for (std::size_t n = random() % (maxLength + 1); n > 0; --n)
            t += alphabet[random() % (sizeof alphabet - 1)];
        return t;
    };
    // These sets make a blank, a quote and '@' delimiters, which the default set treats as
    // ordinary bytes.
    for (const char* delimiters : {"\t,;|", " ", "\"", ",@"}) {
        SetDelimiters(delimiters);
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> values;
            // One to six values; even rounds draw up to 4 bytes, so repeats and prefixes are
            // frequent, odd rounds up to 9.
            for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
                values.push_back(text(round % 2 == 0 ? 4 : 9));
            // The table must answer as the walk does for fields and as MatchDomain does for
            // domains, so among equal entries the first wins.
            RequestedList requested(values);
            for (int l = 0; l < 50; ++l) {
                std::string line = text(24);
                ASSERT_EQ(requested.FindField(line.c_str()), FirstFieldByWalk(line.c_str(), values))
                    << "line [" << line << "] delimiters [" << delimiters << "]";
                std::string domain = text(round % 2 == 0 ? 5 : 10);
                ASSERT_EQ(requested.FindDomain(domain.data(), domain.size()),
                          MatchDomain(domain.data(), static_cast<int>(domain.size()), values))
                    << "domain [" << domain << "]";
            }
        }
    }
}

// Entry 4000 equals entry 7 apart from letter case, so "mail7" gives 7 and "mail4000.example.com"
// finds nothing. The truncated "mail7.example.co" misses, since a match needs the whole length.
// The long entry sits at 4001.
TEST(RequestedList, FindsAmongThousandsOfEntriesAndKeepsTheFirstOfEqualOnes) {
    SetDelimiters(kDefault);
    std::vector<std::string> domains;
    for (int i = 0; i < 4000; ++i)
        domains.push_back("Mail" + std::to_string(i) + ".Example.COM");
    domains.push_back("MAIL7.example.com");  // the same as entry 7, letter case aside
    domains.push_back("a-very-long-domain-name-that-needs-several-words.example");
    RequestedList requested(domains);
    for (int i : {0, 7, 1234, 3999}) {
        std::string domain = "mail" + std::to_string(i) + ".example.com";
        EXPECT_EQ(requested.FindDomain(domain.data(), domain.size()), i);
    }
    std::string longOne = "A-VERY-LONG-domain-name-that-needs-several-words.example";
    EXPECT_EQ(requested.FindDomain(longOne.data(), longOne.size()), 4001);
    EXPECT_EQ(requested.FindDomain("mail4000.example.com", 20), -1);
    EXPECT_EQ(requested.FindDomain("mail7.example.co", 16), -1);
    // The line's fields match entries 3999, inside quotes, and 12; FindField gives 12, the lowest
    // list index, not the field met first in the line.
    EXPECT_EQ(requested.FindField("x,\"MAIL3999.example.com\",mail12.example.com"), 12);
}

}  // namespace
