// SPDX-License-Identifier: MIT
// What the engine does when the names it wants are taken and when files fail under it: run
// and merge files never replace or follow anything that already has their name, a full disk
// costs work in proportion to the input, a close that fails is a write failure, and a file
// replaced while the pool had it closed is never written through.
#include <sys/stat.h>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/engine/model.h"
#include "tests/engine/sweep_support.h"

namespace enginetest {
namespace {

// Lines at a.test, b.test and c.test, with repeated addresses, enough for several runs of a
// small memory budget.
std::string ListOf(int lines, const std::string& tag) {
    static const char* const domains[] = {"a.test", "b.test", "c.test"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += tag + std::to_string(i) + ";user" + std::to_string((i * 7919) % (lines / 2 + 1)) +
                "@" + domains[i % 3] + "\r\n";
    }
    return text;
}

// The bytes of every file under the folder and, for links, where they point.
struct Look {
    std::map<std::string, std::string> bytes;
    std::map<std::string, std::string> links;
};

Look LookAt(const fs::path& folder) {
    Look look;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (entry.is_symlink()) {
            look.links[name] = fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            look.bytes[name] = text.str();
        }
    }
    return look;
}

// ---- Names that are taken ----

// A sorted request, and the output whose run and merge names are taken before it starts.
struct TakenNameCase {
    const char* name;
    const char* options;
    const char* output;  // the request's output, in out/
    const char* taken;   // the output whose run names are taken, in out/
    enum Occupant {
        kSource,      // run 1 is a source of the request; runs 2 and 3 are other files
        kLinks,       // runs 1 to 3 are links: to a file outside, to nothing, to a folder
        kOtherFiles,  // runs 1 to 3 are files of someone else's
        // The first source, in/<taken>.1.$$$, has its output at run 1's name: it is written
        // before the second source's runs are.
        kEarlierOutput,
    } occupant;
};

void PrintTo(const TakenNameCase& c, std::ostream* out) {
    *out << c.name;
}

class TakenNames : public RequestTest, public ::testing::WithParamInterface<TakenNameCase> {};

TEST_P(TakenNames, AreNeverWrittenAndTheOutputsAreRight) {
    const TakenNameCase& c = GetParam();
    // Several runs per output, so that merges need names too.
    OutputPool::SetLimitsForTesting(64, 8192);
    const std::string root = dir_.string() + "/";
    folder_.Write("in/list.txt", ListOf(3000, "N"));
    folder_.Write("outside/victim.txt", "victim@a.test\r\n");
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "outside/folder");
    const std::string taken = root + "out/" + c.taken;
    auto run = [&](int n) { return taken + "." + std::to_string(n) + ".$$$"; };
    std::string sources = root + "in/list.txt";
    switch (c.occupant) {
        case TakenNameCase::kSource:
            folder_.Write(run(1).substr(root.size()), ListOf(500, "S"));
            sources = run(1) + "," + sources;
            folder_.Write(run(2).substr(root.size()), "someone@else.test\r\n");
            folder_.Write(run(3).substr(root.size()), "z@a.test\r\ny@a.test\r\n");
            break;
        case TakenNameCase::kLinks:
            fs::create_symlink(root + "outside/victim.txt", run(1));
            fs::create_symlink(root + "outside/new.txt", run(2));
            fs::create_symlink(root + "outside/folder", run(3));
            break;
        case TakenNameCase::kOtherFiles:
            for (int n = 1; n <= 3; ++n)
                folder_.Write(run(n).substr(root.size()),
                              "mine" + std::to_string(n) + "@x.test\r\n");
            break;
        case TakenNameCase::kEarlierOutput: {
            const std::string first = std::string("in/") + c.taken + ".1.$$$";
            folder_.Write(first, ListOf(500, "E"));
            sources = root + first + "," + sources;
            break;
        }
    }
    model::Disk disk;
    for (const auto& [name, bytes] : LookAt(dir_).bytes)
        disk.files[name] = bytes;
    disk.folders = {root + "in", root + "out", root + "outside", root + "outside/folder"};
    model::Outcome expected =
        model::Extract(disk, sources, "a.test,b.test", root + "out/" + c.output, c.options);
    ASSERT_EQ(expected.error, "");
    ASSERT_TRUE(expected.outputs.count(taken)) << taken;
    const Look before = LookAt(dir_);

    RunRequest(sources, "a.test,b.test", root + "out/" + c.output, c.options);

    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    const Look after = LookAt(dir_);
    // Every output is exactly right.
    for (const auto& [name, lines] : expected.outputs) {
        auto found = after.bytes.find(name);
        ASSERT_NE(found, after.bytes.end()) << name;
        EXPECT_EQ(
            model::Differs(found->second, lines, true, expected.request.dedup, expected.delimiters),
            "")
            << name;
    }
    // What was there before, and is no output, is as it was; nothing else is left.
    EXPECT_EQ(after.links, before.links);
    EXPECT_FALSE(fs::exists(root + "outside/new.txt"));
    for (const auto& [name, bytes] : after.bytes) {
        if (expected.outputs.count(name))
            continue;
        auto old = before.bytes.find(name);
        if (old == before.bytes.end()) {
            ADD_FAILURE() << name.substr(root.size()) << " was left";
        } else {
            EXPECT_EQ(bytes, old->second) << name.substr(root.size()) << " changed";
        }
    }
    for (const auto& [name, bytes] : before.bytes) {
        if (!expected.outputs.count(name)) {
            EXPECT_TRUE(after.bytes.count(name)) << name.substr(root.size()) << " is gone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SortedModes, TakenNames,
    ::testing::Values(TakenNameCase{"SortedRunThatIsASource", "/s", "out.txt", "out_a_test.txt",
                                    TakenNameCase::kSource},
                      TakenNameCase{"SortedRunsThatAreLinks", "/s", "out.txt", "out_a_test.txt",
                                    TakenNameCase::kLinks},
                      TakenNameCase{"DedupRunsThatAreOtherFiles", "/sd", "out.txt",
                                    "out_b_test.txt", TakenNameCase::kOtherFiles},
                      TakenNameCase{"DedupRunsThatAreLinks", "/sd", "out.txt", "out_b_test.txt",
                                    TakenNameCase::kLinks},
                      TakenNameCase{"SplitRunThatIsASource", "/excl /s", "out.txt",
                                    "out_c_test.txt", TakenNameCase::kSource},
                      TakenNameCase{"SplitRunsThatAreLinks", "/excl /sd", "out.txt",
                                    "out_c_test.txt", TakenNameCase::kLinks},
                      TakenNameCase{"SingleFileRunsThatAreOtherFiles", "/sf /sd", "all.txt",
                                    "all.txt", TakenNameCase::kOtherFiles},
                      TakenNameCase{"PerSourceRunThatIsAnotherSourcesOutput", "/sfpf /s", "",
                                    "list.txt", TakenNameCase::kEarlierOutput},
                      TakenNameCase{"PerSourceRunsThatAreLinks", "/sfpf /sd", "", "list.txt",
                                    TakenNameCase::kLinks}),
    [](const ::testing::TestParamInfo<TakenNameCase>& row) { return row.param.name; });

// ---- A full disk ----

// The real file system, but a disk that holds only `capacity` bytes: a write past it writes
// what fits and fails as a full disk does. Space is never given back, which only makes the
// disk fuller. Counts the files created.
class SmallDisk : public platform::PosixFileSystem {
  public:
    explicit SmallDisk(std::size_t capacity) : free_(capacity) {}

    platform::FileHandle CreateNew(const std::string& path) override {
        ++creations;
        return PosixFileSystem::CreateNew(path);
    }
    platform::FileHandle CreateAlways(const std::string& path) override {
        ++creations;
        return PosixFileSystem::CreateAlways(path);
    }
    bool Write(platform::FileHandle file, const void* data, std::size_t size) override {
        if (size <= free_) {
            free_ -= size;
            return PosixFileSystem::Write(file, data, size);
        }
        PosixFileSystem::Write(file, data, free_);
        free_ = 0;
        errno = ENOSPC;
        return false;
    }

    int creations = 0;

  private:
    std::size_t free_;
};

struct FullDiskCase {
    const char* name;
    const char* options;
};

class FullDiskWork : public RequestTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskWork, IsInProportionToTheInputAndEveryLossIsCounted) {
    const std::string root = dir_.string() + "/";
    const int kLines = 20000;
    folder_.Write("in/list.txt", ListOf(kLines, "N"));
    fs::create_directories(dir_ / "out");
    const std::string output = root + "out/all.txt";
    OutputPool::SetLimitsForTesting(64, 16384);  // a run for every few hundred lines

    // With room: how many files the request creates.
    SmallDisk roomy(std::size_t{1} << 30);
    platform::SetFilesForTesting(&roomy);
    RunRequest(root + "in/list.txt", "", output, GetParam().options);
    platform::SetFilesForTesting(nullptr);
    ASSERT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    ASSERT_GT(roomy.creations, 20);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");

    // A disk that fills after a tenth of the output: a run that fails is tried once more,
    // then given up; no file is created for each line that follows.
    SmallDisk full(folder_.Read("in/list.txt").size() / 10);
    platform::SetFilesForTesting(&full);
    RunRequest(root + "in/list.txt", "", output, GetParam().options);
    platform::SetFilesForTesting(nullptr);
    EXPECT_LE(full.creations, 2 * roomy.creations + 4);
    std::vector<std::string> errors = recorder_.ErrorTexts();
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], "System Error|No space left on device");
    EXPECT_TRUE(errors[1].starts_with("MyOutFile::Close|")) << errors[1];
    EXPECT_TRUE(errors[1].ends_with(" lines could not be written to " + output)) << errors[1];
    // What the output holds and the lines counted as lost make up every line (or, without
    // duplicates, at least every address).
    std::vector<std::string> kept;
    ASSERT_TRUE(model::WholeLines(folder_.Read("out/all.txt"), &kept));
    const std::string count = errors[1].substr(17, errors[1].find(' ') - 17);
    const std::size_t lost = std::stoul(count);
    if (std::string(GetParam().options).find("sd") == std::string::npos) {
        EXPECT_EQ(kept.size() + lost, static_cast<std::size_t>(kLines));
    } else {
        EXPECT_GE(kept.size() + lost, static_cast<std::size_t>(kLines / 2 + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(SortedModes, FullDiskWork,
                         ::testing::Values(FullDiskCase{"Sorted", "/sf /s"},
                                           FullDiskCase{"Deduplicated", "/sf /sd"},
                                           FullDiskCase{"SplitSorted", "/sf /excl /s"}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& row) {
                             return std::string(row.param.name);
                         });

// ---- Closes that fail, files replaced while closed ----

class ClosedOutputs : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        root_ = dir_.string() + "/";
        folder_.Write("outside/victim.txt", "victim@a.test\r\n");
        fs::create_directories(dir_ / "out");
    }
    // `lines` lines that alternate between two outputs; with one open file for both, the
    // pool closes one output's file for the other's at each buffer written.
    void WriteList(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += "user" + std::to_string(i) + (i % 2 ? "@a.test\r\n" : "@b.test\r\n");
        folder_.Write("in/list.txt", text);
    }
    void Run() { RunRequest(root_ + "in/list.txt", "a.test,b.test", root_ + "out/list.txt", ""); }
    std::string Output(const char* domain) const { return root_ + "out/list_" + domain + ".txt"; }

    std::string root_;
};

TEST_F(ClosedOutputs, FailedCloseIsAWriteFailureThatCountsTheLastWrite) {
    FailingFiles files;
    const std::string output = Output("a_test");
    bool failed = false;
    files.fails = [&](const std::string& op, const std::string& path) {
        if (op != "close" || path != output || failed)
            return false;
        failed = true;
        return true;
    };
    WriteList(4000);  // a buffer each, written when the outputs close
    platform::SetFilesForTesting(&files);
    OutputPool::SetLimitsForTesting(2, 0);
    Run();
    platform::SetFilesForTesting(nullptr);
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "System Error|Input/output error",
                  "MyOutFile::Close|2000 lines could not be written to " + output}));
}

TEST_F(ClosedOutputs, ReplacedByAnotherFileOrALinkIsNeverWrittenThrough) {
    WriteList(40000);  // several buffers each
    OutputPool::SetLimitsForTesting(1, 0);
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "another file");
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        const std::string output = Output("a_test");
        platform::FaultInjectingFiles files;
        bool replaced = false;
        // The first time the pool gives the output's file back, someone puts a link to a file
        // outside (or a file of their own) in its place.
        files.FailWhen([&](platform::FileOperation operation, const std::string& path) {
            if (operation == platform::FileOperation::kClose && path == output && !replaced) {
                replaced = true;
                fs::remove(output);
                if (link) {
                    fs::create_symlink(root_ + "outside/victim.txt", output);
                } else {
                    std::ofstream(output, std::ios::binary) << "theirs@a.test\r\n";
                }
            }
            return 0;
        });
        platform::SetFilesForTesting(&files);
        Run();
        platform::SetFilesForTesting(nullptr);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(folder_.Read("outside/victim.txt"), "victim@a.test\r\n");
        if (!link) {
            EXPECT_EQ(folder_.Read("out/list_a_test.txt"), "theirs@a.test\r\n");
        }
        std::vector<std::string> errors = recorder_.ErrorTexts();
        ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0],
                  "MyOutFile::Flush|Output file was replaced while it was written: " + output);
        EXPECT_TRUE(errors[1].starts_with("MyOutFile::Close|")) << errors[1];
        EXPECT_TRUE(errors[1].ends_with("could not be written to " + output)) << errors[1];
        // The other output is complete.
        std::vector<std::string> lines;
        ASSERT_TRUE(model::WholeLines(folder_.Read("out/list_b_test.txt"), &lines));
        EXPECT_EQ(lines.size(), 20000u);
    }
}

}  // namespace
}  // namespace enginetest
