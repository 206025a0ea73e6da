// The inspector's Spectrum tab in the real program: a sine oscillator cabled
// to the output (a saved patch, opened from the saves tab), a press on its
// output port and a click on the Spectrum tab, all as X input events; the
// screen then shows one peak standing high over a low floor.
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <algorithm>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

// Opening a patch centres the view on its boxes; these two keep the start-up
// view (their mean centre is the window's middle), clear of the sidebar, the
// top bar and the open inspector.
constexpr int kOscX = 30, kOscY = 28;
constexpr const char* kPatch =
    R"({"version":1,"graph_data":{"nodes":[)"
    R"({"id":1,"node_type":"WaveformOsc","data":{"WaveformOsc":{"waveform":"Sine"}}},)"
    R"({"id":2,"node_type":"AudioOutput","data":{"AudioOutput":{"channel":0}}}],)"
    R"("connections":[{"source_node":1,"source_port":0,"target_node":2,"target_port":0}],)"
    R"("node_count":2,"connection_count":1},)"
    R"("layout_data":[{"node_id":1,"position":{"x":30,"y":28}},{"node_id":2,"position":{"x":44,"y":27}}]})";

constexpr unsigned kSpectrumTab = 3;

// The test dump's frame count, whether the oscillator's box stands, and the
// inspector's state.
struct Seen {
    uint64_t frame = 0;
    bool oscillator = false;
    bool inspector_open = false;
    unsigned tab = 0;
};
Seen readSeen(const fs::path& path) {
    Seen s;
    std::istringstream in(readAll(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind, type;
        unsigned id = 0;
        l >> kind;
        if (kind == "frame") l >> s.frame;
        if (kind == "inspector") l >> s.inspector_open >> s.tab;
        if (kind == "box" && (l >> id >> type) && type == "WaveformOsc") s.oscillator = true;
    }
    return s;
}

// The spectrum curve as the screen shows it: per column of the plot, the
// height (0 at the plot's bottom) of its highest pixel in the Audio colour;
// -1 where the column has none (the floor runs along the plot's frame).
std::vector<int> curveHeights(Display* d, Window w, Pixel top_left, Pixel bottom_right) {
    const int width = bottom_right.x - top_left.x + 1, height = bottom_right.y - top_left.y + 1;
    std::vector<int> heights(static_cast<size_t>(std::max(width, 0)), -1);
    XImage* img = XGetImage(d, w, top_left.x, top_left.y, width, height, AllPlanes, ZPixmap);
    if (!img) return {};
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const unsigned long px = XGetPixel(img, x, y);
            const int r = int((px >> 16) & 0xff), g = int((px >> 8) & 0xff), b = int(px & 0xff);
            // The Audio colour (69, 133, 136), give or take the line's smoothed edges.
            if (std::abs(r - 69) < 25 && std::abs(g - 133) < 25 && std::abs(b - 136) < 25) {
                heights[static_cast<size_t>(x)] = height - 1 - y;
                break;
            }
        }
    XDestroyImage(img);
    return heights;
}

class SpectrumInRealProgram : public RunningProgram {
protected:
    SpectrumInRealProgram() : dump_((dir_.path / "canvas.txt").string()) {
        env_.emplace_back("VANTOREL_TEST_DUMP_CANVAS", dump_.c_str());
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "sine.patch") << kPatch;
    }
    void TearDown() override {
        // The test display outlives the test: leave no button down.
        if (haveDisplayAndAudio() && window_) sendXInput(dir_.path, {"mouseup", "1"});
    }

    std::string log() const { return program_->stderrText() + "\n--- canvas:\n" + readAll(dump_); }
    bool await(const std::function<bool(const Seen&)>& want) {
        bool seen = false;
        pollUntil([&] { return program_->ended() || (seen = want(readSeen(dump_))); });
        return seen;
    }
    bool awaitFrames() {
        const uint64_t from = readSeen(dump_).frame;
        return await([&](const Seen& s) { return s.frame >= from + 3; });
    }
    bool click(Pixel p) {
        return sendXInput(dir_.path, {"mousemove", "--window", std::to_string(window_), std::to_string(p.x),
                                      std::to_string(p.y)}) &&
               sendXInput(dir_.path, {"mousedown", "1"}) && awaitFrames() && sendXInput(dir_.path, {"mouseup", "1"}) &&
               awaitFrames();
    }

    std::string dump_;
};

TEST_F(SpectrumInRealProgram, ASineOscillatorsOutputShowsOnePeakOnTheSpectrumTab) {
    ASSERT_TRUE(await([](const Seen& s) { return s.frame > 2; })) << log();
    ASSERT_TRUE(click(sidebarTab(3))) << log();  // the saves tab
    ASSERT_TRUE(click(paletteRow(0))) << log();  // its only file: "sine.patch"
    ASSERT_TRUE(await([](const Seen& s) { return s.oscillator; })) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    const auto [top_left, bottom_right] = spectrumPlotInside(attrs.width, attrs.height);
    const int plot_height = bottom_right.y - top_left.y + 1;
    ASSERT_GT(bottom_right.x, top_left.x);
    ASSERT_GT(plot_height, 100);

    // The output port picked (the press starts a cable that the release on
    // empty canvas drops), then the Spectrum tab opened from the bar.
    ASSERT_TRUE(click(portPixel("WaveformOsc", kOscX, kOscY, 0, true))) << log();
    ASSERT_TRUE(click(inspectorCollapsedTab(static_cast<int>(kSpectrumTab), attrs.width, attrs.height))) << log();
    ASSERT_TRUE(await([](const Seen& s) { return s.inspector_open && s.tab == kSpectrumTab; })) << log();

    // A sine near full scale reads close to 0 dB, 90/96 of the way up; far
    // from it the Hann window's skirts fall to the floor.
    std::vector<int> heights;
    int peak = -1, low_columns = 0;
    const bool shown = pollUntil([&] {
        heights = curveHeights(x_.display, window_, top_left, bottom_right);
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
