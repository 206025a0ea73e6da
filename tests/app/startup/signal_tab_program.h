#pragma once
// The fixture of the signal tabs' end-to-end tests: a saved patch with a sine
// oscillator cabled to the output, opened from the saves tab, and the screen
// read for the Audio colour.
#include "app/startup/dumping_program.h"

namespace vt::apptest {

// Opening a patch centres the view on its boxes: the oscillator (5 x 5 cells)
// at cell (30, 28) and the output (7 x 5) at (44, 27) have their mean centre
// at world (400, 300), the middle of the 1600 x 1200 window at zoom 2, so the
// view keeps the start-up pan (0, 0) that the geometry helpers assume. Both
// stand clear of the sidebar, the top bar and the open inspector.
constexpr int kOscX = 30, kOscY = 28;
constexpr const char* kSinePatch =
    R"({"version":1,"graph_data":{"nodes":[)"
    R"({"id":1,"node_type":"WaveformOsc","data":{"WaveformOsc":{"waveform":"Sine"}}},)"
    R"({"id":2,"node_type":"AudioOutput","data":{"AudioOutput":{"channel":0}}}],)"
    R"("connections":[{"source_node":1,"source_port":0,"target_node":2,"target_port":0}],)"
    R"("node_count":2,"connection_count":1},)"
    R"("layout_data":[{"node_id":1,"position":{"x":30,"y":28}},{"node_id":2,"position":{"x":44,"y":27}}]})";

class SineOnATab : public DumpingProgram {
protected:
    SineOnATab() {
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "sine.patch") << kSinePatch;
        startUpView();
    }
    // Opens the sine patch from the saves tab and waits for its oscillator.
    bool openSinePatch() {
        return awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&  // the saves tab
               click(paletteRow(0)) &&  // its only file: "sine.patch"
               awaitDump([](const CanvasDump& d) { return d.box("WaveformOsc").has_value(); });
    }
    // Picks the oscillator's output (the press starts a cable that the release
    // on empty canvas drops) and opens inspector tab `tab` from the bar.
    bool showOnTab(unsigned tab, int w, int h) {
        return click(portPixel("WaveformOsc", kOscX, kOscY, 0, true)) &&
               click(inspectorCollapsedTab(static_cast<int>(tab), w, h)) &&
               awaitDump([&](const CanvasDump& d) { return d.inspector_open && d.inspector_tab == tab; });
    }

    // Per column of `box`: the height above its bottom row of the highest
    // pixel within `tolerance` of the Audio colour (69, 133, 136); -1 where the
    // column has none. Empty when the screen could not be read.
    std::vector<int> audioColourHeights(const PixelBox& box, int tolerance) {
        const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
        std::vector<int> heights(static_cast<size_t>(std::max(w, 0)), -1);
        XImage* img = XGetImage(x_.display, window_, box.left, box.top, w, h, AllPlanes, ZPixmap);
        if (!img) return {};
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const unsigned long px = XGetPixel(img, x, y);
                const int r = int((px >> 16) & 0xff), g = int((px >> 8) & 0xff), b = int(px & 0xff);
                if (std::abs(r - 69) < tolerance && std::abs(g - 133) < tolerance && std::abs(b - 136) < tolerance) {
                    heights[static_cast<size_t>(x)] = h - 1 - y;
                    break;
                }
            }
        XDestroyImage(img);
        return heights;
    }
};

}  // namespace vt::apptest
