#include "editor/edit_history.h"

#include "editor/connection_editing.h"
#include "editor/document_edits.h"
#include "editor/patch_files.h"
#include "engine/log.h"

namespace vt {

EditorAction EditorAction::addNode(int32_t x, int32_t y, NodeType type, NodeId id, uint16_t subpatch) {
    EditorAction a;
    a.kind = EditorActionKind::AddNode;
    a.grid_x = x;
    a.grid_y = y;
    a.node_type = type;
    a.node_id = id;
    a.subpatch_id = subpatch;
    return a;
}
EditorAction EditorAction::removeNode(std::vector<Connection> cables, int32_t x, int32_t y, NodeId id, NodeType type,
                                      uint16_t subpatch) {
    EditorAction a = addNode(x, y, type, id, subpatch);
    a.kind = EditorActionKind::RemoveNode;
    a.connections = std::move(cables);
    return a;
}
EditorAction EditorAction::connect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port) {
    EditorAction a;
    a.kind = EditorActionKind::Connect;
    a.source = source;
    a.target = target;
    a.source_port = source_port;
    a.target_port = target_port;
    return a;
}
EditorAction EditorAction::disconnect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port) {
    EditorAction a = connect(source, target, source_port, target_port);
    a.kind = EditorActionKind::Disconnect;
    return a;
}
EditorAction EditorAction::group(std::vector<EditorAction> children) {
    EditorAction a;
    a.kind = EditorActionKind::Group;
    a.children = std::move(children);
    return a;
}

EditorAction EditorAction::addNodes(std::vector<NodeId> nodes, uint16_t level) {
    EditorAction a;
    a.kind = EditorActionKind::AddNodes;
    a.nodes = std::move(nodes);
    a.subpatch_id = level;
    return a;
}
EditorAction EditorAction::removeNodes(std::vector<NodeId> nodes, uint16_t level) {
    EditorAction a = addNodes(std::move(nodes), level);
    a.kind = EditorActionKind::RemoveNodes;
    return a;
}

EditHistory& editHistory() {
    static EditHistory h;
    return h;
}

void resetEditHistory(EditorState& editor) {
    EditHistory& h = editHistory();
    h.undo_list.clear();
    h.redo_list.clear();
    h.group.clear();
    h.group_open = false;
    h.id_alias.clear();
    h.subpatch_alias.clear();
    h.editor = &editor;
    h.initialised = true;
}

void initEditHistory(EditorState& editor) { resetEditHistory(editor); }

void freeEditorAction(EditorAction& action) {
    action.connections.clear();
    action.connections.shrink_to_fit();
    action.nodes = {};
    action.document = {};
    for (EditorAction& child : action.children) freeEditorAction(child);
    action.children.clear();
    action.children.shrink_to_fit();
}

void freeUndoHistory() {
    EditHistory& h = editHistory();
    h.undo_list = {};
    h.redo_list = {};
    h.group = {};
    h.group_open = false;
    h.id_alias = {};
    h.subpatch_alias = {};
    h.editor = nullptr;
    h.initialised = false;
}

NodeId resolveNodeAlias(NodeId id) {
    const auto& alias = editHistory().id_alias;
    // Ids are never reused, so every step goes to a newer id and the walk ends.
    for (auto it = alias.find(id); it != alias.end(); it = alias.find(id)) id = it->second;
    return id;
}

uint16_t resolveSubpatchAlias(uint16_t id) {
    const EditHistory& h = editHistory();
    const auto& alias = h.subpatch_alias;
    // A subpatch brought back takes an id no live level has; a later one
    // may in turn stand for it, so the walk follows the chain, once per id.
    // A level that exists is the one meant (an id given out again after its
    // level went names the new level).
    for (size_t steps = alias.size(); steps-- > 0;) {
        if (h.editor && h.editor->subpatch_entries.contains(id)) break;
        auto it = alias.find(id);
        if (it == alias.end()) break;
        id = it->second;
    }
    return id;
}

void addNodeAlias(NodeId old_id, NodeId new_id) {
    if (old_id != 0 && old_id != new_id) editHistory().id_alias[old_id] = new_id;
}

void addSubpatchAlias(uint16_t old_id, uint16_t new_id) {
    if (old_id != 0 && old_id != new_id) editHistory().subpatch_alias[old_id] = new_id;
}

namespace {

void addAlias(NodeId old_id, NodeId new_id) { addNodeAlias(old_id, new_id); }

// Rewrites the ids a record names to the nodes alive now.
void resolveIds(EditorAction& a) {
    a.node_id = a.node_id ? resolveNodeAlias(a.node_id) : 0;
    a.source = a.source ? resolveNodeAlias(a.source) : 0;
    a.target = a.target ? resolveNodeAlias(a.target) : 0;
    a.inserted = a.inserted ? resolveNodeAlias(a.inserted) : 0;
    a.subpatch_id = resolveSubpatchAlias(a.subpatch_id);
    // A bulk record's cables name its own nodes by the ids of its document;
    // bringing them back maps those ends itself.
    if (a.kind == EditorActionKind::AddNodes || a.kind == EditorActionKind::RemoveNodes) return;
    for (Connection& c : a.connections) {
        c.source = resolveNodeAlias(c.source);
        c.target = resolveNodeAlias(c.target);
    }
}

// Commands a record sends when performed (`revert` false) or taken back.
size_t commandCount(const EditorAction& a, bool revert) {
    switch (a.kind) {
        case EditorActionKind::AddNode: return revert ? (a.node_id != 0) : 1;
        case EditorActionKind::RemoveNode: return revert ? 1 + a.connections.size() : 1;
        case EditorActionKind::Connect:
            if (!revert) return 1;
            return a.refused ? 0 : a.inserted != 0 ? 3 : 1;
        case EditorActionKind::Disconnect: return 1;
        // Bulk records edit the graph under the edit lock, not by command.
        case EditorActionKind::AddNodes:
        case EditorActionKind::RemoveNodes: return 0;
        case EditorActionKind::Group: {
            size_t n = 0;
            for (const EditorAction& c : a.children) n += commandCount(c, revert);
            return n;
        }
    }
    return 0;
}

Error checkRoom(EditorState& editor, const EditorAction& a, bool revert) {
    const size_t n = commandCount(a, revert);
    return commandRingHasRoom(*editor.graph, n) ? Error::None : reportCommandRingFull();
}

Error send(EditorState& editor, GraphCommand cmd) { return sendGraphCommands(*editor.graph, &cmd, 1); }

// A node's level that no longer exists (its container went by an edit the
// history does not hold): nothing may be made there, as no canvas shows it.
bool levelGone(const EditorState& editor, uint16_t subpatch) {
    return subpatch != 0 && !editor.subpatch_entries.contains(subpatch);
}

void logLevelGone(const EditorAction& a) {
    const std::string_view type = nodeTypeName(a.node_type);
    logWarning("Not re-creating a %.*s node: its subpatch %u no longer exists", static_cast<int>(type.size()),
               type.data(), unsigned(a.subpatch_id));
}

// Asks the engine for a node of the record's type at the record's cell; 0
// when its level is gone (logged).
Result<NodeId> requestNode(EditorState& editor, const EditorAction& a) {
    if (levelGone(editor, a.subpatch_id)) {
        logLevelGone(a);
        return NodeId{0};
    }
    auto id = takeNodeId(*editor.graph);
    if (!id) return id;
    if (Error e = send(editor, GraphCommand::addNode(a.node_type, *id)); !ok(e)) return std::unexpected(e);
    editor.pending_placements.push_back(
        {a.grid_x, a.grid_y, *id, a.node_type, a.subpatch_id, 0, false, a.data, a.visible_mod_ports});
    return *id;
}

// Keeps the field values of a node about to be removed, so that the node the
// record re-creates has them back. A plugin node is left out: the record
// cannot say which plugin the re-created node hosts. The edit lock keeps the
// audio thread from writing the state while it is copied.
void keepNodeData(EditorState& editor, EditorAction& a) {
    Graph& g = *editor.graph;
    if (a.node_id == 0 || a.node_id >= kMaxNodes || a.node_type == NodeType::PluginNode) return;
    const Node& n = g.node_slots[a.node_id];
    if (n.id != a.node_id || n.node_type != a.node_type) return;
    if (auto gui = editor.gui_nodes.find(a.node_id); gui != editor.gui_nodes.end())
        a.visible_mod_ports = visibleModPorts(gui->second, a.node_type);
    beginGraphEdit(g);
    a.data = snapshotNodeData(n);
    endGraphEdit(g);
}

Error connectCable(EditorState& editor, const Connection& c) {
    Error e = send(editor, GraphCommand::connect(c.source, c.source_port, c.target, c.target_port));
    if (!ok(e)) return e;
    editor.connections.push_back(c);
    // A cable to a modulation input shows that input, or it would end at
    // nothing; a box still awaited shows it when it is built.
    showCabledInput(editor, c);
    return e;
}

Error disconnectCable(EditorState& editor, const Connection& c) {
    Error e = send(editor, GraphCommand::disconnect(c.source, c.source_port, c.target, c.target_port));
    if (!ok(e)) return e;
    removeConnection(editor, c);
    editor.disconnects_sent.push_back(c);
    return e;
}

Connection cableOf(const EditorAction& a) { return {a.source, a.target, a.source_port, a.target_port}; }

Error apply(EditorState& editor, EditorAction& a) {
    resolveIds(a);
    switch (a.kind) {
        case EditorActionKind::AddNode: {
            auto id = requestNode(editor, a);
            if (!id) return id.error();
            // Refused (its level is gone): an undo has nothing to take back.
            if (*id != 0) addAlias(a.node_id, *id);
            a.node_id = *id;
            return Error::None;
        }
        case EditorActionKind::RemoveNode: {
            keepNodeData(editor, a);
            const Error e = engineRemoveNode(editor, a.node_id);
            if (ok(e)) refreshLevelOf(editor, a.node_type, a.subpatch_id);
            return e;
        }
        case EditorActionKind::AddNodes: return bringBackNodes(editor, a);
        case EditorActionKind::RemoveNodes: return takeOutNodes(editor, a);
        case EditorActionKind::Connect:
            a.refused = false;
            return connectCable(editor, cableOf(a));
        case EditorActionKind::Disconnect: {
            const Error e = disconnectCable(editor, cableOf(a));
            if (ok(e) && a.hides_input) hideCutInput(editor, cableOf(a));
            return e;
        }
        case EditorActionKind::Group:
            for (EditorAction& c : a.children)
                if (Error e = apply(editor, c); !ok(e)) return e;
            return Error::None;
    }
    return Error::None;
}

Error revert(EditorState& editor, EditorAction& a) {
    resolveIds(a);
    switch (a.kind) {
        case EditorActionKind::AddNode:
            if (a.node_id == 0) return Error::None;
            keepNodeData(editor, a);
            if (const Error e = engineRemoveNode(editor, a.node_id); !ok(e)) return e;
            refreshLevelOf(editor, a.node_type, a.subpatch_id);
            return Error::None;
        case EditorActionKind::AddNodes: return takeOutNodes(editor, a);
        case EditorActionKind::RemoveNodes: return bringBackNodes(editor, a);
        case EditorActionKind::RemoveNode: {
            auto id = requestNode(editor, a);
            if (!id) return id.error();
            // Its level is gone: neither the node nor its cables come back.
            if (*id == 0) return Error::None;
            addAlias(a.node_id, *id);
            a.node_id = *id;
            // The ends naming the old id, and any other re-created node, now
            // name the live nodes.
            resolveIds(a);
            for (const Connection& c : a.connections)
                if (Error e = connectCable(editor, c); !ok(e)) return e;
            return Error::None;
        }
        case EditorActionKind::Connect:
            // The engine made no cable: a disconnect could only take away an
            // equal cable made before.
            if (a.refused) return Error::None;
            if (a.inserted != 0) {
                const NodeId c = a.inserted;
                if (Error e = disconnectCable(editor, {a.source, c, a.source_port, 0}); !ok(e)) return e;
                if (Error e = disconnectCable(editor, {c, a.target, 0, a.target_port}); !ok(e)) return e;
                if (Error e = engineRemoveNode(editor, c); !ok(e)) return e;
                a.removed_converter = c;
                a.inserted = 0;
                return Error::None;
            }
            return disconnectCable(editor, cableOf(a));
        case EditorActionKind::Disconnect: return connectCable(editor, cableOf(a));
        case EditorActionKind::Group:
            for (size_t i = a.children.size(); i-- > 0;)
                if (Error e = revert(editor, a.children[i]); !ok(e)) return e;
            return Error::None;
    }
    return Error::None;
}

}  // namespace

Error applyAction(EditorAction& action) {
    EditorState* editor = editHistory().editor;
    if (!editor) return Error::None;
    if (Error e = checkRoom(*editor, action, false); !ok(e)) return e;
    return apply(*editor, action);
}

Error revertAction(EditorAction& action) {
    EditorState* editor = editHistory().editor;
    if (!editor) return Error::None;
    if (Error e = checkRoom(*editor, action, true); !ok(e)) return e;
    return revert(*editor, action);
}

Error undoPush(EditorAction action) {
    EditHistory& h = editHistory();
    if (!h.initialised) return Error::NotInitialized;
    if (h.group_open) {
        h.group.push_back(std::move(action));
        return Error::None;
    }
    h.undo_list.push_back(std::move(action));
    h.redo_list.clear();
    if (h.undo_list.size() > EditHistory::kMaxRecords) h.undo_list.erase(h.undo_list.begin());
    return Error::None;
}

namespace {

// Moves the newest record of `from` to `to` once `perform` has carried it
// out; a record that could not be carried out stays where it is.
Error step(std::vector<EditorAction>& from, std::vector<EditorAction>& to, Error when_empty,
           Error (*perform)(EditorAction&)) {
    if (!editHistory().initialised) return Error::NotInitialized;
    if (from.empty()) return when_empty;
    if (Error e = perform(from.back()); !ok(e)) return e;
    to.push_back(std::move(from.back()));
    from.pop_back();
    return Error::None;
}

}  // namespace

Error undo() {
    EditHistory& h = editHistory();
    return step(h.undo_list, h.redo_list, Error::NothingToUndo, revertAction);
}

// No cap here: every record on the redo list came off the undo list.
Error redo() {
    EditHistory& h = editHistory();
    return step(h.redo_list, h.undo_list, Error::NothingToRedo, applyAction);
}

void openEditGroup() {
    EditHistory& h = editHistory();
    h.group.clear();
    h.group_open = true;
}

Error closeEditGroup() {
    EditHistory& h = editHistory();
    h.group_open = false;
    if (h.group.empty()) return Error::None;
    std::vector<EditorAction> children = std::move(h.group);
    h.group.clear();
    return undoPush(EditorAction::group(std::move(children)));
}

namespace {

// The newest Connect record of the undo list with these ends: the one the
// engine's answer to a connect is about.
EditorAction* newestConnect(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port) {
    EditHistory& h = editHistory();
    if (!h.initialised) return nullptr;
    for (size_t i = h.undo_list.size(); i-- > 0;) {
        EditorAction& a = h.undo_list[i];
        if (a.kind == EditorActionKind::Connect && a.source == source && a.source_port == source_port &&
            a.target == target && a.target_port == target_port)
            return &a;
    }
    return nullptr;
}

// A Connect undone before the engine's answer was read could not take out the
// converter the engine put in; it goes now, as the undo would have taken it.
void takeOutLateConverter(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port,
                          NodeId converter) {
    EditHistory& h = editHistory();
    if (!h.initialised || !h.editor) return;
    for (size_t i = h.redo_list.size(); i-- > 0;) {
        EditorAction& a = h.redo_list[i];
        if (a.kind != EditorActionKind::Connect || a.source != source || a.source_port != source_port ||
            a.target != target || a.target_port != target_port)
            continue;
        EditorAction late = a;
        late.inserted = converter;
        if (ok(revertAction(late))) a.removed_converter = converter;
        return;
    }
}

}  // namespace

void recordInsertedConverter(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port,
                             NodeId converter) {
    EditorAction* a = newestConnect(source, source_port, target, target_port);
    if (!a) {
        takeOutLateConverter(source, source_port, target, target_port, converter);
        return;
    }
    // A redo's converter stands for the one the undo took out, in the records
    // (a delete of it) that name that one.
    addAlias(a->removed_converter, converter);
    a->removed_converter = 0;
    a->inserted = converter;
}

void recordRefusedConnect(NodeId source, uint8_t source_port, NodeId target, uint8_t target_port) {
    if (EditorAction* a = newestConnect(source, source_port, target, target_port)) a->refused = true;
}

}  // namespace vt
