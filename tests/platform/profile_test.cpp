// SPDX-License-Identifier: MIT
#include "platform/profile.h"
#include "platform/file.h"
#include "platform/module.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using platform::ProfileFile;

namespace {

// Names each parameterized case by its `name` field. gtest accepts only letters, digits and
// underscores in these names, which the tables keep to.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// ---- Reading texts ----

struct TextCase {
    const char* name;
    const char* fileText;
    const char* section;
    const char* key;
    // Passing "<default>" as the fallback tells a missing key apart from one that is present but
    // empty, which gives "".
    const char* expected;  // the value, or "<default>" when the fallback must come back
};

// Makes gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

class ProfileTextLookup : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProfileTextLookup, AnswersAsAProfileFileDoes) {
    const TextCase& c = GetParam();
    // Parsed straight from text; no file is involved.
    ProfileFile profile(c.fileText);
    EXPECT_EQ(profile.GetString(c.section, c.key, "<default>"), c.expected);
}

// The rows pin down lookup. Blanks around key and value are trimmed, then one matching pair of
// quotes is removed, so "\" a b \"" gives " a b ". Key and section names ignore case, and blanks
// inside the brackets are dropped. The first of two equal keys wins, but a later section of the
// same name is still searched. Lines starting with ';' hold no keys. Only the first '=' separates.
// CRLF endings, a last line without a line end and a leading UTF-8 byte order mark are all
// handled.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileTextLookup,
    ::testing::Values(
        TextCase{"PlainValue", "[Options]\nOutput=/tmp/out.txt\n", "Options", "Output",
                 "/tmp/out.txt"},
        TextCase{"PresentButEmptyValueBeatsTheDefault", "[Options]\nDelimiters=\n", "Options",
                 "Delimiters", ""},
        TextCase{"MissingKeyGivesTheDefault", "[Options]\nOutput=x\n", "Options", "Suffix",
                 "<default>"},
        TextCase{"MissingSectionGivesTheDefault", "[Other]\nOutput=x\n", "Options", "Output",
                 "<default>"},
        TextCase{"EmptyFileGivesTheDefault", "", "Options", "Output", "<default>"},
        TextCase{"BlanksAroundTheValueAreDropped", "[Options]\nSuffix=  \t_new \t\n", "Options",
                 "Suffix", "_new"},
        TextCase{"BlanksInsideTheValueStay", "[Options]\nDomainsFields= a.com, b.com \n", "Options",
                 "DomainsFields", "a.com, b.com"},
        TextCase{"BlanksAroundTheKeyAreDropped", "[Options]\n  Output  = x\n", "Options", "Output",
                 "x"},
        TextCase{"DoubleQuotesAroundTheValueAreDropped", "[Options]\nOutput=\" a b \"\n", "Options",
                 "Output", " a b "},
        TextCase{"SingleQuotesAroundTheValueAreDropped", "[Options]\nOutput='x'\n", "Options",
                 "Output", "x"},
        TextCase{"OnlyOnePairOfQuotesIsDropped", "[Options]\nOutput=\"\"x\"\"\n", "Options",
                 "Output", "\"x\""},
        TextCase{"UnmatchedQuotesStay", "[Options]\nOutput=\"x'\n", "Options", "Output", "\"x'"},
        TextCase{"ALoneQuoteStays", "[Options]\nDelimiters=\"\n", "Options", "Delimiters", "\""},
        TextCase{"KeyCaseIsIgnored", "[Options]\nDEDUP=1\n", "Options", "DeDup", "1"},
        TextCase{"SectionCaseIsIgnored", "[ options ]\nDeDup=1\n", "OPTIONS", "DeDup", "1"},
        TextCase{"TheFirstOfTwoEqualKeysWins", "[Options]\nSort=1\nsort=0\n", "Options", "Sort",
                 "1"},
        TextCase{"KeysOfAnotherSectionAreNotSeen", "[A]\nSort=1\n[Options]\nOutput=x\n", "Options",
                 "Sort", "<default>"},
        TextCase{"KeysBeforeAnySectionAreNotSeen", "Sort=1\n[Options]\n", "Options", "Sort",
                 "<default>"},
        TextCase{"ASecondSectionOfTheSameNameIsSearched", "[Options]\nA=1\n[X]\n[Options]\nB=2\n",
                 "Options", "B", "2"},
        TextCase{"CommentLinesHoldNoKeys", "[Options]\n;Sort=1\n", "Options", ";Sort", "<default>"},
        TextCase{"OnlyTheFirstEqualsSignSeparates", "[Options]\nDelimiters==;|\n", "Options",
                 "Delimiters", "=;|"},
        TextCase{"WindowsLineEndsAreRead", "[Options]\r\nOutput=x\r\nSort=1\r\n", "Options",
                 "Output", "x"},
        TextCase{"ALastLineWithoutLineEndIsRead", "[Options]\nOutput=x", "Options", "Output", "x"},
        TextCase{"AByteOrderMarkIsNoPartOfTheHeader", "\xEF\xBB\xBF[Options]\nOutput=x\n",
                 "Options", "Output", "x"}),
    CaseName<TextCase>);

// ---- Reading integers ----

struct IntCase {
    const char* name;
    const char* fileText;
    // 7 as the default separates a missing or empty value (7) from text without digits (0).
    int expected;  // with 7 as the default
};

std::ostream& operator<<(std::ostream& os, const IntCase& c) {
    return os << c.name;
}

class ProfileIntLookup : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntLookup, ReadsTheLeadingDecimalNumber) {
    const IntCase& c = GetParam();
    EXPECT_EQ(ProfileFile(c.fileText).GetInt("Options", "InFileN", 7), c.expected);
}

// Reading takes an optional sign and the leading digits, so "3rd" gives 3. An empty value keeps
// the default. A number beyond int is clamped to 2147483647, INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileIntLookup,
    ::testing::Values(IntCase{"Decimal", "[Options]\nInFileN=12\n", 12},
                      IntCase{"Zero", "[Options]\nInFileN=0\n", 0},
                      IntCase{"MissingKeyGivesTheDefault", "[Options]\n", 7},
                      IntCase{"EmptyValueGivesTheDefault", "[Options]\nInFileN=\n", 7},
                      IntCase{"BlanksAroundAreDropped", "[Options]\nInFileN=  3  \n", 3},
                      IntCase{"QuotedNumber", "[Options]\nInFileN=\"4\"\n", 4},
                      IntCase{"ReadingStopsAtTheFirstNonDigit", "[Options]\nInFileN=3rd\n", 3},
                      IntCase{"TextWithoutDigitsIsZero", "[Options]\nInFileN=yes\n", 0},
                      IntCase{"NegativeNumber", "[Options]\nInFileN=-2\n", -2},
                      IntCase{"HugeNumberIsClamped", "[Options]\nInFileN=99999999999999\n",
                              2147483647}),
    CaseName<IntCase>);

// ---- Writing ----

struct WriteCase {
    const char* name;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
    return os << c.name;
}

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// Text() returns the whole rewritten file, so the comparison also proves that nothing else
// changed.
TEST_P(ProfileWrite, ChangesOnlyTheKeyItWrites) {
    const WriteCase& c = GetParam();
    ProfileFile profile(c.before);
    profile.SetString("Options", c.key, c.value);
    EXPECT_EQ(profile.Text(), c.after);
}

// A replaced key keeps its spelling but loses the blanks around '='. A new key goes after the last
// key of its section, before the blank line. A missing section is appended after a blank line.
// Every line end becomes \n. Line breaks inside a value become blanks, one per character, so
// "a\nInFileN=9\r\nb" becomes "a InFileN=9  b" and cannot start a new key line. A byte order mark
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileWrite,
    ::testing::Values(
        WriteCase{"EmptyFileGetsTheSection", "", "InFileN", "0", "[Options]\nInFileN=0\n"},
        WriteCase{"ValueIsReplacedInPlace", "[Options]\nA=1\nSort=0\nB=2\n", "Sort", "1",
                  "[Options]\nA=1\nSort=1\nB=2\n"},
        WriteCase{"ReplacedKeyKeepsItsSpelling", "[Options]\nSORT = 0\n", "Sort", "1",
                  "[Options]\nSORT=1\n"},
        WriteCase{"NewKeyFollowsTheLastKeyOfItsSection", "[Options]\nA=1\n\n[Other]\nB=2\n", "Sort",
                  "1", "[Options]\nA=1\nSort=1\n\n[Other]\nB=2\n"},
        WriteCase{"MissingSectionIsAddedAtTheEnd", "[Other]\nB=2\n", "Sort", "1",
                  "[Other]\nB=2\n\n[Options]\nSort=1\n"},
        WriteCase{"OtherSectionsCommentsAndOddLinesStay",
                  "; settings\r\n[Other]\r\nSort=5\r\n[Options]\r\nnot a key\r\n", "Sort", "1",
                  "; settings\n[Other]\nSort=5\n[Options]\nnot a key\nSort=1\n"},
        WriteCase{"ValueIsWrittenAsItStands", "", "Suffix", " _new ", "[Options]\nSuffix= _new \n"},
        WriteCase{"LineBreaksInAValueBecomeBlanks", "", "Output", "a\nInFileN=9\r\nb",
                  "[Options]\nOutput=a InFileN=9  b\n"},
        WriteCase{"AByteOrderMarkIsKept", "\xEF\xBB\xBF[Options]\nA=1\n", "A", "2",
                  "\xEF\xBB\xBF[Options]\nA=2\n"}),
    CaseName<WriteCase>);

// The value is written verbatim, as " ;| ", but reading trims it to ";|". The negative integer
// round-trips through SetInt and GetInt.
TEST(ProfileWrite, WrittenValueReadsBackWithoutItsOuterBlanks) {
    ProfileFile profile;
    profile.SetString("Options", "Delimiters", " ;| ");
    profile.SetInt("Options", "InFileN", -3);
    ProfileFile reread(profile.Text());
    EXPECT_EQ(reread.GetString("Options", "Delimiters", "?"), ";|");
    EXPECT_EQ(reread.GetInt("Options", "InFileN", 0), -3);
}

// ---- Files on disk ----

class ProfileOnDisk : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    std::string ReadText(const std::string& name) const { return folder_.Read(name); }
    TempFolder folder_{"varnok-profile"};
    // Declared after `folder_`, since members are initialized in declaration order.
    const fs::path& dir_ = folder_.path();
};

TEST_F(ProfileOnDisk, MissingFileReadsAsEmptyAndIsCreatedOnWrite) {
    // A missing file reads as an empty profile rather than an error.
    ProfileFile profile = ProfileFile::Read(Path("varnok.ini"));
    EXPECT_EQ(profile.GetString("Options", "Output", "none"), "none");
    profile.SetString("Options", "Output", "x");
    ASSERT_TRUE(profile.Write(Path("varnok.ini")));
    EXPECT_EQ(ReadText("varnok.ini"), "[Options]\nOutput=x\n");
    // The first directory entry must be the settings file itself, so no temporary file was left
    // beside it.
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "varnok.ini")
        << "no temporary file may be left behind";
}

TEST_F(ProfileOnDisk, RewriteKeepsOtherKeysAndThePermissions) {
    std::ofstream(Path("varnok.ini")) << "[Window]\nX=5\n[Options]\nOutput=old\nMine=kept\n";
    // Mode 0600 here, and the check below that it survives the rewrite, mean the replacement must
    // take over the original file's mode.
    fs::permissions(Path("varnok.ini"), fs::perms::owner_read | fs::perms::owner_write);
    ProfileFile profile = ProfileFile::Read(Path("varnok.ini"));
    profile.SetString("Options", "Output", "new");
    ASSERT_TRUE(profile.Write(Path("varnok.ini")));
    EXPECT_EQ(ReadText("varnok.ini"), "[Window]\nX=5\n[Options]\nOutput=new\nMine=kept\n");
    // Masking with perms::all (0777) compares only the permission bits.
    EXPECT_EQ(fs::status(Path("varnok.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileOnDisk, WriteThroughASymbolicLinkReplacesItsTarget) {
    std::ofstream(Path("real.ini")) << "[Options]\nOutput=old\n";
    fs::create_symlink(Path("real.ini"), Path("varnok.ini"));
    ProfileFile profile = ProfileFile::Read(Path("varnok.ini"));
    profile.SetString("Options", "Output", "new");
    ASSERT_TRUE(profile.Write(Path("varnok.ini")));
    // The link itself stays a link; only the target's contents are replaced.
    EXPECT_TRUE(fs::is_symlink(Path("varnok.ini")));
    EXPECT_EQ(ReadText("real.ini"), "[Options]\nOutput=new\n");
}

TEST_F(ProfileOnDisk, FailedWriteReportsFailureAndLeavesTheFile) {
    // Root bypasses permission bits, so the write would succeed and the test would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::ofstream(Path("varnok.ini")) << "[Options]\nOutput=old\n";
    // Read-only file, and a folder without write permission: neither the file nor a new file
    // beside it can be written.
    fs::permissions(Path("varnok.ini"), fs::perms::owner_read);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ProfileFile profile = ProfileFile::Read(Path("varnok.ini"));
    profile.SetString("Options", "Output", "new");
    EXPECT_FALSE(profile.Write(Path("varnok.ini")));
    EXPECT_EQ(ReadText("varnok.ini"), "[Options]\nOutput=old\n");
}

// Makes one kind of file operation fail with ENOSPC, as a full disk does.
class FullDisk : public platform::PosixFileSystem {
  public:
    // Only Write, Sync and Replace are overridden; every other operation goes to the real POSIX
    // file system. A failure is chosen by the operation's name.
    explicit FullDisk(std::string operation) : operation_(std::move(operation)) {}
    bool Write(platform::FileHandle f, const void* d, std::size_t n) override {
        return operation_ == "write" ? Fail() : PosixFileSystem::Write(f, d, n);
    }
    bool Sync(platform::FileHandle f) override {
        return operation_ == "sync" ? Fail() : PosixFileSystem::Sync(f);
    }
    bool Replace(const std::string& from, const std::string& to) override {
        return operation_ == "replace" ? Fail() : PosixFileSystem::Replace(from, to);
    }

  private:
    bool Fail() {
        // Sets errno as a real failing call would, because callers read the reason from errno.
        errno = ENOSPC;
        return false;
    }
    std::string operation_;
};

TEST_F(ProfileOnDisk, FailedWriteLeavesTheOldFileWhole) {
    // Each round fails at a different stage: writing the data, syncing it to disk, or replacing
    // the old file. Each must leave the old text and no temporary file.
    for (const char* operation : {"write", "sync", "replace"}) {
        std::ofstream(Path("varnok.ini")) << "[Options]\nOutput=old\n";
        ProfileFile profile = ProfileFile::Read(Path("varnok.ini"));
        profile.SetString("Options", "Output", "new");
        FullDisk files(operation);
        platform::SetFilesForTesting(&files);
        bool written = profile.Write(Path("varnok.ini"));
        // errno is captured before SetFilesForTesting(nullptr), which could change it.
        int error = errno;
        platform::SetFilesForTesting(nullptr);
        EXPECT_FALSE(written) << operation;
        EXPECT_EQ(error, ENOSPC) << operation;
        EXPECT_EQ(ReadText("varnok.ini"), "[Options]\nOutput=old\n") << operation;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
            << operation << ": no temporary file may be left behind";
    }
}

TEST_F(ProfileOnDisk, WriteIntoAMissingFolderFails) {
    ProfileFile profile;
    profile.SetString("Options", "Output", "x");
    // Write does not create missing folders; CreateParentFolders, tested below, does that.
    EXPECT_FALSE(profile.Write(Path("missing/varnok.ini")));
    EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(ProfileOnDisk, UnreadablePathReadsAsEmpty) {
    // A folder path cannot be read as a file, so it yields an empty profile.
    EXPECT_EQ(ProfileFile::Read(dir_.string()).Text(), "");
}

struct SettingsPathCase {
    const char* name;
    std::string folder;
    bool ownFolder;
    std::string configHome;
    std::string home;
    std::string expected;
};

class SettingsPaths : public ::testing::TestWithParam<SettingsPathCase> {};

TEST_P(SettingsPaths, LieBesideTheProgramOnlyInAFolderOfItsOwn) {
    const SettingsPathCase& c = GetParam();
    // The rows show the rules. A folder of its own gives the folder plus the name. Otherwise an
    // absolute config home gives config home/varnok/name. A relative config home is ignored in
    // favour of home/.config/varnok/name. Home "/" yields no doubled slash. An empty folder is
    // never its own. With neither folder nor home, the result is an empty string.
    EXPECT_EQ(
        platform::ChooseSettingsPath(c.folder, "varnok.ini", c.ownFolder, c.configHome, c.home),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFilePath, SettingsPaths,
    ::testing::Values(SettingsPathCase{"OwnFolder", "/home/u/varnok/build/app", true,
                                       "/home/u/.cfg", "/home/u",
                                       "/home/u/varnok/build/app/varnok.ini"},
                      SettingsPathCase{"InstalledProgramUsesTheConfigFolder", "/usr/bin", false,
                                       "/home/u/.cfg", "/home/u", "/home/u/.cfg/varnok/varnok.ini"},
                      SettingsPathCase{"WithoutConfigHomeTheHomeFolder", "/usr/bin", false, "",
                                       "/home/u", "/home/u/.config/varnok/varnok.ini"},
                      SettingsPathCase{"RelativeConfigHomeIsIgnored", "/usr/bin", false, "cfg",
                                       "/root", "/root/.config/varnok/varnok.ini"},
                      SettingsPathCase{"HomeWithATrailingSlash", "/usr/bin", false, "", "/",
                                       "/.config/varnok/varnok.ini"},
                      SettingsPathCase{"OwnRootFolder", "/", true, "", "", "/varnok.ini"},
                      SettingsPathCase{"UnknownFolderIsNoFolderOfItsOwn", "", true, "", "/home/u",
                                       "/home/u/.config/varnok/varnok.ini"},
                      SettingsPathCase{"NowhereToKeepIt", "/usr/bin", false, "", "", ""}),
    [](const ::testing::TestParamInfo<SettingsPathCase>& row) { return row.param.name; });

TEST(SettingsFilePath, InstalledFoldersAreThePrefixesAndStagedCopiesOfThem) {
    const std::vector<std::string> prefixes = {"/usr/local", "/usr"};
    struct {
        std::string folder;
        bool installed;
    } rows[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/lib/varnok", true},
        {"/usr/bin/", true},
        {"/usrx/bin", false},
        {"/tmp/stage/usr/bin", true},
        {"/tmp/stage/usr/local/bin", true},
        {"/tmp/stage/usr/local/bin/tools", false},
        {"/home/u/varnok/build/app", false},
        {"/home/u/bin", false},
        {"/opt/varnok-1.0/bin", false},
        {"/", false},
    };
    for (const auto& row : rows) {
        // The rows show a folder counting as installed when it is, or ends with, a prefix followed
        // by "bin" (so staged copies count), or lies in the prefix's lib folder. A prefix must end
        // at a separator, so "/usrx" is not "/usr", and a deeper subfolder such as "bin/tools"
        // does not count.
        EXPECT_EQ(platform::IsInstalledFolder(row.folder, prefixes, "bin"), row.installed)
            << row.folder;
    }
    // The prefix "/" makes any folder ending in "/bin" a staged copy of "/bin". Empty and relative
    // prefixes match nothing.
    EXPECT_TRUE(platform::IsInstalledFolder("/home/u/bin", {"/"}, "bin"));
    EXPECT_FALSE(platform::IsInstalledFolder("/usr/bin", {"", "usr"}, "bin"));
}

// The chooser fed from the system: who owns the program's folder, and the environment.
TEST_F(ProfileOnDisk, ProgramFolderOwnedByAnotherUserOrInstalledKeepsNoSettings) {
    const std::string config = Path("config");
    const char* given = std::getenv("XDG_CONFIG_HOME");
    // The variable's old value is kept, because the test changes the process environment and must
    // restore it at the end.
    const std::string before = given ? given : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string inConfig = config + "/varnok/varnok.ini";
    struct {
        std::string folder;
        uid_t owner;  // made the folder's owner when it is not the user's (as root only)
        std::string expected;
    } rows[] = {
        {Path("own"), ::geteuid(), Path("own") + "/varnok.ini"},
        {Path("other"), 65534, inConfig},
        {"/usr/bin", ::geteuid(), inConfig},
    };
    for (const auto& row : rows) {
        if (row.folder.starts_with(dir_.string())) {
            fs::create_directory(row.folder);
            // chown to another user succeeds only as root. Otherwise that row is skipped rather
            // than failed.
            if (row.owner != ::geteuid() && ::chown(row.folder.c_str(), row.owner, -1) != 0)
                continue;  // only root gives a folder away
        }
        platform::SetExecutableFolderForTesting(row.folder);
        // Expected results: a folder the user owns keeps the settings beside the program, while a
        // folder owned by another user, or an installed one, sends them to the config folder.
        EXPECT_EQ(platform::SettingsFilePath("varnok.ini"), row.expected) << row.folder;
    }
    // An empty string clears the override, so ExecutableFolder goes back to the real folder.
    platform::SetExecutableFolderForTesting("");
    if (given) {
        ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(ProfileOnDisk, MissingFoldersAboveASettingsFileAreCreated) {
    std::string path = Path("config/varnok/varnok.ini");
    ASSERT_TRUE(platform::CreateParentFolders(path));
    EXPECT_TRUE(fs::is_directory(Path("config/varnok")));
    // The folders already exist, and that still counts as success.
    ASSERT_TRUE(platform::CreateParentFolders(path));  // again: nothing to do
}

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram) {
    // On Linux, /proc/self/exe links to the running executable.
    fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::ExecutableFolder(), self.parent_path().string());
    platform::SetExecutableFolderForTesting("/somewhere");
    EXPECT_EQ(platform::ExecutableFolder(), "/somewhere");
    platform::SetExecutableFolderForTesting("");
    EXPECT_EQ(platform::ExecutableFolder(), self.parent_path().string());
}

}  // namespace
