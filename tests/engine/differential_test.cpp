// SPDX-License-Identifier: MIT
// The engine against the reference model (model.h) on seeded random requests: every mode and
// naming rule, random delimiters, quotes, empty and overlong lines, every kind of line end,
// byte-order marks and UTF-16, several sources, old files of the output names, and pools so
// small that sorted outputs are merged from many runs. Every file the request leaves must be
// what the model says; where de-duplication keeps one of several equal lines, the keys and the
// choice among the equal lines are checked.
//
// ./test runs a few hundred requests; VARNOK_SWEEP=full runs ten times as many (tools/sweep).
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/model.h"
#include "tests/engine/sweep_support.h"

namespace enginetest {
namespace {

// Random requests and their files, from one seed.
class CaseMaker {
  public:
    explicit CaseMaker(unsigned seed) : random_(seed) {}

    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }

    // Letters of `text` in random case.
    std::string RandomCase(std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z' && Chance(30))
                c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    }

    // The "/delim=" option and the delimiter bytes it gives, or no option and the default.
    std::string Delimiters(std::string* option) {
        if (Chance(50)) {
            option->clear();
            return "\t,;|";
        }
        static const std::vector<unsigned char> pool = {'\t', ',', ';', '|', ' ',
                                                        '@',  '.', '"', ':', 0xA7};
        std::string bytes;
        int count = 1 + Below(4);
        *option = "/delim=";
        for (int i = 0; i < count; ++i) {
            unsigned char byte = Pick(pool);
            if (bytes.find(static_cast<char>(byte)) != std::string::npos)
                continue;
            bytes += static_cast<char>(byte);
            char item[8];
            std::snprintf(item, sizeof item, Chance(50) ? "0x%02X" : "%x", byte);
            *option += (option->back() == '=' ? "" : ",") + std::string(item);
        }
        return bytes;
    }

    // One token of a line: an address (maybe quoted), a field value, a word or nothing.
    std::string Token(const std::vector<std::string>& domains,
                      const std::vector<std::string>& values) {
        switch (Below(9)) {
            case 0:
            case 1:
            case 2: {
                std::string address = Pick(std::vector<std::string>{"ann", "bob", "c.d", "", "x"}) +
                                      "@" + RandomCase(Pick(domains));
                int quotes = Below(8);
                if (quotes == 0)
                    return "\"" + address + "\"";
                if (quotes == 1)
                    return "\"" + address;
                return address;
            }
            case 3:
            case 4: {
                std::string value = RandomCase(Pick(values));
                return Chance(20) ? "\"" + value + "\"" : value;
            }
            case 5:
                return "";
            case 6:
                // A zero byte ends a line's text: what follows it is never seen.
                return Pick(std::vector<std::string>{"a b", "x\xA7y", "one.two", "\"q", "q\"",
                                                     std::string("z\0q@a.test", 10)});
            default:
                return Pick(std::vector<std::string>{"Smith", "NY", "42", "pro", "se"});
        }
    }

    std::string Line(const std::string& delimiters, const std::vector<std::string>& domains,
                     const std::vector<std::string>& values) {
        int kind = Below(40);
        if (kind == 0)
            return std::string(1025 + Below(64), 'z') + "@" + Pick(domains);  // over 1,024
        std::string separators = delimiters.empty() ? std::string(",") : delimiters;
        if (kind == 1) {
            // Over 64 KiB, its address short enough to name a file.
            return std::string(66000, 'w') + separators[0] + "u@" + Pick(domains);
        }
        if (kind == 2)
            return "no address";
        std::string line;
        int tokens = 1 + Below(4);
        for (int i = 0; i < tokens; ++i) {
            if (i > 0)
                line += separators[static_cast<std::size_t>(
                    Below(static_cast<int>(separators.size())))];
            line += Token(domains, values);
        }
        return line;
    }

    std::string LineEnd() {
        return Pick(std::vector<std::string>{"\r\n", "\r\n", "\n", "\r", "\n\r", "\n\n", "\r\r\n"});
    }

    // The bytes of a source: lines with random line ends, in a random encoding.
    std::string Source(const std::string& delimiters, const std::vector<std::string>& domains,
                       const std::vector<std::string>& values) {
        std::string text;
        int lines = Below(50);
        for (int i = 0; i < lines; ++i) {
            text += Line(delimiters, domains, values);
            if (i + 1 < lines || Chance(70))
                text += LineEnd();
        }
        switch (Below(10)) {
            case 0:
                return "\xEF\xBB\xBF" + text;
            case 1:
            case 2: {
                // Each byte as the code point of that value, in UTF-16 of either order.
                bool little = Chance(50);
                std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
                for (unsigned char c : text) {
                    bytes += static_cast<char>(little ? c : 0);
                    bytes += static_cast<char>(little ? 0 : c);
                }
                return bytes;
            }
            default:
                return text;
        }
    }

  private:
    std::mt19937 random_;
};

// What one random request is, for messages.
struct Case {
    std::string sources, domains, output, options;
    std::string Describe(const std::string& root) const {
        return "sources \"" + Short(sources, root) + "\", domains \"" + domains + "\", output \"" +
               Short(output, root) + "\", options \"" + options + "\"";
    }
    // `text` without the test folder's name, and at most 200 bytes of it.
    static std::string Short(std::string text, const std::string& root) {
        for (std::size_t at; (at = text.find(root)) != std::string::npos;)
            text.erase(at, root.size());
        return text.size() <= 200 ? text : text.substr(0, 200) + "...";
    }
};

class Differential : public RequestTest {
  protected:
    // Makes case `index` of the seed, runs it through the engine and the model, and returns
    // what differs (empty when nothing does). `reached` collects the routing and naming rows
    // that the case exercised.
    std::string RunCase(unsigned seed, std::set<std::string>* reached);
};

std::string Differential::RunCase(unsigned seed, std::set<std::string>* reached) {
    CaseMaker make(seed);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "in2");
    fs::create_directories(dir_ / "out" / "dir.v2");
    const std::string root = dir_.string() + "/";

    std::string delimiterOption;
    std::string delimiters = make.Delimiters(&delimiterOption);
    const std::vector<std::string> domainPool = {"a.test",    "b.test", "mail.a.test",
                                                 "c.example", "x",      ""};
    const std::vector<std::string> valuePool = {"pro", "SE", "a.test", "x y", "abc"};
    const bool fields = make.Chance(30);

    // Sources.
    model::Disk disk;
    disk.folders = {root + "in", root + "in2", root + "out", root + "out/dir.v2"};
    std::vector<std::string> sourceNames;
    const std::vector<std::string> namePool = {"in/mail.2007.txt", "in/list", "in/a.csv",
                                               "in2/a.csv"};
    int sourceCount = 1 + make.Below(3);
    for (int i = 0; i < sourceCount; ++i) {
        std::string name = make.Pick(namePool);
        std::string path = root + name;
        if (disk.files.count(path) == 0) {
            std::string bytes = make.Source(delimiters, domainPool, valuePool);
            disk.files[path] = bytes;
            folder_.Write(name, bytes);
        }
        sourceNames.push_back(path);
    }
    Case c;
    for (const std::string& name : sourceNames)
        c.sources += (c.sources.empty() ? "" : ",") + name + (make.Chance(10) ? "," : "");

    // Domains or field values, as a user might type them.
    int entries = make.Below(4);
    for (int i = 0; i < entries; ++i) {
        std::string entry = fields ? make.Pick(valuePool) : make.Pick(domainPool);
        if (entry.empty())
            entry = make.Chance(50) ? "a_test" : " b.test";
        c.domains += (i > 0 ? "," : "") + make.RandomCase(entry);
    }
    if (make.Chance(10))
        c.domains += ",,";

    // Output and options.
    const bool toFolder = make.Chance(40);
    if (toFolder) {
        c.output = make.Chance(20) ? root + "out\\" : root + "out/";
    } else {
        c.output = root + make.Pick(std::vector<std::string>{"out/list.csv", "out/list",
                                                             "out/dir.v2/list", "out/l.x.txt"});
    }
    std::vector<std::string> words;
    if (make.Chance(30))
        words.push_back("/eo");
    int sort = make.Below(3);
    if (sort == 1)
        words.push_back("/s");
    if (sort == 2)
        words.push_back("/sd");
    if (make.Chance(25))
        words.push_back(toFolder ? "/sfpf" : "/sf");
    if (make.Chance(5))
        words.push_back(toFolder ? "/sf" : "/sfpf");  // refused
    if (make.Chance(35))
        words.push_back("/excl");
    if (fields)
        words.push_back("/ef");
    if (make.Chance(30))
        words.push_back("/sfx=" + make.Pick(std::vector<std::string>{"", "_new", ".v"}));
    if (!delimiterOption.empty())
        words.push_back(delimiterOption);
    for (std::size_t i = words.size(); i > 1; --i)
        std::swap(words[i - 1], words[static_cast<std::size_t>(make.Below(static_cast<int>(i)))]);
    for (std::string& word : words) {
        if (make.Chance(30))
            word[0] = '-';
        c.options += (make.Chance(10) ? "  " : " ") + make.RandomCase(word);
    }
    if (make.Chance(10))
        c.options = "/console" + c.options;

    // Old files of some output names (and of none), as an earlier request left them.
    model::Outcome dry = model::Extract(disk, c.sources, c.domains, c.output, c.options);
    for (const auto& [name, lines] : dry.outputs) {
        if (make.Chance(40)) {
            disk.files[name] = "stale@a.test\r\n";
            folder_.Write(name.substr(root.size()), disk.files[name]);
        }
    }
    disk.files[root + "out/unrelated.txt"] = "kept@a.test\r\n";
    folder_.Write("out/unrelated.txt", disk.files[root + "out/unrelated.txt"]);
    if (make.Chance(30)) {
        // The template of split mode, which is never created nor cleared.
        for (const char* name : {"out/list.csv", "out/list.txt", "out/dir.v2/list.txt"}) {
            disk.files[root + name] = "template\r\n";
            folder_.Write(name, "template\r\n");
        }
    }
    if (make.Chance(50)) {
        OutputPool::SetLimitsForTesting(2 + make.Below(3), 1024 + make.Below(8192));
    } else {
        OutputPool::SetLimitsForTesting(0, 0);
    }

    model::Outcome expected = model::Extract(disk, c.sources, c.domains, c.output, c.options);
    RunRequest(c.sources, c.domains, c.output, c.options);

    std::string report;
    std::vector<std::string> errors = recorder_.ErrorTexts();
    std::vector<std::string> expectedErrors = expected.runErrors;
    if (!expected.error.empty())
        expectedErrors = {expected.error};
    if (errors != expectedErrors) {
        report += "errors:";
        for (const std::string& e : errors)
            report += " [" + Case::Short(e, root) + "]";
        report += " instead of:";
        for (const std::string& e : expectedErrors)
            report += " [" + Case::Short(e, root) + "]";
        report += "\n";
    }
    std::map<std::string, std::string> found = Snapshot(dir_);
    const model::Request& r = expected.request;
    for (const auto& [name, bytes] : found) {
        auto output = expected.outputs.find(name);
        if (output != expected.outputs.end()) {
            std::string difference =
                model::Differs(bytes, output->second, r.sort, r.dedup, expected.delimiters);
            if (!difference.empty())
                report += Case::Short(name, root) + ": " + difference + "\n";
        } else if (expected.others.count(name) == 0) {
            report += Case::Short(name, root) + ": should not exist\n";
        } else if (expected.others.at(name) != bytes) {
            report += Case::Short(name, root) + ": changed\n";
        }
    }
    for (const auto& [name, lines] : expected.outputs) {
        if (found.count(name) == 0)
            report += Case::Short(name, root) + ": missing\n";
    }
    for (const auto& [name, bytes] : expected.others) {
        if (found.count(name) == 0)
            report += Case::Short(name, root) + ": gone\n";
    }

    if (expected.error.empty() && !expected.outputs.empty()) {
        bool single = r.singleFile || r.filePerSource;
        reached->insert(std::string("route ") + (r.fieldsMode ? "fields" : "domains") +
                        (r.exclude ? " excluded" : " picked") + (single ? " single" : " apart"));
        reached->insert(std::string("name ") + (r.outputIsFolder ? "folder" : "file") +
                        (single ? " single" : (r.exclude ? " split" : " per entry")));
    }
    return report.empty() ? "" : c.Describe(root) + "\n" + report;
}

TEST_F(Differential, EngineWritesWhatTheModelSays) {
    const unsigned cases = FullSweep() ? 4000 : 400;
    std::set<std::string> reached;
    int failures = 0;
    for (unsigned i = 0; i < cases && failures < 5; ++i) {
        std::string report = RunCase(20240 + i, &reached);
        if (!report.empty()) {
            ADD_FAILURE() << "case " << i << ": " << report;
            ++failures;
        }
    }
    // The cases must reach every row of the routing table and of the naming table.
    std::set<std::string> rows;
    for (const char* how : {"domains", "fields"}) {
        for (const char* what : {" excluded", " picked"}) {
            for (const char* where : {" single", " apart"})
                rows.insert(std::string("route ") + how + what + where);
        }
    }
    for (const char* where : {"file", "folder"}) {
        for (const char* how : {" single", " split", " per entry"})
            rows.insert(std::string("name ") + where + how);
    }
    for (const std::string& row : rows)
        EXPECT_TRUE(reached.count(row)) << "no case reached " << row;
}

}  // namespace
}  // namespace enginetest
