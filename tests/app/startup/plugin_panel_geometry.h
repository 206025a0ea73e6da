#pragma once
// Where the real program draws a plugin node's box once a patch holding it
// has been opened (the view centred on it), computed with the program's own
// panel code over the same plugin module; the first widget where the
// plugin's own table places it. Window pixels, y down. Kept apart from the
// X11 headers, like the other geometry.
#include <string>
#include <string_view>

#include "app/startup/canvas_geometry.h"

namespace vt::apptest {

struct PluginBoxView {
    PixelBox box;              // the box's edges (its frame left out)
    int title_top, title_bottom;  // the rows of the title's line
    int name_left, plain_left;    // where the plugin's name and "Plugin" would start, centred
    Pixel first_widget_top;       // the top of the first widget's (a knob's) ring
};

// The box of a node of the plugin `id`, loaded from `plugins_dir`, set at grid
// cell (x, y) as the only box of an opened patch.
PluginBoxView pluginBoxAfterOpening(const std::string& plugins_dir, std::string_view id, int32_t x, int32_t y);

}  // namespace vt::apptest
