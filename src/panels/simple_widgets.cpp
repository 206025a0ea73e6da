// The fader, the toggle, the lamp and the label. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void faderInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void toggleInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawFaderWidget(const Widget&, const CellRect&, float) {}
void drawToggleWidget(const Widget&, const CellRect&, float) {}
void drawLedWidget(const Widget&, const CellRect&, float) {}
void drawLabelWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
