// SPDX-License-Identifier: MIT
// The benchmark's checking tools: the awk programs that make the reference outputs (they must
// route lines exactly as the engine's rules do, or a check would pass a fault or fail a correct
// run) and check_lines.
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CheckTools : public ::testing::Test {
  protected:
    // Runs `command` through the shell; its standard output, and its exit status.
    std::pair<std::string, int> Shell(const std::string& command) const {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return {"<popen failed>", -1};
        std::string out;
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        const int status = ::pclose(pipe);
        return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // What an awk program of bench/ prints for `input`.
    std::string Awk(const std::string& program, const std::string& variables,
                    const std::string& input) const {
        folder_.Write("input", input);
        return Shell("LC_ALL=C awk " + variables + " -f " BENCH_DIR "/" + program + " " +
                     folder_.Path("input"))
            .first;
    }

    TempFolder folder_{"varnok-bench"};
};

struct TagCase {
    const char* line;
    const char* domainTag;   // key=domain: the tag, or "" when the line is left out
    const char* addressTag;  // key=address
};

// The address and domain rules, with the default delimiters (tab, comma, semicolon, bar).
const TagCase kTagCases[] = {
    {"Smith,user@Abc.Def,NY", "abc_def", "user@abc.def"},
    {"a@b.test;e@f.test", "b_test", "a@b.test"},
    {"user@abc.def is here", "abc_def is here", "user@abc.def is here"},
    {"\"user@abc.def\";Jane", "abc_def", "\"user@abc.def\""},
    {"\"user@abc.def;Jane", "abc_def", "\"user@abc.def"},
    {"user@abc.def\";Jane", "abc_def\"", "user@abc.def\""},
    {"x,@Abc.Def", "abc_def", "@abc.def"},
    {"no address here", "", ""},
    {"user@", "", ""},
    {"\"@\"", "", ""},
    {"x@Mail/Evil\\Name", "mail_evil_name", "x@mail/evil\\name"},
    {"Ann\tann@X.Test\t1", "x_test", "ann@x.test"},
    {"Ann|ann@x.test|1", "x_test", "ann@x.test"},
};

TEST_F(CheckTools, TagLinesFindsTheAddressAndDomainAsTheEngineDoes) {
    for (const TagCase& c : kTagCases) {
        for (const char* key : {"domain", "address"}) {
            const std::string tag = std::string(key) == "domain" ? c.domainTag : c.addressTag;
            const std::string expected = tag.empty() ? "" : tag + "\t" + c.line + "\n";
            EXPECT_EQ(
                Awk("tag_lines.awk", std::string("-v key=") + key, std::string(c.line) + "\r\n"),
                expected)
                << c.line << " (key=" << key << ")";
        }
    }
}

TEST_F(CheckTools, TagLinesKeepsOnlyTheListedDomainsLetterCaseAside) {
    folder_.Write("only", "abc.def\nx.test\n");
    EXPECT_EQ(Awk("tag_lines.awk", "-v key=domain -v only=" + folder_.Path("only"),
                  "a@ABC.def\nb@abc.deff\nc@x.test\nd@y.test\n"),
              "abc_def\ta@ABC.def\nx_test\tc@x.test\n");
}

struct FieldCase {
    const char* line;
    const char* tag;  // "" when no value is held
};

// The values "abc", "xyz" and "a.b", in that order.
const FieldCase kFieldCases[] = {
    {"x,ABC,y", "abc"},
    {"x,abc", "abc"},
    {"\"abc\"", "abc"},
    {"\"abc", "abc"},
    {"1,xyz,abc", "abc"},
    {"1;xyz", "xyz"},
    {"q|A.B", "a_b"},
    {"x,ab", ""},
    {"x,abcd", ""},
    {"x, abc", ""},
    {"\"abc\"d,1", ""},
    {"abc\",1", ""},
    {"", ""},
    {"\"xyz\";\"abc\"", "abc"},
};

TEST_F(CheckTools, TagFieldsPicksTheFirstValueInListOrderHeldAsAWholeField) {
    folder_.Write("values", "abc\nxyz\na.b\n");
    for (const FieldCase& c : kFieldCases) {
        const std::string tag = c.tag;
        const std::string expected = tag.empty() ? "" : tag + "\t" + c.line + "\n";
        EXPECT_EQ(Awk("tag_fields.awk", "-v values=" + folder_.Path("values"),
                      std::string(c.line) + "\n"),
                  expected)
            << c.line;
    }
}

TEST_F(CheckTools, SplitTaggedWritesEachTagsLinesInOrderWithCrLf) {
    folder_.Write("out/.keep", "");
    Awk("split_tagged.awk", "-v dir=" + folder_.Path("out") + " -v prefix=p",
        "a\tone\na\ttwo,\tthree\nb_c\tfour\n");
    EXPECT_EQ(folder_.Read("out/p_a.txt"), "one\r\ntwo,\tthree\r\n");
    EXPECT_EQ(folder_.Read("out/p_b_c.txt"), "four\r\n");
}

struct LinesCase {
    const char* name;
    std::string output;
    std::string source;
    int status;
};

TEST_F(CheckTools, CheckLinesFindsEveryOutputLineAmongTheSourceLines) {
    // A line that spans the checker's 1 MiB read block, in the source and in the output.
    const std::string longLine = std::string((1 << 20) - 3, 'x') + "@across.test";
    const LinesCase cases[] = {
        {"same lines, other line ends and order", "b@x\r\na@x\r\n", "a@x\nb@x\n", 0},
        {"a line that is no source line", "a@x\r\nc@x\r\n", "a@x\nb@x\n", 1},
        {"a line that differs in letter case", "A@x\r\n", "a@x\n", 1},
        {"a last line without a line end", "a@x\r\nb@x", "a@x\r\nb@x\r\n", 0},
        {"an empty output", "", "a@x\n", 0},
        {"a line across a read block", "a@x\n" + longLine + "\r\n", "a@x\n" + longLine + "\n", 0},
        {"part of a line across a read block", longLine.substr(0, 1 << 20) + "\n",
         "a@x\n" + longLine + "\n", 1},
    };
    for (const LinesCase& c : cases) {
        folder_.Write("output", c.output);
        folder_.Write("source", c.source);
        EXPECT_EQ(Shell(CHECK_LINES " " + folder_.Path("output") + " " + folder_.Path("source") +
                        " >/dev/null")
                      .second,
                  c.status)
            << c.name;
    }
    EXPECT_EQ(Shell(CHECK_LINES " " + folder_.Path("output") + " 2>/dev/null").second, 2)
        << "no source";
    EXPECT_EQ(Shell(CHECK_LINES " " + folder_.Path("output") + " " + folder_.Path("missing") +
                    " 2>/dev/null")
                  .second,
              2)
        << "a source that cannot be read";
}

}  // namespace
