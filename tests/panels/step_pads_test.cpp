/*
 * Exercises the sixteen-value step row and the drum-rack pad grid, both of which read and write
 * through view records. Steps and Pads own the arrays that a StepView or PadGridView points into,
 * and test::viewWidget binds that view to a widget. pointer sets the mouse in canvas units and
 * handle runs one input frame for a widget in a rect, while draw pushes commands that pushedOfKind
 * reads back. The checks cover which step or pad a press lands on, how values map to bar heights,
 * which node panels expose a sixteen-value row, and the pads' note labels, fills and outlines.
 */
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "nodes/audio/drum_rack.h"
#include "nodes/common/view_records.h"
#include "nodes/control/sequencers.h"
#include "nodes/audio/oscillators.h"
#include "nodes/audio/wavetables.h"
#include "view_test_support.h"

namespace vt {
namespace {

using test::pushedOfKind;
using StepPadsTest = test::ViewFixture;

// With 16 steps across 90 units, each step is 5.625 units wide.
constexpr CellRect kSteps{1, 2, 9, 4};  // X 10, Y 20, W 90, H 40

struct Steps {
    std::array<float, 16> values{};
    // The view refers to this object's own array, so a Steps is used where it was built.
    StepView view{values};
};

// Values map linearly from min at the bottom of the view to max at its top.
Widget stepWidget(Steps& s, float min, float max) {
    Widget w = test::viewWidget(WidgetKind::StepValues, ValueTag::StepData, &s.view);
    w.config.step_values = {min, max};
    return w;
}

// Worked: fx 0.3 puts x at 37, and (37 - 10) / 90 * 16 = 4.8 selects step 4. fy 0.75 gives -1 +
// 0.75 * 2 = 0.5. fx 1 would reach 16 and is held to step 15. Every other step keeps 0.25.
TEST_F(StepPadsTest, APressSetsTheStepUnderThePointerToItsHeight) {
    struct Case {
        float fx, fy;  // fractions of the width and height
        size_t step;
        float value;
    };
    const Case cases[] = {
        {1, 0.5f, 15, 0},   // the right edge edits the last step, never a 17th
        {0, 0, 0, -1},      // bottom edge
        {0.5f, 1, 8, 1},    // top edge
        {0.3f, 0.75f, 4, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fx << ", " << c.fy);
        Steps s;
        s.values.fill(0.25f);
        Widget w = stepWidget(s, -1, 1);
        pointer(10 + c.fx * 90, 20 + c.fy * 40, true);
        // The press consumes the click and makes WidgetRef{3, 1} active.
        handle(w, kSteps, 3, 1);
        for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(s.values[i], i == c.step ? c.value : 0.25f) << i;
        EXPECT_FALSE(ui_input.click);
        EXPECT_EQ(ctx.active_widget, (WidgetRef{3, 1}));
    }
}

// The press at (12, 40) hits step 0 at half the height, so it writes 0.5 in the range 0..1.
// Dragging past the view holds the step to 15 and the value to 1, and the drag consumes left_down.
// After the release, a held button with no new press is not taken: left_down stays set and nothing
// is written.
TEST_F(StepPadsTest, DraggingPaintsTheStepsThePointerPassesUntilRelease) {
    Steps s;
    Widget w = stepWidget(s, 0, 1);
    pointer(12, 40, true);
    handle(w, kSteps);
    pointer(200, 100, false, true);  // right of and above the view: last step, full height
    handle(w, kSteps);
    EXPECT_FLOAT_EQ(s.values[0], 0.5f);
    EXPECT_FLOAT_EQ(s.values[15], 1);
    EXPECT_FALSE(ui_input.left_down);
    pointer(50, 20, false, false, true);
    handle(w, kSteps);
    EXPECT_FALSE(ctx.active_widget);
    pointer(50, 60, false, true);  // held again without a press: not this widget's drag
    handle(w, kSteps);
    EXPECT_FLOAT_EQ(s.values[4], 0);
    EXPECT_TRUE(ui_input.left_down);
}

// A bar's height is its value's fraction of the range times H - 4. Value 0 in -1..1 gives 0.5 * 36
// = 18, with its bottom at Y + 2 = 22. Value 5 is held to the full 36, and values at the minimum
// draw no bar. One background round rect and one frame outline are always pushed.
TEST_F(StepPadsTest, BarsGrowFromTheBottom) {
    Steps s;
    s.values.fill(-1);
    s.values[3] = 0;
    s.values[4] = 5;  // beyond the range: full height
    Widget w = stepWidget(s, -1, 1);
    draw(w, kSteps);
    const auto bars = pushedOfKind(DrawKind::FilledRect);
    ASSERT_EQ(bars.size(), 2u);  // values at the minimum draw no bar
    EXPECT_FLOAT_EQ(bars[0].rect.h, 18);  // half of H - 4
    EXPECT_FLOAT_EQ(test::canvasY(bars[0].rect.y + bars[0].rect.h), 22);
    EXPECT_FLOAT_EQ(bars[1].rect.h, 36);
    EXPECT_EQ(pushedOfKind(DrawKind::FilledRoundRect).size(), 1u);
    EXPECT_EQ(pushedOfKind(DrawKind::RoundRectOutline).size(), 1u);
}

// Each node's StepValues widget points at the step_view in its state, and that view reads the
// state's own sixteen values. The minimum is -1 for the sequencer and 0 for the others, and the
// maximum is 1 for all three. Captureless lambdas convert to the function pointers in Case.
TEST_F(StepPadsTest, StepRowsOfTheNodesThatEditSixteenValues) {
    struct Case {
        NodeType type;
        float min;
        std::span<float> (*values)(Node&);
        StepView* (*view)(Node&);
    };
    const Case cases[] = {
        {NodeType::ControlSequencer, -1,
         [](Node& n) -> std::span<float> { return n.stateAs<ControlSequencer::State>().values; },
         [](Node& n) { return &n.stateAs<ControlSequencer::State>().step_view; }},
        {NodeType::AdditiveOsc, 0,
         [](Node& n) -> std::span<float> { return n.stateAs<AdditiveOsc::State>().harmonic_amplitudes; },
         [](Node& n) { return &n.stateAs<AdditiveOsc::State>().step_view; }},
        {NodeType::WavetableOsc, 0,
         [](Node& n) -> std::span<float> { return n.stateAs<WavetableOsc::State>().control_points; },
         [](Node& n) { return &n.stateAs<WavetableOsc::State>().step_view; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeTypeName(c.type));
        test::PanelOf p(c.type);
        const Widget* w = p.widget(WidgetKind::StepValues);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->value.ptr, c.view(p.node()));
        EXPECT_EQ(c.view(p.node())->data(), c.values(p.node()).data());
        EXPECT_EQ(c.view(p.node())->size(), 16u);
        EXPECT_EQ(w->config.step_values.min, c.min);
        EXPECT_EQ(w->config.step_values.max, 1);
    }
}

// ---- Drum pads ---------------------------------------------------------------

struct Pads {
    // A nonzero name length marks a pad as named, which gives it a kText outline.
    uint64_t name_lens[16] = {};
    int32_t selected = 0;
    float levels[16] = {};
    int32_t base_note = 36;
    // The view stores addresses of the fields above, so each Pads is used where it was built.
    DrumRack::PadGridView view{nullptr, name_lens, &selected, levels, &base_note};
};

// The grid runs from (10, 10) to (90, 90) in four rows and four columns.
constexpr CellRect kPads{1, 1, 8, 8};  // pads of 20 x 20 units

std::vector<std::string> labels() { return test::pushedTexts(); }

TEST_F(StepPadsTest, PadsAreLabelledWithTheirNotesWithinTheMidiRange) {
    struct Case {
        int32_t base;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {36, {"C2", "C#2", "D2", "D#2", "E2", "F2", "F#2", "G2", "G#2", "A2", "A#2", "B2", "C3", "C#3", "D3", "D#3"}},
        {120, {"C9", "C#9", "D9", "D#9", "E9", "F9", "F#9", "G9"}},  // 128 and above: no label
        {0, {"C-1", "C#-1", "D-1", "D#-1", "E-1", "F-1", "F#-1", "G-1", "G#-1", "A-1", "A#-1", "B-1", "C0", "C#0",
             "D0", "D#0"}},
        {-14, {"C-1", "C#-1"}},  // a saved base below 0 labels only the pads that reach a note
        {INT32_MAX, {}},
        {INT32_MIN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Pads p;
        p.base_note = c.base;
        Widget w = test::viewWidget(WidgetKind::DrumPads, ValueTag::PadData, &p.view);
        resetDrawList();
        draw(w, kPads);
        EXPECT_EQ(labels(), c.expect);
    }
}

// Pads lit above 0.01 get a fill scaled by their level, held to 1. Level 1 gives {254, 128, 25,
// 255}, and level 0.5 halves each channel rounding down. The fills come in pad order, pad 5 then
// pad 7. The selected pad's outline is kAccent, named pads are kText and the rest kMuted. An
// out-of-range selection is held into the grid: -1 marks pad 0 and 99 marks pad 15.
TEST_F(StepPadsTest, PadFillsAndOutlines) {
    Pads p;
    p.levels[5] = 0.5f;
    p.levels[6] = 0.01f;  // not above 0.01: unlit
    p.levels[7] = 3;      // held to 1
    p.name_lens[2] = 4;
    p.selected = -1;      // out of range: the first pad is outlined as selected
    Widget w = test::viewWidget(WidgetKind::DrumPads, ValueTag::PadData, &p.view);
    draw(w, kPads);
    const auto fills = pushedOfKind(DrawKind::FilledRoundRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_TRUE(test::colourIs(fills[0], Rgba8{127, 64, 12, 127}));
    EXPECT_TRUE(test::colourIs(fills[1], Rgba8{254, 128, 25, 255}));
    const auto outlines = pushedOfKind(DrawKind::RoundRectOutline);
    ASSERT_EQ(outlines.size(), 16u);
    EXPECT_TRUE(test::colourIs(outlines[0], panel_colors::kAccent));
    EXPECT_TRUE(test::colourIs(outlines[2], panel_colors::kText));
    EXPECT_TRUE(test::colourIs(outlines[1], panel_colors::kMuted));
    // Pad 0's rectangle: 1 unit inside its cell, 18 units wide.
    EXPECT_FLOAT_EQ(test::canvasX(outlines[0].round_rect_outline.x), 11);
    EXPECT_FLOAT_EQ(outlines[0].round_rect_outline.w, 18);

    p.selected = 99;
    resetDrawList();
    draw(w, kPads);
    EXPECT_TRUE(test::colourIs(pushedOfKind(DrawKind::RoundRectOutline)[15], panel_colors::kAccent));
}

// The pad index is row * 4 + column, with column (x - 10) / 20 and row (y - 10) / 20, so (35, 55)
// gives 2 * 4 + 1 = 9. Points on the right edge at x 90 select nothing but still consume the
// press. A press at (200, 200), well outside, leaves the click set.
TEST_F(StepPadsTest, APressSelectsThePadUnderIt) {
    struct Case {
        float x, y;
        int32_t selected;
    };
    const Case cases[] = {
        {15, 15, 0},
        {35, 55, 9},   // column 1, row 2
        {90, 90, 3},   // the top-right corner lies outside the grid: nothing selected
        {90, 50, 3},   // the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        Pads p;
        p.selected = 3;
        Widget w = test::viewWidget(WidgetKind::DrumPads, ValueTag::PadData, &p.view);
        pointer(c.x, c.y, true);
        handle(w, kPads);
        EXPECT_EQ(p.selected, c.selected);
        EXPECT_FALSE(ui_input.click);  // taken either way
    }
    Pads p;
    Widget w = test::viewWidget(WidgetKind::DrumPads, ValueTag::PadData, &p.view);
    pointer(200, 200, true);  // outside: left for others
    handle(w, kPads);
    EXPECT_TRUE(ui_input.click);
}

}  // namespace
}  // namespace vt
