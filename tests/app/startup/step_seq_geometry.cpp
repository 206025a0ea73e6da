/*
 * Finds where the Step Seq tab draws by running its own layout on a fresh sequence marked in use,
 * then turning layout points into window pixels.
 */
#include "app/startup/step_seq_geometry.h"

#include <cmath>

#include "inspector/inspector_panel.h"
#include "inspector/step_seq_layout.h"
#include "nodes/common/sequence_stores.h"

namespace vt::apptest {

StepSeqPixels stepSeqPixels(int w, int h) {
    const InspectorLayout il = inspectorLayoutFor(true, w, h);
    StepSequence q = initialStepSequence();
    q.in_use = true;
    const StepSeqLayout l = stepSeqLayout(contentRect(il), &q, 0);
    // Layout y runs up from the bottom, so it is subtracted from h and rounded: with h 800 and
    // height 113.4 the pixel row is 687.
    auto at = [h](float x, float height) {
        return Pixel{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(static_cast<float>(h) - height))};
    };
    const float row_middle = l.rowBase(0) + 2 + l.bh / 2;
    return {at(l.tx + 86, l.B + 5), at(l.tx + 104, l.B + 13), at(l.handleX(q.channels[0].length) + 4, row_middle),
            at(l.stepX(0) + l.cw / 2, row_middle)};
}

}  // namespace vt::apptest
