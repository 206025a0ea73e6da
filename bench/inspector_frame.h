#pragma once
// One measured frame of an editor with the inspector hooked in: the whole
// editor frame (canvas logic, canvas and panel drawing with the inspector in
// it), or only the inspector's two passes.
#include "editor/canvas_frame.h"
#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "no_gl.h"
#include "panels/widget_dispatch.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {

inline void inspectorBenchFrame(EditorState& e, FrameClock& clock, bool whole) {
    clock.step();
    resetDrawList();
    if (whole) {
        canvasFrameAt(e, clock.now, clock.ns);
        panelsFrame(e);
        endPanelFrame(e.panel);
    } else {
        updateUiInputAt(clock.now, clock.ns);
        sequencingPanelInput(e, clock.now);
        drawInspectorPanel(e);
    }
}

}  // namespace vt::bench
