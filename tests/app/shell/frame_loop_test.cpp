#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/window.h"
#include "editor/canvas_input.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "editor/file_menu.h"
#include "editor/top_bar.h"
#include "engine/portals.h"
#include "panels/node_gui.h"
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
        typed_ring = {};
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

// An editor over the start-up canvas (an Audio Output box) in a real
// window, run by the program's own frames. Skipped without an X display.
struct EditorWindowTest : ::testing::Test {
    test::RingGraph graph{256};
    EditorState editor;
    double clock = 0;
    float pan_x = canvas_pan_x, pan_y = canvas_pan_y, zoom = canvas_zoom;

    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        ASSERT_EQ(createWindow(), Error::None);
        ASSERT_EQ(initGraphics(), Error::None);
        input_snapshot = {};
        input_events = {};
        ui_input = {};
        typed_ring = {};
        frame_record = {};
        editor.graph = graph.g.get();
        initEditHistory(editor);
        initEditorServices(editor);
        ASSERT_EQ(addDefaultOutputNode(editor, *editor.graph), Error::None);
    }
    void TearDown() override {
        freeUndoHistory();
        focused_text_field = nullptr;  // a field of the editor, which goes with the test
        skipUnchangedFrames = true;
        frame_record = {};
        // The view the test moved, back as it was: a repeated run pans from
        // the same place instead of pushing the box out of sight.
        canvas_pan_x = pan_x;
        canvas_pan_y = pan_y;
        canvas_zoom = zoom;
        teardownWindow();
    }
    // One turn of the frame loop; true when it was drawn.
    bool frame() {
        clock += 1.0 / 60.0;
        return runFrame(editor, clock, clock - 1.0 / 60.0);
    }
};

// Typed characters belong to the field that has the keyboard in the frame
// they arrive in. Typed over the canvas, with no field taking them, they are
// gone when their frame ends: a field given the keyboard afterwards, or by a
// press that comes with them, starts empty and gets only what is typed once it
// has the keyboard. Each field is given it by the presses a user makes.
struct TypedCharactersTest : EditorWindowTest {
    NodeId portal = 0;

    void SetUp() override {
        EditorWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A Portal In on the canvas, whose panel has a text field for its channel.
        portal = graph.add(NodeType::PortalIn);
        graph.flush();
        auto gui = dispatchSetupGUI(graph.node(portal), 60, 20);
        ASSERT_TRUE(gui.has_value());
        editor.gui_nodes[portal] = *gui;
        frame();
    }
    // The characters come with the next frame's poll, through the window's callback.
    void type(std::string_view text) {
        for (unsigned char c : text) onChar(mainWindow, c);
    }
    // A key's press, its repeats while held and its release, through the
    // window's key callback.
    static void key(int k, int action) { onKey(mainWindow, k, 0, action, 0); }
    // A left press and its release at a window pixel (y down), through the
    // window's callbacks.
    static void click(float x, float y) {
        onCursorPos(mainWindow, x, y);
        onMouseButton(mainWindow, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        onMouseButton(mainWindow, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    }
    // Frames until every queued press and release has been seen, and one more.
    void settle() {
        do frame();
        while (input_events.count > 0);
        frame();
    }
    // The middle of the Portal In's channel field on the window.
    CanvasPoint portalField() const {
        const NodeGUI& gui = editor.gui_nodes.at(portal);
        for (const Widget& w : gui.widgets) {
            if (w.kind != WidgetKind::TextField) continue;
            const CellRect r = absoluteRect(gui, w);
            return canvasToDraw((r.x + r.w / 2) * 10, (r.y + r.h / 2) * 10);
        }
        ADD_FAILURE() << "the Portal In has no text field";
        return {};
    }
    std::string portalChannel() { return std::string(graph.node(portal).stateAs<PortalState>().channel()); }
};

struct TypingField {
    const char* name;
    void (*focus)(TypedCharactersTest&);  // the presses that give the field the keyboard
    std::string (*text)(TypedCharactersTest&);
    bool caret = true;  // it edits at a caret (the node search only at its end)
};
void PrintTo(const TypingField& f, std::ostream* os) { *os << f.name; }

const TypingField kTypingFields[] = {
    {"SidebarFilter", [](TypedCharactersTest&) { TypedCharactersTest::click(100, 88); },
     [](TypedCharactersTest& t) { return std::string(t.editor.sidebar.filter); }},
    // A double-click on empty canvas opens it.
    {"NodeSearch",
     [](TypedCharactersTest&) {
         TypedCharactersTest::click(1000, 300);
         TypedCharactersTest::click(1000, 300);
     },
     [](TypedCharactersTest& t) { return std::string(t.editor.search.query, t.editor.search.query_len); }, false},
    // File, then "Save As".
    {"SaveAsPrompt",
     [](TypedCharactersTest&) {
         TypedCharactersTest::click((top_bar::kFileLeft + top_bar::kFileRight) / 2,
                                    (top_bar::kFileTop + top_bar::kFileBottom) / 2);
         TypedCharactersTest::click((file_menu::kLeft + file_menu::kRight) / 2,
                                    (file_menu::rowTop(2) + file_menu::rowBottom(2)) / 2);
     },
     [](TypedCharactersTest& t) { return std::string(t.editor.save_as_name, t.editor.save_as_len); }},
    {"PanelTextField",
     [](TypedCharactersTest& t) {
         const CanvasPoint p = t.portalField();
         TypedCharactersTest::click(p.x, p.y);
     },
     [](TypedCharactersTest& t) { return t.portalChannel(); }},
};

struct TypedCharactersInto : TypedCharactersTest, ::testing::WithParamInterface<TypingField> {};

TEST_P(TypedCharactersInto, AFieldGetsOnlyWhatIsTypedWhileItHasTheKeyboard) {
    const TypingField& field = GetParam();
    type("gain");
    frame();
    ASSERT_FALSE(keyboardTaken(editor));
    type("osc");  // with the presses that give the field the keyboard
    field.focus(*this);
    settle();
    ASSERT_TRUE(keyboardTaken(editor));
    EXPECT_EQ(field.text(*this), "");
    type("x");
    frame();
    EXPECT_EQ(field.text(*this), "x");
}

// A held key repeats in every field as the window repeats it, each repeat in
// its place among the characters typed: BackSpace, Delete and the caret keys.
TEST_P(TypedCharactersInto, AHeldKeyRepeatsInIt) {
    const TypingField& field = GetParam();
    field.focus(*this);
    settle();
    ASSERT_TRUE(keyboardTaken(editor));
    type("abcdef");
    frame();
    ASSERT_EQ(field.text(*this), "abcdef");
    auto hold = [&](int k, int repeats, std::string_view then = "") {
        key(k, GLFW_PRESS);
        for (int i = 0; i < repeats; ++i) key(k, GLFW_REPEAT);
        type(then);
        frame();
    };
    hold(kKeyBackspace, 2, "x");
    key(kKeyBackspace, GLFW_REPEAT);
    frame();
    EXPECT_EQ(field.text(*this), "abc");
    key(kKeyBackspace, GLFW_RELEASE);
    hold(kKeyLeft, 1, "y");
    key(kKeyLeft, GLFW_RELEASE);
    EXPECT_EQ(field.text(*this), field.caret ? "aybc" : "abcy");
    hold(kKeyHome, 0);
    key(kKeyHome, GLFW_RELEASE);
    hold(kKeyDelete, 2);
    key(kKeyDelete, GLFW_RELEASE);
    EXPECT_EQ(field.text(*this), field.caret ? "c" : "abcy");
    settle();
    EXPECT_TRUE(keyboardTaken(editor));
}

INSTANTIATE_TEST_SUITE_P(EachField, TypedCharactersInto, ::testing::ValuesIn(kTypingFields),
                         [](const auto& info) { return std::string(info.param.name); });

// Down held in the node search moves the choice a row on its press and on
// each repeat; so does Up.
TEST_F(TypedCharactersTest, HeldArrowsMoveTheSearchChoiceOnEachRepeat) {
    kTypingFields[1].focus(*this);
    settle();
    ASSERT_TRUE(editor.search.open);
    ASSERT_GE(editor.search.count, 5u);
    ASSERT_EQ(editor.search.selected, 0u);
    key(kKeyDown, GLFW_PRESS);
    for (int i = 0; i < 3; ++i) key(kKeyDown, GLFW_REPEAT);
    frame();
    EXPECT_EQ(editor.search.selected, 4u);
    key(kKeyDown, GLFW_RELEASE);
    key(kKeyUp, GLFW_PRESS);
    key(kKeyUp, GLFW_REPEAT);
    settle();
    EXPECT_EQ(editor.search.selected, 2u);
    key(kKeyUp, GLFW_RELEASE);
    settle();
    EXPECT_EQ(editor.search.selected, 2u);
}

// The frame loop's turns over the idle start-up canvas (nothing moving). The
// test display is shared: other programs' windows come and go over this one
// and expose it at any moment, and a frame that sees such an expose is
// rightly drawn. So each frame's expected draw is worked out from the window
// events its poll delivered, never from when the server answers.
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

struct IdleWindowTest : EditorWindowTest {
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The program's own callbacks, counted on the way through.
        window_events = 0;
        ASSERT_EQ(glfwSetWindowRefreshCallback(mainWindow, countedRefresh), &onRefresh);
        ASSERT_EQ(glfwSetFramebufferSizeCallback(mainWindow, countedFramebufferSize), &framebufferSizeCallback);
    }
    Frames frames(int n) {
        Frames f;
        for (int i = 0; i < n; ++i) {
            const int before = window_events;
            f.drawn += frame() ? '1' : '0';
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
