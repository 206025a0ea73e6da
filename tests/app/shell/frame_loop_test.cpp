#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/window.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "render/draw_list.h"
#include "render/frame_record.h"
#include "render/text_field.h"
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

// Characters typed faster than frames (an auto-typing tool, an input method)
// reach a focused text field through the window's character callback: whole
// while they fit the room between two frames, otherwise as a clean prefix,
// never as a head and a tail with a gap. Each entry of `frames` is what one
// frame's poll delivers; "" is a frame with no typing.
std::string typed(size_t from, size_t n) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (size_t i = from; i < from + n; ++i) s += kAlphabet[i % kAlphabet.size()];
    return s;
}

TEST_F(InputSnapshotTest, TypedBurstsReachTheTextFieldWholeOrAsACleanPrefix) {
    ASSERT_EQ(initGraphics(), Error::None);
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        std::string want;
    };
    const Case cases[] = {
        {"31 in one frame", {typed(0, 31)}, typed(0, 31)},
        {"72 in one frame", {typed(0, 72)}, typed(0, 72)},
        {"256 in one frame", {typed(0, 256)}, typed(0, 256)},
        {"72 over two frames", {typed(0, 40), typed(40, 32)}, typed(0, 72)},
        {"600 over three frames", {typed(0, 200), typed(200, 200), typed(400, 200)}, typed(0, 600)},
        {"300 in one frame", {typed(0, 300)}, typed(0, 256)},
        {"the rest of an overflowing burst", {typed(0, 300), typed(300, 40), typed(340, 40)}, typed(0, 256)},
        {"a new burst after a frame without typing", {typed(0, 300), typed(300, 40), "", "new"},
         typed(0, 256) + "new"},
    };
    for (const Case& c : cases) {
        typed_char_ring = {};
        char text[1024] = {};
        uint64_t len = 0;
        TextFieldState field{.buffer = text, .capacity = sizeof text, .len = &len};
        focused_text_field = &field;
        for (const std::string& frame : c.frames) {
            for (unsigned char ch : frame) onChar(mainWindow, ch);
            snapshotInput();
            resetDrawList();
            textField(field, 100, 100, 360, 30, 14);
        }
        EXPECT_EQ(std::string(text, len), c.want) << c.what;
    }
    focused_text_field = nullptr;
}

// The frame loop's turns in a real window over the start-up canvas (an Audio
// Output box, nothing moving). The test display is shared: other programs'
// windows come and go over this one and expose it at any moment, and a frame
// that sees such an expose is rightly drawn. So each frame's expected draw is worked out from the window events
// its poll delivered, never from when the server answers. Skipped without an X
// display.
int window_events = 0;  // expose and framebuffer-size callbacks since the test began

void countedRefresh(GLFWwindow* window) {
    ++window_events;
    onRefresh(window);
}

void countedFramebufferSize(GLFWwindow* window, int width, int height) {
    ++window_events;
    framebufferSizeCallback(window, width, height);
}

// Which frames were drawn and which ones the window system asked to be
// drawn, '1' or '0' for each.
struct Frames {
    std::string drawn;
    std::string asked;
};

struct IdleWindowTest : ::testing::Test {
    test::RingGraph graph{256};
    EditorState editor;
    double clock = 0;
    float pan_x = canvas_pan_x, pan_y = canvas_pan_y, zoom = canvas_zoom;

    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        ASSERT_EQ(createWindow(), Error::None);
        // The program's own callbacks, counted on the way through.
        window_events = 0;
        ASSERT_EQ(glfwSetWindowRefreshCallback(mainWindow, countedRefresh), &onRefresh);
        ASSERT_EQ(glfwSetFramebufferSizeCallback(mainWindow, countedFramebufferSize), &framebufferSizeCallback);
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
        // The view the test moved, back as it was: a repeated run pans from
        // the same place instead of pushing the box out of sight.
        canvas_pan_x = pan_x;
        canvas_pan_y = pan_y;
        canvas_zoom = zoom;
        teardownWindow();
    }
    Frames frames(int n) {
        Frames f;
        for (int i = 0; i < n; ++i, clock += 1.0 / 60.0) {
            const int before = window_events;
            f.drawn += runFrame(editor, clock + 1.0 / 60.0, clock) ? '1' : '0';
            f.asked += window_events != before ? '1' : '0';
        }
        return f;
    }
    // After a change of the picture or of the window: its first frame is
    // drawn, then only those the window system asks for.
    static std::string changeThenIdle(const Frames& f) { return "1" + f.asked.substr(1); }
};

TEST_F(IdleWindowTest, AnIdleWindowIsDrawnOnlyWhenItsPictureOrItsWindowChanges) {
    // The first frame, and the one after it (the glyphs are cached by then,
    // so it uploads none), then only where the window asks; the first expose
    // comes whenever the server gets to it.
    const Frames start = frames(8);
    EXPECT_EQ(start.drawn, "11" + start.asked.substr(2));
    const Frames idle = frames(6);
    EXPECT_EQ(idle.drawn, idle.asked);
    ASSERT_GT(std::count(idle.asked.begin(), idle.asked.end(), '0'), 0) << "the window was never left alone";

    struct Step {
        const char* what;
        void (*change)();
    };
    const Step steps[] = {
        {"refresh", [] { onRefresh(mainWindow); }},
        {"resize", [] { framebufferSizeCallback(mainWindow, window_width, window_height - 1); }},
        // Moving the view moves every box.
        {"pan", [] { canvas_pan_x += 10; }},
    };
    for (const Step& s : steps) {
        s.change();
        const Frames f = frames(4);
        EXPECT_EQ(f.drawn, changeThenIdle(f)) << s.what << ", the window asked in " << f.asked;
    }

    skipUnchangedFrames = false;
    EXPECT_EQ(frames(3).drawn, "111");
}

}  // namespace
}  // namespace vt
