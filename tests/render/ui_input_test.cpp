#include <gtest/gtest.h>

#include <time.h>

#include <initializer_list>
#include <vector>

#include "render/ui_input.h"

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
        typed_char_ring = {};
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

TEST_F(UiInputTest, TypedCharRingKeepsThirtyOnePending) {
    for (uint32_t c = 0; c < 40; ++c) pushTypedChar('a' + c);
    std::vector<uint32_t> got;
    for (uint32_t c; popTypedChar(&c);) got.push_back(c);
    ASSERT_EQ(got.size(), 31u);
    for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(got[i], 'a' + i);

    // Room again after draining; discarding empties what is pending.
    pushTypedChar('x');
    pushTypedChar('y');
    discardTypedChars();
    uint32_t c;
    EXPECT_FALSE(popTypedChar(&c));
}

}  // namespace
}  // namespace vt
