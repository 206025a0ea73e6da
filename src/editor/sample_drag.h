#pragma once
// Samples on the canvas: a WAV or SoundFont entry pressed in the sidebar is
// dragged onto a Sampler or Granular node (its sample), onto a Drum Rack (the
// pad under the mouse) or onto empty canvas (a new Sampler, or a SoundFont
// Player for ".sf2"). Files reach playing nodes through the nodes' own
// hand-over: nothing is read or freed on the audio thread.
#include <optional>
#include <string_view>

#include "editor/editor_state.h"

namespace vt {

// The pressed entry's path is ready to be dragged from the mouse's place.
void armSampleDrag(EditorState& e, std::string_view path);
// The frame's drag step: an armed press that moves past the threshold with
// the button down starts the drag; the release drops it.
void sampleDragStep(EditorState& e);
// Drops the active drag at the mouse's world position.
void dropSample(EditorState& e);

// The pad (0-15) of a Drum Rack at grid (gx, gy) under world (mx, my).
std::optional<int> hitTestDrumPad(float mx, float my, int32_t gx, int32_t gy);

// Decodes a WAV file into the one-shot preview, which plays it at once; a
// file that cannot be read leaves the preview empty.
void previewSample(std::string_view path);

}  // namespace vt
