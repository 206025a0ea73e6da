#pragma once
// Moving between the levels of the subpatch tree, deleting a whole subpatch,
// and keeping each container's box in step with what is inside it.
#include <cstdint>
#include <vector>

#include "editor/editor_state.h"

namespace vt {

// Shows subpatch `target` (0: the top level). An id without an entry keeps
// the level shown; either way the selection and the rubber band are dropped.
// Leaving a subpatch brings the containers passed on the way up to date.
void enterSubpatch(EditorState& e, uint16_t target);

// Shows the parent of the level shown (the top level when it has no entry);
// nothing at the top level.
void leaveSubpatch(EditorState& e);

// Ids for `count` new subpatches, all or none: counting up from
// next_subpatch_id while the ids stay within what a patch file holds, then
// the lowest ids that no entry, box or node names. TooManySubpatches when
// fewer are left; nothing is taken then.
Result<std::vector<uint16_t>> takeSubpatchIds(EditorState& e, size_t count);

// The live container standing for `subpatch` (the lowest id), or 0.
NodeId findContainer(const Graph& g, uint16_t subpatch);

// The nodes whose boxes lie in `root` and, level by level, in every subpatch
// a container among them stands for, in discovery order. A level is visited
// once, so a tree made cyclic by a damaged file still ends.
struct SubpatchTree {
    std::vector<NodeId> nodes;
    std::vector<uint16_t> subpatches;  // nested levels, root not included
};
SubpatchTree collectSubpatchTree(const EditorState& e, std::vector<uint16_t> roots);

// Deletes subpatch `id` with every node inside it, the levels nested in it
// and its container, and drops their entries. The caller holds the edit lock
// and rebuilds the cable list afterwards.
void removeSubpatch(EditorState& e, uint16_t id);

// Renumbers the boundary and control nodes of subpatch `id` and, when one of
// the container's four counts changed or its box does not show the controls
// inside, rebuilds its box: ports, control widgets and size.
void refreshContainerPorts(EditorState& e, uint16_t id);
// Refreshes a container and rebuilds its box even when it shows what is inside.
void rebuildContainer(EditorState& e, NodeId container);

// A cable from `source` into a knob, slider or integer knob inside a
// subpatch, unless drawn inside that subpatch, ends one level up at the
// modulation port the control has on its container: the control keeps that
// port shown, through every rebuild of the box and in a saved file, and the
// container's box (when it has one) shows it now.
void showContainerModPort(EditorState& e, NodeId source, NodeId control);
// The control's port on its container hidden again, in the control and on
// the box.
void hideContainerModPort(EditorState& e, NodeId control);

}  // namespace vt
