#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "render/ui_input.h"
#include "render_test_support.h"

namespace vt {
namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kStart = 1700000000LL * 1000000000LL;

// Drives the UiInput update frame by frame from a scripted snapshot, the
// way the frame loop refreshes it.
struct UiInputTest : ::testing::Test {
    double now = 10.0;
    int64_t wall = kStart;

    void SetUp() override {
        input_snapshot = {};
        ui_input = {};
        typed_ring = {};
        window_width = 1600;
        window_height = 1200;
        canvas_zoom = 1.0f;
        canvas_pan_x = canvas_pan_y = 0.0f;
        last_frame_time = 0.0;
    }

    // One frame with the left button, the right button and the keys given held.
    void frame(double x, double y, bool left, int64_t wall_step_ms = 16,
               std::initializer_list<int> keys = {}, bool right = false) {
        InputSnapshot& s = input_snapshot;
        for (int b = 0; b < 8; ++b) s.mouse_down_prev[b] = s.mouse_down[b];
        for (int k = 0; k < 512; ++k) s.key_down_prev[k] = s.key_down[k];
        for (int k = 0; k < 512; ++k) s.key_down[k] = 0;
        for (int k : keys) s.key_down[k] = 1;
        for (int k = 0; k < 512; ++k)
            if (!s.key_down[k] && s.key_down_prev[k]) s.key_latch[k] = 0;
        s.mouse_down[0] = left;
        s.mouse_down[1] = right;
        if (!left && s.mouse_down_prev[0]) s.mouse_latch[0] = 0;
        s.cursor_x = x;
        s.cursor_y = y;
        now += 1.0 / 60.0;
        wall += wall_step_ms * kMs;
        updateUiInputAt(now, wall);
    }

    // A press and release at (x, y), the press arriving after_ms later.
    bool pressAt(double x, double y, int64_t after_ms) {
        frame(x, y, true, after_ms);
        const bool dbl = ui_input.double_click;
        frame(x, y, false, 0);
        return dbl;
    }
};

TEST_F(UiInputTest, DoubleClickNeedsTwoPressesWithinHalfASecondAndTenPixels) {
    struct Case {
        const char* what;
        int64_t gap_ms;
        double dx;
        bool double_click;
    };
    const Case cases[] = {
        {"400 ms, 5 px apart", 400, 5, true},
        {"499 ms", 499, 0, true},
        {"600 ms apart", 600, 0, false},
        {"12 px apart", 100, 12, false},
        {"exactly 10 px apart", 100, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_FALSE(pressAt(100, 100, 1000));
        EXPECT_EQ(pressAt(100 + c.dx, 100, c.gap_ms), c.double_click);
    }
}

TEST_F(UiInputTest, ThirdPressDoesNotPairWithTheSecond) {
    EXPECT_FALSE(pressAt(100, 100, 1000));
    EXPECT_TRUE(pressAt(100, 100, 400));
    EXPECT_FALSE(pressAt(100, 100, 400));
    // but it starts a new pair
    EXPECT_TRUE(pressAt(100, 100, 400));
}

// Double-clicks are timed on the monotonic clock: a change of the system time
// (a clock set back by an hour, say) cannot pair or split two presses.
TEST(PressClockTest, IsTheMonotonicClock) {
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const int64_t t = pressClockNs();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(t, static_cast<int64_t>(before.tv_sec) * 1000000000 + before.tv_nsec);
    EXPECT_LE(t, static_cast<int64_t>(after.tv_sec) * 1000000000 + after.tv_nsec);
}

TEST_F(UiInputTest, DraggingStartsBeyondFiveCanvasUnits) {
    ui_input.drag_start_fraction = 500;
    ui_input.drag_start_pos = CanvasPoint{1, 2};
    frame(100, 100, true);
    EXPECT_TRUE(ui_input.press_active);
    frame(105, 100, true);
    EXPECT_FALSE(ui_input.dragging);
    frame(105.1, 100, true);
    EXPECT_TRUE(ui_input.dragging);
    EXPECT_TRUE(ui_input.drag_start_fraction.has_value());

    frame(105.1, 100, false);
    EXPECT_FALSE(ui_input.dragging);
    EXPECT_FALSE(ui_input.press_active);
    EXPECT_TRUE(ui_input.left_released);
    EXPECT_FALSE(ui_input.drag_start_fraction.has_value());
    EXPECT_FALSE(ui_input.drag_start_pos.has_value());
}

TEST_F(UiInputTest, DragDistanceIsMeasuredInCanvasUnits) {
    canvas_zoom = 2.0f;
    frame(100, 100, true);
    frame(109, 100, true);   // 4.5 units
    EXPECT_FALSE(ui_input.dragging);
    frame(111, 100, true);   // 5.5 units
    EXPECT_TRUE(ui_input.dragging);
}

TEST_F(UiInputTest, PointerIsFlippedAndMappedToTheCanvas) {
    canvas_zoom = 2.0f;
    canvas_pan_x = 10.0f;
    frame(40, 200, false);
    EXPECT_EQ(ui_input.mouse_x, 40.0f);
    EXPECT_EQ(ui_input.mouse_y, 1000.0f);
    EXPECT_EQ(ui_input.mouse_world_x, 10.0f);
    EXPECT_EQ(ui_input.mouse_world_y, 500.0f);
    EXPECT_FLOAT_EQ(ui_input.frame_dt, 1.0f / 60.0f);

    // A resize takes effect on the next frame's flip.
    window_height = 800;
    frame(50, 200, false);
    EXPECT_EQ(ui_input.mouse_y, 600.0f);
    EXPECT_EQ(ui_input.mouse_dx, 10.0f);
    EXPECT_EQ(ui_input.mouse_dy, -400.0f);

    const CanvasPoint origin = canvasToDraw(0, 0);
    EXPECT_EQ(origin.x, 20.0f);
    EXPECT_EQ(origin.y, 800.0f);
}

TEST_F(UiInputTest, ButtonEdgesScrollAndModifiers) {
    input_snapshot.frame_scroll = 2.0f;
    frame(0, 0, true, 16, {kKeyRightControl, kKeyDelete}, true);
    EXPECT_TRUE(ui_input.click);
    EXPECT_TRUE(ui_input.left_down);
    EXPECT_TRUE(ui_input.right_pressed);
    EXPECT_TRUE(ui_input.right_down);
    EXPECT_FALSE(ui_input.middle_pressed);
    EXPECT_EQ(ui_input.scroll, -2.0f);
    EXPECT_TRUE(ui_input.ctrl_down);
    EXPECT_FALSE(ui_input.shift_down);
    EXPECT_TRUE(ui_input.delete_shortcut);

    // Held: no new edges; an untaken press is forgotten.
    frame(0, 0, true, 16, {kKeyRightControl, kKeyDelete}, true);
    EXPECT_FALSE(ui_input.click);
    EXPECT_FALSE(ui_input.right_pressed);
    EXPECT_FALSE(ui_input.delete_shortcut);
}

TEST_F(UiInputTest, OnePressReachesOneConsumer) {
    frame(0, 0, true);
    ASSERT_TRUE(ui_input.click);
    takeClick();
    EXPECT_FALSE(ui_input.click);
    EXPECT_EQ(input_snapshot.mouse_latch[0], 1);
    takeClick();   // a second take in the frame changes nothing
    EXPECT_FALSE(ui_input.click);
    EXPECT_EQ(input_snapshot.mouse_latch[0], 1);
    frame(0, 0, true);   // the latch holds while the button stays down
    EXPECT_EQ(input_snapshot.mouse_latch[0], 1);
    frame(0, 0, false);
    EXPECT_EQ(input_snapshot.mouse_latch[0], 0);

    frame(0, 0, false, 16, {65});
    EXPECT_TRUE(takeKey(65));
    EXPECT_FALSE(takeKey(65));
    frame(0, 0, false, 16, {65});   // still held: not a fresh press
    EXPECT_FALSE(takeKey(65));
    frame(0, 0, false);
    frame(0, 0, false, 16, {65});   // pressed again
    EXPECT_TRUE(takeKey(65));
}

// The frame's input built from the key and button edges the window
// delivered, the way the frame loop builds it: the snapshot from the queue
// (the window's own state read once nothing waits), then the UiInput update,
// then consumers that take every click and every stroke they see.
struct QueuedInputTest : UiInputTest {
    test::FakeWindow window;

    void SetUp() override {
        UiInputTest::SetUp();
        window = {};
    }

    struct Edge {
        bool button;
        int code;  // -1: no edge, the pointer moves to x
        bool down;
        int64_t at_ms = 0;  // when it arrived
        double x = 100;     // the pointer then
    };
    void deliver(const Edge& e) {
        if (e.code < 0) {
            window.pointer_x = e.x;
            return;
        }
        window.deliver(e.button, e.code, e.down, kStart + e.at_ms * kMs, e.x);
    }

    // One frame 16 ms after the last: what the editor saw, as tokens. "+L@x"
    // a left click with the pointer at x, "-L@x" its release, "dbl" a
    // double-click; "+R" "-R" "+M" "-M" the other buttons; "+BS" "+Z" "+Ctrl"
    // a key struck (taken once), "-BS" ... its release; "^" Ctrl held.
    std::string frame() {
        buildInputSnapshot(input_snapshot, window.queue, window.kPoll);
        now += 1.0 / 60.0;
        wall += 16 * kMs;
        updateUiInputAt(now, wall);
        const UiInput& in = ui_input;
        std::string out;
        auto token = [&](const std::string& t) { out += (out.empty() ? "" : " ") + t; };
        const std::string at = "@" + std::to_string(static_cast<int>(in.mouse_x));
        if (in.click) token("+L" + at);
        if (in.double_click) token("dbl");
        if (in.left_released) token("-L" + at);
        if (in.right_pressed) token("+R");
        if (in.right_released) token("-R");
        if (in.middle_pressed) token("+M");
        if (in.middle_released) token("-M");
        takeClick();
        const std::pair<int, const char*> keys[] = {
            {kKeyLeftControl, "Ctrl"}, {kKeyBackspace, "BS"}, {kKeyZ, "Z"}};
        for (const auto& [k, name] : keys) {
            if (takeKey(k)) token(std::string("+") + name);
            if (!input_snapshot.key_down[k] && input_snapshot.key_down_prev[k]) token(std::string("-") + name);
        }
        if (in.ctrl_down) token("^");
        return out;
    }
};

TEST_F(QueuedInputTest, EveryEdgeReachesAFrameOnceAndInOrder) {
    auto button = [](int b, bool down, int64_t at_ms = 0, double x = 100) { return Edge{true, b, down, at_ms, x}; };
    auto key = [](int k, bool down) { return Edge{false, k, down}; };
    auto move = [](double x) { return Edge{false, -1, false, 0, x}; };
    const Edge L = button(0, true), l = button(0, false);
    const Edge BS = key(kKeyBackspace, true), bs = key(kKeyBackspace, false);
    const Edge Ctrl = key(kKeyLeftControl, true), ctrl = key(kKeyLeftControl, false);
    struct Case {
        const char* what;
        std::vector<std::vector<Edge>> delivered;  // before each frame
        const char* seen;                          // frames joined by " | "
    };
    const Case cases[] = {
        {"left press and release in one frame", {{L, l}, {}, {}}, "+L@100 | -L@100 | "},
        {"right press and release in one frame", {{button(1, true), button(1, false)}, {}}, "+R | -R"},
        {"middle press and release in one frame", {{button(2, true), button(2, false)}, {}}, "+M | -M"},
        {"a key tapped in one frame", {{BS, bs}, {}}, "+BS | -BS"},
        {"a press held over frames", {{L}, {}, {}, {l}, {}}, "+L@100 |  |  | -L@100 | "},
        {"two clicks in one frame make a double-click", {{L, l, L, l}, {}, {}, {}},
         "+L@100 | -L@100 | +L@100 dbl | -L@100"},
        {"three BackSpace taps in one frame are three strokes", {{BS, bs, BS, bs, BS, bs}, {}, {}, {}, {}, {}},
         "+BS | -BS | +BS | -BS | +BS | -BS"},
        {"Ctrl+Z tapped in one frame strikes Z with Ctrl down",
         {{Ctrl, key(kKeyZ, true), key(kKeyZ, false), ctrl}, {}, {}}, "+Ctrl ^ | +Z ^ | -Ctrl -Z"},
        {"a click then a key tap keep their order", {{L, l, BS, bs}, {}, {}}, "+L@100 | -L@100 +BS | -BS"},
        // The press is paired by when it arrived, not by the frame that shows
        // it: these come 600 ms apart in frames 16 ms apart.
        {"presses 600 ms apart shown in frames in a row", {{L, button(0, false, 10), button(0, true, 600)}, {}, {}},
         "+L@100 | -L@100 | +L@100"},
        // A button's edge is shown where the pointer was when it came, even
        // when the pointer moved on before the frame; the frame after it
        // shows where the pointer is.
        {"a click then a move in one frame",
         {{button(0, true, 0, 40), button(0, false, 5, 40), move(300)}, {}, {button(0, true, 400, 300)}},
         "+L@40 | -L@40 | +L@300"},
        {"a press then a move in one frame",
         {{move(40), button(0, true, 0, 40), move(300)}, {}, {button(0, false, 500, 300)}},
         "+L@40 |  | -L@300"},
        {"a move, a press, a move and a release in one frame",
         {{move(40), button(0, true, 0, 40), move(300), button(0, false, 5, 300), move(500)}, {}, {}, {}},
         "+L@40 |  | -L@300 | "},
        // A press is shown with the keys and buttons as they were when it
        // came: what came after it in the same poll waits for the next frame.
        {"Ctrl let go in the poll that brings Z's press", {{Ctrl}, {key(kKeyZ, true), ctrl, key(kKeyZ, false)}, {}, {}},
         "+Ctrl ^ | +Z ^ | -Ctrl -Z | "},
        {"Ctrl let go in the poll that brings a click", {{Ctrl}, {L, ctrl, l}, {}, {}},
         "+Ctrl ^ | +L@100 ^ | -L@100 -Ctrl | "},
        {"Z then Ctrl pressed in one poll", {{key(kKeyZ, true), Ctrl}, {}}, "+Z | +Ctrl ^"},
        // A release whose press the frame never saw changes nothing.
        {"a lone release", {{bs}, {}}, " | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::string seen;
        for (size_t f = 0; f < c.delivered.size(); ++f) {
            for (const Edge& e : c.delivered[f]) deliver(e);
            seen += (f ? " | " : "") + frame();
        }
        EXPECT_EQ(seen, c.seen);
    }
}

// A drag's last stretch is shown with its button still down, however the
// edges came: a release that came with the pointer elsewhere than the last
// frame showed waits a frame, which shows the pointer where the button was
// let go. A drag ends on its release, so a frame that showed the release and
// the last of the move together would end it short of where it was let go.
TEST_F(QueuedInputTest, ADragIsShownWhereItWasLetGoBeforeItsRelease) {
    struct Case {
        const char* what;
        std::vector<std::vector<Edge>> delivered;  // before each frame
        // Each frame: "+" the button pressed, "=" held, "-" let go, then
        // "@" where the frame shows the pointer.
        const char* seen;
    };
    for (int b = 0; b < 3; ++b) {
        auto down = [b](double x) { return Edge{true, b, true, 0, x}; };
        auto up = [b](double x) { return Edge{true, b, false, 5, x}; };
        auto move = [](double x) { return Edge{false, -1, false, 0, x}; };
        const Case cases[] = {
            {"press, moves and release in one poll",
             {{move(40)}, {down(40), move(200), move(300), up(300)}, {}, {}, {}}, "@40 | +@40 | =@300 | -@300 | @300"},
            {"press in one poll, moves and release in the next",
             {{move(40), down(40)}, {move(200), move(300), up(300)}, {}, {}}, "+@40 | =@300 | -@300 | @300"},
            {"the last move and the release in one poll",
             {{move(40), down(40)}, {move(200)}, {move(300), up(300)}, {}}, "+@40 | =@200 | =@300 | -@300"},
            {"let go where the last frame showed the pointer",
             {{move(40), down(40)}, {move(300)}, {up(300)}, {}}, "+@40 | =@300 | -@300 | @300"},
            {"a click, no move between its edges", {{move(40), down(40), up(40)}, {}, {}}, "+@40 | -@40 | @40"},
            {"the pointer moved on after the release in its poll",
             {{move(40), down(40)}, {move(300), up(300), move(500)}, {}, {}}, "+@40 | =@300 | -@300 | @500"},
            {"two drags in one poll",
             {{move(40), down(40), move(300), up(300), down(300), move(100), up(100)}, {}, {}, {}, {}, {}},
             "+@40 | =@300 | -@300 | +@300 | =@100 | -@100"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", button " + std::to_string(b));
            SetUp();
            std::string seen;
            for (size_t f = 0; f < c.delivered.size(); ++f) {
                for (const Edge& e : c.delivered[f]) deliver(e);
                frame();
                const InputSnapshot& s = input_snapshot;
                const char* edge = s.mouse_down[b] ? (s.mouse_down_prev[b] ? "=" : "+")
                                                   : (s.mouse_down_prev[b] ? "-" : "");
                seen += (f ? " | " : "") + std::string(edge) + "@" + std::to_string(static_cast<int>(ui_input.mouse_x));
            }
            EXPECT_EQ(seen, c.seen);
        }
    }
}

// A shortcut's chord split over the polls of frames in every way, the whole
// of it in one poll among them: Z is struck with Ctrl held exactly once,
// whichever of the two keys is let go first (xdotool lets Ctrl go first).
TEST_F(QueuedInputTest, AChordInAnySplitOfPollsIsStruckOnce) {
    const Edge ctrl_down{false, kKeyLeftControl, true}, ctrl_up{false, kKeyLeftControl, false};
    const Edge z_down{false, kKeyZ, true}, z_up{false, kKeyZ, false};
    const std::pair<const char*, std::array<Edge, 4>> chords[] = {
        {"Z let go first", {ctrl_down, z_down, z_up, ctrl_up}},
        {"Ctrl let go first", {ctrl_down, z_down, ctrl_up, z_up}},
    };
    for (const auto& [what, chord] : chords) {
        // Bit i set: a frame polls after edge i.
        for (unsigned cuts = 0; cuts < 8; ++cuts) {
            SCOPED_TRACE(std::string(what) + ", cuts " + std::to_string(cuts));
            SetUp();
            int struck = 0;
            auto count = [&](const std::string& seen) { struck += seen.find("+Z ^") != std::string::npos; };
            for (int i = 0; i < 4; ++i) {
                deliver(chord[i]);
                if (i < 3 && (cuts >> i & 1)) count(frame());
            }
            for (int f = 0; f < 4; ++f) count(frame());
            EXPECT_EQ(struck, 1);
            EXPECT_FALSE(input_snapshot.key_down[kKeyZ] || input_snapshot.key_down[kKeyLeftControl]);
        }
    }
}

// Characters and BackSpaces typed between two frames, as the window delivers
// them: each character to the typed stream, each key's edges to the queue and
// a BackSpace's press to the stream too. A field that takes what was typed
// applies it in that order in the first frame, and the BackSpace edges the
// later frames show are taken already: no shortcut sees them.
TEST_F(QueuedInputTest, ABurstOfCharactersAndBackSpacesReachesAFieldInOrder) {
    window.tapText("sine");
    for (int i = 0; i < 4; ++i) window.tap(kKeyBackspace);
    window.tapText("osc");

    std::string field;
    int shortcuts = 0;
    for (int f = 0; f < 30; ++f) {
        window.poll();
        updateUiInputAt(now += 1.0 / 60.0, wall += 16 * kMs);
        for (Typed t; popTyped(&t);) {
            if (t.key == kKeyBackspace && !field.empty()) field.pop_back();
            if (t.key == 0) field += static_cast<char>(t.codepoint);
        }
        if (f == 0) {
            EXPECT_EQ(field, "osc");
        }
        shortcuts += ui_input.delete_shortcut + takeKey(kKeyBackspace);
    }
    EXPECT_EQ(field, "osc");
    EXPECT_EQ(window.queue.count, 0u);
    EXPECT_EQ(shortcuts, 0);

    // With no field taking them, the presses are the shortcuts': each once.
    typed_ring = {};
    endTypedFrame(false);
    window.tap(kKeyBackspace);
    window.tap(kKeyBackspace);
    for (int f = 0; f < 6; ++f) {
        window.poll();
        updateUiInputAt(now += 1.0 / 60.0, wall += 16 * kMs);
        shortcuts += ui_input.delete_shortcut;
    }
    EXPECT_EQ(shortcuts, 2);
}

// A key a field applied from the typed stream was the field's: the later
// frames that show its press show it taken, so nothing reads it as held
// either. A key typed after the field let go (its Return) is not the field's.
TEST_F(QueuedInputTest, AKeyAFieldAppliedIsHeldForNothingElse) {
    window.tapText("ab");
    window.tap(kKeyLeft);
    window.tap(kKeyEnter);
    window.tap(kKeyRight);
    bool focused = true;
    std::string field, held;
    for (int f = 0; f < 12; ++f) {
        window.poll();
        updateUiInputAt(now += 1.0 / 60.0, wall += 16 * kMs);
        for (Typed t; focused && popTyped(&t);) {
            if (t.key == kKeyEnter) focused = false;
            if (t.key == 0) field += static_cast<char>(t.codepoint);
        }
        endTypedFrame(focused);
        if (keyHeld(kKeyLeft)) held += " Left";
        if (keyHeld(kKeyRight)) held += " Right";
    }
    EXPECT_EQ(field, "ab");
    EXPECT_EQ(held, " Right");
    EXPECT_EQ(window.queue.count, 0u);
}

// More edges than the queue holds between two frames: the frame reads the
// window's own state instead, so a key whose release was among the lost edges
// is not left down.
TEST_F(QueuedInputTest, AnOverflowedQueueGivesWayToTheWindowsState) {
    deliver({false, kKeyLeftControl, true});
    EXPECT_EQ(frame(), "+Ctrl ^");
    for (uint32_t i = 0; i < InputEventQueue::kCapacity / 2; ++i) {
        deliver({false, kKeyBackspace, true});
        deliver({false, kKeyBackspace, false});
    }
    deliver({false, kKeyLeftControl, false});
    EXPECT_TRUE(window.queue.overflowed);
    EXPECT_EQ(frame(), "-Ctrl");
    EXPECT_EQ(window.queue.count, 0u);
    EXPECT_FALSE(window.queue.overflowed);
    EXPECT_EQ(frame(), "");
}

TEST_F(UiInputTest, TypedRingKeepsTheFirstOfABurstItHasRoomFor) {
    constexpr uint32_t kRoom = TypedRing::kCapacity;
    for (uint32_t c = 0; c < kRoom + 9; ++c) pushTypedChar(c + 1);
    EXPECT_EQ(pushTypedKey(kKeyBackspace), 0u);
    std::vector<uint32_t> got;
    for (Typed t; popTyped(&t);) got.push_back(t.codepoint);
    ASSERT_EQ(got.size(), kRoom);
    for (uint32_t i = 0; i < kRoom; ++i) EXPECT_EQ(got[i], i + 1);

    // The rest of the burst stays out after the drain too; a frame whose
    // poll brought nothing ends it and makes room again.
    Typed t{};
    pushTypedChar('x');
    endTypedPoll();
    EXPECT_FALSE(popTyped(&t));
    endTypedPoll();
    pushTypedChar('y');
    ASSERT_TRUE(popTyped(&t));
    EXPECT_EQ(t.codepoint, 'y');

    // A frame that ends with no field holding the keyboard drops what is
    // pending and what comes until a frame ends with one holding it, which
    // keeps what it left unread.
    pushTypedChar('x');
    endTypedFrame(false);
    pushTypedChar('y');
    EXPECT_EQ(pushTypedKey(kKeyEnter), 0u);
    EXPECT_FALSE(popTyped(&t));
    endTypedFrame(true);
    pushTypedChar('z');
    EXPECT_NE(pushTypedKey(kKeyEnter), 0u);
    EXPECT_EQ(pushTypedKey(65), 0u);  // A: not a key a field edits with
    endTypedFrame(true);
    ASSERT_TRUE(popTyped(&t));
    EXPECT_EQ(t.codepoint, 'z');
    ASSERT_TRUE(popTyped(&t));
    EXPECT_EQ(t.key, kKeyEnter);
    EXPECT_FALSE(popTyped(&t));
}

// A held key's repeats, as the window delivers them, go into the typed stream
// in their place among the characters, for the keys a field edits with while
// they are held. Each follows its key's press: a press that went to no field
// (none had the keyboard, or a shortcut took it) brings no repeats to a field
// given the keyboard while the key is still held.
TEST_F(UiInputTest, AHeldKeysRepeatsFollowItsPressIntoTheTypedStream) {
    auto drain = [] {
        std::string got;
        for (Typed t; popTyped(&t);)
            got += t.key == 0 ? std::string(1, static_cast<char>(t.codepoint)) : "<" + std::to_string(t.key) + ">";
        return got;
    };
    endTypedFrame(true);
    pushTypedKey(kKeyBackspace);
    pushTypedRepeat(kKeyBackspace);
    pushTypedChar('x');
    pushTypedRepeat(kKeyBackspace);
    EXPECT_EQ(drain(), "<259><259>x<259>");
    // Applied frames ago, the press still brings its repeats, however long
    // the key is held.
    for (int i = 0; i < 3 * static_cast<int>(TypedRing::kCapacity); ++i) {
        pushTypedRepeat(kKeyBackspace);
        ASSERT_EQ(drain(), "<259>") << i;
    }

    // The keys that act once per press, and a letter, whose character
    // repeats instead.
    for (int key : {kKeyEnter, kKeyEscape, kKeySpace, 65}) {
        pushTypedKey(key);
        pushTypedRepeat(key);
        EXPECT_EQ(drain(), key == 65 ? "" : "<" + std::to_string(key) + ">") << key;
    }
    // Each key a field edits with while it is held.
    for (int key : {kKeyDelete, kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyHome, kKeyEnd}) {
        pushTypedKey(key);
        pushTypedRepeat(key);
        const std::string k = "<" + std::to_string(key) + ">";
        EXPECT_EQ(drain(), k + k) << key;
    }

    // Pressed while no field had the keyboard, then held into a field.
    endTypedFrame(false);
    pushTypedKey(kKeyDelete);
    endTypedFrame(true);
    pushTypedRepeat(kKeyDelete);
    pushTypedChar('y');
    EXPECT_EQ(drain(), "y");
    // Pressed as a field got the keyboard, then held: its press was thrown
    // away with what was typed before.
    pushTypedKey(kKeyLeft);
    endTypedFrame(false);
    endTypedFrame(true);
    pushTypedRepeat(kKeyLeft);
    EXPECT_EQ(drain(), "");

    // Its press taken by a shortcut: the field gets neither.
    input_snapshot.key_down[kKeyBackspace] = 1;
    input_snapshot.key_typed[kKeyBackspace] = pushTypedKey(kKeyBackspace);
    ASSERT_TRUE(takeKey(kKeyBackspace));
    pushTypedRepeat(kKeyBackspace);
    EXPECT_EQ(drain(), "");
}

}  // namespace
}  // namespace vt
