// Faults that the fault sweeps and the differential test found, each in its smallest fixture.
#include "engine_test_support.h"

namespace enginetest {
namespace {

class SweepFindings : public EngineTest {};

TEST_F(SweepFindings, EmptyLinesOfASortedOutputSurviveItsMerges) {
    // With "@" a delimiter the address of "ann@" is its empty domain: the empty text is
    // written, as an empty line. The second source merges its run with the destination.
    WriteSource("a.txt", "v;ann@\r\nv;bob@x\r\n");
    WriteSource("b.txt", "v;ann@\r\nv;bob@x\r\n");
    RunRequest(Path("a.txt") + "," + Path("b.txt"), "v", Path("out.txt"),
               "/ef /eo /s /sf /delim=3b,40");
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"", "", "x", "x"}));
}

}  // namespace
}  // namespace enginetest
