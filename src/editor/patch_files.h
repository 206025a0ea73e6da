#pragma once
// Saving the open project to a patch file and replacing it by one.
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/editor_state.h"
#include "patch/document.h"

namespace vt {

// The document of the open project: every node with a panel, the cables
// between them, the panels' places and shown modulation ports, the subpatch
// tree, tempo, root pitch and the stores. The graph is read under the edit
// lock.
PatchDocument buildSaveRecord(EditorState& editor);

// A subpatch's entry as a document keeps it: its parent and name (none
// without an entry) and the size overrides of the container standing for it
// (-1 without one).
PatchSubpatchEntry subpatchDocumentEntry(const EditorState& editor, uint16_t id);

// Writes the project to `path` (the folder must exist) and makes it the
// current patch path. The old file is replaced only by a complete new one.
Error saveGraphState(EditorState& editor, const std::string& path);

// Whether the project differs from what it was when it was last saved,
// loaded or made new. Compared as the text a save would write, so every kind
// of edit counts and one undone back to the saved state no longer does; a
// playing graph changes nothing a save writes.
bool hasUnsavedChanges(EditorState& editor);
// Takes the project as it is now for what was last saved (after a load, a new
// project or the start).
void markProjectSaved(EditorState& editor);

// Replaces the project by the patch at `path`. The file is read and parsed
// before anything is replaced: a file that cannot be read leaves the project,
// and its path as they were. The transport stays as the user left it.
Error loadPatchFile(EditorState& editor, const std::string& path);

// The indices of a box's shown modulation ports, one byte each, as a layout
// entry keeps them; and the other way, showing one of them again (or, with
// `shown` false, hiding it).
std::string visibleModPorts(const NodeGUI& gui, NodeType type);
void showModulationPort(NodeGUI& gui, NodeType type, uint8_t index, bool shown = true);
// A modulation input with a cable is always shown, whether or not a layout
// lists it: the box of the cable's target (if it has one yet) shows the
// input, and a cable into a control inside a subpatch from outside it shows
// the control's port on the container.
void showCabledInput(EditorState& editor, const Connection& c);
// The other way, for the cut that emptied a modulation input being hidden:
// the input the cable ended at is hidden again, on the target's box, or for
// a knob, slider or integer knob inside a subpatch on its container.
void hideCutInput(EditorState& editor, const Connection& c);

// Makes the node a snapshot describes under the graph's next id, with its
// saved values and its files loaded again (the restore hook); a plugin node
// hosts the plugin its saved id names. A plugin that is not loaded logs
// "Plugin '<id>' not found, skipping node" + `where` and gives NodeNotFound;
// TooManyNodes past the last id.
Result<NodeId> createFromSnapshot(Graph& g, const NodeSnapshot& snap, const char* where);
// Settles Generic ports of the created nodes on the kinds their cables had
// when saved, before the cables are made.
void restoreSavedKinds(Graph& g, const std::vector<PatchConnection>& connections,
                       const std::unordered_map<NodeId, NodeId>& new_id);

// Replaces the editor's graph by an empty one with the same rings, whose
// transport is `paused`; commands still queued for the old graph are dropped.
// The caller holds the edit lock.
Error emptyGraph(EditorState& editor, uint8_t paused);
// Forgets every panel, cable, pending node, the selection, the gesture in
// progress, the subpatch tree and the undo history.
void clearProject(EditorState& editor);

// Builds the project from a parsed document into the editor's graph (already
// emptied and held under the edit lock by the caller).
Error buildProject(EditorState& editor, const PatchDocument& doc);

}  // namespace vt
