/*
 * Checks the figures performanceFigures derives from the engine globals, the callback timings and
 * the graph's buffer pool, and the texts drawInspectorPanel pushes for the Performance tab. Each
 * test sets the state it needs, opens the tab, then reads the figures or the drawn texts. The
 * fixture restores the two engine globals after every test.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "engine/globals.h"
#include "inspector/inspector_test_support.h"
#include "inspector/tabs.h"

namespace vt {
namespace {

// block_size and sample_rate are process-wide globals; their values are captured when the fixture
// is built and restored in TearDown before the base teardown, so later tests see the values they
// started with.
struct PerformanceTab : test::InspectorFixture {
    size_t saved_block = block_size;
    float saved_rate = sample_rate;
    void TearDown() override {
        block_size = saved_block;
        sample_rate = saved_rate;
        test::InspectorFixture::TearDown();
    }
    // The draw list is reset first, so only the texts of this one draw are returned.
    std::vector<std::string> drawn() {
        resetDrawList();
        drawInspectorPanel(e);
        return test::pushedTexts();
    }
    static bool has(const std::vector<std::string>& texts, std::string_view t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
};

// 256 samples at 48000 Hz give a block time of 5.3333 ms; a mean callback of 2.6667 ms is half of
// it, drawn as "50%". The frame budget is 16.67 ms.
TEST_F(PerformanceTab, TheCallbackShareIsItsMeanOverTheBlockTime) {
    block_size = 256;
    sample_rate = 48000;
    for (float& v : e.timings.callback_ms) v = 2.6667f;
    open(InspectorTab::Performance);
    const PerformanceFigures f = performanceFigures(e);
    EXPECT_NEAR(f.audio_budget, 5.3333f, 1e-3f);
    EXPECT_EQ(f.fps, 0);  // no frame interval yet
    EXPECT_FLOAT_EQ(f.frame_budget, 16.67f);
    EXPECT_TRUE(has(drawn(), "50%"));
}

TEST_F(PerformanceTab, PoolsCountWhatIsHandedOutAndNodesWhatIsLive) {
    Graph& g = wg.g();
    add(NodeType::Gain, 10, 10);
    const size_t audio = poolSlot(PortKind::Audio);
    const uint64_t next = g.pool.next_unused[audio], free = g.pool.free_stacks[audio].count;
    // The pool counters are overwritten for the check and put back at the end, so the graph's own
    // bookkeeping is left as it was.
    g.pool.next_unused[audio] = 25;
    g.pool.free_stacks[audio].count = 2;
    open(InspectorTab::Performance);
    EXPECT_EQ(performanceFigures(e).pool_in_use[audio], 3u);
    EXPECT_GE(performanceFigures(e).live_nodes, 1u);
    EXPECT_TRUE(has(drawn(), "3 / 5000"));
    g.pool.next_unused[audio] = next;
    g.pool.free_stacks[audio].count = free;
}

TEST_F(PerformanceTab, ShowsTheDriversTimesBySignalClass) {
    Graph& g = wg.g();
    // Stored through atomic_ref with relaxed order, as the engine's counters are written; the tab
    // sees them only after a canvas frame copies them.
    std::atomic_ref<int64_t>(g.process_time.audio_ctrl_ns).store(1'500'000, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(g.process_time.note_ns).store(250'000, std::memory_order_relaxed);
    open(InspectorTab::Performance);
    frame({});  // the canvas frame copies them while the tab is shown
    const auto texts = drawn();
    EXPECT_TRUE(has(texts, "1.500 ms"));
    EXPECT_TRUE(has(texts, "0.250 ms"));
}

TEST_F(PerformanceTab, ANarrowPanelDrawsNothing) {
    open(InspectorTab::Performance);
    e.sidebar_collapsed = false;
    // The panel width is 1600 - 1 - sidebar_width: a panel 303 wide draws no "Timing", one 304
    // wide does.
    e.sidebar_width = 1600 - 1 - 303;  // a panel 303 wide
    const auto texts = drawn();
    EXPECT_FALSE(has(texts, "Timing"));
    e.sidebar_width = 1600 - 1 - 304;
    EXPECT_TRUE(has(drawn(), "Timing"));
}

}  // namespace
}  // namespace vt
