#pragma once
// The editor's flat list of cables and every edit that makes or breaks cables
// from the GUI thread. Single edits go through the edit history and the
// command ring; the container delete holds the edit lock.
#include <cstddef>
#include <optional>

#include "editor/editor_state.h"

namespace vt {

// One end of a cable drag. For a SubpatchContainer the port index counts its
// "In" ports, then its "Out" ports, then its modulation ports.
struct PortRef {
    NodeId node = 0;
    uint8_t port = 0;
    bool is_output = false;
};

// Empties the list and refills it from the graph's connection map. The caller
// holds the edit lock.
void rebuildConnectionList(EditorState& editor);

// The inner node (used at its port 0) that stands for a container's port:
// the boundary node with that port index, or for a modulation port the knob,
// slider or integer knob of the subpatch that has that port (containerModPortOf).
std::optional<NodeId> resolveContainerPort(const Graph& g, NodeId container, uint8_t port, bool is_output);

// Once per frame: the map from subpatch id to its container node.
void refreshSubpatchContainers(EditorState& editor);
// The container standing for a subpatch, from that map.
std::optional<NodeId> containerOfSubpatch(const EditorState& editor, uint16_t subpatch);

// A finished cable drag between two ports.
void connectPortsFromUi(EditorState& editor, PortRef a, PortRef b);

// Right press on a port: one undoable Disconnect per cable at it.
void disconnectPortFromUi(EditorState& editor, PortRef port);

// A modulation port being hidden: one undoable Disconnect per cable that ends
// at input `input` of `node`. The last of them hides the input, so that a
// redo hides it again with the cable.
void disconnectModPort(EditorState& editor, NodeId node, uint8_t input);

// Shift-click on an Audio or Control cable: an Attenuverter under the mouse
// takes its place, as one undoable group.
void insertAttenuverter(EditorState& editor, Connection cable);

// Asks the engine to remove a node, then drops its box and cables. When the
// command ring is full nothing is sent and nothing changes (the node keeps
// its box, so it is never left sounding unseen): CommandRingFull.
Error engineRemoveNode(EditorState& editor, NodeId id);

// Delete or Backspace with a selection: one undoable group of RemoveNode
// records (so cables between the deleted nodes come back too), or, when the
// selection holds a container, one RemoveNodes record done under the edit
// lock.
void deleteSelection(EditorState& editor);

// The reply drain's list effects for connected and disconnected replies
// (a refused cable leaves the list; a converter splits it in two).
void applyConnectionReply(EditorState& editor, const GraphReply& reply);

// Removes the first entry equal to `c`, moving the last entry into its place.
bool removeConnection(EditorState& editor, const Connection& c);

// Installs the editor's services into the panels' context.
void initEditorServices(EditorState& editor);

// Queues commands only when all of them fit the ring; otherwise sends none,
// writes a status-log line and returns CommandRingFull.
Error sendGraphCommands(Graph& g, const GraphCommand* commands, size_t count);
// Writes the status-log line of an edit the full ring refused and returns
// CommandRingFull; callers log the error with their own text.
Error reportCommandRingFull();
// Whether `count` more commands fit the ring now.
bool commandRingHasRoom(const Graph& g, size_t count);

}  // namespace vt
