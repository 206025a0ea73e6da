// The inspector's Scope tab in the real program: a sine oscillator cabled to
// the output (a saved patch, opened from the saves tab), a press on its
// output port and a click on the Scope tab, all as X input events; the
// screen then shows the oscillator's trace across the tab's plot.
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

// Opening a patch centres the view on its boxes: the oscillator (5 x 5 cells)
// at cell (30, 28) and the output (7 x 5) at (44, 27) have their mean centre
// at world (400, 300), the middle of the 1600 x 1200 window at zoom 2, so the
// view keeps the start-up pan (0, 0) that the geometry helpers assume. Both
// stand clear of the sidebar, the top bar and the open inspector.
constexpr int kOscX = 30, kOscY = 28;
constexpr const char* kPatch =
    R"({"version":1,"graph_data":{"nodes":[)"
    R"({"id":1,"node_type":"WaveformOsc","data":{"WaveformOsc":{"waveform":"Sine"}}},)"
    R"({"id":2,"node_type":"AudioOutput","data":{"AudioOutput":{"channel":0}}}],)"
    R"("connections":[{"source_node":1,"source_port":0,"target_node":2,"target_port":0}],)"
    R"("node_count":2,"connection_count":1},)"
    R"("layout_data":[{"node_id":1,"position":{"x":30,"y":28}},{"node_id":2,"position":{"x":44,"y":27}}]})";

// What the program's test dump (VANTOREL_TEST_DUMP_CANVAS) says of the frame
// count, the oscillator's box and the inspector.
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

class ScopeInRealProgram : public RunningProgram {
protected:
    ScopeInRealProgram() : dump_((dir_.path / "canvas.txt").string()) {
        env_.emplace_back("VANTOREL_TEST_DUMP_CANVAS", dump_.c_str());
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "sine.patch") << kPatch;
    }
    void TearDown() override {
        // The test display outlives the test: leave no button down.
        if (haveDisplayAndAudio() && window_) send({"mouseup", "1"});
    }

    std::string log() const { return program_->stderrText() + "\n--- canvas:\n" + readAll(dump_); }
    bool await(const std::function<bool(const Seen&)>& want) {
        bool seen = false;
        pollUntil([&] { return program_->ended() || (seen = want(readSeen(dump_))); });
        return seen;
    }
    // Input sent before the call has been through a few whole frames.
    bool awaitFrames() {
        const uint64_t from = readSeen(dump_).frame;
        return await([&](const Seen& s) { return s.frame >= from + 3; });
    }
    bool send(std::vector<std::string> args) { return sendXInput(dir_.path, std::move(args)); }
    bool pointTo(Pixel p) {
        return send({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)});
    }
    bool click(Pixel p) {
        return pointTo(p) && send({"mousedown", "1"}) && awaitFrames() && send({"mouseup", "1"}) && awaitFrames();
    }

    // The columns of `box` that hold a pixel of the trace's colour.
    int traceColumns(const PixelBox& box) {
        const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
        XImage* img = XGetImage(x_.display, window_, box.left, box.top, w, h, AllPlanes, ZPixmap);
        if (!img) return 0;
        int columns = 0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const unsigned long px = XGetPixel(img, x, y);
                const int r = int((px >> 16) & 0xff), g = int((px >> 8) & 0xff), b = int(px & 0xff);
                // The Audio colour (69, 133, 136), give or take its smoothed edges.
                if (std::abs(r - 69) < 30 && std::abs(g - 133) < 30 && std::abs(b - 136) < 30) {
                    ++columns;
                    break;
                }
            }
        XDestroyImage(img);
        return columns;
    }

    std::string dump_;
};

TEST_F(ScopeInRealProgram, ASineOscillatorsOutputShowsATraceAcrossTheScopeTab) {
    ASSERT_TRUE(await([](const Seen& s) { return s.frame > 2; })) << log();
    ASSERT_TRUE(click(sidebarTab(3))) << log();   // the saves tab
    ASSERT_TRUE(click(paletteRow(0))) << log();   // its only file: "sine.patch"
    ASSERT_TRUE(await([](const Seen& s) { return s.oscillator; })) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_EQ(attrs.width, 1600);  // the size the patch's boxes are placed for
    ASSERT_EQ(attrs.height, 1200);
    const PixelBox plot = scopePlotInside(attrs.width, attrs.height);
    ASSERT_LT(plot.left, plot.right);
    ASSERT_LT(plot.top, plot.bottom);
    EXPECT_EQ(traceColumns(plot), 0) << "a trace before anything was picked";

    // A press on the output port picks its signal (and starts a cable, which
    // the release on empty canvas drops).
    ASSERT_TRUE(click(portPixel("WaveformOsc", kOscX, kOscY, 0, true))) << log();
    ASSERT_TRUE(click(inspectorCollapsedTab(2, attrs.width, attrs.height))) << log();
    ASSERT_TRUE(await([](const Seen& s) { return s.inspector_open && s.tab == 2; })) << log();

    const int width = plot.right - plot.left + 1;
    int columns = 0;
    const bool traced = pollUntil([&] {
        columns = traceColumns(plot);
        return program_->ended() || columns >= width * 9 / 10;
    });
    EXPECT_TRUE(traced && program_->running())
        << columns << " of " << width << " columns hold the trace\n" << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

}  // namespace
