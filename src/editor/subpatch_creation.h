#pragma once
// Ctrl+G: the selection becomes a new subpatch behind one container, with a
// boundary node in every cable that crosses the selection's edge.
#include "editor/editor_state.h"

namespace vt {

// Groups the selected nodes of the level shown into a new subpatch named
// "Subpatch" and shows its inside. Nothing happens for an empty selection or
// one with a box on another level. On failure everything made so far is
// taken back and the graph is as it was.
Error createSubpatch(EditorState& e);
// "error: Failed to create subpatch: error.<Name>".
void logCreateSubpatchError(Error e);

}  // namespace vt
