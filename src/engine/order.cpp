#include "engine/order.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/graph.h"

namespace vt {

namespace {

TimeClass timeClassOf(const Node& n) {
    for (const Port& p : n.outputs) {
        switch (p.kind) {
            case PortKind::Gate:
            case PortKind::Integer:
            case PortKind::GateList:
            case PortKind::IntegerList: return TimeClass::GateInt;
            case PortKind::Note:
            case PortKind::NoteList: return TimeClass::Note;
            default: break;
        }
    }
    return TimeClass::AudioCtrl;
}

// The position of each node in the order, for the readers' last use; kept in
// the scratch of the walk, free once the order is made.
uint16_t& positionOf(Graph& g, NodeId id) { return g.walk[id].node; }

// The last order position among the readers of output `port` of node `id`,
// or nothing when the output must keep its own buffer.
std::optional<uint16_t> lastReader(Graph& g, NodeId id, uint8_t port) {
    const ConnList* readers = findList(g.outgoing, id, port);
    if (!readers || readers->len == 0) return std::nullopt;
    uint16_t last = 0;
    for (const ConnectionEnd& r : *readers) {
        const Node& t = g.node_slots[r.node];
        if ((t.flags & kBreaksLoop) || t.node_type == NodeType::PortalIn) return std::nullopt;
        last = std::max(last, positionOf(g, r.node));
    }
    return last;
}

// Walks the order as Pd's buffer reuse does: an output of a node that writes
// its outputs whole takes an idle shared buffer (or a fresh one from the pool),
// and its buffer turns idle again after its last reader, so the next output
// can take it. A buffer is freed only after the node at that position has
// taken its own outputs, so no node writes the buffer it reads.
void shareOutputBuffers(Graph& g) {
    ProcessingOrder& o = g.order;
    o.shared_count = 0;
    o.share_buffer_count = 0;
    for (uint16_t i = 0; i < o.len; ++i) {
        positionOf(g, o.ids[i]) = i;
        o.release_at[i] = 0;
    }
    // The idle buffers, a stack in the scratch of the walk.
    uint64_t* idle = g.in_degree;
    uint16_t idle_count = 0;
    for (uint16_t i = 0; i < o.len; ++i) {
        Node& n = g.node_slots[o.ids[i]];
        if (n.flags & kWritesOutputsWhole) {
            for (uint8_t p = 0; p < n.outputs.size(); ++p) {
                Port& out = n.outputs[p];
                if (out.kind != PortKind::Audio || out.buffer < kFirstPoolIndex) continue;
                const std::optional<uint16_t> last = lastReader(g, n.id, p);
                if (!last || *last <= i || o.shared_count == kMaxNodes) continue;
                uint64_t b;
                if (idle_count > 0) {
                    b = idle[--idle_count];
                } else {
                    const Result<uint64_t> fresh = allocPortBuffer(g.pool, PortKind::Audio);
                    if (!fresh) continue;
                    b = *fresh;
                    o.share_buffers[o.share_buffer_count++] = b;
                }
                ProcessingOrder::SharedOutput& e = o.shared[o.shared_count];
                e = {n.id, p, o.release_at[*last], out.buffer};
                o.release_at[*last] = ++o.shared_count;
                out.buffer = b;
                for (const ConnectionEnd& r : *findList(g.outgoing, n.id, p))
                    g.node_slots[r.node].inputs[r.port].buffer = b;
            }
        }
        for (uint16_t k = o.release_at[i]; k != 0; k = o.shared[k - 1].next_release) {
            const ProcessingOrder::SharedOutput& e = o.shared[k - 1];
            idle[idle_count++] = g.node_slots[e.node].outputs[e.port].buffer;
        }
    }
    std::memset(g.in_degree, 0, sizeof(g.in_degree));
}

}  // namespace

Error rebuildProcessingOrder(Graph& g) {
    invalidateOrder(g);
    ProcessingOrder& o = g.order;
    o.valid = 1;
    o.audio_output_count = 0;
    std::memset(g.in_degree, 0, sizeof(g.in_degree));
    const uint16_t end = nextNodeId(g);
    uint32_t live = 0;
    for (uint16_t id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        if (n.id == 0) continue;
        ++live;
        if (!(n.flags & kBreaksLoop)) g.in_degree[id] = nodeConnectionCount(g.incoming, id);
    }
    // The ready stack lives in the graph's scratch: each node is pushed once.
    size_t top = 0;
    for (uint16_t id = 1; id < end; ++id)
        if (g.node_slots[id].id != 0 && g.in_degree[id] == 0) g.walk[top++].node = id;
    while (top) {
        NodeId n = g.walk[--top].node;
        const Node& placed = g.node_slots[n];
        o.time_class[o.len] = timeClassOf(placed);
        const bool audio_output = placed.node_type == NodeType::AudioOutput;
        if (audio_output) o.audio_outputs[o.audio_output_count++] = n;
        o.steps[o.len] = {placed.process == nodeNoop ? nullptr : placed.process, &g.node_slots[n],
                          static_cast<uint16_t>(audio_output ? o.audio_output_count : 0)};
        o.ids[o.len++] = n;
        const PortConnections* pc = findNode(g.outgoing, n);
        if (!pc) continue;
        for (const PortEntry& pe : *pc)
            for (const ConnectionEnd& e : pe.list) {
                const Node& t = g.node_slots[e.node];
                if (t.flags & kBreaksLoop) continue;
                if (g.in_degree[e.node] > 0 && --g.in_degree[e.node] == 0) g.walk[top++].node = e.node;
            }
    }
    if (o.len != live) {
        invalidateOrder(g);
        o.audio_output_count = 0;
        return Error::CyclicGraph;
    }
    shareOutputBuffers(g);
    // After the sharing, which may have moved the outputs' sources.
    for (uint16_t k = 0; k < o.audio_output_count; ++k) {
        const Node& n = g.node_slots[o.audio_outputs[k]];
        const AudioBuffer& src = audioOutputSource(n);
        o.output_mixes[k] = {src.left.data(), src.right.data(), n.state};
    }
    return Error::None;
}

void unshareOutputBuffers(Graph& g) {
    ProcessingOrder& o = g.order;
    for (uint16_t k = 0; k < o.shared_count; ++k) {
        const ProcessingOrder::SharedOutput& e = o.shared[k];
        Port& out = g.node_slots[e.node].outputs[e.port];
        out.buffer = e.own;
        if (const ConnList* readers = findList(g.outgoing, e.node, e.port))
            for (const ConnectionEnd& r : *readers) g.node_slots[r.node].inputs[r.port].buffer = e.own;
    }
    for (uint16_t k = 0; k < o.share_buffer_count; ++k) freePortBuffer(g.pool, PortKind::Audio, o.share_buffers[k]);
    o.shared_count = 0;
    o.share_buffer_count = 0;
}

}  // namespace vt
