// SPDX-License-Identifier: MIT
// --help, the manual page and the completion come from one source: every option the parser
// takes is in all three, written as each needs it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "cli/manual.h"

namespace cli {
namespace {

// "--per-source" as roff writes it: minus signs escaped.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(Manual, EveryOptionIsInTheHelpTheManualPageAndTheCompletion) {
    std::string help = HelpText(), page = ManPage("9.8.7"), completion = BashCompletion();
    for (const OptionSpec& option : Options()) {
        for (std::string form : {std::string(option.designed), std::string(option.shortName),
                                 *option.longName ? std::string("--") + option.longName : ""}) {
            if (form.empty())
                continue;
            EXPECT_NE(help.find(form), std::string::npos) << form;
            EXPECT_NE(page.find(Roff(form)), std::string::npos) << form;
            EXPECT_NE(completion.find(form), std::string::npos) << form;
        }
    }
}

TEST(Manual, HelpFitsEightyColumns) {
    std::istringstream lines(HelpText());
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 79u) << line;
}

TEST(Manual, ManualPageNamesItsVersionAndEscapesRoff) {
    std::string page = ManPage("9.8.7");
    EXPECT_EQ(page.rfind(".TH VARNOK-EXTRACT 1 \"\" \"Varnok 9.8.7\"", 0), 0u);
    EXPECT_NE(page.find("(or \\e)"), std::string::npos);  // a backslash of the text
    EXPECT_NE(page.find("\\fB/sfx=\\fITEXT\\fR"), std::string::npos);
    // Every line that roff takes as a request is one of the man macros the page uses.
    const std::set<std::string> requests = {".TH", ".SH", ".PP", ".TP", ".B", ".I",
                                            ".BR", ".RS", ".RE", ".nf", ".fi"};
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            EXPECT_EQ(requests.count(line.substr(0, line.find(' '))), 1u) << line;
        }
    }
}

}  // namespace
}  // namespace cli
