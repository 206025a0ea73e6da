#include "app/startup/plugin_panel_geometry.h"

#include <cmath>
#include <stdexcept>

#include "app/plugins/plugins.h"
#include "editor/browser_open.h"
#include "editor/editor_state.h"
#include "engine/test_support.h"
#include "nodes/common/plugin_registry.h"
#include "panels/node_gui.h"
#include "render/glyph_cache.h"
#include "render/render_test_support.h"

namespace vt::apptest {

namespace {

PluginBoxView boxOf(const PluginDescriptor& d, uint16_t index, int32_t x, int32_t y) {
    test::WiredGraph wg;
    const NodeId node = wg.add(NodeType::PluginNode, index);
    auto gui = dispatchSetupGUI(wg.node(node), x, y);
    if (!gui || d.widget_count == 0) throw std::runtime_error("no panel");
    EditorState e;
    e.gui_nodes[node] = *gui;
    centreCanvasOnPanels(e);

    // The title is measured with the program's font; no GL is needed for it.
    test::installRecordingGl();
    if (!ok(openEmbeddedFont())) throw std::runtime_error("no font");
    const std::string_view name = pluginDisplayName(d);
    const float name_w = measureText(name.data(), name.size(), 8).width;
    const float plain_w = measureText("Plugin", 6, 8).width;
    closeFont();
    resetGlyphCache();
    gl_api = {};

    const float bx = 10.0f * static_cast<float>(x), by = 10.0f * static_cast<float>(y);
    const float W = 10.0f * gui->width, H = 10.0f * gui->height;
    const Pixel top_left = worldPixel(bx, by + H), bottom_right = worldPixel(bx + W, by);
    // Where the plugin places its first widget, read from its own table:
    // cells up from the box's bottom-left corner.
    const PluginWidgetDesc& knob = d.widgets[0];
    PluginBoxView v;
    v.box = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    v.title_top = worldPixel(bx, by + H - 12 + 8).y;
    v.title_bottom = worldPixel(bx, by + H - 12).y;
    v.name_left = worldPixel(bx + (W - name_w) / 2, 0).x;
    v.plain_left = worldPixel(bx + (W - plain_w) / 2, 0).x;
    v.first_widget_top = worldPixel(bx + 10 * (knob.x + knob.w / 2), by + 10 * (knob.y + knob.h / 2) + 5 * knob.w);
    return v;
}

}  // namespace

PluginBoxView pluginBoxAfterOpening(const std::string& plugins_dir, std::string_view id, int32_t x, int32_t y) {
    loadPlugins(plugins_dir.c_str());
    const auto index = pluginIndexForId(id);
    if (!index) throw std::invalid_argument(std::string(id));
    // The node is released (into the module) before the module goes.
    const PluginBoxView v = boxOf(*pluginRegistry().entries[*index].descriptor, *index, x, y);
    unloadPlugins();
    return v;
}

}  // namespace vt::apptest
