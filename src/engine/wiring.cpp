/*
 * Makes and breaks connections between node ports and removes nodes, keeping the outgoing and
 * incoming maps, each port's connection count and the buffer index an input shares with its output
 * in step. connectPorts checks both ends and settles Generic ports through the typing code before
 * either map changes, then records the connection in both maps. disconnectPorts takes an entry out
 * of each map, returns nodes left without connections to their declared Generic ports and ends
 * notes held downstream of a lost Note input. removeNode copies a node's connections out of the
 * maps and then disconnects them one by one. Each of the three calls invalidateOrder first, and
 * connects and disconnects rebuild the portal map unless a connect asks to skip it.
 */
#include "engine/wiring.h"

#include "engine/node_create.h"

#include "engine/graph.h"
#include "engine/node_description.h"
#include "engine/log.h"
#include "engine/portals.h"
#include "engine/typing.h"

namespace vt {

namespace {

constexpr PortKind kGeneric = PortKind::Generic;

// Id 0 is never a node, and any id at or above nextNodeId has not been handed out yet.
bool knownId(Graph& g, NodeId id) { return id != 0 && id < nextNodeId(g); }

// Ids are checked before ports, so node_slots is only indexed with a known id; the source is
// checked against its outputs and the target against its inputs.
Error checkEnds(Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti) {
    if (!knownId(g, s) || !knownId(g, t)) return Error::NodeNotFound;
    if (so >= g.node_slots[s].outputs.size() || ti >= g.node_slots[t].inputs.size()) return Error::PortOutOfRange;
    return Error::None;
}

// Removes one end of a connection from a map, with the warnings that tell
// which part was missing.
bool removeEnd(ConnectionMap& map, NodeId node, uint8_t port, ConnectionEnd end, const char* side) {
    if (!findNode(map, node)) {
        logWarning("  Node %u not found in %s map", node, side);
        return false;
    }
    const ConnList* l = findList(map, node, port);
    if (!l) {
        logWarning("  Port %u not found in node %u's %s map", port, node, side);
        return false;
    }
    if (!listRemove(*const_cast<ConnList*>(l), end)) {
        logWarning("  No matching connection found to remove!");
        return false;
    }
    return true;
}

// A node with no connections_changed hook is skipped; both nodes are told even when only one side
// changed.
void notifyConnections(Node& s, Node& t) {
    if (s.connections_changed) s.connections_changed(&s);
    if (t.connections_changed) t.connections_changed(&t);
}

}  // namespace

// Only a Note input can leave notes hanging, so every other kind returns at once.
void inputLostSource(Graph& g, NodeId id, PortKind kind) {
    if (kind != PortKind::Note) return;
    // A walk along Note cables with a fixed queue, as it may run on the audio
    // thread; a cycle of Note cables visits each node once.
    constexpr size_t kMaxReached = 64;
    NodeId reached[kMaxReached];
    size_t count = 0;
    // reach skips an id it already holds, which is how a cycle ends; once 64 nodes are queued,
    // further ones are not added.
    auto reach = [&](NodeId n) {
        for (size_t i = 0; i < count; ++i)
            if (reached[i] == n) return;
        if (count < kMaxReached) reached[count++] = n;
    };
    reach(id);
    // count grows inside the loop, so nodes reached from the current one are visited after it in
    // the order they were found.
    for (size_t next = 0; next < count; ++next) {
        Node& node = g.node_slots[reached[next]];
        // A slot whose id is 0 is empty and has no notes or outputs to follow.
        if (node.id == 0) continue;
        if (const NodeTypeSpec* spec = nodeTypeSpec(node.node_type); spec && spec->hooks.end_notes)
            spec->hooks.end_notes(&node);
        for (size_t o = 0; o < node.outputs.size(); ++o) {
            if (node.outputs[o].kind != PortKind::Note) continue;
            if (const ConnList* l = findList(g.outgoing, node.id, static_cast<uint8_t>(o)))
                for (const ConnectionEnd& e : *l) reach(e.node);
        }
    }
}

// An input takes at most one connection, while an output may feed many. Typing is settled before
// either map changes, so a rejected connection leaves the graph as it was.
Error connectPorts(Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti, bool skip_portal_rebuild) {
    invalidateOrder(g);
    if (Error e = checkEnds(g, s, so, t, ti); !ok(e)) return e;
    Node& src = g.node_slots[s];
    Node& dst = g.node_slots[t];
    Port& out = src.outputs[so];
    Port& in = dst.inputs[ti];
    if (in.connection_count != 0) return Error::PortAlreadyConnected;

    // Both ends concrete: they must match. Otherwise k comes from the concrete end, or from a walk
    // from the source and then the target. A Generic Add output joined to an Audio input gives k =
    // Audio, and Add must accept Audio.
    const PortKind ks = out.kind, kt = in.kind;
    const bool out_generic = ks == kGeneric, in_generic = kt == kGeneric;
    if (!out_generic && !in_generic) {
        if (ks != kt) return Error::IncompatiblePortTypes;
    } else {
        std::optional<PortKind> k;
        if (!out_generic)
            k = ks;
        else if (!in_generic)
            k = kt;
        else if (!(k = findResolvedKind(g, s)))
            k = findResolvedKind(g, t);
        // When no kind is found anywhere, both ports stay Generic and the connection is still
        // recorded.
        if (k) {
            if (out_generic && !acceptsKind(src.node_type, *k)) return Error::IncompatiblePortTypes;
            if (in_generic && !acceptsKind(dst.node_type, *k)) return Error::IncompatiblePortTypes;
            // The new connection and every one the spread reaches must end up
            // with one kind at both ends, or an input would read a buffer
            // index through another kind's pool: checked before anything
            // changes.
            TypingSeed seeds[2];
            size_t n = 0;
            // Only Generic ends seed the spread, since a concrete end already holds k.
            if (out_generic) seeds[n++] = {s, *k};
            if (in_generic) seeds[n++] = {t, *k};
            const JoiningConnection joining{s, so, t, ti};
            if (Error e = settleGenericPorts(g, {seeds, n}, &joining); !ok(e)) return e;
        }
    }

    // Both halves or neither: a failure on the second map takes the first back.
    ConnList* outs = findOrAddList(g.outgoing, g.map_allocator, s, so);
    if (!outs || !listAppend(g.map_allocator, *outs, {t, ti})) return Error::OutOfMemory;
    ConnList* ins = findOrAddList(g.incoming, g.map_allocator, t, ti);
    if (!ins || !listAppend(g.map_allocator, *ins, {s, so})) {
        listPopBack(*outs);
        return Error::OutOfMemory;
    }
    out.connection_count++;
    in.connection_count++;
    // The settle gave the output its buffer before this connection was in the outgoing map, so
    // that buffer is copied to the input here.
    in.buffer = out.buffer;
    notifyConnections(src, dst);
    if (!skip_portal_rebuild) rebuildPortalMap(g);
    return Error::None;
}

Error disconnectPorts(Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti) {
    invalidateOrder(g);
    if (Error e = checkEnds(g, s, so, t, ti); !ok(e)) return e;
    // Both maps are tried separately, so a connection recorded on one side only is still cleaned
    // up; NotConnected comes only when neither side held it.
    bool out_found = removeEnd(g.outgoing, s, so, {t, ti}, "outgoing");
    bool in_found = removeEnd(g.incoming, t, ti, {s, so}, "incoming");
    if (!out_found && !in_found) return Error::NotConnected;
    Node& src = g.node_slots[s];
    Node& dst = g.node_slots[t];
    // Counts follow the lists: only a side that lost an entry counts down.
    const PortKind lost_kind = dst.inputs[ti].kind;
    bool lost = false;
    if (in_found) {
        Port& in = dst.inputs[ti];
        if (in.connection_count > 0) in.connection_count--;
        // An input whose last connection is gone reads buffer 0 and counts as having lost its
        // source.
        if (in.connection_count == 0) {
            in.buffer = 0;
            lost = true;
        }
    }
    if (out_found) {
        Port& out = src.outputs[so];
        if (out.connection_count > 0) out.connection_count--;
    }
    // Each node returns to its declared Generic ports only when it has no connection left.
    resetGenericPorts(g, s);
    resetGenericPorts(g, t);
    notifyConnections(src, dst);
    dst.flags |= kPortsChanged;
    src.flags |= kPortsChanged;
    if (lost) inputLostSource(g, t, lost_kind);
    rebuildPortalMap(g);
    return Error::None;
}

void removeNode(Graph& g, NodeId id) {
    invalidateOrder(g);
    if (!knownId(g, id) || g.node_slots[id].id == 0) return;

    struct Conn {
        NodeId s;
        uint8_t so;
        NodeId t;
        uint8_t ti;
    };
    // Counted up front so one allocation holds every connection; a connection to itself counts
    // once in each map. If the allocation fails, the node stays as it is.
    uint32_t count = nodeConnectionCount(g.outgoing, id) + nodeConnectionCount(g.incoming, id);
    Conn* conns = nullptr;
    if (count) {
        conns = g.allocator.make<Conn>(count);
        if (!conns) return;
    }
    uint32_t n = 0;
    // Disconnecting edits the maps, so the connections are copied out before any disconnect runs.
    if (const PortConnections* pc = findNode(g.outgoing, id))
        for (const PortEntry& pe : *pc)
            for (const ConnectionEnd& e : pe.list) conns[n++] = {id, pe.port, e.node, e.port};
    if (const PortConnections* pc = findNode(g.incoming, id))
        for (const PortEntry& pe : *pc)
            for (const ConnectionEnd& e : pe.list) conns[n++] = {e.node, e.port, id, pe.port};
    for (uint32_t i = 0; i < n; ++i) {
        // A connection to itself is collected twice; the second finds nothing.
        Error e = disconnectPorts(g, conns[i].s, conns[i].so, conns[i].t, conns[i].ti);
        // Any error other than NotConnected stops the removal, leaving the node in its slot
        // without the connections already undone.
        if (!ok(e) && e != Error::NotConnected) {
            g.allocator.release(conns, sizeof(Conn) * count);
            return;
        }
    }

    Node& node = g.node_slots[id];
    if (node.node_type == NodeType::PortalIn || node.node_type == NodeType::PortalOut) g.portal_nodes--;
    releaseNode(node, g.allocator);
    // state and pool survive the reset to an empty slot; every other field is cleared.
    void* state = node.state;
    BufferPool* pool = node.pool;
    node = emptySlot();
    node.state = state;
    node.pool = pool;
    dropNodeKey(g.outgoing, id);
    dropNodeKey(g.incoming, id);
    // Released with the size it was made with; conns is null when the node had no connections.
    g.allocator.release(conns, sizeof(Conn) * count);
}

}  // namespace vt
