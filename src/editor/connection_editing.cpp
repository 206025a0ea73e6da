/*
 * Keeps the editor's mirror of the cable list in step with the engine graph and turns UI cable and
 * node edits into undoable editor actions. Edits go through applyAction followed by undoPush; raw
 * engine commands go into the graph's command ring, whose free room is checked before anything is
 * pushed. Ends on subpatch containers are followed to the inner boundary or control node before
 * connecting or disconnecting. Engine replies correct the mirror: refused connects are dropped, a
 * converter insertion splits the cable in two, and disconnects the engine made on its own are
 * removed. initEditorServices gives panels callbacks that reach the editor through a context
 * pointer.
 */
#include "editor/connection_editing.h"

#include <algorithm>
#include <cmath>

#include "editor/document_edits.h"
#include "editor/edit_history.h"
#include "editor/node_placement.h"
#include "editor/subpatch_navigation.h"
#include "engine/log.h"
#include "engine/status_log.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "render/ui_input.h"

namespace vt {

namespace {

bool sameCable(const Connection& a, const Connection& b) {
    return a.source == b.source && a.target == b.target && a.source_port == b.source_port &&
           a.target_port == b.target_port;
}

// Null for id 0, ids at or beyond kMaxNodes and empty slots (slot id 0), so callers may pass any
// id.
const Node* liveNode(const Graph& g, NodeId id) {
    if (id == 0 || id >= kMaxNodes || g.node_slots[id].id == 0) return nullptr;
    return &g.node_slots[id];
}

bool isContainer(const Graph& g, NodeId id) {
    const Node* n = liveNode(g, id);
    return n && n->node_type == NodeType::SubpatchContainer;
}

// The subpatch a control node belongs to, 0 for any other type; knob and slider read the same
// state type.
uint16_t controlSubpatch(const Node& n) {
    switch (n.node_type) {
        case NodeType::SubpatchKnob:
        case NodeType::SubpatchSlider: return n.stateAs<SubpatchKnob::State>().subpatch_id;
        case NodeType::SubpatchIntKnob: return n.stateAs<SubpatchIntKnob::State>().subpatch_id;
        default: return 0;
    }
}

// Needs an editor attached as well as initialisation; connectPortsFromUi checks initialisation
// alone.
bool historyReady() {
    const EditHistory& h = editHistory();
    return h.initialised && h.editor;
}

// Follows a container end to the inner node it stands for; false when there
// is none (the edit is then dropped without a word).
bool resolveEnd(const Graph& g, NodeId& node, uint8_t& port, bool is_output) {
    // A non-container end passes through unchanged.
    if (!isContainer(g, node)) return true;
    auto inner = resolveContainerPort(g, node, port, is_output);
    if (!inner) return false;
    node = *inner;
    // The inner node is then addressed on its port 0.
    port = 0;
    return true;
}

// One undoable Disconnect per matching cable, walking from the end so that a
// removal only moves an entry already visited. With `hides_input` the last
// cut, which leaves the input empty, is the one that hides it.
template <class Match>
void disconnectMatching(EditorState& editor, const char* what, Match match, bool hides_input = false) {
    // last stays equal to the size, matching no index, unless hides_input; then it is the first
    // match from the front, which the backward walk reaches last.
    size_t last = editor.connections.size();
    if (hides_input)
        for (size_t i = 0; i < editor.connections.size() && last == editor.connections.size(); ++i)
            if (match(editor.connections[i])) last = i;
    for (size_t i = editor.connections.size(); i-- > 0;) {
        // Skips indices past the end when earlier actions shrank the list by more than one entry.
        if (i >= editor.connections.size()) continue;
        // Copied, since the action below can change the list it came from.
        const Connection c = editor.connections[i];
        if (!match(c)) continue;
        if (!historyReady()) {
            logError("%serror.%s", what, errorName(Error::NotInitialized));
            continue;
        }
        EditorAction a = EditorAction::disconnect(c.source, c.target, c.source_port, c.target_port);
        // Only the cable at index last carries hides_input.
        a.hides_input = i == last;
        Error e = applyAction(a);
        if (!ok(e)) {
            // The ring is full: the rest would fail the same way.
            logError("%serror.%s", what, errorName(e));
            return;
        }
        e = undoPush(std::move(a));
        if (!ok(e)) logError("%serror.%s", what, errorName(e));
    }
}

}  // namespace

// Logs to the status log and returns the error, so callers can report and return in one
// expression.
Error reportCommandRingFull() {
    statusLogAppend("Graph command ring full: edit not sent");
    return Error::CommandRingFull;
}

// One slot stays empty, so the ring holds at most kSlots - 1 commands: with kSlots 8 and 3 queued,
// a batch of 4 fits and 5 does not.
bool commandRingHasRoom(const Graph& g, size_t count) {
    const GraphCommandRing& r = *g.command_ring;
    return count <= GraphCommandRing::kSlots - 1 - r.size();
}

// All or nothing: no command is pushed unless the whole batch fits.
Error sendGraphCommands(Graph& g, const GraphCommand* commands, size_t count) {
    if (!commandRingHasRoom(g, count)) return reportCommandRingFull();
    for (size_t i = 0; i < count; ++i) g.command_ring->push(commands[i]);
    return Error::None;
}

// Swap-and-pop: list order is not kept, and only the first matching entry goes.
bool removeConnection(EditorState& editor, const Connection& c) {
    auto& list = editor.connections;
    for (size_t i = 0; i < list.size(); ++i) {
        if (sameCable(list[i], c)) {
            list[i] = list.back();
            list.pop_back();
            return true;
        }
    }
    return false;
}

// The pending disconnect records are dropped too, since the rebuilt list already reflects the
// graph; every slot from 1 to kMaxNodes - 1 with an outgoing table contributes one entry per
// target end.
void rebuildConnectionList(EditorState& editor) {
    editor.connections.clear();
    editor.disconnects_sent.clear();
    const Graph& g = *editor.graph;
    for (NodeId s = 1; s < kMaxNodes; ++s) {
        const PortConnections* ports = g.outgoing.nodes[s];
        if (!ports) continue;
        for (const PortEntry& p : *ports)
            for (const ConnectionEnd& t : p.list) editor.connections.push_back({s, t.node, p.port, t.port});
    }
}

// Output ports always map to a SubpatchOutput node; input ports below num_inputs + num_outputs map
// to a SubpatchInput node; higher input ports are mod ports, found on a control node of the same
// subpatch with that mod port index. With 2 inputs and 1 output, input ports 0-2 are searched
// among SubpatchInput nodes and 3 upward among control nodes. Only ids below next_node_id are
// scanned.
std::optional<NodeId> resolveContainerPort(const Graph& g, NodeId container, uint8_t port, bool is_output) {
    if (!isContainer(g, container)) return std::nullopt;
    const auto& st = g.node_slots[container].stateAs<SubpatchContainer::State>();
    const uint16_t sub = st.subpatch_id;
    const unsigned boundary = unsigned(st.num_inputs) + st.num_outputs;
    const NodeId end = std::min<NodeId>(g.next_node_id, kMaxNodes);
    if (is_output || port < boundary) {
        const NodeType want = is_output ? NodeType::SubpatchOutput : NodeType::SubpatchInput;
        for (NodeId id = 1; id < end; ++id) {
            const Node& n = g.node_slots[id];
            if (n.id == 0 || n.node_type != want) continue;
            const auto& b = n.stateAs<SubpatchPortState>();
            if (b.subpatch_id == sub && b.container_port_index == port) return id;
        }
        return std::nullopt;
    }
    for (NodeId id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        // A null index means the node has no container mod port.
        const uint8_t* index = n.id ? containerModPortOf(n).index : nullptr;
        if (index && *index == port && controlSubpatch(n) == sub) return id;
    }
    return std::nullopt;
}

// Rebuilt from scratch on each call.
void refreshSubpatchContainers(EditorState& editor) {
    editor.subpatch_containers.clear();
    const Graph& g = *editor.graph;
    const NodeId end = std::min<NodeId>(nextNodeId(*editor.graph), kMaxNodes);
    for (NodeId id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        if (n.id == 0 || n.node_type != NodeType::SubpatchContainer) continue;
        // Ascending ids: the first container of a subpatch wins.
        editor.subpatch_containers.try_emplace(n.stateAs<SubpatchContainer::State>().subpatch_id, id);
    }
}

// Subpatch 0 never has a container here.
std::optional<NodeId> containerOfSubpatch(const EditorState& editor, uint16_t subpatch) {
    if (subpatch == 0) return std::nullopt;
    auto it = editor.subpatch_containers.find(subpatch);
    if (it == editor.subpatch_containers.end()) return std::nullopt;
    return it->second;
}

// The order of a and b does not matter; two ends of the same direction are ignored, and an end
// that resolves to nothing drops the connect without a log.
void connectPortsFromUi(EditorState& editor, PortRef a, PortRef b) {
    if (a.is_output == b.is_output) return;
    PortRef src = a.is_output ? a : b;
    PortRef dst = a.is_output ? b : a;
    const Graph& g = *editor.graph;
    if (!resolveEnd(g, src.node, src.port, true)) return;
    if (!resolveEnd(g, dst.node, dst.port, false)) return;
    const char* what = "Failed to connect ports: ";
    if (!editHistory().initialised) {
        logError("%serror.%s", what, errorName(Error::NotInitialized));
        return;
    }
    EditorAction action = EditorAction::connect(src.node, dst.node, src.port, dst.port);
    Error e = applyAction(action);
    if (ok(e)) e = undoPush(std::move(action));
    if (!ok(e)) logError("%serror.%s", what, errorName(e));
}

// Removes every cable at that port, the port being an output or an input.
void disconnectPortFromUi(EditorState& editor, PortRef port) {
    if (!resolveEnd(*editor.graph, port.node, port.port, port.is_output)) return;
    disconnectMatching(editor, "Failed to disconnect ports: ", [&](const Connection& c) {
        return port.is_output ? c.source == port.node && c.source_port == port.port
                              : c.target == port.node && c.target_port == port.port;
    });
}

// The last cable removed from the input is the one that hides it.
void disconnectModPort(EditorState& editor, NodeId node, uint8_t input) {
    disconnectMatching(
        editor, "Failed to disconnect mod port: ",
        [&](const Connection& c) { return c.target == node && c.target_port == input; }, true);
}

// The new node goes at the mouse cell read now; the group makes the whole insertion undo as one
// step, and the lambda's early returns still reach closeEditGroup.
void insertAttenuverter(EditorState& editor, Connection cable) {
    const int32_t cx = worldToCell(ui_input.mouse_world_x);
    const int32_t cy = worldToCell(ui_input.mouse_world_y);
    openEditGroup();
    const EditHistory& h = editHistory();
    [&] {
        const char* what = "Failed to disconnect edge for attenuverter insert: ";
        if (!h.initialised) {
            logError("%serror.%s", what, errorName(Error::NotInitialized));
            return;
        }
        // All four edits or none: a half-sent insertion would leave the cable
        // cut with nothing in its place.
        if (!commandRingHasRoom(*editor.graph, 4)) {
            logError("%serror.%s", what, errorName(reportCommandRingFull()));
            return;
        }
        EditorAction cut = EditorAction::disconnect(cable.source, cable.target, cable.source_port, cable.target_port);
        Error e = applyAction(cut);
        if (ok(e)) e = undoPush(std::move(cut));
        if (!ok(e)) {
            logError("%serror.%s", what, errorName(e));
            return;
        }
        what = "Failed to create attenuverter: ";
        // Adding a node also needs an editor attached, which the disconnect did not.
        if (!h.initialised || !h.editor) {
            logError("%serror.%s", what, errorName(Error::NotInitialized));
            return;
        }
        EditorAction add = EditorAction::addNode(cx, cy, NodeType::Attenuverter, 0, editor.current_subpatch);
        e = applyAction(add);
        // The new node's id is read after applyAction and before the action is moved into the
        // history.
        const NodeId n = add.node_id;
        if (ok(e)) e = undoPush(std::move(add));
        if (!ok(e)) {
            logError("%serror.%s", what, errorName(e));
            return;
        }
        const struct {
            const char* what;
            EditorAction action;
        } links[] = {
            {"Failed to connect source to attenuverter: ",
             EditorAction::connect(cable.source, n, cable.source_port, 0)},
            {"Failed to connect attenuverter to target: ",
             EditorAction::connect(n, cable.target, 0, cable.target_port)},
        };
        // Both links are tried even if the first fails; failures are only logged.
        for (auto link : links) {
            e = applyAction(link.action);
            if (ok(e)) e = undoPush(std::move(link.action));
            if (!ok(e)) logError("%serror.%s", link.what, errorName(e));
        }
    }();
    closeEditGroup();
}

// A raw engine command with no history entry; the box and the mirrored cables go only once the
// command is queued, and a full ring changes nothing.
Error engineRemoveNode(EditorState& editor, NodeId id) {
    const GraphCommand cmd = GraphCommand::removeNode(id);
    if (Error e = sendGraphCommands(*editor.graph, &cmd, 1); !ok(e)) return e;
    editor.gui_nodes.erase(id);
    auto& list = editor.connections;
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].source == id || list[i].target == id) {
            list[i] = list.back();
            list.pop_back();
        }
    }
    return Error::None;
}

void deleteSelection(EditorState& editor) {
    if (editor.selection.empty()) return;
    const Graph& g = *editor.graph;
    bool has_container = false;
    // A single container in the selection sends the whole selection down the one-document path.
    for (NodeId id : editor.selection) has_container |= isContainer(g, id);
    if (has_container) {
        // A container takes its subpatch with it: the nodes go as one
        // document, which an undo merges back whole.
        removeNodesAsOneStep(editor, std::vector<NodeId>(editor.selection.begin(), editor.selection.end()),
                             "Failed to remove nodes: ");
        editor.selection.clear();
        return;
    }
    // One group for the whole delete: undoing it brings every node back and,
    // through the id aliases, the cables between them too.
    openEditGroup();
    for (NodeId id : editor.selection) {
        if (!historyReady()) {
            logError("Failed to remove node %u: error.%s", unsigned(id), errorName(Error::NotInitialized));
            continue;
        }
        std::vector<Connection> cables;
        for (const Connection& c : editor.connections)
            if (c.source == id || c.target == id) cables.push_back(c);
        // Position and subpatch stay 0 when the node has no box.
        int32_t x = 0, y = 0;
        uint16_t sub = 0;
        if (auto it = editor.gui_nodes.find(id); it != editor.gui_nodes.end()) {
            x = it->second.x;
            y = it->second.y;
            sub = it->second.subpatch_id;
        }
        const Node* n = liveNode(g, id);
        // The node's cables travel in the action, so an undo can restore them with it.
        EditorAction action =
            EditorAction::removeNode(std::move(cables), x, y, id, n ? n->node_type : NodeType::Empty, sub);
        Error e = applyAction(action);
        if (ok(e)) e = undoPush(std::move(action));
        if (!ok(e)) logError("Failed to remove node %u: error.%s", unsigned(id), errorName(e));
    }
    closeEditGroup();
    editor.selection.clear();
}

void applyConnectionReply(EditorState& editor, const GraphReply& r) {
    const Connection cable{r.source, r.target, r.source_port, r.target_port};
    switch (r.kind()) {
        // An accepted connect without a converter leaves the mirror as it is.
        case GraphReplyKind::connected:
            if (!r.ok) {
                removeConnection(editor, cable);
                recordRefusedConnect(r.source, r.source_port, r.target, r.target_port);
            } else if (r.converter != 0) {
                removeConnection(editor, cable);
                // The cable is replaced by two through the converter's port 0, so the mirror
                // matches the engine.
                editor.connections.push_back({r.source, r.converter, r.source_port, 0});
                editor.connections.push_back({r.converter, r.target, 0, r.target_port});
                recordInsertedConverter(r.source, r.source_port, r.target, r.target_port, r.converter);
            }
            break;
        case GraphReplyKind::disconnected: {
            auto& sent = editor.disconnects_sent;
            auto it = std::find_if(sent.begin(), sent.end(), [&](const Connection& c) { return sameCable(c, cable); });
            if (it == sent.end()) {
                removeConnection(editor, cable);  // dropped by the engine itself
            } else {
                *it = sent.back();
                sent.pop_back();
            }
            break;
        }
        default: break;
    }
}

// The callbacks capture nothing and reach the editor through ctx, so the editor must outlive the
// panel's use of them.
void initEditorServices(EditorState& editor) {
    PanelServices& s = editor.panel.services;
    s.ctx = &editor;
    s.disconnect_mod_port = [](void* ctx, NodeId node, uint8_t input) {
        disconnectModPort(*static_cast<EditorState*>(ctx), node, input);
    };
    s.resolve_container_port = [](void* ctx, NodeId container, uint8_t port, bool is_output) {
        return resolveContainerPort(*static_cast<EditorState*>(ctx)->graph, container, port, is_output);
    };
    s.subpatch_name = [](void* ctx, uint16_t subpatch) -> std::string_view {
        const auto& entries = static_cast<EditorState*>(ctx)->subpatch_entries;
        auto it = entries.find(subpatch);
        if (it == entries.end()) return {};
        // An unknown subpatch gives an empty view, and the length is clamped to the name buffer's
        // size.
        return {it->second.name, std::min<size_t>(it->second.name_len, sizeof it->second.name)};
    };
}

}  // namespace vt
