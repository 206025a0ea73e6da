// The panel text field. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void textFieldInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawTextFieldWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
