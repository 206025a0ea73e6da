#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/block.h"
#include "engine/commands.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"

namespace vt {
namespace {

// What the held lines write, with anything an earlier test left held
// written away first.
struct HeldLog {
    HeldLog() {
        testing::internal::CaptureStderr();
        writeHeldLogLines();
        testing::internal::GetCapturedStderr();
    }
    static std::string written() {
        testing::internal::CaptureStderr();
        writeHeldLogLines();
        return testing::internal::GetCapturedStderr();
    }
};

TEST(HeldLog, LinesWaitInTheScopeAndComeOutWholeInOrder) {
    HeldLog log;
    testing::internal::CaptureStderr();
    {
        const HeldLogScope outer;
        logWarning("first %d", 1);
        {
            const HeldLogScope inner;
            logError("second");
        }
        // The inner scope's end does not end the holding.
        logInfo("third %s", "line");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(HeldLog::written(), "warning: first 1\nerror: second\ninfo: third line\n");
    EXPECT_EQ(HeldLog::written(), "");

    // Outside the scope a line is written at once.
    testing::internal::CaptureStderr();
    logWarning("now");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: now\n");
}

TEST(HeldLog, AFullRingDropsAndCountsLinesAndLongLinesAreCut) {
    HeldLog log;
    {
        const HeldLogScope held;
        logInfo("%s", std::string(400, 'x').c_str());
        for (int i = 0; i < 300; ++i) logInfo("line %d", i);
    }
    const std::string out = HeldLog::written();
    EXPECT_EQ(out.find("info: " + std::string(248, 'x') + "\n"), 0u);
    // The ring holds 255 lines: the long one and 254 others.
    EXPECT_NE(out.find("info: line 253\n"), std::string::npos);
    EXPECT_EQ(out.find("info: line 254\n"), std::string::npos);
    EXPECT_NE(out.find("warning: 46 log lines of the audio thread were dropped\n"), std::string::npos);
    EXPECT_EQ(HeldLog::written(), "");
}

// A disconnect of a cable the graph does not have warns; carried out by the
// block it warns only when the replies are read.
TEST(HeldLog, TheBlocksCommandWarningsWaitForTheReader) {
    HeldLog log;
    test::WiredGraph w;
    ASSERT_EQ(allocGlobalBuffers(processAllocator()), Error::None);
    w.g().paused = 0;
    const NodeId a = w.add(NodeType::Gain), b = w.add(NodeType::Gain);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    // The second takes away a cable the first already took.
    w.commands.push(GraphCommand::disconnect(a, 0, b, 0));
    w.commands.push(GraphCommand::disconnect(a, 0, b, 0));
    testing::internal::CaptureStderr();
    processBlock(w.g());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string out = HeldLog::written();
    EXPECT_NE(out.find("warning:   No matching connection found to remove!\n"), std::string::npos) << out;
    freeGlobalBuffers();
}

}  // namespace
}  // namespace vt
