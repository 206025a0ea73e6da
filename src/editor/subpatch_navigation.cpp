#include "editor/subpatch_navigation.h"

#include "editor/canvas_input.h"

namespace vt {

void enterSubpatch(EditorState& e, uint16_t target) {
    clearSelection(e);
    if (target == 0 || e.subpatch_entries.contains(target)) e.current_subpatch = target;
}

void leaveSubpatch(EditorState& e) {
    if (e.current_subpatch == 0) return;
    const auto it = e.subpatch_entries.find(e.current_subpatch);
    enterSubpatch(e, it == e.subpatch_entries.end() ? 0 : it->second.parent_id);
}

}  // namespace vt
