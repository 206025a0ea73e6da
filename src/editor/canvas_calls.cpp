/*
 * Keeps the editor's cable and node lists in step with the audio graph. Each edit pushes a command
 * onto the graph's command ring and updates the local list at once. The reply handlers then
 * correct the list from what the graph actually did, whether it refused a cable, inserted a
 * converter or added a node. Undo and redo always report that there is nothing to do. The
 * placement step only returns the canvas to idle, and the attenuverter, preview and history calls
 * do nothing.
 */
#include "editor/canvas_calls.h"

#include "editor/canvas_records.h"

namespace vt {

namespace {

// Removes the first match by moving the last cable into its slot, so the list order is not kept;
// no match leaves the list as it is.
void removeConnection(EditorState& e, NodeId s, uint8_t sp, NodeId t, uint8_t tp) {
    auto& list = e.connections;
    for (size_t i = 0; i < list.size(); ++i) {
        const Connection& c = list[i];
        if (c.source == s && c.target == t && c.source_port == sp && c.target_port == tp) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

}  // namespace

void canvasConnect(EditorState& e, const PortHit& a, const PortHit& b) {
    // Two inputs or two outputs make no cable; otherwise the output end becomes the source,
    // whichever end was pressed first.
    if (a.is_output == b.is_output) return;
    const PortHit& s = a.is_output ? a : b;
    const PortHit& t = a.is_output ? b : a;
    e.graph->command_ring->push(GraphCommand::connect(s.node, s.port, t.node, t.port));
    e.connections.push_back({s.node, t.node, s.port, t.port});
}

void canvasInsertAttenuverter(EditorState&, const Connection&) {}

void canvasDisconnectAtPort(EditorState& e, const PortHit& port) {
    // Walks from the end with a copy of each cable, because removal swaps the last entry into the
    // freed slot.
    for (size_t i = e.connections.size(); i-- > 0;) {
        const Connection c = e.connections[i];
        const bool match = port.is_output ? (c.source == port.node && c.source_port == port.port)
                                          : (c.target == port.node && c.target_port == port.port);
        if (!match) continue;
        e.graph->command_ring->push(GraphCommand::disconnect(c.source, c.source_port, c.target, c.target_port));
        removeConnection(e, c.source, c.source_port, c.target, c.target_port);
    }
}

void canvasDeleteSelection(EditorState& e) {
    for (NodeId id : e.selection) {
        e.graph->command_ring->push(GraphCommand::removeNode(id));
        e.gui_nodes.erase(id);
        // Walking backwards means the swap only brings in an entry that has already been checked,
        // so no cable of a deleted node is missed.
        for (size_t i = e.connections.size(); i-- > 0;) {
            if (e.connections[i].source != id && e.connections[i].target != id) continue;
            e.connections[i] = e.connections.back();
            e.connections.pop_back();
        }
    }
}

Error canvasUndo(EditorState&) { return Error::NothingToUndo; }
Error canvasRedo(EditorState&) { return Error::NothingToRedo; }

void canvasPlacementStep(EditorState& e) { e.canvas_mode = CanvasMode::Idle; }

void canvasNodeAdded(EditorState& e, NodeId id, bool ok) {
    auto& pending = e.pending_placements;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].id != id) continue;
        if (ok) {
            // A confirmed node gets its box at (0, 0) in the subpatch now open; a refused one is
            // only dropped from the pending list.
            auto gui = dispatchSetupGUI(e.graph->node_slots[id], 0, 0);
            if (!gui) return;
            gui->subpatch_id = e.current_subpatch;
            e.gui_nodes[id] = *gui;
        }
        pending[i] = pending.back();
        pending.pop_back();
        return;
    }
}

void canvasConnected(EditorState& e, const GraphReply& r) {
    // A failed connect undoes the cable that was listed early. When the graph put a converter
    // between the two ends, the direct cable is replaced by two cables that meet at the
    // converter's port 0.
    if (!r.ok || r.converter != 0) removeConnection(e, r.source, r.source_port, r.target, r.target_port);
    if (r.ok && r.converter != 0) {
        e.connections.push_back({r.source, r.converter, r.source_port, 0});
        e.connections.push_back({r.converter, r.target, 0, r.target_port});
    }
}

void canvasDisconnected(EditorState& e, const GraphReply& r) {
    removeConnection(e, r.source, r.source_port, r.target, r.target_port);
}

NodeGUI* canvasPlacementPreview(EditorState&, NodeId*) { return nullptr; }

void resetEditHistory() {}

}  // namespace vt
