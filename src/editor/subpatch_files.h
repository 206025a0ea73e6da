#pragma once
// Subpatch documents: one subpatch with every level nested in it, saved as
// "data/subpatches/<name>.subpatch" and merged into an open project.
#include <cstdint>
#include <string_view>

#include "engine/error.h"

namespace vt {

struct EditorState;

// Writes subpatch `subpatch_id` and the levels nested in it; 0 or an unknown
// id writes nothing. Unless `replace`, another existing file of the name
// (one this subpatch was not saved to before) is not written: "Replace
// <name>?" is asked, and its "Yes" saves with `replace`.
Error saveSubpatch(EditorState& editor, uint16_t subpatch_id, bool replace = false);
// "error: Failed to save subpatch: error.<Name>" in the log, and said in the
// window as "Could not save subpatch: error.<Name>" until OK is pressed.
void saySaveSubpatchError(EditorState& editor, Error e);

// Merges the subpatch document at `path` into the open project under fresh
// node and subpatch ids.
Error loadSubpatchFile(EditorState& editor, std::string_view path);

}  // namespace vt
