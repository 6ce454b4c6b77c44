// Writes a mailing list of a given size for the benchmarks: one record a line, either an
// address alone or "Name,address,City,number", with addresses spread over many domains and
// a share of repeated addresses in other letter case. The same arguments give the same file.
//
//   make_list BYTES [csv|addresses] > list
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// xorshift64*: fast, and the same sequence everywhere.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
};

const char* const kFirst[] = {"Ann",  "Bob", "Cy",   "Dora", "Eve",
                              "Finn", "Gus", "Hana", "Ivo",  "Jo"};
const char* const kCities[] = {"Oslo", "Lima", "Kyiv", "Pune", "Cork", "Graz", "Nice", "Bern"};
const char* const kTops[] = {"example", "test", "invalid", "example.org", "test.net"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_list BYTES [csv|addresses]\n");
        return 2;
    }
    std::uint64_t target = std::strtoull(argv[1], nullptr, 10);
    bool csv = argc < 3 || std::strcmp(argv[2], "addresses") != 0;
    Random random;
    std::uint64_t written = 0;
    std::string line;
    char user[64], domain[64];
    while (written < target) {
        // About one address in five repeats an earlier one, in capitals.
        bool repeat = random.Below(5) == 0;
        std::uint64_t id = repeat ? random.Below(written / 40 + 1) : random.Below(1ull << 40);
        std::snprintf(user, sizeof user, "%s.%llu", kFirst[id % 10],
                      static_cast<unsigned long long>(id));
        std::snprintf(domain, sizeof domain, "mail%llu.%s",
                      static_cast<unsigned long long>(id % 5000), kTops[id % 5]);
        std::string address = std::string(user) + "@" + domain;
        if (repeat) {
            for (char& c : address) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
            }
        }
        if (csv) {
            line = std::string(kFirst[random.Below(10)]) + " " + kFirst[random.Below(10)] + "," +
                   address + "," + kCities[random.Below(8)] + "," +
                   std::to_string(random.Below(100000)) + "\r\n";
        } else {
            line = address + "\n";
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        written += line.size();
    }
    return 0;
}
