// The rotary knob over a float and the integer knob. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void knobInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void intKnobInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawKnobWidget(const Widget&, const CellRect&, float) {}
void drawIntKnobWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
