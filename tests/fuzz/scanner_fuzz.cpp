// SPDX-License-Identifier: MIT
// The line scanner and the ordering against the model: the delimiter set, the address and
// domain of a line, field values, requested domains, and the order of two lines.
//
// Input: the delimiter bytes, a line end, the comma-separated values, a line end, line a, a
// line end, line b. A part that is missing is empty; a zero byte ends a part.
#include <string>
#include <vector>

#include "engine/scanner.h"
#include "engine/sort.h"
#include "tests/engine/model.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The parts of the input between line ends, each cut at its first zero byte.
std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts(count);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n' && part + 1 < count) {
            ++part;
        } else {
            parts[part] += c;
        }
    }
    for (std::string& p : parts)
        p = p.substr(0, p.find('\0'));
    return parts;
}

int Sign(int n) {
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts = Parts(data, size, 4);
    const std::string& delimiters = parts[0];
    std::vector<std::string> values;
    std::string value;
    for (char c : parts[1] + ",") {
        if (c == ',') {
            if (!value.empty())
                values.push_back(value);
            value.clear();
        } else {
            value += c;
        }
    }
    const std::string& a = parts[2];
    const std::string& b = parts[3];

    SetDelimiters(delimiters.c_str());
    model::Delimiters set = model::DelimiterSetOf(delimiters);
    for (int c = 1; c < 256; ++c) {
        Check(IsDelimiter(static_cast<unsigned char>(c)) == set[static_cast<std::size_t>(c)], [&] {
            return "whether byte " + std::to_string(c) + " is a delimiter of " + Shown(delimiters);
        });
    }

    for (const std::string& line : {a, b}) {
        AddressSpan span;
        model::Address expected;
        bool found = LocateAddress(line.c_str(), &span);
        Check(found == model::FindAddress(line, set, &expected),
              [&] { return "whether " + Shown(line) + " has an address"; });
        if (found) {
            std::string address(span.addressStart, span.addressEnd);
            std::string domain(span.domainStart, span.addressEnd);
            Check(address == expected.address, [&] {
                return "the address of " + Shown(line) + ": " + Shown(address) + " against " +
                       Shown(expected.address);
            });
            Check(domain == expected.domain, [&] {
                return "the domain of " + Shown(line) + ": " + Shown(domain) + " against " +
                       Shown(expected.domain);
            });
            int index = MatchDomain(span.domainStart,
                                    static_cast<int>(span.addressEnd - span.domainStart), values);
            Check(index == model::MatchDomain(domain, values),
                  [&] { return "which entry the domain " + Shown(domain) + " matches"; });
        }
        for (const std::string& v : values) {
            Check(MatchField(line.c_str(), v.c_str(), static_cast<int>(v.size())) ==
                      model::HoldsField(line, v, set),
                  [&] {
                      return "whether " + Shown(line) + " holds the field " + Shown(v) +
                             " with delimiters " + Shown(delimiters);
                  });
        }
    }

    int order = Sign(CompareLines(a.c_str(), b.c_str()));
    Check(order == Sign(model::CompareLines(a, b, set)), [&] {
        return "the order of " + Shown(a) + " and " + Shown(b) + " with delimiters " +
               Shown(delimiters);
    });
    Check(Sign(CompareLines(b.c_str(), a.c_str())) == -order,
          [&] { return "the order of " + Shown(a) + " and " + Shown(b) + " both ways"; });
    return 0;
}
