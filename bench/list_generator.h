// SPDX-License-Identifier: MIT
// The benchmark's list generator: a stream of mailing-list lines shaped like merged exports,
// the same bytes for the same shape on every machine.
//
// The stream is a run of sections, each one export with one layout (bare addresses, or rows
// separated by tab, comma, semicolon or vertical bar, sometimes every field quoted) and one
// line end (CR LF or LF), usually headed by a header row. Domains follow a Zipf curve over
// `domainCount` names (or the frequent mix below), printed in mixed letter case; about 12 % of
// the address rows repeat an earlier address, a third of those in other letter case; a few
// lines hold no address. A smaller size gives a prefix of a larger one. Single-threaded; each
// generator owns its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// How an address's domain is drawn.
enum class DomainMix {
    // Rank k in proportion to 1/k over the shape's `domainCount` names: the most frequent
    // domain holds about 9 % of the addresses, the ranks from 2,001 on hold little each.
    kZipf,
    // Ranks the benchmark asks for, each of them frequent: 40 % of the addresses at rank 1,
    // 20 % spread evenly over ranks 2 to 200, 40 % spread evenly over ranks 2,001 to 6,000
    // (kFrequentRanks); no other rank. `domainCount` plays no part.
    kFrequent,
};

struct ListShape {
    std::uint64_t bytes = 0;  // the stream ends with the line that reaches this size
    int domainCount = 50000;  // 1 to kMaxDomains
    std::uint64_t seed = 1;
    DomainMix domainMix = DomainMix::kZipf;
};

// The frequent mix: each group of ranks, first to last, and its share of the addresses in
// tenths. The draw is the same 64 random bits as the Zipf draw, so the two mixes of one seed
// differ in the domains alone.
struct RankGroup {
    int first;
    int last;
    int tenths;
};
constexpr RankGroup kFrequentRanks[] = {{1, 1, 4}, {2, 200, 2}, {2001, 6000, 4}};

constexpr int kMaxDomains = 1000000;
// Out of 10,000 address rows, about this many repeat an earlier address (12 %).
constexpr int kRepeatsPer10000 = 1200;
// Postcodes follow a Zipf curve of their own over this many codes.
constexpr int kPostcodeCount = 50000;

// The lower-case name of the domain of Zipf rank `rank` (1 to kMaxDomains; 1 is the most
// frequent). Names depend on the rank alone, never on the seed or the domain count, and are
// distinct for distinct ranks.
std::string DomainName(int rank);

// The five-digit postcode of Zipf rank `rank` (1 to kPostcodeCount) that rows carry in their
// postcode field; distinct for distinct ranks. No other field of a row is five digits long.
std::string Postcode(int rank);

// Draws ranks 1 to n with probability proportional to 1/rank. The table is built in integer
// thresholds from exactly rounded sums, so a draw gives the same rank on every machine.
class ZipfTable {
  public:
    explicit ZipfTable(int n);
    // The rank for 64 random bits.
    int Draw(std::uint64_t random) const;
    // The share of draws that give `rank`, for checks.
    double Share(int rank) const;

  private:
    std::vector<std::uint64_t> thresholds_;  // thresholds_[k] = first 53-bit value past rank k+1
};

// The rank of the frequent mix for 64 random bits. Integer arithmetic only, so every machine
// draws the same rank.
int FrequentRank(std::uint64_t random);

class ListGenerator {
  public:
    explicit ListGenerator(const ListShape& shape);

    // Appends the next line and its line end to `out`; false (and nothing appended) once the
    // stream has reached the shape's size.
    bool NextLine(std::string* out);

    // Bytes handed out so far.
    std::uint64_t written() const { return written_; }

  private:
    enum class Layout { kBare, kComma, kTab, kSemicolon, kSemicolonQuoted, kBar };
    enum class Case { kLower, kCapitalized, kUpper };

    void StartSection();
    void AppendHeader(std::string* out) const;
    void AppendRow(std::string* out);
    // Fresh address number `index` (distinct numbers give distinct addresses), its local part
    // and its domain each in the letter case asked for.
    void AppendAddress(std::uint64_t index, Case localCase, Case domainCase,
                       std::string* out) const;
    // A new address (or a repeat of an earlier one) in the case this row prints it in.
    void AppendNextAddress(std::string* out);
    void AppendDate(std::string* out);
    std::uint64_t Next();
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

    ListShape shape_;
    ZipfTable domainRanks_;
    ZipfTable postcodeRanks_;
    std::uint64_t state_;           // the row stream's random state
    std::uint64_t written_ = 0;     // bytes handed out, 0 <= written_
    std::uint64_t freshCount_ = 0;  // fresh addresses handed out so far
    Layout layout_ = Layout::kBare;
    bool crlf_ = false;
    bool pendingHeader_ = false;     // the section's header row is still to come
    std::uint64_t sectionLeft_ = 0;  // rows left in the section
};

}  // namespace bench
