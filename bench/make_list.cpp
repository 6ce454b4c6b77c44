// SPDX-License-Identifier: MIT
// make_list: writes a generated mailing list for the benchmarks (see list_generator.h), or
// the names the benchmark asks for by Zipf rank. The same arguments give the same bytes.
//
//   make_list BYTES [--domains N] [--seed N]   the list, on standard output
//   make_list BYTES --frequent [--seed N]      the list with the frequent mix of domains
//   make_list --domain-names FIRST LAST        the domains of ranks FIRST to LAST, one a line
//   make_list --postcodes FIRST LAST           the postcodes of ranks FIRST to LAST
#include "bench/list_generator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: make_list BYTES [--domains N | --frequent] [--seed N]\n"
    "       make_list --domain-names FIRST LAST\n"
    "       make_list --postcodes FIRST LAST\n"
    "The list ends with the line that reaches BYTES; the same arguments give the same\n"
    "bytes (seed 1 unless given). Its domains follow a Zipf curve over N names (50000\n"
    "unless given); with --frequent, 40 % of the addresses are at rank 1, 20 % spread\n"
    "evenly over ranks 2-200 and 40 % evenly over ranks 2001-6000.\n";

// A whole decimal number in [low, high], or false.
bool ParseNumber(const char* text, unsigned long long low, unsigned long long high,
                 unsigned long long* value) {
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && *value >= low && *value <= high;
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints `name(rank)` for every rank from argv[2] to argv[3], each at most `highest`.
template <typename Name>
int PrintByRank(int argc, char** argv, unsigned long long highest, Name name) {
    unsigned long long first = 0, last = 0;
    if (argc != 4 || !ParseNumber(argv[2], 1, highest, &first) ||
        !ParseNumber(argv[3], first, highest, &last))
        return Usage();
    for (unsigned long long rank = first; rank <= last; ++rank)
        std::printf("%s\n", name(static_cast<int>(rank)).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--domain-names") == 0)
        return PrintByRank(argc, argv, bench::kMaxDomains, bench::DomainName);
    if (argc >= 2 && std::strcmp(argv[1], "--postcodes") == 0)
        return PrintByRank(argc, argv, bench::kPostcodeCount, bench::Postcode);

    bench::ListShape shape;
    unsigned long long value = 0;
    if (argc < 2 || !ParseNumber(argv[1], 0, ~0ull, &value))
        return Usage();
    shape.bytes = value;
    bool domainsGiven = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frequent") == 0) {
            shape.domainMix = bench::DomainMix::kFrequent;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--domains") == 0 &&
                   ParseNumber(argv[i + 1], 1, bench::kMaxDomains, &value)) {
            shape.domainCount = static_cast<int>(value);
            domainsGiven = true;
            ++i;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--seed") == 0 &&
                   ParseNumber(argv[i + 1], 0, ~0ull, &value)) {
            shape.seed = value;
            ++i;
        } else {
            return Usage();
        }
    }
    // The frequent mix has its own ranks; a domain count with it would be ignored silently.
    if (domainsGiven && shape.domainMix == bench::DomainMix::kFrequent)
        return Usage();

    bench::ListGenerator generator(shape);
    std::string block;
    constexpr std::size_t kBlock = 1 << 20;
    block.reserve(kBlock + 4096);
    bool more = true;
    while (more) {
        while (block.size() < kBlock && (more = generator.NextLine(&block))) {
        }
        if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) {
            std::perror("make_list");
            return 1;
        }
        block.clear();
    }
    if (std::fflush(stdout) != 0) {
        std::perror("make_list");
        return 1;
    }
    return 0;
}
