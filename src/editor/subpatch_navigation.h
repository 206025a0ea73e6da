#pragma once
// Moving between the levels of the subpatch tree: which level the canvas
// shows. (Containers follow what is inside them once subpatches can be made
// on the canvas; until then a level change is the view alone.)
#include <cstdint>

#include "editor/editor_state.h"

namespace vt {

// Shows subpatch `target` (0: the top level). An id without an entry keeps
// the level shown; either way the selection and the rubber band are dropped.
void enterSubpatch(EditorState& e, uint16_t target);

// Shows the parent of the level shown (the top level when it has no entry);
// nothing at the top level.
void leaveSubpatch(EditorState& e);

}  // namespace vt
