#pragma once
// Copy, cut and paste of nodes inside the program, with the cables between
// them and everything inside the subpatches of copied containers. A cut and
// a paste are each one step of the edit history.
#include "editor/editor_state.h"

namespace vt {

// Acts on the frame's Ctrl+C, Ctrl+X and Ctrl+V flags: copy (or cut) a
// non-empty selection, then paste. The canvas frame logs an error as
// "error: Copy/paste error: error.<Name>".
Error copyCutPaste(EditorState& e);

// The selection with the contents of its containers; a cut then removes the
// selected nodes (their subpatches with them).
Error copySelection(EditorState& e, bool cut);
// The clipboard at the mouse under new node and subpatch ids; the pasted
// boxes of the level shown become the selection. Nothing while the
// clipboard is empty. A failed paste takes back what it added.
Error pasteClipboard(EditorState& e);

}  // namespace vt
