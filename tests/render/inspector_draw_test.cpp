/*
 * Tests the inspector's drawing helpers by reading back the commands they push onto the draw list:
 * note and number formatters, level meters and their peak marks, a meter with a readout, the
 * spectrum and scope traces, the clip list and the timing rows. Fixture tests begin with an empty
 * list and call resetDrawList between calls. pushedOfKind and pushedTexts filter what was pushed.
 * A line's height is read as 1200 minus its y2, 1200 being the fixture's window height.
 */
#include <array>
#include <cmath>
#include <vector>

#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::colourIs;
using test::pushedOfKind;
using test::pushedTexts;
using InspectorDrawTest = test::RenderFixture;

TEST(Formatters, NoteNamesAndNumbers) {
    struct Case {
        int32_t note;
        const char* text;
    };
    for (const Case c : {Case{0, "C-1"}, {1, "?"}, {60, "C4"}, {61, "C#4"}, {127, "G9"},
                         {128, "?"}, {-1, "?"}}) {
        std::array<char, 4> buf;
        // Notes outside 0 to 127 give "?".
        EXPECT_EQ(formatNoteNameOctave(buf, c.note), c.text) << c.note;
    }
    std::array<char, 4> four;
    // The formatters return an expected-like value: error() when the text does not fit the
    // four-byte buffer, and the text when it does.
    EXPECT_EQ(formatInt(four, -123).error(), Error::NoSpaceLeft);
    EXPECT_EQ(*formatInt(four, -12), "-12");
    EXPECT_EQ(*formatU8(four, 255), "255");
}

TEST_F(InspectorDrawTest, LevelMeterFillsByTheDbScale) {
    struct Case {
        float level;
        std::vector<float> heights;  // green, yellow, red as drawn
    };
    // The heights fit 1 pixel per dB above -60. -24 dB fills 36 green pixels. At -6 dB, green
    // reaches 48 pixels (-12 dB) and yellow adds 6. At +6 dB, green stops at 48, yellow at 57 (-3
    // dB), and red fills the last 9. Levels at or below -60 draw no fill.
    for (const Case& c : {Case{-60, {}}, Case{-80, {}}, Case{-24, {36}}, Case{-6, {48, 6}},
                          Case{6, {48, 9, 9}}}) {
        SCOPED_TRACE(c.level);
        resetDrawList();
        drawLevelMeter({c.level, -60, -60, 0}, 10, 100, 66);
        std::vector<float> heights;
        for (const DrawCommand& r : pushedOfKind(DrawKind::FilledRect)) heights.push_back(r.rect.h);
        EXPECT_EQ(heights, c.heights);
        if (c.level == -24) {
            EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::FilledRect)[0], {50, 190, 80, 255}));
        }
        EXPECT_TRUE(pushedOfKind(DrawKind::Line).empty());  // -60 dB marks are not drawn
    }
}

TEST_F(InspectorDrawTest, PeakMarksAreColouredByTheirLevel) {
    struct Case {
        float db;
        Rgba8 colour;
    };
    for (const Case c : {Case{0.5f, {255, 50, 50, 255}}, {-2.9f, {255, 100, 30, 255}},
                         {-3.0f, {220, 200, 30, 255}}, {-20.0f, {50, 200, 80, 255}}}) {
        resetDrawList();
        drawLevelMeter({-60, c.db, -60, 0}, 10, 100, 66);
        const auto marks = pushedOfKind(DrawKind::Line);
        ASSERT_EQ(marks.size(), 1u) << c.db;
        EXPECT_TRUE(colourIs(marks[0], c.colour)) << c.db;
        EXPECT_EQ(marks[0].line.thickness, 1.5f);
    }
}

// A 65536-sample ring with a 16-bit write position, so the position wraps around the ring by
// itself.
struct Probe {
    std::vector<float> ring = std::vector<float>(65536, 0.0f);
    uint16_t position = 0;
    ProbeView view() const { return {std::span<const float, 65536>(ring.data(), 65536), position}; }
};

TEST_F(InspectorDrawTest, MeterWithValueByPortKind) {
    Probe p;
    p.ring[65535] = 57.9f;  // the newest sample sits just before position 0
    StereoMeter m{{-60, -60, -60, 0}, {-60, -60, -60, 0}};

    drawMeterWithValue(m, 10, 100, 100, 4, p.view());  // Gate: box only
    EXPECT_EQ(draw_list.count, 2u);

    resetDrawList();
    drawMeterWithValue(m, 10, 100, 100, 5, p.view());
    // This port kind shows the newest sample cut to a whole number.
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"57"});

    p.ring[65535] = NAN;
    resetDrawList();
    drawMeterWithValue(m, 10, 100, 100, 5, p.view());
    // A sample that is not a number reads as "0".
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"0"});

    resetDrawList();
    drawMeterWithValue(m, 10, 100, 100, 2, p.view());
    // This kind shows the meter's dB with one decimal, in the text colour, and draws scale ticks.
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"-60.0"});
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::Text)[0], palette::kText));
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 5u);  // the scale ticks

    m.right.held_peak = 1.25f;
    resetDrawList();
    drawMeterWithValue(m, 10, 100, 100, 2, p.view());
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"1.2"});
    // A held peak above 0 turns the readout red.
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::Text)[0], {230, 50, 50, 255}));
}

TEST_F(InspectorDrawTest, SpectrumUsesTheStreamsSampleRate) {
    std::vector<float> mags(2048, 0.0f);
    // A full-scale peak in the bin of 1 kHz at 48 kHz (bin width 11.71875 Hz).
    mags[static_cast<size_t>(1000 / (48000.0 / 4096))] = 1.0f;
    auto tallest = [&](float rate) {
        resetDrawList();
        drawSpectrumBars(std::span<const float, 2048>(mags.data(), 2048), rate, 0, 100, 300, 96,
                         test::kWhite, test::kWhite);
        float best_x = -1, best_top = 0;
        for (const DrawCommand& c : pushedOfKind(DrawKind::Line))
            if (c.line.thickness == 1.0f && 1200 - c.line.y2 > best_top) {
                best_top = 1200 - c.line.y2;
                best_x = c.line.x1;
            }
        return best_x;
    };
    // Column of 1 kHz on a 300-column 20 Hz-20 kHz axis: 300 * log1000(50).
    const float expected = std::floor(300 * std::log(50.0f) / std::log(1000.0f));
    EXPECT_NEAR(tallest(48000), expected, 1);
    // At 44.1 kHz, bin 85 is about 915 Hz, so it lands in another column.
    EXPECT_GT(std::abs(tallest(44100) - expected), 1);  // a fixed rate would misplace it

    resetDrawList();
    drawSpectrumBars(std::span<const float, 2048>(mags.data(), 2048), 48000, 0, 100, 300, 96,
                     test::kWhite, test::kWhite);
    // 299 joining lines; bars only for the columns that read the peak's bin.
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size() - 299, 2u);
}

TEST_F(InspectorDrawTest, ScopeTraceGuardsAndPointCount) {
    Probe p;
    p.position = 100;
    p.ring[99] = -0.5f;
    p.ring[98] = 0.5f;
    const ProbeView v = p.view();
    struct Case {
        int32_t span, step, columns;
        float w;
        size_t lines;
    };
    // One line joins each pair of neighbouring column points, so n columns draw n - 1 lines. One
    // column, or a step of zero or less, draws nothing.
    for (const Case c : {Case{100, 10, 1, 100, 0}, {100, 0, 10, 100, 0}, {100, -5, 10, 100, 0},
                         {100, 10, 10, 100, 9}, {1000, 10, 100, 100, 99},
                         // More columns than pixels: still one point per column.
                         {4000, 1, 4000, 199, 3999},
                         // The last column holds what is left of the span.
                         {65535, 59, 1111, 1100, 1110}}) {
        resetDrawList();
        drawScopeTrace(v, c.span, c.step, c.columns, 2, 0, 100, c.w, 100, test::kWhite);
        EXPECT_EQ(draw_list.count, c.lines) << c.columns << " " << c.step;
    }
    // The last column holds -0.5 and 0.5: the smaller wins the tie.
    resetDrawList();
    // Span 4 in steps of 2 over 2 columns gives a single line, ending at the last column.
    drawScopeTrace(v, 4, 2, 2, 2, 0, 100, 100, 125, test::kWhite);
    ASSERT_EQ(draw_list.count, 1u);
    EXPECT_EQ(1200 - draw_list.commands[0].line.y2, 100 + 0.3f * 125);
    // A sample that is not a number goes to the top.
    p.ring[97] = p.ring[98] = p.ring[99] = std::nanf("");
    resetDrawList();
    drawScopeTrace(v, 4, 2, 2, 2, 0, 100, 100, 125, test::kWhite);
    ASSERT_EQ(draw_list.count, 1u);
    // 225 is the top of the area: 100 plus its height of 125.
    EXPECT_EQ(1200 - draw_list.commands[0].line.y2, 225);
}

TEST_F(InspectorDrawTest, ClipListRowsAndNewClip) {
    drawClipList(10, placeOpenList(500, 26, 20, 1, {}, 0), {}, std::nullopt);
    // With no clips, the list holds only the row that adds one.
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"+ New Clip"});

    resetDrawList();
    const std::vector<NamedSlot> clips = {{"Intro", true}, {"", false}, {"", true}};
    drawClipList(10, placeOpenList(500, 26, 20, 3, {}, 0), clips, 2);
    // A clip with an empty name is shown as "Untitled".
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Intro", "Untitled", "+ New Clip"}));
    const auto fills = pushedOfKind(DrawKind::FilledRect);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_TRUE(colourIs(fills[2], {255, 145, 59, 200}));  // slot 2 is selected
    // The list's fills go on layer 90.
    EXPECT_EQ(fills[0].layer, 90.0f);

    resetDrawList();
    drawClipList(-200, placeOpenList(500, 26, 20, 3, {}, 0), clips, 2);
    // Placed at -200, the list pushes nothing at all.
    EXPECT_EQ(draw_list.count, 0u);
}

TEST_F(InspectorDrawTest, PerformanceRowsAndTimingBar) {
    // Each row helper returns the y for the next row below it: 18 pixels under a label, 14 under a
    // value.
    EXPECT_EQ(drawTimingLabel(10, 500, "Timing"), 482.0f);
    EXPECT_EQ(drawTimingValue(10, 500, "Frame", 1.234f, 16.666f), 486.0f);
    EXPECT_EQ(drawTimingPair(10, 500, "Graph", 0.1234f), 486.0f);
    EXPECT_EQ(drawTimingRatio(10, 500, "Nodes", 25, 5000), 486.0f);
    // Paired times get two decimals, a single time gets three, and the ratio is shown as whole
    // counts.
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Timing", "Frame", "1.23 / 16.67 ms",
                                                       "Graph", "0.123 ms", "Nodes",
                                                       "25 / 5000"}));

    std::array<float, 256> ring{};
    ring[9] = 3.214f;  // the newest, just before write index 10
    resetDrawList();
    // A limit of 0 draws no grid lines.
    drawTimingBar(10, 100, 255, 110, ring, 10, test::kWhite, "Frame", 0);
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"Frame: 3.21 ms"});
    // No grid without a limit; the trace maps 1 ms to 1 pixel.
    const auto lines = pushedOfKind(DrawKind::Line);
    ASSERT_EQ(lines.size(), 255u);
    // The last trace segment ends at the newest sample, 3.214 pixels above the bottom at 100.
    EXPECT_NEAR(1200 - lines[254].line.y2, 100 + 3.214f, 1e-3);

    resetDrawList();
    drawTimingBar(10, 100, 255, 110, ring, 10, test::kWhite, "Frame", 16.67f);
    // A nonzero limit adds 4 grid lines to the 255 trace segments.
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 255u + 4u);
}

}  // namespace
}  // namespace vt
