#pragma once
// The editor's per-frame logic: the engine's replies, the frame's input, the
// keyboard shortcuts, the view (zoom and pan), the node panels' input, the
// canvas gestures and the inspector's feeds, in a fixed order.
#include <array>
#include <cstdint>

#include "editor/editor_state.h"

namespace vt {

// The view's zoom steps; canvas_zoom is always the entry at the index.
inline constexpr std::array<float, 11> kZoomLevels = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f,
                                                      3.0f,  4.0f, 5.0f, 6.0f, 8.0f};
inline uint32_t canvas_zoom_index = 4;

// Back to zoom 2.0 (index 4) and pan (0, 0).
void resetCanvasView();
// One zoom step (+1 in, -1 out) keeping the UI point (ux, uy) over the same
// world point.
void zoomStep(int direction, float ux, float uy);

// The heights of the window the canvas shows: from the inspector's top edge
// to the top bar (UI space).
ListSpan canvasViewSpan(const EditorState& e);

// canvasFrame with the clocks given: the frame clock in seconds and the
// monotonic press clock in nanoseconds (tests drive frames with these).
void canvasFrameAt(EditorState& e, double now_seconds, int64_t press_clock_ns);

// The reply drain alone: every pending engine reply, in order.
void drainGraphReplies(EditorState& e);

}  // namespace vt
