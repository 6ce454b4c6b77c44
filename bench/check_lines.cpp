// SPDX-License-Identifier: MIT
// check_lines: tells whether every line of one file is a line of some other files, the line
// ends aside (a trailing CR is dropped, so CR LF and LF lines compare equal). The benchmark
// uses it to check that a de-duplicated output holds only lines of its sources.
//
//   check_lines OUTPUT SOURCE...
//
// Lines are compared by a 64-bit hash, so a false "found" is possible but needs a collision
// (about one chance in 10^5 for 20 million lines); a "missing" is always real. Prints a summary
// and the first few missing lines; exit status 0 when none is missing, 1 otherwise, 2 for a
// usage error or a file that cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr int kShownMissing = 5;

// FNV-1a over the line's bytes, then a final mix so that the high bits depend on every byte.
std::uint64_t LineHash(const char* begin, std::size_t length) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(begin[i]);
        h *= 0x100000001B3ull;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

// Calls `visit(line, length)` for every line of the file, without its LF and trailing CR; a
// last line without LF counts. False when the file cannot be opened or read.
template <typename Visit>
bool ForEachLine(const char* path, Visit visit) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "check_lines: cannot open %s\n", path);
        return false;
    }
    std::vector<char> block(kBlock);
    std::string pending;  // the start of a line that continues in the next block
    bool ok = true;
    auto emit = [&](const char* begin, std::size_t length) {
        if (length > 0 && begin[length - 1] == '\r')
            --length;
        visit(begin, length);
    };
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) {
            ok = !std::ferror(file);
            break;
        }
        const char* p = block.data();
        const char* end = p + got;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!lf) {
                pending.append(p, end);
                break;
            }
            if (pending.empty()) {
                emit(p, static_cast<std::size_t>(lf - p));
            } else {
                pending.append(p, lf);
                emit(pending.data(), pending.size());
                pending.clear();
            }
            p = lf + 1;
        }
    }
    if (ok && !pending.empty())
        emit(pending.data(), pending.size());
    if (!ok)
        std::fprintf(stderr, "check_lines: cannot read %s\n", path);
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: check_lines OUTPUT SOURCE...\n", stderr);
        return 2;
    }
    std::vector<std::uint64_t> known;
    for (int i = 2; i < argc; ++i) {
        if (!ForEachLine(argv[i], [&](const char* line, std::size_t length) {
                known.push_back(LineHash(line, length));
            }))
            return 2;
    }
    std::sort(known.begin(), known.end());

    std::uint64_t lineNumber = 0, missing = 0;
    if (!ForEachLine(argv[1], [&](const char* line, std::size_t length) {
            ++lineNumber;
            if (std::binary_search(known.begin(), known.end(), LineHash(line, length)))
                return;
            if (++missing <= kShownMissing)
                std::printf("  line %llu is no source line: %.*s\n",
                            static_cast<unsigned long long>(lineNumber),
                            static_cast<int>(std::min<std::size_t>(length, 200)), line);
        }))
        return 2;
    std::printf("%llu of %llu lines of %s are no source line\n",
                static_cast<unsigned long long>(missing),
                static_cast<unsigned long long>(lineNumber), argv[1]);
    return missing == 0 ? 0 : 1;
}
