// SPDX-License-Identifier: MIT
// FaultInjectingFiles: which operation fails, for how long, and what a failing write leaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/fault_injection.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::FaultInjectingFiles;
using platform::FileOperation;

// The fixture gives each test a fresh temporary folder and a fresh fault injector. Members are
// constructed in declaration order, so the folder exists before any probe runs.
class FaultInjection : public ::testing::Test {
  protected:
    // Makes `count` existence tests and answers which of them succeeded ("+" or "-").
    std::string Probe(int count) {
        // Each Exists call counts as one operation. Character i of the answer therefore reports
        // operation i + 1, because operations are numbered from 1.
        std::string answers;
        for (int i = 0; i < count; ++i)
            answers += files_.Exists(folder_.path().string()) ? '+' : '-';
        return answers;
    }

    TempFolder folder_{"varnok-faults"};
    FaultInjectingFiles files_;
};

TEST_F(FaultInjection, FailsTheNthOperationOnceOrFromThenOn) {
    struct Case {
        std::uint64_t n;
        bool persistent;
        const char* answers;
    };
    // Operation numbers start at 1, and 0 disables failing. For n = 3 failing once, only the third
    // probe fails: "++-++". Made persistent, the third and every later probe fail: "++---".
    for (const Case& c : {Case{0, false, "+++++"}, Case{3, false, "++-++"}, Case{3, true, "++---"},
                          Case{1, true, "-----"}}) {
        // Each case must count from operation 1 again. The probes still count as five operations
        // even when they fail.
        files_.ResetCounts();
        files_.FailAt(c.n, ENOSPC, c.persistent);
        // errno is cleared so that an ENOSPC left by the previous case cannot satisfy the check
        // below.
        errno = 0;
        EXPECT_EQ(Probe(5), c.answers) << c.n << (c.persistent ? " from then on" : " once");
        EXPECT_EQ(files_.operations(), 5u);
        if (c.n != 0) {
            EXPECT_EQ(errno, ENOSPC);
        }
    }
}

TEST_F(FaultInjection, LogsEachFaultWithItsOperationAndPath) {
    std::string name = folder_.Path("a.txt");
    // The predicate returns the errno to inject, or 0 to let the call through. Here only writes to
    // a.txt fail, so create and close still succeed.
    files_.FailWhen([&](FileOperation operation, const std::string& path) {
        return operation == FileOperation::kWrite && path == name ? EIO : 0;
    });
    platform::FileHandle file = files_.CreateAlways(name);
    ASSERT_NE(file, platform::kNoFile);
    EXPECT_FALSE(files_.Write(file, "abc", 3));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(files_.Close(file));
    ASSERT_EQ(files_.faultLog().size(), 1u);
    EXPECT_EQ(files_.faultLog()[0].operation, FileOperation::kWrite);
    EXPECT_EQ(files_.faultLog()[0].path, name);
    // Without short writes, the failed write leaves no bytes in the file.
    EXPECT_EQ(folder_.Read("a.txt"), "");
}

TEST_F(FaultInjection, ShortWriteLeavesTheFirstHalfOfTheBytes) {
    files_.SetShortWrites(true);
    platform::FileHandle file = files_.CreateAlways(folder_.Path("a.txt"));
    ASSERT_NE(file, platform::kNoFile);
    // `operations() + 1` aims the fault at the very next operation, which is the write.
    files_.FailAt(files_.operations() + 1, ENOSPC);
    EXPECT_FALSE(files_.Write(file, "abcdef", 6));
    EXPECT_EQ(errno, ENOSPC);
    files_.Close(file);
    // With short writes on, a failing write of 6 bytes keeps its first 3.
    EXPECT_EQ(folder_.Read("a.txt"), "abc");
}

TEST_F(FaultInjection, EveryOperationOfTheSettingsFileCanFail) {
    // The operations the settings file uses beyond open, read, write and close.
    std::string name = folder_.Path("a.txt");
    folder_.Write("a.txt", "x");
    // The fault is persistent from the first operation, so each of the four calls below fails and
    // is counted in faults().
    files_.FailAt(1, EACCES, true);
    unsigned mode = 0;
    std::string resolved;
    std::size_t limit = 0;
    EXPECT_FALSE(files_.Permissions(name, &mode));
    EXPECT_FALSE(files_.SetPermissions(name, 0600));
    EXPECT_FALSE(files_.Resolve(name, &resolved));
    EXPECT_FALSE(files_.NameLimit(folder_.path().string(), &limit));
    EXPECT_EQ(files_.faults(), 4u);
    // n = 0 turns failing off, so the same calls now succeed.
    files_.FailAt(0, 0);
    EXPECT_TRUE(files_.SetPermissions(name, 0640));
    EXPECT_TRUE(files_.Permissions(name, &mode));
    EXPECT_EQ(mode, 0640u);
    EXPECT_TRUE(files_.Resolve(name, &resolved));
    EXPECT_EQ(resolved, name);
    EXPECT_TRUE(files_.NameLimit(folder_.path().string(), &limit));
    // 14 is the smallest name limit POSIX allows, _POSIX_NAME_MAX.
    EXPECT_GE(limit, 14u);
}

}  // namespace
