#pragma once
// Undo and redo of the structural edits of the canvas: adding and removing
// nodes, connecting and disconnecting cables, and groups of these that undo
// as one step. Records reach the graph only through graph commands.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/editor_state.h"
#include "patch/document.h"
#include "patch/node_data.h"

namespace vt {

// AddNodes and RemoveNodes are the bulk edits (paste, cut, grouping, a
// loaded subpatch file, deleting a container): they change the graph
// directly under the edit lock, and a node they bring back carries its
// settings, its box and whatever lies inside its subpatch.
enum class EditorActionKind : uint8_t {
    AddNode = 0,
    RemoveNode = 1,
    Connect = 2,
    Disconnect = 3,
    Group = 4,
    AddNodes = 5,
    RemoveNodes = 6,
};

// One undoable edit. The fields a kind does not use stay at their defaults.
struct EditorAction {
    EditorActionKind kind = EditorActionKind::AddNode;
    // AddNode, RemoveNode.
    int32_t grid_x = 0;
    int32_t grid_y = 0;
    NodeType node_type = NodeType::Empty;
    NodeId node_id = 0;  // AddNode: 0 until performed
    // AddNode, RemoveNode: the node's level; AddNodes, RemoveNodes: the level
    // the outermost of the nodes lie on.
    uint16_t subpatch_id = 0;
    // RemoveNode: every cable the node had. AddNodes, RemoveNodes: the cables
    // between the nodes and the rest of the project, when last taken out.
    std::vector<Connection> connections;
    // AddNode, RemoveNode: the node's field values when it was last removed,
    // given back to the node the record re-creates (empty: the defaults).
    // Parameter changes themselves are not edits of the history.
    NodeData data;
    // AddNode, RemoveNode: the modulation inputs the box showed.
    std::string visible_mod_ports;
    // AddNodes, RemoveNodes: the nodes (everything inside their subpatches
    // included) as they are now, and as a document when they were last taken
    // out: its node ids are the ids they had then.
    std::vector<NodeId> nodes;
    PatchDocument document;
    // Connect, Disconnect.
    NodeId source = 0;
    NodeId target = 0;
    NodeId inserted = 0;  // Connect: the converter the engine put into the cable
    // Connect: the converter an undo took out. The one the engine puts in on
    // the redo stands for it in the records that name it.
    NodeId removed_converter = 0;
    bool refused = false;  // Connect: the engine answered that it made no cable
    // Disconnect: the cut that emptied a modulation input the user hid; done
    // again, it hides that input again, as the hide did.
    bool hides_input = false;
    uint8_t source_port = 0;
    uint8_t target_port = 0;
    // Group: performed in order, taken back in reverse order.
    std::vector<EditorAction> children;

    static EditorAction addNode(int32_t x, int32_t y, NodeType type, NodeId id, uint16_t subpatch);
    static EditorAction removeNode(std::vector<Connection> cables, int32_t x, int32_t y, NodeId id, NodeType type,
                                   uint16_t subpatch);
    static EditorAction connect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port);
    static EditorAction disconnect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port);
    static EditorAction group(std::vector<EditorAction> children);
    static EditorAction addNodes(std::vector<NodeId> nodes, uint16_t level);
    static EditorAction removeNodes(std::vector<NodeId> nodes, uint16_t level);
};

// The process's one history.
struct EditHistory {
    static constexpr size_t kMaxRecords = 100;

    bool initialised = false;
    std::vector<EditorAction> undo_list;  // oldest first
    std::vector<EditorAction> redo_list;  // undone last at the end
    std::vector<EditorAction> group;
    bool group_open = false;
    EditorState* editor = nullptr;
    // A node re-created by a redo or an undo gets a new id (ids are never
    // reused); older records keep naming the old one. Every id a record sends
    // is looked up here first, so those records still reach the live node.
    std::unordered_map<NodeId, NodeId> id_alias;
    // The same for subpatches a bulk record brought back under a new id.
    std::unordered_map<uint16_t, uint16_t> subpatch_alias;
};

EditHistory& editHistory();

// Start-up: empty lists, the editor attached, initialised set.
void initEditHistory(EditorState& editor);
// A loaded patch or a new project: every record dropped, lists empty again.
void resetEditHistory(EditorState& editor);
// Shut-down: frees every record, detaches the editor, clears initialised.
void freeUndoHistory();
void freeEditorAction(EditorAction& action);

// Stores a record that has already been performed (into the open group if
// there is one). Caps the undo list at 100 and empties the redo list.
Error undoPush(EditorAction action);
Error undo();
Error redo();

// Performs a record (first time and redo) and takes it back (undo); either may
// rewrite the record's ids. Every command the record needs is checked to fit
// the command ring first: when it does not, nothing is sent, nothing in the
// editor changes and CommandRingFull is returned (with a status-log line).
Error applyAction(EditorAction& action);
Error revertAction(EditorAction& action);

// Groups: everything pushed between the two calls becomes one record.
void openEditGroup();
Error closeEditGroup();

// The reply drain: the engine put converter `converter` into the cable of the
// newest matching Connect record of the undo list.
void recordInsertedConverter(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port,
                             NodeId converter);

// The reply drain: the engine refused the cable of the newest matching
// Connect record of the undo list, so undoing that record has nothing to take
// back.
void recordRefusedConnect(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port);

// The live id of a node an older record names (itself when it was never
// re-created).
NodeId resolveNodeAlias(NodeId id);
uint16_t resolveSubpatchAlias(uint16_t id);
// Records that `new_id` now stands for `old_id` (a node, a subpatch).
void addNodeAlias(NodeId old_id, NodeId new_id);
void addSubpatchAlias(uint16_t old_id, uint16_t new_id);

}  // namespace vt
