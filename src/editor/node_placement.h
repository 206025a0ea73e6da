#pragma once
// Nodes added from the palette: the engine creates them; the editor asks for
// them, builds their box when the engine answers, and lets the user carry the
// box to a free spot and set it down.
#include <cstdint>
#include <string_view>

#include "editor/editor_state.h"

namespace vt {

// Asks the engine for a node of `type` under the mouse and enters placement
// mode (taking the frame's left press). A placement already in progress is
// cancelled first, so its node is never left live without a box.
Error addNodeFromSidebar(EditorState& editor, NodeType type);
Error addPluginNodeFromSidebar(EditorState& editor, uint16_t plugin_index);

// The nearest cell to `pos` where a width x height box overlaps no box of the
// subpatch: `pos` itself when free, else the first free cell of rings 1-50
// (dx ascending, then dy ascending); `pos` when every ring is full.
GridPos findFreePlacement(const EditorState& editor, GridPos pos, uint8_t width, uint8_t height, uint16_t subpatch,
                          NodeId excluded = 0, bool exclude = false);

// Once per frame while canvas_mode is PlacingNode: takes the box when it
// arrives, makes it follow the mouse, sets it down on a left press (recording
// AddNode) or cancels on a right press.
void placementModeStep(EditorState& editor);

// Cancels the placement in progress: the node is removed and the mode goes
// back to Idle. When the removal cannot be sent the box is put back on the
// canvas where it is.
void cancelNodePlacement(EditorState& editor);

// The reply drain's nodeAdded: builds the box of a pending node at its cell
// (moved to a free spot) or, when the engine refused it, forgets the request.
void placePendingNode(EditorState& editor, NodeId id, bool ok);

// A sample or SoundFont file dropped on empty canvas at UI x `ui_x` becomes a
// Sampler (or a SoundFont Player for ".sf2") under the mouse with the file
// loaded. Nothing happens over the sidebar, for an empty path or when every
// id is taken. The node is made under the edit lock, which leaves the
// transport as it was; the file loads after the lock is released, as a drop
// on a live node does, so the audio thread is not held off during the read.
void createNodeForDroppedSample(EditorState& editor, std::string_view path, float ui_x);

// The grid cell nearest to a world coordinate (halves away from zero).
int32_t worldToCell(float world);

}  // namespace vt
