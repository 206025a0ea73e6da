#include "app/startup/step_seq_geometry.h"

#include <cmath>

#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "inspector/step_seq_layout.h"
#include "nodes/common/sequence_stores.h"
#include "render/ui_input.h"

namespace vt::apptest {

StepSeqPixels stepSeqPixels(int w, int h) {
    EditorState e;
    e.inspector.open = true;
    const int32_t ww = window_width, wh = window_height;
    window_width = w;
    window_height = h;
    const InspectorLayout il = inspectorLayout(e);
    window_width = ww;
    window_height = wh;
    StepSequence q = initialStepSequence();
    q.in_use = true;
    const StepSeqLayout l = stepSeqLayout(contentRect(il), &q, 0);
    auto at = [h](float x, float height) {
        return Pixel{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(static_cast<float>(h) - height))};
    };
    const float row_middle = l.rowBase(0) + 2 + l.bh / 2;
    return {at(l.tx + 86, l.B + 5), at(l.tx + 104, l.B + 13), at(l.handleX(q.channels[0].length) + 4, row_middle),
            at(l.stepX(0) + l.cw / 2, row_middle)};
}

}  // namespace vt::apptest
