/*
 * Tests the immediate-mode widget helpers. Each case sets the mouse for one frame with the
 * fixture's frame(), calls a widget, then checks three things: its return value, the shared state
 * it leaves (ui_input.click, active_slider, open_selector) and the draw commands it pushed. A
 * widget that takes a press clears ui_input.click, so any widget called later in the same frame
 * sees no press. Sliders and selectors keep their capture across frames through those globals.
 * Draw commands flip y, so expected positions read as 1200 minus the widget's y.
 */
#include <array>

#include "render/ui_draw.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::colourIs;
using test::pushed;
using test::pushedOfKind;
using test::pushedTexts;
using WidgetsTest = test::WidgetFixture;

// The slider's track runs from x + 62 to x + 142 at its vertical centre y.
constexpr float kSx = 100, kSy = 500, kTrack = kSx + 62;

TEST_F(WidgetsTest, SliderDragRoundsStoresAndReportsOnlyChanges) {
    float v = 0;
    frame(kTrack + 40, kSy, true);  // t = 0.5 on the press frame itself
    EXPECT_TRUE(valueSlider("Vol", &v, 0, 127, kSx, kSy, true));
    EXPECT_EQ(v, 64.0f);  // 63.5 rounds away from zero
    EXPECT_EQ(active_slider, &v);
    EXPECT_FALSE(ui_input.click);  // the press was taken

    // With the button held and no new press, the capture stays on &v. The value recomputes to 64
    // again, so the call returns false.
    frame(kTrack + 40, kSy, false, true);
    EXPECT_FALSE(valueSlider("Vol", &v, 0, 127, kSx, kSy, true));  // unchanged

    // Far above the track and past its ends the capture holds and clamps.
    frame(kTrack + 500, kSy + 300, false, true);
    // While captured, the pointer's height no longer matters. t is clamped to 0..1, giving the
    // range ends 127 and 0.
    EXPECT_TRUE(valueSlider("Vol", &v, 0, 127, kSx, kSy, true));
    EXPECT_EQ(v, 127.0f);
    frame(kTrack - 500, kSy - 300, false, true);
    EXPECT_TRUE(valueSlider("Vol", &v, 0, 127, kSx, kSy, true));
    EXPECT_EQ(v, 0.0f);

    // Releasing drops the capture before any value is computed, so v keeps the last clamped value
    // even though the pointer is back at mid-track.
    frame(kTrack + 40, kSy, false, false);  // released
    EXPECT_FALSE(valueSlider("Vol", &v, 0, 127, kSx, kSy, true));
    EXPECT_EQ(active_slider, nullptr);
    EXPECT_EQ(v, 0.0f);
}

// The fill is sized from the value on entry: 0.25 of the 80-wide track gives 20. The press at the
// track's end then sets the value to 1.
TEST_F(WidgetsTest, SliderFillShowsThePreviousValueAndAPressElsewhereIsLeft) {
    float v = 0.25f;
    frame(kTrack + 80, kSy, true);
    EXPECT_TRUE(valueSlider("Mix", &v, 0, 1, kSx, kSy, false));
    const auto rects = pushedOfKind(DrawKind::FilledRect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].rect.w, 20.0f);  // drawn before the input moved it to 1
    EXPECT_EQ(v, 1.0f);

    float other = 0;
    frame(kTrack + 40, kSy + 11, true);  // just above the track's hit band
    // The press misses the hit band, so the slider neither captures nor consumes it.
    // ui_input.click stays set for later widgets.
    EXPECT_FALSE(valueSlider("Mix", &other, 0, 1, kSx, kSy, false));
    EXPECT_TRUE(ui_input.click);
    EXPECT_NE(active_slider, &other);
}

TEST_F(WidgetsTest, ButtonsTakeTheClickOnlyWhenHovered) {
    frame(20, 20, true);
    // (20, 20) lies outside the 70 by 28 box at (100, 100), so the press is left unconsumed.
    EXPECT_FALSE(textButton("Yes", 100, 100, 70, 28, palette::kPanel, 14));
    EXPECT_TRUE(ui_input.click);

    frame(135, 114, true);
    EXPECT_TRUE(textButton("Yes", 100, 100, 70, 28, {1, 2, 3, 255}, 14));
    EXPECT_FALSE(ui_input.click);
    const auto fills = pushedOfKind(DrawKind::FilledRoundRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(colourIs(fills[0], palette::kBorder));  // hover fill, whatever colour is passed
    // Hover fills are drawn on layer 290.
    EXPECT_EQ(fills[0].layer, 290.0f);
    // A press already taken is not seen by a later widget.
    EXPECT_FALSE(smallButton("x", 100, 100, 40, false));
    // Both calls fall inside their boxes, yet return false because textButton already cleared the
    // press.
    EXPECT_FALSE(iconButton("x", 100, 114, false));

    frame(110, 105, true);
    // With its last argument true, the small button fills in accent and draws dark text.
    EXPECT_TRUE(smallButton("1/4", 100, 100, 40, true));
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::FilledRect)[0], palette::kAccent));
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::Text)[0], palette::kDark));
}

TEST_F(WidgetsTest, IconButtonLightsWhileHeld) {
    frame(110, 500, false, true);
    // Holding the button without a new press lights the icon in accent, but a held button is not a
    // click, so the call returns false.
    EXPECT_FALSE(iconButton("A", 100, 500, false));
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::Text)[0], palette::kAccent));
    frame(10, 500, false, false);
    iconButton("A", 100, 500, false);
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::Text)[0], palette::kText));
}

// Four options, so valid indices are 0..3.
constexpr std::array<const char*, 4> kRates = {"22050", "44100", "48000", "96000"};
constexpr float kFx = 400, kFy = 600;

TEST_F(WidgetsTest, SelectorShowsItsClampedIndex) {
    // Index 7 shows the last option and -1 the first; the stored index itself is left as given.
    for (const auto& [index, shown] : {std::pair{7, "96000"}, {-1, "22050"}, {2, "48000"}}) {
        int32_t sel = index;
        frame(0, 0);
        labelledValueField("Rate", kRates, &sel, kFx, kFy, {});
        EXPECT_EQ(pushedTexts().back(), shown);
        EXPECT_EQ(sel, index);  // showing does not rewrite the index
    }
}

TEST_F(WidgetsTest, SelectorWithNoOptionsDrawsAnEmptyBoxAndNeverOpens) {
    int32_t sel = 0;
    frame(kFx + 10, kFy + 10, true);
    // With no options, only the label is drawn, and the press on the box is ignored.
    labelledValueField("Device", {}, &sel, kFx, kFy, {});
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"Device"});
    EXPECT_EQ(open_selector, nullptr);
    EXPECT_EQ(sel, 0);
}

TEST_F(WidgetsTest, SelectorOpensChoosesAndClosesOnAnyOtherPress) {
    int32_t sel = 0;
    frame(kFx + 10, kFy + 10, true);
    labelledValueField("Rate", kRates, &sel, kFx, kFy, {});
    // Opening the list consumes the press.
    EXPECT_EQ(open_selector, &sel);
    EXPECT_FALSE(ui_input.click);

    // Row 2 spans y - 84 .. y - 56.
    frame(kFx + 10, kFy - 70, true);
    labelledValueField("Rate", kRates, &sel, kFx, kFy, {});
    // Choosing a row stores its index, closes the list and consumes the press.
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(open_selector, nullptr);
    EXPECT_FALSE(ui_input.click);
    // Rows after the chosen one are not drawn that frame.
    EXPECT_EQ(pushedTexts().back(), "48000");

    // A press either on the box again or away from the list closes it without changing the choice,
    // and still consumes the press.
    for (const float y : {kFy + 10.0f, 50.0f}) {  // the box itself, then elsewhere
        frame(kFx + 10, kFy + 10, true);
        labelledValueField("Rate", kRates, &sel, kFx, kFy, {});
        ASSERT_EQ(open_selector, &sel);
        frame(kFx + 10, y, true);
        labelledValueField("Rate", kRates, &sel, kFx, kFy, {});
        EXPECT_EQ(open_selector, nullptr);
        EXPECT_EQ(sel, 2);
        EXPECT_FALSE(ui_input.click);
    }
}

TEST_F(WidgetsTest, SectionHeaderBandAndRowBand) {
    frame(0, 0);
    // For x 10, width 260 and y 700, the header returns 676, that is y minus 24. Its band is inset
    // by 1 on each side: x 11, width 258.
    EXPECT_EQ(drawSectionHeader("Inputs", 10, 260, 700), 676.0f);
    const auto band = pushedOfKind(DrawKind::FilledRect);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].rect.x, 11.0f);
    EXPECT_EQ(band[0].rect.w, 258.0f);
    EXPECT_EQ(band[0].rect.y, 1200.0f - 700.0f);

    frame(0, 0);
    // The band is followed by a line at y + 26.
    drawRowBand(10, 100, 200);
    const auto cmds = pushed();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[1].kind, DrawKind::Line);
    EXPECT_EQ(cmds[1].line.y1, 1200.0f - 126.0f);
}

TEST_F(WidgetsTest, ToggleDotFollowsThePortsVisibility) {
    std::vector<GUIPort> ports(2);
    ports[1].visible = false;
    struct Case {
        PanelPortRef ref;
        size_t commands;
        Rgba8 fill;
    };
    // No dot is drawn when the reference's flag is false or its index (2) is past the two ports.
    // Otherwise a visible port draws in accent and a hidden one in border.
    for (const Case c : {Case{{0, false}, 0, {}}, Case{{2, true}, 0, {}},
                         Case{{0, true}, 2, palette::kAccent}, Case{{1, true}, 2, palette::kBorder}}) {
        frame(0, 0);
        drawToggleDot(10, 100, 50, ports, c.ref);
        ASSERT_EQ(draw_list.count, c.commands);
        if (!c.commands) continue;
        EXPECT_EQ(draw_list.commands[0].circle.cx, 94.0f);
        EXPECT_EQ(draw_list.commands[0].circle.cy, 1200.0f - 61.0f);
        EXPECT_TRUE(colourIs(draw_list.commands[0], c.fill));
    }
}

TEST_F(WidgetsTest, BrowserRowsIndentShiftWhenHoveredAndSetTheScrollLimit) {
    const std::vector<BrowserEntry> entries = {
        {"saves", 0, true, 0}, {"song.patch", 1, false, 1}, {"flat.wav", 99, false, 5}};
    SidebarView sidebar{.width = 280, .scroll = 0, .scroll_limit = -5};
    frame(100, 1000 - 22 + 5);  // over row 1
    // With these arguments the scroll limit rises from -5 to 2000, and only one row draws a filled
    // circle. Only the hovered row 1 has its name moved right, to 58; both other rows start at 24.
    drawBrowserList(entries, 1000, 1000, sidebar);
    EXPECT_EQ(sidebar.scroll_limit, 2000.0f);
    EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle).size(), 1u);
    std::vector<float> name_x;
    for (const DrawCommand& c : pushedOfKind(DrawKind::Text))
        if (test::textOf(c).find('.') != std::string::npos || test::textOf(c) == "saves")
            name_x.push_back(c.text.x);
    EXPECT_EQ(name_x, (std::vector<float>{24, 26 + 18 + 14, 24}));

    // Negative arguments leave a scroll limit of 0 rather than a negative one.
    drawBrowserList(entries, -50, -50, sidebar);
    EXPECT_EQ(sidebar.scroll_limit, 0.0f);
}

TEST_F(WidgetsTest, ShapesWhollyOutsideTheWindowAreCulledEdgesTouchingAreNot) {
    frame(0, 0);
    uiFilledRect(-10, 100, 10, 10, palette::kText, 3);   // right edge on x = 0
    uiFilledRect(-10.5f, 100, 10, 10, palette::kText, 3);
    uiFilledRect(1600, 100, 10, 10, palette::kText, 3);
    uiFilledRect(1600.5f, 100, 10, 10, palette::kText, 3);
    uiFilledRect(100, 1200, 10, 10, palette::kText, 3);  // bottom on the top edge
    uiFilledRect(100, 1201, 10, 10, palette::kText, 3);
    // Of the six rects, only the three whose edges touch x = 0, x = 1600 or y = 1200 are kept; the
    // others lie wholly outside and are culled.
    EXPECT_EQ(draw_list.count, 3u);
}

}  // namespace
}  // namespace vt
