// SPDX-License-Identifier: MIT
#include "bench/list_generator.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// SplitMix64: the mixing step, used both as the row stream and as a stateless hash.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

const char* const kFirstNames[] = {
    "ann",   "bob",   "cy",   "dora",  "eve",   "finn",  "gus",  "hana",  "ivo",  "jo",    "kai",
    "lena",  "milo",  "nora", "omar",  "pia",   "quinn", "rosa", "sven",  "tara", "uma",   "vera",
    "wim",   "xena",  "yara", "zeno",  "abel",  "bea",   "carl", "dina",  "emil", "fay",   "gil",
    "hugo",  "ines",  "jan",  "kira",  "luis",  "mara",  "nils", "olga",  "paul", "rita",  "sam",
    "tess",  "ugo",   "vito", "wanda", "yuki",  "zara",  "alba", "bruno", "cleo", "dario", "elsa",
    "felix", "greta", "hans", "ida",   "jonas", "karin", "leo",  "maya",  "noel"};
const char* const kLastNames[] = {
    "smith",  "novak",    "garcia",  "muller",  "rossi",  "kowal",  "dubois", "silva",
    "jansen", "berg",     "horvat",  "nagy",    "popov",  "larsen", "meyer",  "costa",
    "weber",  "moreau",   "lind",    "ferrari", "santos", "kovac",  "holm",   "wagner",
    "leroy",  "ricci",    "nielsen", "fischer", "bauer",  "romano", "petrov", "olsen",
    "keller", "fontaine", "marino",  "eriksen", "wolf",   "lopez",  "haas",   "bianchi",
    "young",  "stone",    "carter",  "hughes",  "price",  "ward",   "brooks", "reed",
    "morgan", "bell",     "cooper",  "hayes",   "kelly",  "fox",    "grant",  "lane",
    "mills",  "page",     "quinn",   "rowe",    "shaw",   "tate",   "vance",  "west"};
const char* const kCities[] = {"Oslo",  "Lima",    "Kyiv",   "Pune",   "Cork",   "Graz",   "Nice",
                               "Bern",  "Turku",   "Porto",  "Gdansk", "Malmo",  "Brno",   "Ghent",
                               "Split", "Tartu",   "Lyon",   "Bilbao", "Basel",  "Aarhus", "Genoa",
                               "Leeds", "Cluj",    "Riga",   "Varna",  "Nantes", "Padua",  "Bergen",
                               "Linz",  "Utrecht", "Krakow", "Seville"};
const char* const kCountries[] = {"NO", "PE", "UA", "IN", "IE", "AT", "FR", "CH",
                                  "FI", "PT", "PL", "SE", "CZ", "BE", "HR", "EE"};
const char* const kPlans[] = {"free", "basic", "pro", "team"};
const char* const kTops[] = {"example",     "test",        "example.com",
                             "example.net", "example.org", "invalid"};
const char kConsonants[] = "bcdfghjklmnprstvwxyz";  // 20, all different
const char kVowels[] = "aeiou";                     // 5

template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
    return N;
}

void Append(std::string* out, const char* text) {
    out->append(text);
}

void AppendNumber(std::string* out, std::uint64_t value) {
    char digits[24];
    const int length =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out->append(digits, static_cast<std::size_t>(length));
}

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Upper case for every letter, or for the first letter of each word of a name.
void ApplyCase(char* begin, char* end, bool capitalizedOnly) {
    bool wordStart = true;
    for (char* p = begin; p != end; ++p) {
        const bool letter = IsLower(*p);
        if (letter && (!capitalizedOnly || wordStart))
            *p = static_cast<char>(*p - 'a' + 'A');
        wordStart = !letter && !(*p >= 'A' && *p <= 'Z');
    }
}

}  // namespace

std::string DomainName(int rank) {
    // Three consonant-vowel syllables numbered by a bijection of the rank onto 0..999,999, so
    // that neighbouring ranks look unrelated and distinct ranks never share a name; a trailing
    // consonant and the top-level part are decoration.
    constexpr std::uint64_t kNames = 1000000;
    std::uint64_t number = (static_cast<std::uint64_t>(rank - 1) * 48271u + 7919u) % kNames;
    std::string name;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t syllable = number % 100;
        number /= 100;
        name += kConsonants[syllable / 5];
        name += kVowels[syllable % 5];
    }
    const std::uint64_t decoration = Mix(static_cast<std::uint64_t>(rank));
    if (decoration % 3 == 0)
        name += kConsonants[(decoration >> 8) % 20];
    if ((decoration >> 16) % 11 == 0)
        name = "mail." + name;
    name += '.';
    name += kTops[(decoration >> 24) % Count(kTops)];
    return name;
}

std::string Postcode(int rank) {
    // A bijection of rank - 1 onto 0..89,999 (7 is prime to 90,000), moved to 10000..99999.
    return std::to_string(10000 + (static_cast<std::uint64_t>(rank - 1) * 7 + 12345) % 90000);
}

constexpr int FrequentTenths() {
    int tenths = 0;
    for (const RankGroup& group : kFrequentRanks)
        tenths += group.tenths;
    return tenths;
}
static_assert(FrequentTenths() == 10, "the frequent mix's shares add up to the whole");

int FrequentRank(std::uint64_t random) {
    // The high 32 bits pick the group (scaled onto 0..9 by a multiply, not a remainder, so
    // every tenth gets the same number of values), the low 32 bits the rank within it.
    std::uint64_t tenth = ((random >> 32) * 10) >> 32;
    for (const RankGroup& group : kFrequentRanks) {
        if (tenth < static_cast<std::uint64_t>(group.tenths)) {
            const std::uint64_t count = static_cast<std::uint64_t>(group.last - group.first + 1);
            return group.first + static_cast<int>(((random & 0xFFFFFFFFull) * count) >> 32);
        }
        tenth -= static_cast<std::uint64_t>(group.tenths);
    }
    return kFrequentRanks[0].first;  // not reached: the tenths add up to 10
}

ZipfTable::ZipfTable(int n) : thresholds_(static_cast<std::size_t>(n)) {
    // Sums of 1/k in a fixed order are exactly rounded IEEE operations: the same on every
    // machine, and so are the integer thresholds taken from them.
    std::vector<double> sums(static_cast<std::size_t>(n));
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        sum += 1.0 / k;
        sums[static_cast<std::size_t>(k - 1)] = sum;
    }
    constexpr double kScale = 9007199254740992.0;  // 2^53
    for (std::size_t i = 0; i < sums.size(); ++i)
        thresholds_[i] = static_cast<std::uint64_t>(sums[i] / sum * kScale);
    thresholds_.back() = 1ull << 53;
}

int ZipfTable::Draw(std::uint64_t random) const {
    const std::uint64_t value = random >> 11;  // 53 bits
    const auto it = std::upper_bound(thresholds_.begin(), thresholds_.end(), value);
    return static_cast<int>(it - thresholds_.begin()) + 1;
}

double ZipfTable::Share(int rank) const {
    const std::size_t i = static_cast<std::size_t>(rank - 1);
    const std::uint64_t low = i == 0 ? 0 : thresholds_[i - 1];
    return static_cast<double>(thresholds_[i] - low) / 9007199254740992.0;
}

ListGenerator::ListGenerator(const ListShape& shape)
    : shape_(shape),
      domainRanks_(std::clamp(shape.domainCount, 1, kMaxDomains)),
      postcodeRanks_(kPostcodeCount),
      state_(Mix(shape.seed ^ 0x5EEDull)) {}

std::uint64_t ListGenerator::Next() {
    state_ += kGolden;
    return Mix(state_);
}

bool ListGenerator::NextLine(std::string* out) {
    if (written_ >= shape_.bytes)
        return false;
    const std::size_t start = out->size();
    if (sectionLeft_ == 0)
        StartSection();
    if (pendingHeader_) {
        pendingHeader_ = false;
        AppendHeader(out);
    } else {
        --sectionLeft_;
        AppendRow(out);
    }
    Append(out, crlf_ ? "\r\n" : "\n");
    written_ += out->size() - start;
    return true;
}

void ListGenerator::StartSection() {
    // Layout weights out of 100: bare 30, comma 28, tab 14, semicolon 10, quoted semicolon 6,
    // vertical bar 12.
    const std::uint64_t pick = Below(100);
    layout_ = pick < 30   ? Layout::kBare
              : pick < 58 ? Layout::kComma
              : pick < 72 ? Layout::kTab
              : pick < 82 ? Layout::kSemicolon
              : pick < 88 ? Layout::kSemicolonQuoted
                          : Layout::kBar;
    crlf_ = Below(2) == 0;
    pendingHeader_ = layout_ != Layout::kBare && Below(5) != 0;
    sectionLeft_ = 50 + Below(3951);
}

void ListGenerator::AppendHeader(std::string* out) const {
    switch (layout_) {
        case Layout::kBare:
            break;
        case Layout::kComma:
            Append(out, "name,email,city,postcode,joined");
            break;
        case Layout::kTab:
            Append(out, "id\temail\tname\tcountry\tpostcode\tplan");
            break;
        case Layout::kSemicolon:
            Append(out, "Last name;First name;E-mail;Postcode;City");
            break;
        case Layout::kSemicolonQuoted:
            Append(out, "\"Last name\";\"First name\";\"E-mail\";\"Postcode\";\"City\"");
            break;
        case Layout::kBar:
            Append(out, "email|name|postcode|plan|joined");
            break;
    }
}

void ListGenerator::AppendAddress(std::uint64_t index, Case localCase, Case domainCase,
                                  std::string* out) const {
    const std::uint64_t h = Mix(shape_.seed * kGolden ^ Mix(index + 1));
    const char* first = kFirstNames[h % Count(kFirstNames)];
    const char* last = kLastNames[(h >> 8) % Count(kLastNames)];
    // The number ends every local part and is a bijection of the index (387420489 = 3^18 is
    // prime to 10^8), so distinct indexes never give one address; indexes past 10^8 print
    // themselves, with nine digits or more.
    constexpr std::uint64_t kNumbers = 100000000;
    const std::uint64_t number =
        index < kNumbers ? (index * 387420489u + 31415926u) % kNumbers : index;

    const std::size_t localStart = out->size();
    switch ((h >> 16) % 4) {
        case 0:
            Append(out, first);
            *out += '.';
            Append(out, last);
            break;
        case 1:
            Append(out, first);
            *out += '_';
            Append(out, last);
            break;
        case 2:
            *out += first[0];
            Append(out, last);
            break;
        default:
            Append(out, first);
            break;
    }
    AppendNumber(out, number);
    if (localCase != Case::kLower)
        ApplyCase(out->data() + localStart, out->data() + out->size(),
                  localCase == Case::kCapitalized);
    *out += '@';
    // The domain follows the address number, so a repeat keeps its domain.
    const std::uint64_t domainBits = Mix(h ^ 0xD0D0ull);
    const int rank = shape_.domainMix == DomainMix::kFrequent ? FrequentRank(domainBits)
                                                              : domainRanks_.Draw(domainBits);
    const std::size_t domainStart = out->size();
    out->append(DomainName(rank));
    if (domainCase != Case::kLower)
        ApplyCase(out->data() + domainStart, out->data() + out->size(),
                  domainCase == Case::kCapitalized);
}

void ListGenerator::AppendNextAddress(std::string* out) {
    if (freshCount_ > 0 && Below(10000) < kRepeatsPer10000) {
        // A repeat of any earlier address; a third of the repeats in other letter case.
        const std::uint64_t index = Below(freshCount_);
        switch (Below(6)) {
            case 0:
                AppendAddress(index, Case::kUpper, Case::kUpper, out);
                break;
            case 1:
                AppendAddress(index, Case::kCapitalized, Case::kCapitalized, out);
                break;
            default:
                AppendAddress(index, Case::kLower, Case::kLower, out);
                break;
        }
        return;
    }
    // A fresh address: the local part capitalized now and then, the domain as people type
    // it (mostly small letters, sometimes capitalized or in capitals).
    const Case localCase = Below(20) == 0 ? Case::kCapitalized : Case::kLower;
    const std::uint64_t pick = Below(20);
    const Case domainCase = pick < 17   ? Case::kLower
                            : pick < 19 ? Case::kCapitalized
                                        : Case::kUpper;
    AppendAddress(freshCount_++, localCase, domainCase, out);
}

void ListGenerator::AppendDate(std::string* out) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(2008 + Below(17)),
                  static_cast<int>(1 + Below(12)), static_cast<int>(1 + Below(28)));
    Append(out, date);
}

void ListGenerator::AppendRow(std::string* out) {
    // Lines without an address: a blank line or a note in a bare list, a row whose e-mail
    // field is empty in the others.
    if (layout_ == Layout::kBare) {
        const std::uint64_t odd = Below(1000);
        if (odd < 5)
            return;  // a blank line
        if (odd < 8) {
            Append(out, "(no e-mail given)");
            return;
        }
        if (odd < 23) {
            *out += '"';
            AppendNextAddress(out);
            *out += '"';
            return;
        }
        AppendNextAddress(out);
        return;
    }
    const bool noAddress = Below(100) == 0;
    const char* first = kFirstNames[Below(Count(kFirstNames))];
    const char* last = kLastNames[Below(Count(kLastNames))];
    std::string name;
    name += static_cast<char>(first[0] - 'a' + 'A');
    name += first + 1;
    std::string surname;
    surname += static_cast<char>(last[0] - 'a' + 'A');
    surname += last + 1;
    const std::string postcode = Postcode(postcodeRanks_.Draw(Next()));
    auto address = [&] {
        if (!noAddress)
            AppendNextAddress(out);
    };

    switch (layout_) {
        case Layout::kBare:
            break;
        case Layout::kComma: {
            // name,email,city,postcode,joined; some names written "Last, First" in quotes,
            // some addresses in quotes.
            if (Below(10) == 0) {
                *out += '"';
                out->append(surname).append(", ").append(name);
                *out += '"';
            } else {
                out->append(name).append(" ").append(surname);
            }
            *out += ',';
            if (!noAddress && Below(100) < 3) {
                *out += '"';
                address();
                *out += '"';
            } else {
                address();
            }
            *out += ',';
            Append(out, kCities[Below(Count(kCities))]);
            *out += ',';
            out->append(postcode);
            *out += ',';
            AppendDate(out);
            break;
        }
        case Layout::kTab:
            // id, email, name, country, postcode, plan; the id has seven digits.
            AppendNumber(out, 1000000 + Below(9000000));
            *out += '\t';
            address();
            *out += '\t';
            out->append(name).append(" ").append(surname);
            *out += '\t';
            Append(out, kCountries[Below(Count(kCountries))]);
            *out += '\t';
            out->append(postcode);
            *out += '\t';
            Append(out, kPlans[Below(Count(kPlans))]);
            break;
        case Layout::kSemicolon:
            out->append(surname).append(";").append(name).append(";");
            address();
            out->append(";").append(postcode).append(";");
            Append(out, kCities[Below(Count(kCities))]);
            break;
        case Layout::kSemicolonQuoted:
            out->append("\"").append(surname).append("\";\"").append(name).append("\";\"");
            address();
            out->append("\";\"").append(postcode).append("\";\"");
            Append(out, kCities[Below(Count(kCities))]);
            *out += '"';
            break;
        case Layout::kBar:
            address();
            *out += '|';
            out->append(name).append(" ").append(surname);
            *out += '|';
            out->append(postcode);
            *out += '|';
            Append(out, kPlans[Below(Count(kPlans))]);
            *out += '|';
            AppendDate(out);
            break;
    }
}

}  // namespace bench
