// SPDX-License-Identifier: MIT
// The fault sweeps: one request per mode run again and again, each time with a different
// thing going wrong, and checked afterwards for what a tool trusted with someone's only copy
// of a list must guarantee.
//
// I/O faults: file operation N fails, for every N until a run completes without meeting the
// fault; once (EIO) and from then on (ENOSPC, a full disk); and, where operation N is a
// write, with half of its bytes written first. Break: the callback answers 1 at its k-th
// status or progress call, for every k. After each run: no source changed; every output and
// run file holds only whole lines, each one the output must receive, sorted outputs in
// order, plain outputs with lines only left out (after a Break, only cut short); a failure
// that changed anything was reported, each output's first failure once; a Break reported
// nothing. Then a run without faults gives exactly the right outputs and leaves no run file.
//
// ./test runs every k-th N and every Break point of a sample (a fixed seed picks where the
// sample starts); VARNOK_SWEEP=full (tools/sweep) runs them all.
#include <algorithm>
#include <cerrno>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/engine/allocation_faults.h"
#include "tests/engine/model.h"
#include "tests/engine/sweep_support.h"

namespace enginetest {
namespace {

// One request of the sweep and the small limits its pool runs with.
struct SweepMode {
    const char* name;
    const char* domains;
    const char* output;  // in the test's folder
    const char* options;
    std::size_t maxOpenFiles;
    std::size_t memoryBudget;  // small enough that sorted outputs are written in several runs
    int stride;                // ./test sweeps every stride-th operation
};

// How GoogleTest names a mode in its messages.
void PrintTo(const SweepMode& mode, std::ostream* out) {
    *out << mode.name;
}

const SweepMode kModes[] = {
    {"Plain", "a.test,b.test", "out/list.txt", "", 2, 4096, 11},
    {"Sort", "a.test,b.test", "out/list.txt", "/s", 2, 65536, 17},
    {"SortDedup", "a.test,b.test", "out/list.txt", "/sd", 2, 65536, 17},
    {"Split", "c.test", "out/list.txt", "/excl", 2, 4096, 11},
    {"SplitSortDedup", "c.test", "out/list.txt", "/excl /sd", 2, 65536, 19},
    {"FolderPerSource", "", "out/", "/sfpf /eo /s", 2, 32768, 13},
    {"Fields", "pro,SE", "out/list.txt", "/ef", 2, 4096, 11},
};

// The sources: one of five blocks and more, a small one with a byte-order mark and every kind
// of line end, and one in UTF-16. Addresses repeat under other names and in other letter case, so
// that de-duplication has work to do.
std::map<std::string, std::string> SweepSources() {
    static const char* const domains[] = {"a.test", "b.test", "c.test", "D.test"};
    static const char* const plans[] = {"pro", "basic", "SE", "free"};
    std::string big;
    for (int i = 0; i < 7000; ++i) {
        big += "Name" + std::to_string(i) + ";user" + std::to_string(i % 2100) + "@" +
               domains[i % 4] + ";" + plans[(i / 3) % 4] + (i % 5 == 0 ? "\n" : "\r\n");
        if (i % 97 == 0)
            big += "no address here\r\n";
    }
    std::string small = "\xEF\xBB\xBF";
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
    for (int i = 0; i < 160; ++i) {
        small += "\"user" + std::to_string(i * 7 % 900) + "@" + (i % 3 ? "A.test" : "b.test") +
                 "\"," + plans[i % 4] + "," + std::to_string(i) + ends[i % 4];
    }
    // UTF-16, which is read decoded: "Jos\u00e9;jose<i>@b.test;pro" and the like.
    std::string unicode = "\xFF\xFE";
    for (int i = 0; i < 60; ++i) {
        std::string line = "Jos\xE9;jose" + std::to_string(i % 40) + "@" +
                           (i % 2 ? "b.test" : "C.test") + ";" + plans[i % 4] + "\r\n";
        for (char c : line) {
            unicode += c;  // each byte as the code point of that value, U+00E9 for \xE9
            unicode += '\0';
        }
    }
    return {{"src/big.txt", big}, {"src/small.csv", small}, {"src/unicode.txt", unicode}};
}

// The start of a sampled sweep: the same every time, different for each mode.
int SampleStart(const SweepMode& mode, int stride) {
    std::mt19937 random(7919u + static_cast<unsigned>(std::string(mode.name).size()) * 31u +
                        static_cast<unsigned char>(mode.name[0]));
    return 1 + static_cast<int>(random() % static_cast<unsigned>(stride));
}

// What a sweep run may find in the folder afterwards.
enum class After { kFault, kBreak };

class SweepTest : public RequestTest, public ::testing::WithParamInterface<SweepMode> {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        const SweepMode& mode = GetParam();
        OutputPool::SetLimitsForTesting(mode.maxOpenFiles, mode.memoryBudget);
        root_ = dir_.string() + "/";
        sources_ = SweepSources();
        for (const auto& [name, bytes] : sources_) {
            folder_.Write(name, bytes);
            disk_.files[root_ + name] = bytes;
            sourceList_ += (sourceList_.empty() ? "" : ",") + root_ + name;
        }
        disk_.folders = {root_ + "src", root_ + "out"};
        output_ = root_ + mode.output;
        expected_ = model::Extract(disk_, sourceList_, mode.domains, output_, mode.options);
        ASSERT_EQ(expected_.error, "");
        ASSERT_FALSE(expected_.outputs.empty());
        // Every output has an old file of its name, which the request must replace, and a
        // file beside them must stay as it is.
        for (const auto& [name, lines] : expected_.outputs)
            stale_[name] = "stale@a.test;old\r\n";
        stale_[root_ + "out/keep.txt"] = "kept@a.test\r\n";
    }

    // The folder as a request starts: the sources, and out/ with the old files only.
    void Reset() {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        for (const auto& [name, bytes] : stale_)
            folder_.Write(name.substr(root_.size()), bytes);
    }

    void Run() { RunRequest(sourceList_, GetParam().domains, output_, GetParam().options); }

    // The output that a run file belongs to: its name without ".<n>.$$$"; empty for other
    // names.
    static std::string RunFileOutput(const std::string& name) {
        const std::string tail = ".$$$";
        if (name.size() <= tail.size() ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
            return "";
        }
        std::size_t dot = name.rfind('.', name.size() - tail.size() - 1);
        return dot == std::string::npos ? "" : name.substr(0, dot);
    }

    // Checks the folder after a run that met a fault or a Break. Returns what is wrong (empty
    // when nothing is) and whether every output is exactly right.
    std::string Judge(After after, bool* allRight) const {
        const model::Request& r = expected_.request;
        std::string wrong;
        *allRight = true;
        std::map<std::string, std::string> found = Snapshot(dir_);
        for (const auto& [name, bytes] : found) {
            std::string shown = name.substr(root_.size());
            auto source = disk_.files.find(name);
            if (source != disk_.files.end() && sources_.count(shown)) {
                if (bytes != source->second)
                    wrong += shown + ": the source changed\n";
                continue;
            }
            std::string owner = RunFileOutput(name);
            if (!owner.empty()) {
                *allRight = false;
                auto output = expected_.outputs.find(owner);
                if (output == expected_.outputs.end()) {
                    wrong += shown + ": a run file of no output\n";
                    continue;
                }
                // Runs are sorted, and de-duplicated when asked.
                std::string problem = model::NotPartOf(bytes, output->second, true, r.dedup, false,
                                                       expected_.delimiters);
                if (!problem.empty())
                    wrong += shown + ": " + problem + "\n";
                continue;
            }
            auto output = expected_.outputs.find(name);
            auto old = stale_.find(name);
            if (output == expected_.outputs.end()) {
                if (old == stale_.end() || bytes != old->second)
                    wrong += shown + ": should not be there, or changed\n";
                continue;
            }
            if (!model::Differs(bytes, output->second, r.sort, r.dedup, expected_.delimiters)
                     .empty()) {
                *allRight = false;
            } else {
                continue;
            }
            if (old != stale_.end() && bytes == old->second)
                continue;  // not reached, or not removable (which is reported)
            std::string problem = model::NotPartOf(bytes, output->second, r.sort, r.dedup,
                                                   after == After::kBreak, expected_.delimiters);
            if (!problem.empty())
                wrong += shown + ": " + problem + "\n";
        }
        for (const auto& [name, lines] : expected_.outputs) {
            if (found.count(name) == 0)
                *allRight = false;
        }
        return wrong;
    }

    // Runs the request without faults: it must give exactly the right outputs, report
    // nothing and leave no run file of its own, whatever the run before it left. The run
    // files that the run before it left are passed over, never written: they stay as they
    // were.
    std::string Rerun() {
        const std::map<std::string, std::string> before = Snapshot(dir_);
        Run();
        std::string wrong;
        for (const std::string& error : recorder_.ErrorTexts())
            wrong += "the run after it reported " + error + "\n";
        const model::Request& r = expected_.request;
        std::map<std::string, std::string> found = Snapshot(dir_);
        for (const auto& [name, bytes] : found) {
            std::string shown = name.substr(root_.size());
            auto output = expected_.outputs.find(name);
            if (output != expected_.outputs.end()) {
                std::string problem =
                    model::Differs(bytes, output->second, r.sort, r.dedup, expected_.delimiters);
                if (!problem.empty())
                    wrong += "after the run after it, " + shown + " " + problem + "\n";
            } else if (!sources_.count(shown) && !stale_.count(name)) {
                auto left = before.find(name);
                if (RunFileOutput(name).empty() || left == before.end())
                    wrong += "the run after it left " + shown + "\n";
                else if (left->second != bytes)
                    wrong += "the run after it changed " + shown + "\n";
            }
        }
        for (const auto& [name, lines] : expected_.outputs) {
            if (found.count(name) == 0)
                wrong += "the run after it did not write " + name.substr(root_.size()) + "\n";
        }
        return wrong;
    }

    std::string root_;
    std::map<std::string, std::string> sources_;  // relative name -> bytes
    std::string sourceList_;
    std::string output_;
    model::Disk disk_;
    model::Outcome expected_;
    std::map<std::string, std::string> stale_;  // full name -> bytes before each run
};

// ---- I/O faults ----

// The captions an error of the engine may carry.
const std::set<std::string> kCaptions = {
    "System Error",     "MyInFile::Init",           "MyInFile::ReadNextFileBlock",
    "MyOutFile::Close", "ExtractHost::ProcessFile", "ExtractHost::ExtractDomains"};

// How operation N fails.
struct FaultVariant {
    const char* name;
    enum Kind {
        kOnce,             // operation N fails (EIO), the others go through
        kFromThenOn,       // operation N and every one after it fail (EIO): a device gone
        kOnceHalfWritten,  // write N writes half its bytes, then fails (EIO)
        kDiskFull,         // write N and every later write fail (ENOSPC), each after writing
                           // half its bytes; everything else goes through
    } kind;
    bool writesOnly() const { return kind == kOnceHalfWritten || kind == kDiskFull; }
    bool persistent() const { return kind == kFromThenOn || kind == kDiskFull; }
};

const FaultVariant kVariants[] = {
    {"once", FaultVariant::kOnce},
    {"from then on", FaultVariant::kFromThenOn},
    {"once, half written", FaultVariant::kOnceHalfWritten},
    {"as a full disk does", FaultVariant::kDiskFull},
};

class IoFaultSweep : public SweepTest {
  protected:
    // The operations of a run without faults, in order; `runFiles` counts the run files it
    // creates (the runs and the merges' outputs).
    std::vector<platform::FileOperation> Trace(int* runFiles) {
        std::vector<platform::FileOperation> trace;
        platform::FaultInjectingFiles files;
        *runFiles = 0;
        files.FailWhen([&](platform::FileOperation operation, const std::string& path) {
            trace.push_back(operation);
            if (operation == platform::FileOperation::kCreateNew && !RunFileOutput(path).empty())
                ++*runFiles;
            return 0;
        });
        Reset();
        platform::SetFilesForTesting(&files);
        Run();
        platform::SetFilesForTesting(nullptr);
        EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
        return trace;
    }

    // Runs with operation `n` failing as `variant` says. Returns what is wrong, and whether
    // the run met the fault.
    std::string RunWithFault(std::uint64_t n, const FaultVariant& variant, bool* metFault) {
        Reset();
        platform::FaultInjectingFiles files;
        switch (variant.kind) {
            case FaultVariant::kOnce:
            case FaultVariant::kOnceHalfWritten:
                files.FailAt(n, EIO);
                break;
            case FaultVariant::kFromThenOn:
                files.FailAt(n, EIO, true);
                break;
            case FaultVariant::kDiskFull:
                files.FailWhen([&](platform::FileOperation operation, const std::string&) {
                    return operation == platform::FileOperation::kWrite && files.operations() >= n
                               ? ENOSPC
                               : 0;
                });
                break;
        }
        files.SetShortWrites(variant.writesOnly());
        platform::SetFilesForTesting(&files);
        Run();
        platform::SetFilesForTesting(nullptr);
        *metFault = files.faults() > 0;

        bool allRight = false;
        std::string wrong = Judge(After::kFault, &allRight);
        std::vector<Call> errors = recorder_.Errors();
        if (!*metFault && (!allRight || !errors.empty()))
            wrong += "a run without a fault is not exactly right\n";
        if (*metFault && !allRight && errors.empty())
            wrong += "something was lost and nothing was reported\n";

        std::set<std::string> failedPaths;
        for (const platform::InjectedFault& fault : files.faultLog())
            failedPaths.insert(fault.path);
        std::map<std::string, int> lostLinesReports;
        std::size_t systemErrors = 0, others = 0;
        for (const Call& error : errors) {
            if (!kCaptions.count(error.title))
                wrong += "an error under the caption " + error.title + "\n";
            if (error.title == "MyOutFile::Close") {
                std::size_t at = error.text.find(" could not be written to ");
                if (at == std::string::npos || error.text.find(" line") == std::string::npos)
                    wrong += "a closing message that says " + error.text + "\n";
                else if (++lostLinesReports[error.text.substr(at)] > 1)
                    wrong += "twice: " + error.text + "\n";
                continue;
            }
            ++others;
            if (error.title == "System Error")
                ++systemErrors;
        }
        if (!variant.persistent() && others > 1)
            wrong += "one fault, " + std::to_string(others) + " reports\n";
        if (variant.persistent() && systemErrors > failedPaths.size())
            wrong += std::to_string(systemErrors) + " system errors for faults on " +
                     std::to_string(failedPaths.size()) + " files\n";
        if (!wrong.empty()) {
            wrong += "reported:";
            for (const std::string& text : recorder_.ErrorTexts())
                wrong += " [" + text + "]";
            wrong += "\nfaults:";
            for (const platform::InjectedFault& fault : files.faultLog()) {
                wrong += std::string(" ") + platform::OperationName(fault.operation) + " " +
                         fault.path.substr(std::min(fault.path.size(), root_.size()));
                if (wrong.size() > 4000)
                    break;
            }
            wrong += "\n";
        }
        return wrong + Rerun();
    }
};

TEST_P(IoFaultSweep, EveryFailedOperationIsSurvived) {
    const SweepMode& mode = GetParam();
    int runFiles = 0;
    const std::vector<platform::FileOperation> trace = Trace(&runFiles);
    ASSERT_FALSE(trace.empty());
    if (expected_.request.sort) {
        EXPECT_GE(runFiles, 8) << "the sorted outputs should be merged from several runs";
    }
    const int stride = FullSweep() ? 1 : mode.stride;
    int failures = 0;
    for (const FaultVariant& variant : kVariants) {
        std::uint64_t swept = 0;
        bool metFault = true;
        for (std::uint64_t n = static_cast<std::uint64_t>(SampleStart(mode, stride)); metFault;
             n += static_cast<std::uint64_t>(stride)) {
            if (variant.writesOnly() && n <= trace.size() &&
                trace[n - 1] != platform::FileOperation::kWrite) {
                continue;
            }
            std::string wrong = RunWithFault(n, variant, &metFault);
            if (metFault)
                ++swept;
            if (!wrong.empty()) {
                ADD_FAILURE() << mode.name << ", operation " << n << " ("
                              << (n <= trace.size() ? platform::OperationName(trace[n - 1])
                                                    : "past the end")
                              << ") failing " << variant.name << ":\n"
                              << wrong;
                if (++failures >= 3)
                    return;
            }
        }
        RecordProperty(std::string("swept ") + variant.name, static_cast<int>(swept));
        std::printf("%s: %llu of %zu operations (%d run files) failed %s\n", mode.name,
                    static_cast<unsigned long long>(swept), trace.size(), runFiles, variant.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, IoFaultSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<SweepMode>& row) {
                             return std::string(row.param.name);
                         });

// ---- Break ----

class BreakSweep : public SweepTest {};

TEST_P(BreakSweep, EveryStopLeavesWholeLinesAndTheNextRunCompletes) {
    const SweepMode& mode = GetParam();
    Reset();
    Run();
    std::size_t calls = recorder_.calls.size();
    ASSERT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    const int stride = FullSweep() ? 1 : std::max(1, mode.stride / 4);
    int failures = 0;
    std::size_t swept = 0;
    for (std::size_t k = static_cast<std::size_t>(SampleStart(mode, stride)); k <= calls;
         k += static_cast<std::size_t>(stride)) {
        Reset();
        std::size_t seen = 0;
        recorder_.answer = [&](const Call&) { return ++seen == k ? 1 : 0; };
        Run();
        recorder_.answer = nullptr;
        ++swept;
        bool allRight = false;
        std::string wrong = Judge(After::kBreak, &allRight);
        for (const std::string& error : recorder_.ErrorTexts())
            wrong += "reported " + error + "\n";
        wrong += Rerun();
        if (!wrong.empty()) {
            ADD_FAILURE() << mode.name << ", Break at call " << k << " of " << calls << ":\n"
                          << wrong;
            if (++failures >= 3)
                return;
        }
    }
    RecordProperty("swept", static_cast<int>(swept));
    std::printf("%s: %zu of %zu Break points\n", mode.name, swept, calls);
}

INSTANTIATE_TEST_SUITE_P(Modes, BreakSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<SweepMode>& row) {
                             return std::string(row.param.name);
                         });

// ---- Allocation failures ----

class AllocationSweep : public SweepTest {
  protected:
    // The test's callback and error box allocate for themselves, not for the engine.
    static int Callback(const char* title, const char* text, int percent, bool isError,
                        void* user) {
        allocfaults::Suspend suspend;
        return Recorder::Callback(title, text, percent, isError, user);
    }
    static void Box(const char* caption, const char* message, void* context) {
        allocfaults::Suspend suspend;
        ErrorBoxes::Handler(caption, message, context);
    }

    // Runs the request with allocation `n` failing (0: none), and with `persistent` every
    // one after it too. Returns how many allocations the request made.
    std::uint64_t RunArmed(std::uint64_t n, bool persistent, std::uint64_t* failures) {
        recorder_.calls.clear();
        std::string sources = sourceList_, domains = GetParam().domains,
                    options = GetParam().options;
        platform::SetErrorBoxHandler(Box, &boxes_);
        allocfaults::Arm(n, persistent);
        ExtractDomains(sources.data(), domains.data(), output_.c_str(), options.data(), Callback,
                       &recorder_);
        allocfaults::Disarm();
        platform::SetErrorBoxHandler(ErrorBoxes::Handler, &boxes_);
        *failures = allocfaults::Failures();
        return allocfaults::Count();
    }
};

TEST_P(AllocationSweep, EveryFailedAllocationIsReportedAndSurvived) {
    if (!allocfaults::Available())
        GTEST_SKIP() << "this build keeps operator new for its sanitizer";
    const SweepMode& mode = GetParam();
    Reset();
    std::uint64_t failures = 0;
    const std::uint64_t allocations = RunArmed(0, false, &failures);
    ASSERT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    ASSERT_GT(allocations, 0u);
    // About twenty-five points of each kind in the sample, every allocation in the whole sweep.
    const std::uint64_t stride = FullSweep() ? 1 : std::max<std::uint64_t>(1, allocations / 25);
    int problems = 0;
    for (bool persistent : {false, true}) {
        std::uint64_t swept = 0;
        for (std::uint64_t n = static_cast<std::uint64_t>(
                 SampleStart(mode, static_cast<int>(std::min<std::uint64_t>(stride, 1000))));
             ; n += stride) {
            Reset();
            RunArmed(n, persistent, &failures);
            if (failures == 0)
                break;  // the request made fewer than n allocations: every one was met
            ++swept;
            bool allRight = false;
            std::string wrong = Judge(After::kFault, &allRight);
            std::vector<Call> errors = recorder_.Errors();
            if (!allRight && errors.empty())
                wrong += "something was lost and nothing was reported\n";
            for (const Call& error : errors) {
                if (!kCaptions.count(error.title))
                    wrong += "an error under the caption " + error.title + "\n";
                if (error.title == "System Error" && error.text != "Cannot allocate memory")
                    wrong += "a system error that says " + error.text + "\n";
            }
            wrong += Rerun();
            if (!wrong.empty()) {
                ADD_FAILURE() << mode.name << ", allocation " << n << " of " << allocations
                              << (persistent ? " and every one after it" : "") << " failing:\n"
                              << wrong;
                if (++problems >= 3)
                    return;
            }
        }
        std::printf("%s: %llu of %llu allocations failed %s\n", mode.name,
                    static_cast<unsigned long long>(swept),
                    static_cast<unsigned long long>(allocations),
                    persistent ? "from then on" : "once");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<SweepMode>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace enginetest
