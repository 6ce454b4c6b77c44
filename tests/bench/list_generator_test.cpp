// SPDX-License-Identifier: MIT
// The benchmark's list generator: the same shape gives the same bytes, and the stream has the
// shape the benchmark relies on (layouts, line ends, Zipf or frequent domains, repeats, lines
// without an address, one five-digit field at most).
#include "bench/list_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::string Generate(const bench::ListShape& shape) {
    bench::ListGenerator generator(shape);
    std::string text;
    while (generator.NextLine(&text)) {
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsDelimiter(char c) {
    return c == '\t' || c == ',' || c == ';' || c == '|';
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens(1);
    for (char c : line) {
        if (IsDelimiter(c)) {
            tokens.emplace_back();
        } else {
            tokens.back() += c;
        }
    }
    return tokens;
}

// What a 4 MB stream of the default shape holds, counted line by line.
struct Census {
    std::uint64_t lines = 0;
    std::uint64_t crlfLines = 0;
    std::uint64_t lfLines = 0;
    std::uint64_t withoutAddress = 0;
    std::uint64_t addresses = 0;
    std::uint64_t quotedAddresses = 0;
    std::uint64_t repeats = 0;             // addresses met before, letter case aside
    std::uint64_t repeatsInOtherCase = 0;  // ... and written differently this time
    std::uint64_t strayCarriageReturns = 0;
    std::uint64_t linesWithTwoFiveDigitFields = 0;
    std::map<char, std::uint64_t> linesByDelimiter;  // the first delimiter of a line; 0: none
    std::unordered_map<std::string, std::uint64_t> byDomain;       // small letters
    std::unordered_map<std::string, std::set<std::string>> forms;  // domain -> as written
};

Census Count(const std::string& text) {
    Census census;
    std::unordered_map<std::string, std::string> firstSeen;  // folded address -> as written
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        EXPECT_NE(lf, std::string::npos) << "the last line has no line end";
        if (lf == std::string::npos)
            break;
        std::string line = text.substr(start, lf - start);
        start = lf + 1;
        ++census.lines;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ++census.crlfLines;
        } else {
            ++census.lfLines;
        }
        census.strayCarriageReturns += std::count(line.begin(), line.end(), '\r');
        const auto delimiter = std::find_if(line.begin(), line.end(), IsDelimiter);
        ++census.linesByDelimiter[delimiter == line.end() ? '\0' : *delimiter];

        int fiveDigitFields = 0;
        std::string address;
        for (std::string token : Tokens(line)) {
            const bool quoted = token.size() >= 2 && token.front() == '"' && token.back() == '"';
            if (quoted)
                token = token.substr(1, token.size() - 2);
            if (token.size() == 5 && std::all_of(token.begin(), token.end(), ::isdigit))
                ++fiveDigitFields;
            if (address.empty() && token.find('@') != std::string::npos) {
                address = token;
                census.quotedAddresses += quoted;
            }
        }
        census.linesWithTwoFiveDigitFields += fiveDigitFields > 1;
        if (address.empty()) {
            ++census.withoutAddress;
            continue;
        }
        ++census.addresses;
        const std::string domain = address.substr(address.find('@') + 1);
        ++census.byDomain[Lower(domain)];
        census.forms[Lower(domain)].insert(domain);
        const auto [it, fresh] = firstSeen.emplace(Lower(address), address);
        if (!fresh) {
            ++census.repeats;
            census.repeatsInOtherCase += it->second != address;
        }
    }
    return census;
}

const Census& DefaultCensus() {
    static const Census census = Count(Generate({4 << 20, 50000, 1}));
    return census;
}

const Census& FrequentCensus() {
    static const Census census = Count(Generate({4 << 20, 50000, 1, bench::DomainMix::kFrequent}));
    return census;
}

constexpr bench::DomainMix kMixes[] = {bench::DomainMix::kZipf, bench::DomainMix::kFrequent};

const char* MixName(bench::DomainMix mix) {
    return mix == bench::DomainMix::kZipf ? "zipf" : "frequent";
}

// FNV-1a, 64 bits: a digest that is the same on every machine.
std::uint64_t Digest(const std::string& text) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

// The lines of `text` with every address's domain (the letters and dots after an "@")
// replaced by "D".
std::vector<std::string> LinesWithoutDomains(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        lines.back() += text[i];
        if (text[i] == '@') {
            lines.back() += 'D';
            while (i + 1 < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))
                ++i;
        } else if (text[i] == '\n') {
            lines.emplace_back();
        }
    }
    lines.pop_back();  // what followed the last line end
    return lines;
}

}  // namespace

TEST(ListGenerator, SameShapeGivesSameBytes) {
    for (bench::DomainMix mix : kMixes) {
        const bench::ListShape shape{1 << 20, 50000, 7, mix};
        EXPECT_EQ(Generate(shape), Generate(shape)) << MixName(mix);
    }
}

// The published figures and the lists cached by bench/run were made with these bytes: a
// change to the generator must leave the Zipf lists as they are.
TEST(ListGenerator, ZipfListsKeepTheirBytes) {
    struct Case {
        bench::ListShape shape;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {{1 << 20, 50000, 1}, 0x50E0DDE69A8C964Dull},
        {{1 << 20, 1000, 5}, 0x5F560621942B47E6ull},
    };
    for (const Case& c : cases) {
        const std::string text = Generate(c.shape);
        EXPECT_EQ(Digest(text), c.digest) << c.shape.domainCount << " domains, seed "
                                          << c.shape.seed << ", " << text.size() << " bytes";
    }
}

TEST(ListGenerator, ShapeChangesTheBytes) {
    const std::string base = Generate({1 << 20, 50000, 7});
    EXPECT_NE(Generate({1 << 20, 50000, 8}), base) << "another seed";
    EXPECT_NE(Generate({1 << 20, 1000, 7}), base) << "another domain count";
    const std::string frequent = Generate({1 << 20, 50000, 7, bench::DomainMix::kFrequent});
    EXPECT_NE(frequent, base) << "the frequent mix";
    EXPECT_NE(Generate({1 << 20, 50000, 8, bench::DomainMix::kFrequent}), frequent)
        << "the frequent mix with another seed";
}

TEST(ListGenerator, SmallerSizeIsAPrefixEndingAfterTheLineThatReachesIt) {
    for (bench::DomainMix mix : kMixes) {
        SCOPED_TRACE(MixName(mix));
        const std::string whole = Generate({1 << 20, 50000, 3, mix});
        for (std::uint64_t size : {1ull, 100ull, 4095ull, 65536ull, 500000ull}) {
            const std::string part = Generate({size, 50000, 3, mix});
            ASSERT_GE(part.size(), size);
            EXPECT_EQ(whole.compare(0, part.size(), part), 0) << size;
            EXPECT_EQ(part.back(), '\n') << size;
            const std::size_t lastLine = part.find_last_of('\n', part.size() - 2);
            EXPECT_LT(lastLine == std::string::npos ? 0 : lastLine + 1, size) << size;
        }
        EXPECT_EQ(Generate({0, 50000, 3, mix}), "");
    }
}

// Layouts, line ends, repeats, letter case, quotes, postcodes and lines without an address
// are the Zipf list's: only the domains differ, line for line.
TEST(ListGenerator, FrequentMixDiffersFromZipfInTheDomainsAlone) {
    const std::vector<std::string> zipf = LinesWithoutDomains(Generate({1 << 20, 50000, 2}));
    const std::vector<std::string> frequent =
        LinesWithoutDomains(Generate({1 << 20, 50000, 2, bench::DomainMix::kFrequent}));
    // Domain names differ in length, so the lists end after different lines.
    const std::size_t common = std::min(zipf.size(), frequent.size());
    ASSERT_GT(common, 10000u);
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(frequent[i], zipf[i]) << "line " << i + 1;
}

TEST(ListGenerator, FrequentMixPutsItsSharesOnTheRequestedRanks) {
    const Census& census = FrequentCensus();
    std::vector<std::uint64_t> byRank(6001);
    std::uint64_t atRequestedRanks = 0;
    for (int rank = 1; rank <= 6000; ++rank) {
        const auto found = census.byDomain.find(bench::DomainName(rank));
        if (found != census.byDomain.end()) {
            byRank[static_cast<std::size_t>(rank)] = found->second;
            atRequestedRanks += found->second;
        }
    }
    EXPECT_EQ(atRequestedRanks, census.addresses) << "addresses at other ranks";

    // Evenly spread: ranks 2 to 200 get about 75 addresses each in this sample, and every one
    // of them (keep3's ranks 2, 20 and 200 among them) between half and twice the mean; ranks
    // 2,001 to 6,000 get about 7 each, so nearly all of them and both ends are present.
    struct Group {
        int first;
        int last;
        double share;
        bool eachNearTheMean;
    };
    const Group groups[] = {{1, 1, 0.4, true}, {2, 200, 0.2, true}, {2001, 6000, 0.4, false}};
    for (const Group& group : groups) {
        SCOPED_TRACE("ranks " + std::to_string(group.first) + " to " + std::to_string(group.last));
        std::uint64_t total = 0;
        int present = 0;
        for (int rank = group.first; rank <= group.last; ++rank) {
            total += byRank[static_cast<std::size_t>(rank)];
            present += byRank[static_cast<std::size_t>(rank)] > 0;
        }
        EXPECT_NEAR(static_cast<double>(total) / census.addresses, group.share, 0.02);
        const int ranks = group.last - group.first + 1;
        const double mean = static_cast<double>(total) / ranks;
        if (group.eachNearTheMean) {
            for (int rank = group.first; rank <= group.last; ++rank) {
                EXPECT_GT(byRank[static_cast<std::size_t>(rank)], mean / 2) << rank;
                EXPECT_LT(byRank[static_cast<std::size_t>(rank)], mean * 2) << rank;
            }
        } else {
            EXPECT_GT(present, ranks * 99 / 100);
            EXPECT_GT(byRank[static_cast<std::size_t>(group.first)], 0u);
            EXPECT_GT(byRank[static_cast<std::size_t>(group.last)], 0u);
        }
    }
    EXPECT_GE(census.forms.at(bench::DomainName(1)).size(), 3u) << "small, capitalized, capitals";
}

TEST(FrequentRank, TenthsOfTheHighBitsPickTheGroupTheLowBitsTheRank) {
    const std::pair<std::uint64_t, int> cases[] = {
        {0, 1},
        {0x66666666FFFFFFFFull, 1},  // the last value of the first four tenths
        {0x6666666700000000ull, 2},
        {0x99999999FFFFFFFFull, 200},
        {0x9999999A00000000ull, 2001},
        {~0ull, 6000},
    };
    for (const auto& [bits, rank] : cases)
        EXPECT_EQ(bench::FrequentRank(bits), rank) << std::hex << bits;
}

TEST(ListGenerator, EveryLayoutAndBothLineEndsOccur) {
    const Census& census = DefaultCensus();
    for (char delimiter : {'\0', '\t', ',', ';', '|'}) {
        EXPECT_GT(
            census.linesByDelimiter.count(delimiter) ? census.linesByDelimiter.at(delimiter) : 0,
            census.lines / 50)
            << "lines whose first delimiter is byte " << static_cast<int>(delimiter);
    }
    EXPECT_GT(census.crlfLines, census.lines / 4);
    EXPECT_GT(census.lfLines, census.lines / 4);
    EXPECT_EQ(census.strayCarriageReturns, 0u) << "a CR inside a line would end it for Varnok";
}

TEST(ListGenerator, AboutTwelvePercentOfAddressesRepeatSomeInOtherCase) {
    const Census& census = DefaultCensus();
    const double share = static_cast<double>(census.repeats) / census.addresses;
    EXPECT_GT(share, 0.10);
    EXPECT_LT(share, 0.14);
    // A third of the repeats change the case on purpose; others differ from a first writing
    // that was capitalized.
    EXPECT_GT(census.repeatsInOtherCase, census.repeats / 4);
    EXPECT_LT(census.repeatsInOtherCase, census.repeats * 3 / 4);
}

TEST(ListGenerator, SomeLinesHaveNoAddressAndSomeAddressesAreQuoted) {
    const Census& census = DefaultCensus();
    EXPECT_GT(census.withoutAddress, census.lines / 200);
    EXPECT_LT(census.withoutAddress, census.lines / 20);
    EXPECT_GT(census.quotedAddresses, census.addresses / 100);
    EXPECT_LT(census.quotedAddresses, census.addresses / 5);
}

TEST(ListGenerator, DomainsFollowTheZipfCurveInMixedCase) {
    const Census& census = DefaultCensus();
    const bench::ZipfTable zipf(50000);
    // Rank 1 and rank 10 hold their expected shares within a tenth (repeats keep the share:
    // they repeat the domain with the address).
    for (int rank : {1, 10}) {
        const double expected = zipf.Share(rank) * census.addresses;
        const auto found = census.byDomain.find(bench::DomainName(rank));
        ASSERT_NE(found, census.byDomain.end()) << rank;
        EXPECT_NEAR(found->second, expected, expected / 10) << rank;
    }
    EXPECT_GT(census.byDomain.size(), 10000u);
    EXPECT_LE(census.byDomain.size(), 50000u);
    EXPECT_GE(census.forms.at(bench::DomainName(1)).size(), 3u) << "small, capitalized, capitals";
}

TEST(ListGenerator, AtMostOneFieldOfALineHasFiveDigits) {
    EXPECT_EQ(DefaultCensus().linesWithTwoFiveDigitFields, 0u);
}

TEST(DomainName, RanksGiveDistinctNamesOfSmallLettersAndDots) {
    std::unordered_set<std::string> names;
    for (int rank = 1; rank <= bench::kMaxDomains; ++rank) {
        const std::string name = bench::DomainName(rank);
        ASSERT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '.';
        })) << name;
        ASSERT_TRUE(names.insert(name).second) << "rank " << rank << " repeats " << name;
    }
}

TEST(Postcode, RanksGiveDistinctFiveDigitCodes) {
    std::set<std::string> codes;
    for (int rank = 1; rank <= bench::kPostcodeCount; ++rank) {
        const std::string code = bench::Postcode(rank);
        ASSERT_EQ(code.size(), 5u) << rank;
        ASSERT_TRUE(codes.insert(code).second) << "rank " << rank << " repeats " << code;
    }
}

TEST(ZipfTable, DrawsCoverEveryRankInOrderOfTheRandomBits) {
    const bench::ZipfTable zipf(1000);
    EXPECT_EQ(zipf.Draw(0), 1);
    EXPECT_EQ(zipf.Draw(~0ull), 1000);
    double total = 0;
    for (int rank = 1; rank <= 1000; ++rank)
        total += zipf.Share(rank);
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_NEAR(zipf.Share(1) / zipf.Share(2), 2.0, 1e-6);
    EXPECT_NEAR(zipf.Share(10) / zipf.Share(1000), 100.0, 1e-3);
    int previous = 1;
    for (std::uint64_t bits = 0; bits < ~0ull - (1ull << 54); bits += 1ull << 54) {
        const int rank = zipf.Draw(bits);
        EXPECT_GE(rank, previous);
        previous = rank;
    }
}
