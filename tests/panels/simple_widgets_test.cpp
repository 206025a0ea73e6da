/*
 * Drives faders, toggles, LEDs and labels through the one-box fixture. Each test adds widgets over
 * local values with add, opens the box, then either feeds frames with step or renders with draw. A
 * step takes a pointer position in cells plus press, hold, shift or double-click flags. The checks
 * cover the bound value, the context's active widget, whether ui_input.click or left_down was
 * taken, and the pushed draw commands. Pointer positions are in cells while drawn geometry is in
 * canvas units, ten to a cell, so the fader at (1, 1, 10, 1) spans 100 units.
 */
#include <cmath>

#include "nodes/common/params.h"
#include "panels/one_box_fixture.h"
#include "panels/panel_draw.h"

namespace vt {
namespace {

using test::pushed;
using test::pushedOfKind;
using test::pushedTexts;
using namespace panel_colors;

// value is the plain float that fader() binds. param is the ModParam bound directly in the glide
// test.
struct SimpleWidgetsTest : test::OneBoxFixture {
    float value = 0;
    ModParam param = ModParam::make(0, 0, 1, 0.5f);

    // A horizontal fader over `value` at (1, 1, 10, 1): 100 canvas units long.
    uint8_t fader(float min = 0, float max = 1) {
        // Returns the widget's index. Equal min and max leave the fader with no range, which
        // FaderWithoutARangeIsInert relies on.
        const uint8_t i = add(WidgetKind::Fader, {1, 1, 10, 1}, test::pointerValue(ValueTag::Float, &value));
        widgets[i].config.fader.min = min;
        widgets[i].config.fader.max = max;
        return i;
    }
    // The pointer at fraction f of the fader's travel.
    static float along(float f) { return 1 + 10 * f; }
};

TEST_F(SimpleWidgetsTest, FaderClickTakesThePointersPlaceSnappedUnlessShift) {
    struct Case {
        bool snap;
        float step;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {true, 0.5f, false, 0.5f},
        {true, 0.5f, true, 0.37f},
        {false, 0.5f, false, 0.37f},
        {true, 0.0f, false, 0.37f},  // a step of 0 snaps nothing rather than giving NaN
    };
    const uint8_t i = fader();
    box();
    for (const Case& c : cases) {
        value = 0;
        widget(i).config.fader.snap = c.snap;
        widget(i).config.fader.snap_step = c.step;
        step(along(0.37f), 1.5f, {.press = true, .shift = c.shift});
        EXPECT_NEAR(value, c.expected, 1e-5) << "snap " << c.snap << " step " << c.step << " shift " << c.shift;
        // The press makes the fader the active widget under box 1 and consumes the click.
        EXPECT_EQ(ctx.active_widget, (WidgetRef{1, i}));
        EXPECT_FALSE(ui_input.click);
        // A frame with no flags releases the button and clears the active widget, so the next case
        // starts from rest.
        step(0, 0);  // release
        EXPECT_FALSE(ctx.active_widget);
    }
}

TEST_F(SimpleWidgetsTest, FaderDoubleClickSetsTheDefaultWithoutStartingADrag) {
    const uint8_t i = fader();
    box();
    widget(i).config.fader.default_value = 0.5f;
    value = 0.8f;
    // The double-click replaces 0.8 with default_value and leaves nothing active, so the held
    // frame at 0.1 that follows cannot drag.
    step(along(0.9f), 1.5f, {.press = true, .double_click = true});
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FALSE(ctx.active_widget);
    EXPECT_FALSE(ui_input.click);
    EXPECT_FALSE(ui_input.double_click);
    step(along(0.1f), 1.5f, {.down = true});
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// Each frame moves the ModParam a fifth of the way to the pointer's target of 1: 0 to 0.2, then
// 0.2 + 0.8 / 5 = 0.36, then 0.36 + 0.64 / 5 = 0.488.
TEST_F(SimpleWidgetsTest, FaderOverAModParamGlidesAFifthOfTheWayPerFrame) {
    add(WidgetKind::Fader, {1, 1, 10, 1}, test::pointerValue(ValueTag::ModParam, &param));
    box();
    param.value = 0;
    step(along(1), 1.5f, {.press = true});
    EXPECT_NEAR(param.value, 0.2f, 1e-6);
    for (float expected : {0.36f, 0.488f}) {
        step(along(1.5f), 1.5f, {.down = true});  // right of the fader: the fraction stays 1
        EXPECT_NEAR(param.value, expected, 1e-5);
        EXPECT_FALSE(ui_input.left_down);  // nothing later in the frame sees the button held
    }
}

// Without Shift the value follows the pointer's fraction directly. along(3) is fraction 3, held to
// the maximum 1.
TEST_F(SimpleWidgetsTest, FaderDragIsAbsoluteAndClampedButFineWithShift) {
    fader();
    box();
    value = 0;
    step(along(0.5f), 1.5f, {.press = true});
    EXPECT_NEAR(value, 0.5f, 1e-6);
    step(along(0.75f), 1.5f, {.down = true});
    EXPECT_NEAR(value, 0.75f, 1e-6);
    step(along(3), 1.5f, {.down = true});
    EXPECT_FLOAT_EQ(value, 1.0f);
    step(0, 0);

    // With Shift the whole length is a quarter of the range, from where the value is.
    value = 0.5f;
    step(along(0.5f), 1.5f, {.press = true, .shift = true});
    // Worked: pressed at value 0.5, moving one full length right (fraction 0.5 to 1.5) adds a
    // quarter of the range, giving 0.75. Moving to 2.5 gives 1.0, and 4.5 would give 1.5, held to
    // 1.
    step(along(1.5f), 1.5f, {.down = true, .shift = true});
    EXPECT_NEAR(value, 0.75f, 1e-5);
    step(along(2.5f), 1.5f, {.down = true, .shift = true});
    EXPECT_NEAR(value, 1.0f, 1e-5);
    step(along(4.5f), 1.5f, {.down = true, .shift = true});
    EXPECT_FLOAT_EQ(value, 1.0f);
}

// With min equal to max the press neither changes the value nor activates the fader, and the click
// stays for the canvas. Drawing still places the knob at a finite x.
TEST_F(SimpleWidgetsTest, FaderWithoutARangeIsInert) {
    fader(2, 2);
    box();
    value = 2;
    step(along(0.5f), 1.5f, {.press = true});
    EXPECT_EQ(value, 2.0f);
    EXPECT_FALSE(ctx.active_widget);
    EXPECT_TRUE(ui_input.click);  // the press goes on to the canvas
    draw();
    for (const DrawCommand& c : pushedOfKind(DrawKind::FilledCircle)) EXPECT_TRUE(std::isfinite(c.circle.cx));
}

// Counts pushed commands of one kind whose colour matches exactly. The bool result of colourIs
// adds 0 or 1.
int countOf(DrawKind kind, Rgba8 colour) {
    int n = 0;
    for (const DrawCommand& c : test::pushedOfKind(kind)) n += test::colourIs(c, colour);
    return n;
}

// On the 100-unit track an unfilled fader draws an accent line up to the value, a text-coloured
// line for the rest, and a text-coloured knob. At 0.005 the accent part is 0.5 units and is
// skipped, and at 1.0 there is no rest. A filled fader one cell wide (10 units) skips 0.4 units of
// fill, draws one accent fill at 0.5, and draws no knob.
TEST_F(SimpleWidgetsTest, FaderDrawsItsTravelAroundTheValue) {
    struct Case {
        bool filled;
        float width_cells;
        float v;
        int accent_lines, text_lines, fills;
    };
    const Case cases[] = {
        {false, 10, 0.005f, 0, 1, 0},  // too little for an accent line
        {false, 10, 1.0f, 1, 0, 0},
        {false, 10, 0.5f, 1, 1, 0},
        {true, 1, 0.04f, 0, 0, 0},  // 0.4 units of fill are not drawn
        {true, 1, 0.5f, 0, 0, 1},
    };
    const uint8_t i = fader();
    box();
    for (const Case& c : cases) {
        widget(i).config.fader.filled = c.filled;
        widget(i).rect.w = c.width_cells;
        value = c.v;
        draw();
        EXPECT_EQ(countOf(DrawKind::Line, kAccent), c.accent_lines) << c.v;
        EXPECT_EQ(countOf(DrawKind::Line, kText), c.text_lines) << c.v;
        EXPECT_EQ(countOf(DrawKind::FilledRoundRect, kAccent), c.fills) << c.v;
        EXPECT_EQ(countOf(DrawKind::FilledCircle, kText), c.filled ? 0 : 1);
    }
}

// show_value prints two decimals. whole_number rounds halves away from zero, so 2.5 shows "3" and
// -2.5 shows "-3". The range -100..100 keeps -12 inside it.
TEST_F(SimpleWidgetsTest, FaderValueText) {
    struct Case {
        float v;
        bool whole;
        const char* text;
    };
    const Case cases[] = {{0.5f, false, "0.50"}, {-12, false, "-12.00"}, {2.5f, true, "3"}, {-2.5f, true, "-3"}};
    const uint8_t i = fader(-100, 100);
    box();
    widget(i).config.fader.show_value = true;
    for (const Case& c : cases) {
        value = c.v;
        widget(i).config.fader.whole_number = c.whole;
        draw();
        EXPECT_EQ(pushedTexts(), std::vector<std::string>{c.text});
    }
}

// Going by the double-click expectation, true is this BoolParam's default. Each press flips the
// value and consumes the click.
TEST_F(SimpleWidgetsTest, ToggleFlipsOnAPressAndTakesItsDefaultOnADoubleClick) {
    BoolParam b = BoolParam::make(false, true);
    add(WidgetKind::Toggle, {1, 1, 2, 1}, test::pointerValue(ValueTag::BoolParam, &b));
    box();
    step(2, 1.5f, {.press = true});
    EXPECT_TRUE(b.value);
    EXPECT_FALSE(ui_input.click);
    // A frame without a press lets the button go up before the next press.
    step(2, 1.5f);
    step(2, 1.5f, {.press = true});
    EXPECT_FALSE(b.value);
    step(2, 1.5f);
    step(2, 1.5f, {.press = true, .double_click = true});
    EXPECT_TRUE(b.value);  // the default, not a second flip
    // Cell (8, 8) lies outside the toggle's 2 x 1 cells at (1, 1), so the value is untouched.
    step(8, 8, {.press = true});
    EXPECT_TRUE(b.value);
}

// The on colour applies only when on and has_on_color is set, and the off colour only when off and
// has_off_color is set. Otherwise the fill falls back to kAccent when on and kText when off, as in
// the third case, which is off with only an on colour.
TEST_F(SimpleWidgetsTest, ToggleColours) {
    struct Case {
        bool on;
        bool has_on, has_off;
        Rgba8 expected;
    };
    const Rgba kBlue{0, 0, 255, 200}, kGreen{0, 255, 0, 255};
    const Case cases[] = {
        {true, false, false, kAccent},
        {false, false, false, kText},
        {false, true, false, kText},
        {true, true, false, {0, 0, 255, 200}},
        {false, true, true, {0, 255, 0, 255}},
    };
    bool on = false;
    const uint8_t i = add(WidgetKind::Toggle, {1, 1, 2, 1}, test::pointerValue(ValueTag::Bool, &on));
    box();
    for (const Case& c : cases) {
        on = c.on;
        ToggleConfig& t = widget(i).config.toggle;
        t.has_on_color = c.has_on;
        t.on_color = kBlue;
        t.has_off_color = c.has_off;
        t.off_color = kGreen;
        draw();
        const auto rects = pushedOfKind(DrawKind::FilledRoundRect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_TRUE(test::colourIs(rects[0], c.expected)) << c.on << c.has_on << c.has_off;
    }
}

// The rect of 2 x 4 cells is 20 x 40 units from (10, 10). The radius is half the width, 10, and
// the centre is (20, 30). When off the LED uses kMuted in place of its configured colour.
TEST_F(SimpleWidgetsTest, LedIsACircleAsWideAsItsRectangle) {
    bool on = true;
    const uint8_t i = add(WidgetKind::Led, {1, 1, 2, 4}, test::pointerValue(ValueTag::Bool, &on));
    box();
    widget(i).config.led.color = {0, 255, 0, 255};
    draw();
    auto circles = pushedOfKind(DrawKind::FilledCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].circle.radius, 10.0f);
    const CanvasPoint centre = canvasToDraw(20, 30);
    EXPECT_EQ(circles[0].circle.cx, centre.x);
    EXPECT_EQ(circles[0].circle.cy, centre.y);
    EXPECT_TRUE(test::colourIs(circles[0], {0, 255, 0, 255}));
    on = false;
    draw();
    circles = pushedOfKind(DrawKind::FilledCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_TRUE(test::colourIs(circles[0], kMuted));
}

// The label rect spans x 10..70 with centre 40. The text starts at round(40 - width / 2), with the
// width measured over the 9 characters at size 8. The label with no text still pushes an empty
// string.
TEST_F(SimpleWidgetsTest, LabelIsCentredAndAnEmptyOneStillPushesItsText) {
    const uint8_t i = add(WidgetKind::Label, {1, 1, 6, 2}, {}, "Piano.sf2");
    const uint8_t j = add(WidgetKind::Label, {1, 4, 6, 2}, {});
    box();
    widget(i).config.label.size = 8;
    widget(j).config.label.size = 8;
    draw();
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Piano.sf2", ""}));
    const auto texts = pushedOfKind(DrawKind::Text);
    const float width = measureText("Piano.sf2", 9, 8).width;
    EXPECT_EQ(texts[0].text.x, std::round(40 - width / 2));
    EXPECT_EQ(texts[0].text.size, 8u);
}

}  // namespace
}  // namespace vt
