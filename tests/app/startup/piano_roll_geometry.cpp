/*
 * Computes where the Piano Roll tab draws a grid cell in window pixels, using the program's own
 * layout code, and sets the canvas view the program takes after opening a patch of given boxes.
 */
#include "app/startup/piano_roll_geometry.h"

#include <cmath>

#include "editor/browser_open.h"
#include "editor/editor_state.h"
#include "engine/test_support.h"
#include "panels/node_gui.h"
#include "inspector/inspector_panel.h"
#include "inspector/piano_roll_tab.h"
#include "render/ui_input.h"

namespace vt::apptest {

Pixel pianoRollGridPixel(float beat, float pitch, int w, int h) {
    const PianoRollLayout l = pianoRollLayout(contentRect(inspectorLayoutFor(true, w, h)));
    const ClipEditorState c;  // the tab's start-up view
    // Half a row height is added so the pixel falls in the middle of the pitch's row, not on its
    // edge.
    const float ux = clipBeatX(c, l, beat), uy = clipPitchY(c, l, pitch) + c.row_height / 2;
    // The layout measures y up from the window's bottom, so it is flipped to window rows: with h =
    // 800 and uy = 100, y is 700.
    return {static_cast<int>(std::lround(ux)), static_cast<int>(std::lround(static_cast<float>(h) - uy))};
}

void viewAfterOpening(std::initializer_list<PlacedBox> boxes) {
    static test::WiredGraph wg;
    EditorState e;
    for (const PlacedBox& b : boxes) {
        const NodeId id = wg.add(*nodeTypeFromTag(b.type));
        auto gui = dispatchSetupGUI(wg.node(id), b.x, b.y);
        if (gui) e.gui_nodes[id] = *gui;
    }
    centreCanvasOnPanels(e);
}

}  // namespace vt::apptest
