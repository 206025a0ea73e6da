#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/window.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "render/frame_record.h"
#include "render/ui_input.h"
#include "nodes/type_feeds.h"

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

// The window's key and button callbacks feed the frame's input: a tap
// delivered between two frames is seen down in one and up in the next; a
// held key's repeats add nothing.
TEST_F(InputSnapshotTest, KeyAndButtonTapsFromTheCallbacksReachTwoFrames) {
    InputSnapshot& s = input_snapshot;
    onKey(mainWindow, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    onKey(mainWindow, GLFW_KEY_A, 0, GLFW_REPEAT, 0);
    onKey(mainWindow, GLFW_KEY_A, 0, GLFW_RELEASE, 0);
    onMouseButton(mainWindow, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    onMouseButton(mainWindow, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    snapshotInput();
    EXPECT_EQ(s.key_down[GLFW_KEY_A], 1);
    EXPECT_EQ(s.mouse_down[GLFW_MOUSE_BUTTON_RIGHT], 0);  // waits behind the key's release
    snapshotInput();
    EXPECT_EQ(s.key_down[GLFW_KEY_A], 0);
    EXPECT_EQ(s.mouse_down[GLFW_MOUSE_BUTTON_RIGHT], 1);
    snapshotInput();
    EXPECT_EQ(s.mouse_down[GLFW_MOUSE_BUTTON_RIGHT], 0);
    snapshotInput();
    EXPECT_EQ(s.key_down[GLFW_KEY_A], 0);
    EXPECT_EQ(s.mouse_down[GLFW_MOUSE_BUTTON_RIGHT], 0);
}

// The frame loop's turns in a real window over the start-up canvas (an Audio
// Output box, nothing moving). Skipped without an X display.
struct IdleWindowTest : ::testing::Test {
    test::RingGraph graph{256};
    EditorState editor;
    double clock = 0;

    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        ASSERT_EQ(createWindow(), Error::None);
        ASSERT_EQ(initGraphics(), Error::None);
        input_snapshot = {};
        frame_record = {};
        editor.graph = graph.g.get();
        initEditHistory(editor);
        initEditorServices(editor);
        ASSERT_EQ(addDefaultOutputNode(editor, *editor.graph), Error::None);
    }
    void TearDown() override {
        freeUndoHistory();
        skipUnchangedFrames = true;
        frame_record = {};
        teardownWindow();
    }
    // Which of the next `n` frames were drawn, '1' or '0' each.
    std::string frames(int n) {
        std::string drawn;
        for (int i = 0; i < n; ++i, clock += 1.0 / 60.0) drawn += runFrame(editor, clock + 1.0 / 60.0, clock) ? '1' : '0';
        return drawn;
    }
};

TEST_F(IdleWindowTest, AnIdleWindowIsDrawnOnlyWhenItsPictureOrItsWindowChanges) {
    // The first frame, and the one after it (the glyphs are cached by then,
    // so it uploads none), then nothing. The window's first expose may come a
    // few frames late on a busy machine and draws once more when it does.
    const std::string start = frames(8);
    EXPECT_EQ(start.substr(0, 2), "11");
    EXPECT_LE(std::count(start.begin(), start.end(), '1'), 3) << start;
    EXPECT_EQ(start.back(), '0') << start;
    EXPECT_EQ(frames(6), "000000");
    onRefresh(mainWindow);
    EXPECT_EQ(frames(3), "100");
    framebufferSizeCallback(mainWindow, window_width, window_height - 1);
    EXPECT_EQ(frames(3), "100");
    // Moving the view moves every box: drawn once, then still again.
    canvas_pan_x += 10;
    EXPECT_EQ(frames(3), "100");

    skipUnchangedFrames = false;
    EXPECT_EQ(frames(3), "111");
}

}  // namespace
}  // namespace vt
