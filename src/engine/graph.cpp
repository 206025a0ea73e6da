/*
 * Builds, tears down and installs the engine's graph record, hands out node ids, and holds the
 * edit lock between the GUI and audio threads. A graph is built into a scratch record with
 * initGraph and copied over the live one with installGraph. deinitGraph gives it back. Edits to
 * the live record happen between beginGraphEdit and endGraphEdit.
 */
#include "engine/graph.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "engine/globals.h"
#include "engine/midi_devices.h"
#include "engine/order.h"
#include "engine/portals.h"

namespace vt {

// The one hook every empty slot shares.
void nodeNoop(Node*) {}

Node emptySlot() {
    Node n;
    n.process = nodeNoop;
    return n;
}

void invalidateOrder(Graph& g) {
    // The shared outputs must go back to their own buffers before the order is cleared, because
    // unsharing reads the order's list of shared entries.
    unshareOutputBuffers(g);
    std::memset(g.order.ids, 0, sizeof(g.order.ids));
    g.order.len = 0;
    g.order.valid = 0;
}

Error initGraph(Graph& g, GraphCommandRing* commands, GraphReplyRing* replies) {
    return initGraph(g, commands, replies, graphArena().allocator());
}

Error initGraph(Graph& g, GraphCommandRing* commands, GraphReplyRing* replies, Allocator alloc) {
    listMidiInputDevices();
    g.next_node_id = 1;
    const Node empty = emptySlot();
    // Every slot is reset, not just those below next_node_id.
    for (Node& n : g.node_slots) n = empty;
    // Set afresh, not invalidated: a record set up again after deinitGraph
    // still lists the shared outputs of its last order, whose ports are gone.
    std::memset(static_cast<void*>(&g.order), 0, sizeof(g.order));
    // On failure the fields below keep whatever they held before.
    if (Error e = buildBufferPool(g.pool, alloc, block_size); !ok(e)) return e;
    g.allocator = alloc;
    g.map_allocator = alloc;
    g.outgoing = ConnectionMap{};
    g.incoming = ConnectionMap{};
    g.portal_allocator = alloc;
    g.portals = PortalMap{};
    g.portal_nodes = 0;
    g.portal_rebuilding = 0;
    g.command_ring = commands;
    g.reply_ring = replies;
    // A new graph starts with the transport paused and its pause hooks counted as done.
    g.paused = 1;
    g.pause_hooks_done = 1;
    g.in_process = 0;
    g.editing = 0;
    g.sample_counter = 0;
    // One constant image for the probe: all zero but is_output.
    std::memset(g.probe.ring_left, 0, sizeof(g.probe.ring_left));
    std::memset(g.probe.ring_right, 0, sizeof(g.probe.ring_right));
    g.probe.write_pos = 0;
    g.probe.probed_node = 0;
    g.probe.probed_port = 0;
    g.probe.is_output = 1;
    g.probe.kind = PortKind::Empty;
    g.probe.enabled = 0;
    std::memset(g.in_degree, 0, sizeof(g.in_degree));
    g.process_time = ProcessTimeByType{};
    std::memset(g.typing_kind, 0, sizeof(g.typing_kind));
    g.typing_count = 0;
    return Error::None;
}

void deinitGraph(Graph& g) {
    releaseMidiDeviceConnections();
    // Shared outputs go back to their own buffers while the ports still exist.
    invalidateOrder(g);
    // Only ids below next_node_id were ever handed out, and the bound also keeps i inside
    // node_slots.
    uint16_t end = nextNodeId(g);
    for (uint16_t i = 0; i < end && i < kMaxNodes; ++i) {
        Node& n = g.node_slots[i];
        if (n.id == 0) continue;
        // The release hook runs before the node's port arrays are given back.
        if (n.release) n.release(&n);
        g.allocator.release(n.inputs.data(), n.inputs.size_bytes());
        g.allocator.release(n.outputs.data(), n.outputs.size_bytes());
    }
    releaseConnectionMap(g.outgoing, g.map_allocator);
    releaseConnectionMap(g.incoming, g.map_allocator);
    releaseBufferPool(g.pool);
    releasePortalMap(g);
}

void installGraph(Graph& live, const Graph& built) {
    // Copies every byte before in_process. The handshake fields are last in Graph, so the live
    // record's in_process and editing stay as they are.
    std::memcpy(static_cast<void*>(&live), &built, offsetof(Graph, in_process));
}

Result<NodeId> takeNodeId(Graph& g) {
    std::atomic_ref<uint16_t> next(g.next_node_id);
    uint16_t v = next.load(std::memory_order_relaxed);
    // The compare-exchange reloads v on failure, so concurrent callers each get a distinct id.
    // With next at kMaxNodes - 1, one caller gets that id and every later caller gets
    // TooManyNodes.
    do {
        if (v >= kMaxNodes) return std::unexpected(Error::TooManyNodes);
    } while (!next.compare_exchange_weak(v, static_cast<uint16_t>(v + 1), std::memory_order_acq_rel,
                                         std::memory_order_relaxed));
    return v;
}

void beginGraphEdit(Graph& g) {
    // The edit flag is published before in_process is read, both seq_cst, so the wait cannot rest
    // on a value of in_process read before the flag was set.
    flag(g.editing).store(1, std::memory_order_seq_cst);
    while (flag(g.in_process).load(std::memory_order_seq_cst) != 0) cpuRelax();
}

void endGraphEdit(Graph& g) { flag(g.editing).store(0, std::memory_order_seq_cst); }

Graph& processGraph() {
    // Made on first use and kept for the life of the process.
    static std::unique_ptr<Graph> g = std::make_unique<Graph>();
    return *g;
}

GraphCommandRing& processCommandRing() {
    static GraphCommandRing r;
    return r;
}

GraphReplyRing& processReplyRing() {
    static GraphReplyRing r;
    return r;
}

}  // namespace vt
