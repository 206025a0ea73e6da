#include "engine/portals.h"

#include <cstring>

#include "engine/graph.h"
#include "engine/log.h"
#include "engine/typing.h"
#include "engine/wiring.h"

namespace vt {

namespace {

constexpr PortKind kGeneric = PortKind::Generic;

bool publish(Graph& g, std::string_view name, uint64_t buffer, PortKind kind, NodeId sender) {
    PortalMap& m = g.portals;
    for (uint32_t i = 0; i < m.len; ++i)
        if (m.entries[i].channel() == name) {
            m.entries[i].buffer = buffer;
            m.entries[i].kind = kind;
            m.entries[i].sender = sender;
            return true;
        }
    if (m.len == m.cap) {
        uint32_t ncap = m.cap ? m.cap * 2 : 8;
        PortalEntry* n = g.portal_allocator.make<PortalEntry>(ncap);
        if (!n) return false;
        if (m.len) std::memcpy(static_cast<void*>(n), m.entries, sizeof(PortalEntry) * m.len);
        g.portal_allocator.release(m.entries, sizeof(PortalEntry) * m.cap);
        m.entries = n;
        m.cap = ncap;
    }
    PortalEntry& e = m.entries[m.len++];
    std::memcpy(e.name, name.data(), name.size());
    e.name_len = static_cast<uint8_t>(name.size());
    e.buffer = buffer;
    e.kind = kind;
    e.sender = sender;
    return true;
}

// A Portal In fed by a Portal Out passes that channel on. Its input still
// shows what the Portal Out showed before this rebuild, so the channel takes
// the buffer and kind of the output at the head of the chain instead, found
// through the senders just entered. A chain that ends at a channel without a
// sender, or loops back on itself, leaves no sender: a loop would otherwise
// keep a buffer going round after its owner has given it back.
bool traceSender(const Graph& g, NodeId sender, uint64_t& buffer, PortKind& kind) {
    for (uint32_t step = 0; step <= g.portals.len; ++step) {
        const ConnList* l = findList(g.incoming, sender, 0);
        if (!l || l->len == 0) return false;
        const ConnectionEnd src = l->items[0];
        const Node& s = g.node_slots[src.node];
        if (src.port >= s.outputs.size()) return false;
        if (s.node_type != NodeType::PortalOut) {
            buffer = s.outputs[src.port].buffer;
            kind = s.outputs[src.port].kind;
            return true;
        }
        const PortalEntry* e = findPortalChannel(g, s.stateAs<PortalState>().channel());
        if (!e) return false;
        sender = e->sender;
    }
    return false;
}

void traceChains(Graph& g) {
    PortalMap& m = g.portals;
    bool chained = false;
    for (uint32_t i = 0; i < m.len && !chained; ++i) {
        const ConnList* l = findList(g.incoming, m.entries[i].sender, 0);
        chained = l && l->len && g.node_slots[l->items[0].node].node_type == NodeType::PortalOut;
    }
    if (!chained) return;
    // A trace reads only the senders, never another entry's value, so each
    // entry can take its own at once; dropped ones go after all are traced.
    for (uint32_t i = 0; i < m.len; ++i) {
        uint64_t b = 0;
        PortKind k = PortKind::Empty;
        if (!traceSender(g, m.entries[i].sender, b, k)) k = PortKind::Empty;  // dropped below
        m.entries[i].buffer = b;
        m.entries[i].kind = k;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m.len; ++i)
        if (m.entries[i].kind != PortKind::Empty) m.entries[kept++] = m.entries[i];
    m.len = kept;
}

// Settles a Generic receiver on the channel's kind k with everything
// connected to it, as a connection would. A receiver already settled on
// another kind is settled anew only when this is its one connection: with
// others it shares its kind with nodes the channel does not feed.
bool settleReceiver(Graph& g, NodeId id, uint8_t port, PortKind k) {
    const Node& t = g.node_slots[id];
    const PortKind now = t.inputs[port].kind;
    const TypingSeed seed{id, k};
    if (now == kGeneric) return ok(settleGenericPorts(g, {&seed, 1}));
    if (nodeConnectionCount(g.outgoing, id) + nodeConnectionCount(g.incoming, id) != 1) return false;
    if (!acceptsKind(t.node_type, k) || mappedKind(t.node_type, false, k) != k) return false;
    clearGenericPorts(g, id);
    if (ok(settleGenericPorts(g, {&seed, 1}))) return true;
    // No buffer for the new kind: the receiver reads silence until it is
    // disconnected below.
    return false;
}

// Points the receivers of a Portal Out at buffer b of kind k; those that
// cannot take k are disconnected (after the walk, so the list stays still).
// Without memory for that list, every receiver that can take k is still
// updated; those that cannot keep their connection, kind and buffer.
void portalRetypeReceivers(Graph& g, NodeId id, uint64_t b, PortKind k) {
    Node& node = g.node_slots[id];
    if (node.outputs.empty()) return;
    const ConnList* list = findList(g.outgoing, id, 0);
    if (!list || list->len == 0) return;
    // The disconnects below shrink this list, so collect first.
    const uint32_t capacity = list->len;
    ConnectionEnd* marked = g.allocator.make<ConnectionEnd>(capacity);
    uint32_t n_marked = 0;
    auto mark = [&](const ConnectionEnd& e) {
        if (marked) marked[n_marked++] = e;
    };
    for (const ConnectionEnd& e : *list) {
        Node& t = g.node_slots[e.node];
        if (e.port >= t.inputs.size()) continue;
        Port& in = t.inputs[e.port];
        const Port before = in;
        if (k == kGeneric) {
            mark(e);
        } else if (in.kind == k) {
            in.buffer = b;
        } else if (in.declared_generic && settleReceiver(g, e.node, e.port, k)) {
            in.buffer = b;
            t.flags |= kPortsChanged;
        } else {
            mark(e);
        }
        // Another sender's stream now: what the old one held ends.
        if (before.buffer != 0 && in.buffer != before.buffer)
            inputLostSource(g, e.node, before.kind);
    }
    for (uint32_t i = 0; i < n_marked; ++i) {
        const ConnectionEnd e = marked[i];
        logInfo("Disconnecting incompatible portal connection: %u:0 -> %u:%u", id, e.node, e.port);
        Error err = disconnectPorts(g, id, 0, e.node, e.port);
        if (!ok(err)) {
            logError("Failed to disconnect incompatible portal connection: error.%s", errorName(err));
        } else if (g.reply_ring) {
            g.reply_ring->push(GraphReply::disconnected(id, e.node, 0, e.port));
        }
    }
    g.allocator.release(marked, sizeof(ConnectionEnd) * capacity);
}

}  // namespace

const PortalEntry* findPortalChannel(const Graph& g, std::string_view name) {
    for (uint32_t i = 0; i < g.portals.len; ++i)
        if (g.portals.entries[i].channel() == name) return &g.portals.entries[i];
    return nullptr;
}

void rebuildPortalMap(Graph& g) {
    if (g.portal_rebuilding) return;
    g.portal_rebuilding = 1;
    g.portals.len = 0;
    if (g.portal_nodes == 0) {
        g.portal_rebuilding = 0;
        return;
    }
    // Receivers may move to other buffers: the order's shared buffers go
    // back to their owners first, and the audio outputs' mix, resolved with
    // the order, is resolved again (a panel's rename reaches here without a
    // connection change).
    invalidateOrder(g);
    const uint16_t end = nextNodeId(g);
    for (uint16_t id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        if (n.id == 0 || n.node_type != NodeType::PortalIn || n.inputs.empty()) continue;
        std::string_view name = n.stateAs<PortalState>().channel();
        const Port& in = n.inputs[0];
        if (name.empty() || in.connection_count == 0) continue;
        if (!publish(g, name, in.buffer, in.kind, id))
            logError("Failed to update portal map for channel %.*s: error.%s", static_cast<int>(name.size()),
                     name.data(), errorName(Error::OutOfMemory));
    }
    traceChains(g);
    for (uint16_t id = 1; id < end; ++id) {
        Node& n = g.node_slots[id];
        if (n.id == 0 || n.node_type != NodeType::PortalOut || n.outputs.empty()) continue;
        std::string_view name = n.stateAs<PortalState>().channel();
        Port& out = n.outputs[0];
        if (name.empty()) {
            if (out.kind != kGeneric || out.connection_count != 0) {
                out.kind = kGeneric;
                out.buffer = 0;
                n.flags |= kPortsChanged;
                portalRetypeReceivers(g, id, 0, kGeneric);
            }
        } else if (const PortalEntry* e = findPortalChannel(g, name)) {
            uint64_t b = e->buffer;
            PortKind k = e->kind;
            if (out.kind != k) n.flags |= kPortsChanged;
            out.kind = k;
            out.buffer = b;
            if (out.connection_count) portalRetypeReceivers(g, id, b, k);
            out.kind = k;
            out.buffer = b;
        } else {
            // The channel lost its sender: receivers keep their kind but read
            // silence, never an index the pool may hand to another node.
            out.buffer = 0;
            if (out.kind != kGeneric) {
                out.kind = kGeneric;
                n.flags |= kPortsChanged;
            }
            if (const ConnList* l = findList(g.outgoing, id, 0))
                for (const ConnectionEnd& r : *l) {
                    Node& t = g.node_slots[r.node];
                    if (r.port >= t.inputs.size()) continue;
                    Port& in = t.inputs[r.port];
                    const uint64_t was = in.buffer;
                    in.buffer = 0;
                    if (was != 0) inputLostSource(g, r.node, in.kind);
                }
        }
    }
    g.portal_rebuilding = 0;
}

void followChannelRename(Graph& g, NodeId sender, std::string_view old_name) {
    if (sender == 0 || sender >= kMaxNodes) return;
    const Node& in = g.node_slots[sender];
    if (in.id != sender || in.node_type != NodeType::PortalIn) return;
    const std::string_view name = in.stateAs<PortalState>().channel();
    if (old_name.empty() || name.empty() || name == old_name) return;
    const uint16_t end = nextNodeId(g);
    for (uint16_t id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        if (id != sender && n.id == id && n.node_type == NodeType::PortalIn &&
            n.stateAs<PortalState>().channel() == old_name)
            return;  // the old channel still has a sender
    }
    for (uint16_t id = 1; id < end; ++id) {
        Node& n = g.node_slots[id];
        if (n.id != id || n.node_type != NodeType::PortalOut) continue;
        auto& s = n.stateAs<PortalState>();
        if (s.channel() != old_name) continue;
        std::memcpy(s.channel_name, name.data(), name.size());
        s.channel_name_len = name.size();
    }
}

void releasePortalMap(Graph& g) {
    g.portal_allocator.release(g.portals.entries, sizeof(PortalEntry) * g.portals.cap);
    g.portals = PortalMap{};
}

}  // namespace vt
