// The envelope editor. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void envelopeInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawEnvelopeWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
