#include "app/startup/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "editor/canvas_input.h"
#include "editor/palette.h"
#include "engine/test_support.h"
#include "panels/node_gui.h"
#include "render/ui_input.h"

namespace vt::apptest {

namespace {

NodeType typeOf(std::string_view tag) {
    const auto t = nodeTypeFromTag(tag);
    if (!t) throw std::invalid_argument(std::string(tag));
    return *t;
}

}  // namespace

Pixel paletteRow(size_t k) { return {100, static_cast<int>(110 + 22 * k + 11)}; }

size_t audioPaletteRow(std::string_view type_tag) {
    PaletteLists lists;
    (void)buildPaletteLists(lists);
    const auto& audio = lists[0];
    const auto it = std::find(audio.begin(), audio.end(), typeOf(type_tag));
    if (it == audio.end()) throw std::invalid_argument(std::string(type_tag));
    return 1 + static_cast<size_t>(it - audio.begin());
}

// The start-up view: canvas_zoom, canvas_pan_x/y and the window size keep the
// values the program starts with.
Pixel worldPixel(float wx, float wy) {
    return {static_cast<int>(std::lround((wx + canvas_pan_x) * canvas_zoom)),
            static_cast<int>(std::lround(static_cast<float>(window_height) - (wy + canvas_pan_y) * canvas_zoom))};
}

Pixel portPixel(std::string_view type_tag, int32_t x, int32_t y, uint8_t port, bool is_output) {
    static test::WiredGraph wg;  // one graph for every box asked about
    const NodeId id = wg.add(typeOf(type_tag));
    auto gui = dispatchSetupGUI(wg.node(id), x, y);
    if (!gui) throw std::runtime_error("no panel");
    const GUIPort* p = findGuiPort(*gui, port, is_output);
    if (!p) throw std::invalid_argument("no such port");
    const PortAnchor a = portAnchor(*gui, *p);
    return worldPixel(a.x, a.y);
}

}  // namespace vt::apptest
