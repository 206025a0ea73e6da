// The inspector's Scope tab in the real program: a sine oscillator cabled to
// the output, a press on its output port and a click on the Scope tab, all as
// X input events; the screen then shows the oscillator's trace across the
// tab's plot, until the oscillator is taken away.
#include "app/startup/signal_tab_program.h"

#include <algorithm>
#include <functional>

namespace {

using namespace vt::apptest;

constexpr unsigned kScopeTab = 2;

class ScopeInRealProgram : public SineOnATab {
protected:
    void TearDown() override {
        // The test display outlives the test: leave no key down.
        if (haveDisplayAndAudio() && window_) send({"keyup", "z", "keyup", "y", "keyup", "ctrl"});
        SineOnATab::TearDown();
    }
    // The columns of the Scope's plot that hold a pixel of the trace's
    // colour, give or take its smoothed edges.
    int traceColumns(int w, int h) {
        const std::vector<int> heights = audioColourHeights(scopePlotInside(w, h), 30);
        return static_cast<int>(std::count_if(heights.begin(), heights.end(), [](int y) { return y >= 0; }));
    }
    // Polls the plot until its count of trace columns, kept in `columns`,
    // satisfies `want`; false at the deadline or when the program has ended.
    bool awaitTraceColumns(int w, int h, int& columns, const std::function<bool(int)>& want) {
        return pollUntil([&] {
                   columns = traceColumns(w, h);
                   return program_->ended() || want(columns);
               }) &&
               program_->running();
    }
    // Ctrl held and `key` struck: down until the dump shows `done`, then up
    // and seen up, so that the next stroke is one of its own.
    bool ctrlStroke(const char* key, const std::function<bool(const CanvasDump&)>& done) {
        return send({"keydown", "ctrl", "keydown", key}) && awaitDump(done) && send({"keyup", key}) &&
               awaitFrames();
    }
};

TEST_F(ScopeInRealProgram, ASineOscillatorsOutputShowsATraceAcrossTheScopeTab) {
    ASSERT_TRUE(openSinePatch()) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_EQ(attrs.width, 1600);  // the size the patch's boxes are placed for
    ASSERT_EQ(attrs.height, 1200);
    const PixelBox plot = scopePlotInside(attrs.width, attrs.height);
    ASSERT_LT(plot.left, plot.right);
    ASSERT_LT(plot.top, plot.bottom);
    EXPECT_EQ(traceColumns(attrs.width, attrs.height), 0) << "a trace before anything was picked";

    ASSERT_TRUE(showOnTab(kScopeTab, attrs.width, attrs.height)) << log();

    const int width = plot.right - plot.left + 1;
    int columns = 0;
    EXPECT_TRUE(awaitTraceColumns(attrs.width, attrs.height, columns, [&](int n) { return n >= width * 9 / 10; }))
        << columns << " of " << width << " columns hold the trace\n" << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// An oscillator placed from the palette and cabled to the new project's Audio
// Output, its output pressed and shown on the Scope tab; Ctrl+Z twice (the
// cable, then the oscillator) and Ctrl+Y twice. The oscillator comes back
// under another id, not picked: the tab no longer shows its last trace.
TEST_F(ScopeInRealProgram, APickedOscillatorUndoneAndRedoneLeavesNoTrace) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    const int w = attrs.width, h = attrs.height;
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("WaveformOsc", {700, 300})) << log();
    const CanvasDump placed = dump();
    const Box osc = *placed.box("WaveformOsc"), out = *placed.box("AudioOutput");
    const Cable cable{osc.id, 0, out.id, 0};
    ASSERT_TRUE(drag(portPixel(osc.type, osc.x, osc.y, 0, true), portPixel(out.type, out.x, out.y, 0, false)))
        << log();
    ASSERT_TRUE(awaitCables({cable})) << log();

    ASSERT_TRUE(click(portPixel(osc.type, osc.x, osc.y, 0, true))) << log();
    ASSERT_TRUE(click(inspectorCollapsedTab(static_cast<int>(kScopeTab), w, h)) &&
                awaitDump([](const CanvasDump& d) { return d.inspector_open && d.inspector_tab == kScopeTab; }))
        << log();
    const PixelBox plot = scopePlotInside(w, h);
    const int width = plot.right - plot.left + 1;
    int columns = 0;
    ASSERT_TRUE(awaitTraceColumns(w, h, columns, [&](int n) { return n >= width * 9 / 10; }))
        << columns << " of " << width << " columns hold the trace\n" << log();

    auto oscillators = [](const CanvasDump& d) {
        return std::count_if(d.boxes.begin(), d.boxes.end(), [](const Box& b) { return b.type == "WaveformOsc"; });
    };
    ASSERT_TRUE(ctrlStroke("z", [](const CanvasDump& d) { return d.engine.empty(); })) << log();
    ASSERT_TRUE(ctrlStroke("z", [&](const CanvasDump& d) { return oscillators(d) == 0; })) << log();
    ASSERT_TRUE(ctrlStroke("y", [&](const CanvasDump& d) { return oscillators(d) == 1; })) << log();
    ASSERT_TRUE(ctrlStroke("y", [](const CanvasDump& d) { return d.engine.size() == 1; })) << log();
    ASSERT_TRUE(send({"keyup", "ctrl"}));
    const CanvasDump redone = dump();
    ASSERT_TRUE(redone.box("WaveformOsc")) << log();
    const Box again = *redone.box("WaveformOsc");
    EXPECT_NE(again.id, osc.id);
    EXPECT_EQ(redone.engine, (std::vector<Cable>{{again.id, 0, out.id, 0}})) << log();

    EXPECT_TRUE(awaitTraceColumns(w, h, columns, [](int n) { return n == 0; }))
        << columns << " columns still hold a trace\n" << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

}  // namespace
