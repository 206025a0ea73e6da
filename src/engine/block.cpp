#include "engine/block.h"

#include <time.h>

#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/node_create.h"
#include "engine/order.h"
#include "engine/wiring.h"

namespace vt {

namespace {

constexpr auto kSeqCst = std::memory_order_seq_cst;

// Enters the graph for the audio thread, unless the GUI holds the edit lock.
bool enterGraph(Graph& g) {
    flag(g.in_process).store(1, kSeqCst);
    if (flag(g.editing).load(kSeqCst)) {
        flag(g.in_process).store(0, kSeqCst);
        return false;
    }
    return true;
}

void leaveGraph(Graph& g) { flag(g.in_process).store(0, kSeqCst); }

bool canAddAt(Graph& g, NodeId id) { return id != 0 && id < nextNodeId(g) && g.node_slots[id].id == 0; }

void addNode(Graph& g, NodeType type, NodeId id) {
    bool ok_ = false;
    if (canAddAt(g, id)) {
        auto node = instantiateNode(type, id, g.allocator, &g.pool);
        if (node) {
            storeNode(g, *node);
            ok_ = true;
        }
    }
    g.reply_ring->push(GraphReply::nodeAdded(id, ok_));
}

// A refused connect between kinds that a converter bridges gets one inserted:
// source -> converter -> target.
NodeId insertConverter(Graph& g, NodeId a, uint8_t sp, NodeId b, uint8_t tp) {
    NodeType conv = converterFor(g.node_slots[a].outputs[sp].kind & 15, g.node_slots[b].inputs[tp].kind & 15);
    if (conv == NodeType::Empty) return 0;
    auto c = takeNodeId(g);
    if (!c) return 0;
    auto node = instantiateNode(conv, *c, g.allocator, &g.pool);
    if (!node) return 0;
    storeNode(g, *node);
    if (!ok(connectPorts(g, a, sp, *c, 0))) {
        removeNode(g, *c);
        return 0;
    }
    if (!ok(connectPorts(g, *c, 0, b, tp))) {
        disconnectPorts(g, a, sp, *c, 0);
        removeNode(g, *c);
        return 0;
    }
    return *c;
}

void connect(Graph& g, NodeId a, uint8_t sp, NodeId b, uint8_t tp) {
    Error e = connectPorts(g, a, sp, b, tp);
    NodeId conv = 0;
    if (e == Error::IncompatiblePortTypes) conv = insertConverter(g, a, sp, b, tp);
    g.reply_ring->push(GraphReply::connected(a, b, conv, sp, tp, ok(e) || conv != 0));
}

void runHooks(Graph& g, NodeHook Node::*hook) {
    for (Node& n : g.node_slots)
        if (n.*hook) (n.*hook)(&n);
}

// The class a node's time counts under: its first Gate/Integer-like or
// Note-like output decides.
int timeClass(const Node& n) {
    for (const Port& p : n.outputs) {
        switch (p.kind & 15) {
            case 4:
            case 5:
            case 9:
            case 10: return 1;
            case 6:
            case 11: return 2;
            default: break;
        }
    }
    return 0;
}

}  // namespace

NodeType converterFor(uint8_t s, uint8_t t) {
    constexpr uint8_t A = 2, C = 3, G = 4, I = 5;
    if (s == A && t == C) return NodeType::AudioToControl;
    if (s == C && t == A) return NodeType::ControlToAudio;
    if (s == C && t == G) return NodeType::ControlToGate;
    if (s == C && t == I) return NodeType::ControlToInteger;
    if (s == G && t == C) return NodeType::GateToControl;
    if (s == I && t == C) return NodeType::Pitch2Frequency;
    return NodeType::Empty;
}

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void drainGraphCommands(Graph& g) {
    while (auto cmd = g.command_ring->pop()) {
        const uint16_t a = cmd->a(), b = cmd->b();
        switch (cmd->opcode()) {
            case GraphOpcode::addNode:
                addNode(g, a < kNodeTypeCount ? static_cast<NodeType>(a) : NodeType::Empty, b);
                break;
            case GraphOpcode::addPluginNode:
                pending_plugin_index = b;
                addNode(g, NodeType::PluginNode, a);
                break;
            case GraphOpcode::removeNode:
                removeNode(g, a);
                g.reply_ring->push(GraphReply::nodeRemoved(a));
                break;
            case GraphOpcode::connect: connect(g, a, cmd->sourcePort(), b, cmd->targetPort()); break;
            case GraphOpcode::disconnect:
                disconnectPorts(g, a, cmd->sourcePort(), b, cmd->targetPort());
                g.reply_ring->push(GraphReply::disconnected(a, b, cmd->sourcePort(), cmd->targetPort()));
                break;
            default: break;
        }
    }
}

void discardPendingCommands(Graph& g) {
    while (g.command_ring->pop()) {
    }
}

void processPaused(Graph& g) {
    if (!enterGraph(g)) return;
    drainGraphCommands(g);
    if (!g.pause_hooks_done) {
        runHooks(g, &Node::pause);
        g.pause_hooks_done = 1;
    }
    leaveGraph(g);
}

Error processBlock(Graph& g) {
    if (!enterGraph(g)) return Error::None;
    drainGraphCommands(g);
    if (flag(g.paused).load(kSeqCst)) {
        if (!g.pause_hooks_done) {
            runHooks(g, &Node::pause);
            g.pause_hooks_done = 1;
        }
        leaveGraph(g);
        return Error::None;
    }
    if (g.pause_hooks_done) {
        runHooks(g, &Node::resume);
        g.pause_hooks_done = 0;
    }
    fillGlobalBuffers();
    if (!g.order.valid) {
        if (Error e = rebuildProcessingOrder(g); !ok(e)) {
            leaveGraph(g);
            return e;
        }
    }
    const bool probing = (g.probe.enabled & 1) != 0;
    const NodeId probed = g.probe.probed_node;
    int64_t totals[3] = {0, 0, 0};
    const uint16_t len = g.order.len;
    for (uint16_t i = 0; i < len; ++i) {
        Node& n = g.node_slots[g.order.ids[i]];
        const int64_t t0 = monotonicNs();
        n.process(&n);
        const int64_t t1 = monotonicNs();
        totals[timeClass(n)] += t1 - t0;
        if (probing && n.id == probed) probePort(g, n);
    }
    std::atomic_ref<int64_t>(g.process_time.audio_ctrl_ns).store(totals[0], std::memory_order_relaxed);
    std::atomic_ref<int64_t>(g.process_time.gate_int_ns).store(totals[1], std::memory_order_relaxed);
    std::atomic_ref<int64_t>(g.process_time.note_ns).store(totals[2], std::memory_order_relaxed);
    g.sample_counter += block_size;
    leaveGraph(g);
    return Error::None;
}

void probePort(Graph& g, const Node& node) {
    SignalProbe& p = g.probe;
    const bool out = p.is_output & 1;
    const std::span<Port> ports = out ? node.outputs : node.inputs;
    if (p.probed_port >= ports.size()) return;
    const uint64_t index = ports[p.probed_port].buffer;
    const uint8_t kind = p.kind & 15;
    BufferPool& pool = g.pool;
    uint64_t pos = std::atomic_ref<uint64_t>(p.write_pos).load(std::memory_order_relaxed);
    auto put = [&](float l, float r) {
        p.ring_left[pos] = l;
        p.ring_right[pos] = r;
        pos = (pos + 1) & (kProbeRingSize - 1);
    };
    switch (kind) {
        case 2: {
            const AudioBuffer& b = pool.audio(index);
            for (size_t i = 0; i < b.left.size(); ++i) put(b.left[i], b.right[i]);
            break;
        }
        case 3: {
            const float* c = pool.control(index);
            for (size_t i = 0; i < block_size; ++i) put(c[i], c[i]);
            break;
        }
        case 4: {
            const uint8_t* gate = pool.gate(index);
            for (size_t i = 0; i < block_size; ++i) {
                float v = gate[i] ? 0.8f : -0.8f;
                put(v, v);
            }
            break;
        }
        case 5: {
            const int16_t* v = pool.integer(index);
            for (size_t i = 0; i < block_size / 4; ++i) put(static_cast<float>(v[i]), static_cast<float>(v[i]));
            break;
        }
        default: return;
    }
    std::atomic_ref<uint64_t>(p.write_pos).store(pos, std::memory_order_release);
}

}  // namespace vt
