#pragma once
// What the three signal views (Scope, Spectrum, Spectrogram) share: the
// colour of a signal by its kind and the header row naming the shown port.
#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "render/draw_list.h"

namespace vt {

// Audio, Control, Gate, Integer and Note in their port colours; any other
// kind in the accent colour.
Rgba8 signalColour(PortKind kind);

// The name of the buffer a kind travels in ("AudioBuffer", ...).
std::string_view signalBufferName(PortKind kind);

// The 26-px band along the top of the content: the node's type, the port's
// name, "Out" or "In", a dot in the signal's colour and the buffer name.
// The views place their toolbars over it from the right edge.
void drawSignalViewHeader(const EditorState& e, const ContentRect& c, const SignalSelection& s);

}  // namespace vt
