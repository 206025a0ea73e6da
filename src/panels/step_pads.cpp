// Step values and drum pads. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void stepValuesInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drumPadsInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawStepValuesWidget(const Widget&, const CellRect&, float) {}
void drawDrumPadsWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
