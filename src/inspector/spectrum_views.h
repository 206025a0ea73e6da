#pragma once
// The Spectrum and Spectrogram tabs, and what the two draw alike.
#include <optional>
#include <string_view>

#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"

namespace vt {

// Called by the panel with the content rectangle while the tab is shown; the
// buttons act as they are drawn.
void spectrumTabDraw(EditorState& e, const ContentRect& c);
void spectrogramTabDraw(EditorState& e, const ContentRect& c);

// The start both views share. With no signal picked, or an Integer or Note
// signal, draws `none` or `unavailable` centred and returns nothing. Else
// clips what follows to the content, draws the header row and "Freeze"
// ("Play" while frozen, a click toggles `frozen`) at its right end, and
// returns that button's left edge.
std::optional<float> beginSpectrumView(const EditorState& e, const ContentRect& c, const SignalSelection& s,
                                       bool& frozen, std::string_view none, std::string_view unavailable);

// The plots, by the content rectangle: the Spectrum's leaves room for the
// dB labels on the left, the frequency labels below and the meter on the
// right; the Spectrogram's has no meter.
inline ContentRect spectrumPlot(const ContentRect& c) { return {c.x + 36, c.y + 24, c.w - 86, c.h - 58}; }
inline ContentRect spectrogramPlot(const ContentRect& c) { return {c.x + 36, c.y + 24, c.w - 44, c.h - 58}; }

constexpr Rgba8 kSignalPlotBackground{29, 32, 33, 255};

// Draws the clipped part and lifts the clip.
void endSignalViewClip();
// Within a clipped view: draws what was queued, then clips what follows to
// the rectangle (heights up from the window's bottom edge, whole pixels).
void clipSignalView(float x, float y, float w, float h);

}  // namespace vt
