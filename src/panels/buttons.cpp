// The select and trigger buttons and the dropdown. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void selectButtonInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void triggerButtonInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void dropdownInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawSelectButtonWidget(const Widget&, const CellRect&, float) {}
void drawTriggerButtonWidget(const Widget&, const CellRect&, float) {}
void drawDropdownWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
