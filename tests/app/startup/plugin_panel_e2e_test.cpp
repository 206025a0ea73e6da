// A plugin node's box in the real program: a patch holding a node of the
// test gain plugin, opened from the saves tab, shows the box titled with the
// plugin's name and its widgets where the plugin places them, measured up
// from the box's bottom-left corner; nothing is drawn above the box.
#include "app/startup/dumping_program.h"
#include "app/startup/plugin_panel_geometry.h"

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

constexpr int kX = 30, kY = 30;
constexpr const char* kPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"PluginNode","data":{"PluginNode":{"plugin_id":"test.gain","plugin_index":0}}}],
"connections":[],"node_count":1,"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":30,"y":30}}]})";

bool bright(const Rgb& c) { return c.r > 150 && c.g > 140; }  // the panels' text colour

class PluginPanelInRealProgram : public DumpingProgram {
protected:
    PluginPanelInRealProgram() {
        fs::create_directories(plugins());
        fs::copy_file(fs::path(VT_TEST_PLUGIN_DIR) / "gain.so", plugins() / "gain.so");
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "plugin.patch") << kPatch;
    }
    void TearDown() override {
        startUpView();  // the geometry centred the view on the box
        DumpingProgram::TearDown();
    }
    fs::path plugins() const { return dir_.path / "plugins"; }

    // Whether any pixel of the rectangle (edges included) is bright.
    bool anyBright(int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (bright(pixelAt(x_.display, window_, x, y))) return true;
        return false;
    }
};

TEST_F(PluginPanelInRealProgram, TheBoxIsTitledWithThePluginsNameAndHoldsItsWidgets) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; })) << log();
    ASSERT_TRUE(click(sidebarTab(3))) << log();  // the saves tab
    ASSERT_TRUE(click(paletteRow(0))) << log();  // its only file: "plugin.patch"
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.boxes.size() == 1 && d.box("PluginNode"); })) << log();
    ASSERT_TRUE(awaitFrames()) << log();

    const PluginBoxView v = pluginBoxAfterOpening(plugins().string(), "test.gain", kX, kY);
    ASSERT_LT(v.name_left, v.plain_left) << "the plugin's name is wider than \"Plugin\"";
    // The title's first glyphs stand where only the plugin's name reaches.
    EXPECT_TRUE(anyBright(v.name_left, v.title_top, v.plain_left - 2, v.title_bottom)) << log();
    // The knob's ring where the plugin places it.
    const Pixel k = v.first_widget_top;
    EXPECT_TRUE(anyBright(k.x - 2, k.y - 2, k.x + 2, k.y + 2)) << log();
    // Nothing of the box's widgets above its frame.
    EXPECT_FALSE(anyBright(v.box.left - 10, v.box.top - 16, v.box.right + 10, v.box.top - 5)) << log();
    EXPECT_TRUE(program_->running()) << log();
}

}  // namespace
