// SPDX-License-Identifier: MIT
#include "platform/file.h"
#include "platform/system_error.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// `dir_` refers to `folder_`'s path, so it must stay declared after `folder_`; members are
// initialized in declaration order.
class PosixFiles : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    void WriteFile(const std::string& name, const std::string& text) { folder_.Write(name, text); }
    platform::PosixFileSystem files_;
    TempFolder folder_{"varnok-platform"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(PosixFiles, BackslashesSeparateFolders) {
    fs::create_directories(dir_ / "sub");
    WriteFile("sub/a.txt", "x");
    // The POSIX implementation accepts backslashes as separators. A trailing backslash still names
    // the folder, as the next check shows.
    std::string windowsStyle = dir_.string() + "\\sub\\a.txt";
    EXPECT_TRUE(files_.Exists(windowsStyle));
    EXPECT_TRUE(files_.IsFolder(dir_.string() + "\\sub\\"));
}

TEST_F(PosixFiles, FolderCannotBeOpenedForReading) {
    // errno is cleared first, so the EISDIR seen afterwards can only come from this call.
    errno = 0;
    EXPECT_EQ(files_.OpenForReading(dir_.string()), platform::kNoFile);
    EXPECT_EQ(platform::LastError(), EISDIR);
    EXPECT_TRUE(files_.Exists(dir_.string()));
    EXPECT_FALSE(files_.IsFolder(Path("missing")));
}

TEST_F(PosixFiles, RenameRefusesToReplace) {
    WriteFile("a", "1");
    WriteFile("b", "2");
    // Rename fails with EEXIST rather than overwrite `b`. The rename to a free name then succeeds
    // and removes the old name.
    EXPECT_FALSE(files_.Rename(Path("a"), Path("b")));
    EXPECT_EQ(platform::LastError(), EEXIST);
    EXPECT_TRUE(files_.Rename(Path("a"), Path("c")));
    EXPECT_FALSE(fs::exists(Path("a")));
}

TEST_F(PosixFiles, SizeAndPositionAreSixtyFourBit) {
    platform::FileHandle f = files_.CreateAlways(Path("big"));
    ASSERT_NE(f, platform::kNoFile);
    // 5 << 30 is 5 GiB, which is past the 2 GiB range of a signed 32-bit offset. A 32-bit size or
    // position would therefore come back wrong.
    ASSERT_EQ(::ftruncate(f, std::int64_t{5} << 30), 0);  // sparse: no disk is used
    std::int64_t size = 0;
    ASSERT_TRUE(files_.SeekToEnd(f, &size));
    EXPECT_EQ(size, std::int64_t{5} << 30);
    ASSERT_TRUE(files_.SeekToStart(f));
    std::int64_t position = -1;
    ASSERT_TRUE(files_.Position(f, &position));
    EXPECT_EQ(position, 0);
    files_.Close(f);
}

TEST_F(PosixFiles, IdentityTellsHardLinksApart) {
    WriteFile("a", "1");
    WriteFile("b", "1");
    // The hard link shares the file's identity. The file `b`, with equal content but stored
    // separately, does not.
    fs::create_hard_link(Path("a"), Path("link"));
    platform::FileIdentity a, b, link;
    ASSERT_TRUE(files_.Identity(Path("a"), &a));
    ASSERT_TRUE(files_.Identity(Path("b"), &b));
    ASSERT_TRUE(files_.Identity(Path("link"), &link));
    EXPECT_EQ(a, link);
    EXPECT_NE(a, b);
}

TEST(SystemErrorText, NamesTheReason) {
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
