// SPDX-License-Identifier: MIT
#include "engine/output_plan.h"

#include "engine_test_support.h"

namespace enginetest {
namespace {

// One row of the naming table. Rows that leave insertPoint out expect the plan to report npos; the
// exclude rows give the length of the path before the spot where a domain name would go.
struct NamingCase {
    const char* name;
    std::string output;
    std::string source;  // for an output folder
    std::vector<std::string> domains;
    std::string options;  // "sf", "sfpf", "excl" and a suffix after "sfx="
    std::vector<std::string> planned;
    std::size_t insertPoint = std::string::npos;
};

class Naming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(Naming, PlansEveryOutputName) {
    const NamingCase& c = GetParam();
    ExtractRequest request(nullptr, nullptr);
    request.output = c.output;
    // An output ending in either separator counts as a folder, so Windows and POSIX rows both
    // work; every row gives a non-empty output, as back() requires.
    request.outputIsFolder = c.output.back() == '\\' || c.output.back() == '/';
    request.domains = c.domains;
    // The blank in "sf " keeps "sfpf" from also setting singleFile, so a row asking for one file
    // writes "sf" and a blank, as in "sf excl sfx=_x".
    request.singleFile = c.options.find("sf ") != std::string::npos;
    request.filePerSource = c.options.find("sfpf") != std::string::npos;
    request.exclude = c.options.find("excl") != std::string::npos;
    std::size_t suffix = c.options.find("sfx=");
    if (suffix != std::string::npos)
        request.suffix = c.options.substr(suffix + 4);
    // Only a folder output gets the source path, whose base name and extension name the files; a
    // file output passes null.
    PlanOutputs(request, request.outputIsFolder ? &c.source : nullptr);
    // Only the first planned paths are compared: one for a single output or an exclude request,
    // else one per domain entry.
    std::size_t planned = request.HasSingleOutput() || request.exclude ? 1 : request.domains.size();
    EXPECT_EQ(std::vector<std::string>(request.plan.outputPaths.begin(),
                                       request.plan.outputPaths.begin() + planned),
              c.planned);
    // In ExcludeKeepsATemplate the template is "C:\out\list_s.txt" and the insert point is 11, the
    // length of "C:\out\list", where "_domain" would go.
    EXPECT_EQ(request.plan.insertPoint, c.insertPoint);
}

using V = std::vector<std::string>;
// In FilePerDomainWithSuffix, "a.com" becomes "_a_com" between "C:\out\list" and the suffix
// "_new", and ".csv" is kept. An output without an extension gets ".txt", and the dot of "dir.old"
// is not taken for one.
INSTANTIATE_TEST_SUITE_P(
    PlanOutputs, Naming,
    ::testing::Values(
        NamingCase{"FilePerDomainWithSuffix", "C:\\out\\list.csv", "", V{"a.com", "b.org"},
                   "sfx=_new", V{"C:\\out\\list_a_com_new.csv", "C:\\out\\list_b_org_new.csv"}},
        NamingCase{"FileWithoutExtensionGetsTxt", "C:\\out\\list", "", V{"a.com"}, "",
                   V{"C:\\out\\list_a_com.txt"}},
        NamingCase{"DotOfAFolderIsNoExtension", "C:\\dir.old\\list", "", V{"a.com"}, "",
                   V{"C:\\dir.old\\list_a_com.txt"}},
        NamingCase{"SlashesSeparateFoldersToo", "/data/dir.old/list", "", V{"a.com"}, "",
                   V{"/data/dir.old/list_a_com.txt"}},
        NamingCase{"SingleFile", "C:\\out\\list", "", V{"a.com", "b.org"}, "sf ",
                   V{"C:\\out\\list.txt"}},
        NamingCase{"SingleFileWithExcludeAndSuffix", "out/list.csv", "", V{"a.com"},
                   "sf excl sfx=_x", V{"out/list_x.csv"}},
        NamingCase{"EntriesKeepCaseAndBlanks", "list.txt", "", V{"B.org", " x.y"}, "",
                   V{"list_B_org.txt", "list_ x_y.txt"}},
        NamingCase{"ExcludeKeepsATemplate", "C:\\out\\list.txt", "", V{""}, "excl sfx=_s",
                   V{"C:\\out\\list_s.txt"}, std::string("C:\\out\\list").size()},
        NamingCase{"FolderPerDomain", "C:\\out\\", "D:\\in\\mail.2007.txt", V{"a.com"}, "",
                   V{"C:\\out\\mail.2007_a_com.txt"}},
        NamingCase{"FolderFilePerSource", "C:\\out\\", "D:\\in\\mail.2007.txt", V{"a.com"},
                   "sfpf sfx=_x", V{"C:\\out\\mail.2007_x.txt"}},
        NamingCase{"FolderSourceWithoutExtension", "C:\\out\\", "D:\\in\\mail", V{"a.com"}, "",
                   V{"C:\\out\\mail_a_com.txt"}},
        NamingCase{"FolderSourceWithoutFolder", "out/", "list.csv", V{"a.com", "b.org"}, "",
                   V{"out/list_a_com.csv", "out/list_b_org.csv"}},
        NamingCase{"FolderExcludeTemplate", "out/", "/in/list.csv", V{"a.com"}, "excl",
                   V{"out/list.csv"}, std::string("out/list").size()}),
    [](const ::testing::TestParamInfo<NamingCase>& row) { return row.param.name; });

// "a_com" folds to the same name as "a.com", so both map to slot 0 and "b.org" takes slot 1.
TEST(PlanOutputs, EntriesThatNameOneFileShareOneSlot) {
    ExtractRequest request(nullptr, nullptr);
    request.output = "list.txt";
    request.domains = {"a.com", "b.org", "a_com"};
    PlanOutputs(request, nullptr);
    EXPECT_EQ(request.plan.outputSlot, (std::vector<int>{0, 1, 0}));
}

struct SplitCase {
    const char* name;
    std::string domain;
    std::string expected;
};

class SplitNames : public ::testing::TestWithParam<SplitCase> {};

// The name starts as "stale" to show it is replaced, not added to. The insert point falls after
// "/out/members", so the result is that prefix, an underscore, the folded domain and the
// template's rest "_s.txt".
TEST_P(SplitNames, InsertTheFoldedDomain) {
    std::string name = "stale";
    std::string outputTemplate = "/out/members_s.txt";
    SplitOutputName(outputTemplate, std::string("/out/members").size(), GetParam().domain.data(),
                    GetParam().domain.size(), &name);
    EXPECT_EQ(name, GetParam().expected);
}

// Folding lowers capitals and turns dots, slashes and backslashes into underscores: "../../" gives
// six, seven with the separating one. Blanks, dashes and a high byte are kept.
INSTANTIATE_TEST_SUITE_P(
    SplitOutputName, SplitNames,
    ::testing::Values(SplitCase{"DotsAndCapitals", "Mail.Abc.Def",
                                "/out/members_mail_abc_def_s.txt"},
                      SplitCase{"EmptyDomain", "", "/out/members__s.txt"},
                      SplitCase{"SeparatorsCannotLeaveTheFolder", "../../etc/x\\y",
                                "/out/members_______etc_x_y_s.txt"},
                      SplitCase{"OtherBytesStay", "\xC9-x y", "/out/members_\xC9-x y_s.txt"}),
    [](const ::testing::TestParamInfo<SplitCase>& row) { return row.param.name; });

// Only a dot after the last slash or backslash counts, a leading one included: ".profile" gives 0,
// "x.d\f" gives npos.
TEST(ExtensionDot, IsTheLastDotOfTheLastPart) {
    EXPECT_EQ(ExtensionDot("a.b.c"), 3u);
    EXPECT_EQ(ExtensionDot("x.d\\f"), std::string::npos);
    EXPECT_EQ(ExtensionDot("x.d/f"), std::string::npos);
    EXPECT_EQ(ExtensionDot(".profile"), 0u);
    EXPECT_EQ(ExtensionDot("name"), std::string::npos);
}

}  // namespace
}  // namespace enginetest
