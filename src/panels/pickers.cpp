// The name pickers: portal channels, clips, chains, step sequences and MIDI devices. (not built yet: handlers do nothing, drawers draw nothing)
#include "panels/widget_dispatch.h"

namespace vt {

void portalPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void clipPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void chainPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void sequencePickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void midiDevicePickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}
void drawPortalPickerWidget(const Widget&, const CellRect&, float) {}
void drawClipPickerWidget(const Widget&, const CellRect&, float) {}
void drawChainPickerWidget(const Widget&, const CellRect&, float) {}

}  // namespace vt
