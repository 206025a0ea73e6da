#pragma once
// The canvas frame's calls into the edit history, connection editing and node
// placement, in one place.
#include "editor/editor_state.h"

namespace vt {

struct PortHit;

// A finished cable drag or a Shift-click from `a` to `b`.
void canvasConnect(EditorState& e, const PortHit& a, const PortHit& b);
// A Shift-click on an Audio or Control cable.
void canvasInsertAttenuverter(EditorState& e, const Connection& cable);
// Right press on a port: one undoable disconnect per cable at it.
void canvasDisconnectAtPort(EditorState& e, const PortHit& port);
// Delete or Backspace with a selection.
void canvasDeleteSelection(EditorState& e);
Error canvasUndo(EditorState& e);
Error canvasRedo(EditorState& e);
// One frame of placement mode.
void canvasPlacementStep(EditorState& e);
// The reply drain's list and placement effects.
void canvasNodeAdded(EditorState& e, NodeId id, bool ok);
void canvasConnected(EditorState& e, const GraphReply& r);
void canvasDisconnected(EditorState& e, const GraphReply& r);
// The box being placed, or null.
NodeGUI* canvasPlacementPreview(EditorState& e, NodeId* node);
// Start-up: an empty undo and redo history.
void resetEditHistory();

}  // namespace vt
