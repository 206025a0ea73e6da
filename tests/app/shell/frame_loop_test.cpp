#include <gtest/gtest.h>

#include <cstdlib>

#include "app/frame_loop.h"
#include "app/window.h"
#include "render/ui_input.h"

namespace vt {
namespace {

TEST(FramePacing, SleepsTheRestOfASixtiethInWholeMilliseconds) {
    struct Case {
        double elapsed;
        int64_t sleep_ms;
    };
    const Case cases[] = {{0.0052, 11}, {0.020, 0}, {1.0 / 60.0, 0}, {0.0162, 0}, {0.0, 16}};
    for (const Case& c : cases) EXPECT_EQ(frameSleepMs(c.elapsed), c.sleep_ms) << c.elapsed;
}

// The snapshot against a real window (no key or button is held on the test
// display). Skipped without an X display.
struct InputSnapshotTest : ::testing::Test {
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        ASSERT_EQ(createWindow(), Error::None);
        input_snapshot = {};
    }
    void TearDown() override { teardownWindow(); }
};

TEST_F(InputSnapshotTest, ScrollOfAFrameIsTakenOnceAndHorizontalScrollIsDropped) {
    onScroll(mainWindow, 3.0, 1.0);
    onScroll(mainWindow, 0.0, 0.5);
    onScroll(mainWindow, -1.0, -2.0);
    snapshotInput();
    EXPECT_EQ(input_snapshot.frame_scroll, -0.5f);
    EXPECT_EQ(input_snapshot.scroll_x_sum, 0.0f);
    EXPECT_EQ(input_snapshot.scroll_y_sum, 0.0f);
    snapshotInput();
    EXPECT_EQ(input_snapshot.frame_scroll, 0.0f);
}

TEST_F(InputSnapshotTest, LatchesAreReleasedOnlyWhenTheirKeyOrButtonGoesUp) {
    InputSnapshot& s = input_snapshot;
    s.key_down[65] = 1;      // held last frame, taken by a consumer
    s.key_latch[65] = 1;
    s.key_latch[66] = 1;     // latched but not held: no release edge
    s.mouse_down[0] = 1;
    s.mouse_latch[0] = 1;
    s.mouse_latch[1] = 1;
    snapshotInput();
    EXPECT_EQ(s.key_down_prev[65], 1);
    EXPECT_EQ(s.key_down[65], 0);
    EXPECT_EQ(s.key_latch[65], 0);
    EXPECT_EQ(s.key_latch[66], 1);
    EXPECT_EQ(s.mouse_down_prev[0], 1);
    EXPECT_EQ(s.mouse_down[0], 0);
    EXPECT_EQ(s.mouse_latch[0], 0);
    EXPECT_EQ(s.mouse_latch[1], 1);
}

}  // namespace
}  // namespace vt
