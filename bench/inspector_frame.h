#pragma once
// One measured frame with the inspector installed: the whole editor frame
// (canvas logic, canvas and panel drawing with the inspector in it) or only
// the inspector's input and drawing passes.
#include "bench/bench_editor.h"
#include "inspector/inspector_panel.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {

inline void inspectorFrame(EditorState& e, const FrameClock& clock, bool whole) {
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
