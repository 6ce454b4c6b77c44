// SPDX-License-Identifier: MIT
// The settings file written while each of its file operations in turn fails, once or from
// then on: the file holds the old text or the new one, whole, and the answer tells which.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "platform/profile.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The two texts differ only in the Output value, so the file's contents show which version
// survived.
constexpr const char kOld[] = "[Options]\nOutput=old\nMine=kept\n";
constexpr const char kNew[] = "[Options]\nOutput=new\nMine=kept\n";

TEST(ProfileWriteSweep, EveryFailureLeavesTheOldFileOrTheNewOneWhole) {
    TempFolder folder("varnok-profile-sweep");
    const std::string name = folder.Path("varnok.ini");
    for (bool persistent : {false, true}) {
        // metFault starts true so that n = 1 runs. The loop ends after the first n at which no
        // fault fired, which is when n has gone past the number of operations Write makes.
        bool metFault = true;
        for (std::uint64_t n = 1; metFault; ++n) {
            SCOPED_TRACE(std::to_string(n) + (persistent ? " from then on" : " once"));
            // The folder is rebuilt each round, so files left by an earlier round cannot affect
            // this round's count.
            fs::remove_all(folder.path());
            fs::create_directories(folder.path());
            folder.Write("varnok.ini", kOld);
            fs::permissions(name,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            platform::ProfileFile profile = platform::ProfileFile::Read(name);
            profile.SetString("Options", "Output", "new");

            platform::FaultInjectingFiles files;
            files.FailAt(n, ENOSPC, persistent);
            // From here until the reset, the profile's file operations go through the injector.
            platform::SetFilesForTesting(&files);
            errno = 0;
            bool written = profile.Write(name);
            // errno is saved at once, before the reset call can change it.
            int error = errno;
            platform::SetFilesForTesting(nullptr);
            // No fault means Write finished before reaching operation n, and that write must have
            // succeeded.
            metFault = files.faults() > 0;

            EXPECT_EQ(folder.Read("varnok.ini"), written ? kNew : kOld);
            if (!written) {
                EXPECT_NE(error, 0);
            }
            if (!metFault) {
                EXPECT_TRUE(written);
            }
            // If deleting the temporary file was itself made to fail, a leftover file is expected,
            // so the one-entry check is skipped.
            bool deleteFailed = false;
            for (const platform::InjectedFault& fault : files.faultLog())
                deleteFailed |= fault.operation == platform::FileOperation::kDelete;
            if (!deleteFailed) {
                EXPECT_EQ(
                    std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
                    1)
                    << "no temporary file may be left behind";
            }
        }
    }
}

}  // namespace
