// The inspector's Spectrum tab in the real program: a sine oscillator cabled
// to the output (a saved patch, opened from the saves tab), a press on its
// output port and a click on the Spectrum tab, all as X input events; the
// screen then shows one peak standing high over a low floor.
#include "app/startup/signal_tab_program.h"

#include <algorithm>

namespace {

using namespace vt::apptest;

using SpectrumInRealProgram = SineOnATab;

constexpr unsigned kSpectrumTab = 3;

TEST_F(SpectrumInRealProgram, ASineOscillatorsOutputShowsOnePeakOnTheSpectrumTab) {
    ASSERT_TRUE(openSinePatch()) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    const PixelBox plot = spectrumPlotInside(attrs.width, attrs.height);
    const int plot_height = plot.bottom - plot.top + 1;
    ASSERT_GT(plot.right, plot.left);
    ASSERT_GT(plot_height, 100);

    ASSERT_TRUE(showOnTab(kSpectrumTab, attrs.width, attrs.height)) << log();

    // A sine near full scale reads close to 0 dB, 90/96 of the way up; far
    // from it the Hann window's skirts fall to the floor (the curve's columns
    // with no pixel of its colour run along the plot's frame).
    std::vector<int> heights;
    int peak = -1, low_columns = 0;
    const bool shown = pollUntil([&] {
        heights = audioColourHeights(plot, 25);
        peak = heights.empty() ? -1 : *std::max_element(heights.begin(), heights.end());
        low_columns = static_cast<int>(
            std::count_if(heights.begin(), heights.end(), [&](int h) { return h < plot_height / 2; }));
        return program_->ended() || (peak > plot_height * 3 / 4 && low_columns > static_cast<int>(heights.size()) / 2);
    });
    EXPECT_TRUE(shown && program_->running())
        << "peak at " << peak << " of " << plot_height << ", " << low_columns << " of " << heights.size()
        << " columns low\n"
        << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

}  // namespace
