#include "engine/block.h"

#include <time.h>

#include "engine/commands.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/order.h"
#include "engine/probe.h"

namespace vt {

namespace {

constexpr auto kSeqCst = std::memory_order_seq_cst;

void runHooks(Graph& g, NodeHook Node::*hook) {
    for (Node& n : g.node_slots)
        if (n.*hook) (n.*hook)(&n);
}

// One step of the order: the node, then the probe when it is the probed
// node, then the caller's mix when it is an Audio Output.
inline void runStep(Graph& g, const ProcessingOrder::Step& s, const BlockSink& sink, bool probing,
                    NodeId probed) {
    if (s.process) s.process(s.node);
    if (probing && s.node->id == probed) probePort(g, *s.node);
    if (s.output_mix && sink.output) sink.output(g.order.output_mixes[s.output_mix - 1], sink.ctx);
}

// The nodes of the order, each run of nodes of one time class timed by one
// clock read after it (the read before the first node starts the chain):
// only the class totals are kept, and a clock read costs more than a small
// node. What a node is charged includes the driver's few instructions
// between two calls.
void runTimed(Graph& g, const BlockSink& sink, bool probing, NodeId probed) {
    const ProcessingOrder& o = g.order;
    int64_t totals[3] = {0, 0, 0};
    int64_t last = monotonicNs();
    for (uint16_t i = 0; i < o.len; ++i) {
        runStep(g, o.steps[i], sink, probing, probed);
        if (i + 1 < o.len && o.time_class[i + 1] == o.time_class[i]) continue;
        const int64_t now = monotonicNs();
        totals[static_cast<uint8_t>(o.time_class[i])] += now - last;
        last = now;
    }
    std::atomic_ref<int64_t>(g.process_time.audio_ctrl_ns).store(totals[0], std::memory_order_relaxed);
    std::atomic_ref<int64_t>(g.process_time.gate_int_ns).store(totals[1], std::memory_order_relaxed);
    std::atomic_ref<int64_t>(g.process_time.note_ns).store(totals[2], std::memory_order_relaxed);
}

void runUntimed(Graph& g, const BlockSink& sink, bool probing, NodeId probed) {
    const ProcessingOrder& o = g.order;
    const ProcessingOrder::Step* s = o.steps;
    const ProcessingOrder::Step* const end = s + o.len;
    if (probing) {
        for (; s != end; ++s) runStep(g, *s, sink, true, probed);
        return;
    }
    // The common block: no probe, so each step is a call and a flag test.
    for (; s != end; ++s) runStep(g, *s, sink, false, 0);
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
    const HeldLogScope held;
    if (!enterGraph(g)) return;
    drainGraphCommands(g);
    if (!g.pause_hooks_done) {
        runHooks(g, &Node::pause);
        g.pause_hooks_done = 1;
    }
    leaveGraph(g);
}

Error processBlock(Graph& g, BlockSink sink) {
    // The commands' warnings wait for the GUI thread, which writes them.
    const HeldLogScope held;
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
    // Two clock reads per node would cost more than most nodes' own work, so
    // only one block in kTimedBlockInterval is timed; the totals stay those
    // of the last timed block until the next one replaces them.
    const bool probing = (g.probe.enabled & 1) != 0;
    const NodeId probed = g.probe.probed_node;
    const uint64_t block = block_size ? g.sample_counter / block_size : 0;
    if (block % kTimedBlockInterval == 0)
        runTimed(g, sink, probing, probed);
    else
        runUntimed(g, sink, probing, probed);
    g.sample_counter += block_size;
    if (sink.done) sink.done(g, sink.ctx);
    leaveGraph(g);
    return Error::None;
}

}  // namespace vt
