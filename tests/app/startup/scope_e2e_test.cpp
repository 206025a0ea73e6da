// The inspector's Scope tab in the real program: a sine oscillator cabled to
// the output (a saved patch, opened from the saves tab), a press on its
// output port and a click on the Scope tab, all as X input events; the
// screen then shows the oscillator's trace across the tab's plot.
#include "app/startup/signal_tab_program.h"

#include <algorithm>

namespace {

using namespace vt::apptest;

using ScopeInRealProgram = SineOnATab;

constexpr unsigned kScopeTab = 2;

TEST_F(ScopeInRealProgram, ASineOscillatorsOutputShowsATraceAcrossTheScopeTab) {
    ASSERT_TRUE(openSinePatch()) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_EQ(attrs.width, 1600);  // the size the patch's boxes are placed for
    ASSERT_EQ(attrs.height, 1200);
    const PixelBox plot = scopePlotInside(attrs.width, attrs.height);
    ASSERT_LT(plot.left, plot.right);
    ASSERT_LT(plot.top, plot.bottom);
    // The columns that hold a pixel of the trace's colour, give or take its
    // smoothed edges.
    auto traceColumns = [&] {
        const std::vector<int> heights = audioColourHeights(plot, 30);
        return static_cast<int>(std::count_if(heights.begin(), heights.end(), [](int y) { return y >= 0; }));
    };
    EXPECT_EQ(traceColumns(), 0) << "a trace before anything was picked";

    ASSERT_TRUE(showOnTab(kScopeTab, attrs.width, attrs.height)) << log();

    const int width = plot.right - plot.left + 1;
    int columns = 0;
    const bool traced = pollUntil([&] {
        columns = traceColumns();
        return program_->ended() || columns >= width * 9 / 10;
    });
    EXPECT_TRUE(traced && program_->running())
        << columns << " of " << width << " columns hold the trace\n" << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

}  // namespace
