// Long texts stay inside their boxes on the real window: the node search's
// row for a library file with a long name, the search's own query, and the
// sidebar's filter. Pixels as light as the text colour right of each box
// would be its glyphs run out onto the canvas.
#include "app/startup/dumping_program.h"

namespace {

using namespace vt::apptest;

// Empty canvas, clear of the Audio Output box and of the bars: the popup
// opens here, with canvas to its right.
constexpr Pixel kSearchAt{1000, 250};

class LongTextInRealProgram : public DumpingProgram {
protected:
    LongTextInRealProgram() {
        fs::create_directories(dir_.path / "data" / "subpatches");
        std::ofstream(dir_.path / "data" / "subpatches" / (std::string(240, 'W') + ".subpatch")) << "{}";
    }
    void TearDown() override {
        // The test display outlives the test: leave no key down.
        if (haveDisplayAndAudio() && window_) send({"keyup", "Escape"});
        DumpingProgram::TearDown();
    }
    // Typed a few characters at a time, each lot seen in `field` before the
    // next, so that none is lost to a full queue of typed characters.
    bool typeInto(const std::string& text, const std::function<std::string(const CanvasDump&)>& field) {
        for (size_t at = 0; at < text.size(); at += 12) {
            const std::string upto = text.substr(0, at + 12);
            if (!send({"type", "--delay", "0", text.substr(at, 12)}) ||
                !awaitDump([&](const CanvasDump& d) { return field(d) == upto; }))
                return false;
        }
        return awaitFrames();  // drawn, not only taken
    }
    // Pixels of the window in `box` (edges included) lit like the text.
    int lightPixels(const PixelBox& box) {
        const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
        XImage* img = XGetImage(x_.display, window_, box.left, box.top, w, h, AllPlanes, ZPixmap);
        if (!img) return -1;
        int n = 0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const unsigned long px = XGetPixel(img, x, y);
                n += ((px >> 16) & 0xff) > 150 && ((px >> 8) & 0xff) > 150 && (px & 0xff) > 120;
            }
        XDestroyImage(img);
        return n;
    }
    bool openSearch() {
        return doubleClick(kSearchAt, [&] { return dump().search; }) &&
               awaitDump([](const CanvasDump& d) { return d.keyboard; });
    }
    bool closeSearch() {
        return tap("Escape") && awaitDump([](const CanvasDump& d) { return !d.search && !d.keyboard; });
    }
};

TEST_F(LongTextInRealProgram, TheSearchRowTheQueryAndTheFilterStayInsideTheirBoxes) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    const int W = attrs.width, H = attrs.height;
    const auto query = [](const CanvasDump& d) { return d.query; };

    // The long file is the one entry: its row, right of the popup.
    ASSERT_TRUE(openSearch()) << log();
    ASSERT_TRUE(typeInto("WWWW", query)) << log();
    const PixelBox popup = nodeSearchPopup(kSearchAt, 1, W, H);
    const PixelBox row{popup.left + 14, popup.top + 40, popup.right - 4, popup.top + 62};
    EXPECT_GT(lightPixels(row), 0) << "the row shows no name\n" << log();
    EXPECT_EQ(lightPixels({popup.right + 2, row.top, W - 10, row.bottom}), 0) << log();
    ASSERT_TRUE(closeSearch()) << log();

    // 72 characters in the query: right of its band.
    ASSERT_TRUE(openSearch()) << log();
    ASSERT_TRUE(typeInto("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.abcdefg", query))
        << log();
    const PixelBox band = nodeSearchQueryBand(kSearchAt, W, H);
    EXPECT_GT(lightPixels({band.left + 30, band.top, band.right - 4, band.bottom}), 0) << log();
    EXPECT_EQ(lightPixels({band.right + 2, band.top, W - 10, band.bottom}), 0) << log();
    ASSERT_TRUE(closeSearch()) << log();

    // 45 characters in the filter: right of the sidebar, over the canvas.
    const PixelBox filter = sidebarFilterField();
    ASSERT_TRUE(click(sidebarFilter()) && awaitDump([](const CanvasDump& d) { return d.keyboard; })) << log();
    ASSERT_TRUE(typeInto("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS",
                         [](const CanvasDump& d) { return d.filter; }))
        << log();
    EXPECT_GT(lightPixels({28, filter.top, filter.right, filter.bottom}), 0) << log();
    EXPECT_EQ(lightPixels({filter.right + 10, filter.top, filter.right + 310, filter.bottom}), 0) << log();
    ASSERT_TRUE(tap("Escape") && awaitDump([](const CanvasDump& d) { return !d.keyboard; })) << log();
    ASSERT_TRUE(program_->running()) << log();
}

}  // namespace
