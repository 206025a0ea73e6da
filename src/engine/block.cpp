#include "engine/block.h"

#include <time.h>

#include "engine/commands.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/order.h"
#include "engine/probe.h"

namespace vt {

namespace {

constexpr auto kSeqCst = std::memory_order_seq_cst;

void runHooks(Graph& g, NodeHook Node::*hook) {
    for (Node& n : g.node_slots)
        if (n.*hook) (n.*hook)(&n);
}

// The class a node's time counts under: its first Gate/Integer-like or
// Note-like output decides.
int timeClass(const Node& n) {
    for (const Port& p : n.outputs) {
        switch (p.kind) {
            case PortKind::Gate:
            case PortKind::Integer:
            case PortKind::GateList:
            case PortKind::IntegerList: return 1;
            case PortKind::Note:
            case PortKind::NoteList: return 2;
            default: break;
        }
    }
    return 0;
}

}  // namespace

bool enterGraph(Graph& g) {
    flag(g.in_process).store(1, kSeqCst);
    if (flag(g.editing).load(kSeqCst)) {
        flag(g.in_process).store(0, kSeqCst);
        return false;
    }
    return true;
}

void leaveGraph(Graph& g) { flag(g.in_process).store(0, kSeqCst); }

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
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

}  // namespace vt
