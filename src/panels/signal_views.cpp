// The scope, phase-scope and waveform views. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void waveformInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawScopeWidget(const Widget&, const CellRect&, float) {}
void drawPhaseScopeWidget(const Widget&, const CellRect&, float) {}
void drawWaveformWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
