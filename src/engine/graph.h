#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "engine/buffer_pool.h"
#include "engine/connections.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/portals.h"
#include "engine/probe.h"
#include "engine/rings.h"

namespace vt {

// The signal class a node's processing time counts under: its first output
// of a Gate/Integer kind or a Note kind decides, anything else is Audio/Ctrl.
enum class TimeClass : uint8_t { AudioCtrl = 0, GateInt = 1, Note = 2 };

// What an Audio Output node sends to the device: its input, silence (the
// pool's buffer 0) while unconnected.
inline const AudioBuffer& audioOutputSource(const Node& n) {
    return n.pool->audio(n.inputs[0].connection_count != 0 ? n.inputs[0].buffer : 0);
}

// An Audio Output node as the audio callback mixes it, resolved with the
// order so the mix starts without walking node, port and pool: the sample
// pointers of its source (valid while the order is: buffers move only with
// edits, which clear it, and the pool's storage never moves) and its state,
// whose channel choice the GUI may change at any time.
struct OutputMix {
    const float* left;
    const float* right;
    void* state;
};

struct ProcessingOrder {
    NodeId ids[kMaxNodes] = {};
    uint16_t len = 0;
    uint8_t valid = 0;
    // Made with the order and meaningful only while it is valid (port kinds
    // and the set of nodes change only through edits, which clear the order):
    // the time class of the node at ids[i], and the live Audio Output nodes
    // in processing order, which the audio callback mixes into the device.
    TimeClass time_class[kMaxNodes] = {};
    NodeId audio_outputs[kMaxNodes] = {};
    uint16_t audio_output_count = 0;
    // The order as the block loop walks it, resolved when the order is made
    // so the loop looks nothing up: the node's hook (none for the shared
    // nodeNoop, which is not called) and slot, and whether the caller mixes
    // it right after it (an Audio Output: 1 + its entry in output_mixes).
    // Hooks and slots change only with node creation and removal, which
    // clear the order.
    struct Step {
        NodeHook process;
        Node* node;
        uint16_t output_mix;
    } steps[kMaxNodes] = {};
    OutputMix output_mixes[kMaxNodes] = {};  // by entry in audio_outputs
    // Audio outputs of kWritesOutputsWhole nodes running on a buffer shared
    // with other such outputs, as Pd reuses its signal buffers: a shared
    // buffer goes to the next output once the last reader of the previous one
    // has run, so a long chain stays in a few cache-warm buffers. Set up with
    // the order; invalidateOrder gives every output and its readers their own
    // buffer back before any edit looks at the ports. Left out: outputs no one
    // reads (what is shown after the block), read by a loop-breaking node
    // (across blocks) or by a Portal In (read through the portal).
    struct SharedOutput {
        NodeId node;
        uint8_t port;
        uint16_t next_release;  // 1 + the next entry released at the same position, 0 none
        uint64_t own;           // the output's own buffer
    } shared[kMaxNodes] = {};
    uint16_t shared_count = 0;
    uint16_t release_at[kMaxNodes] = {};  // by order position: 1 + first entry whose last reader is there
    uint64_t share_buffers[kMaxNodes] = {};  // pool buffers taken for sharing
    uint16_t share_buffer_count = 0;
};

// Processing time by signal class, in nanoseconds, of the last timed block:
// processBlock times one block in kTimedBlockInterval (see block.cpp), so
// each total is what that class's nodes really took in one whole block. The
// GUI reads these whenever it likes, so they are written as relaxed atomic
// words.
struct ProcessTimeByType {
    int64_t audio_ctrl_ns = 0;
    int64_t gate_int_ns = 0;
    int64_t note_ns = 0;
};

// The engine record. It is plain data so that a freshly built record can be
// copied whole over the process-wide one; the fields shared between threads
// are accessed through std::atomic_ref.
struct Graph {
    Node node_slots[kMaxNodes];
    BufferPool pool;
    ConnectionMap outgoing;  // source node -> output port -> targets
    ConnectionMap incoming;  // target node -> input port -> source
    Allocator map_allocator{};
    PortalMap portals;
    Allocator portal_allocator{};
    uint8_t portal_rebuilding = 0;
    GraphCommandRing* command_ring = nullptr;
    GraphReplyRing* reply_ring = nullptr;
    uint64_t sample_counter = 0;
    SignalProbe probe;
    uint64_t in_degree[kMaxNodes] = {};
    ProcessTimeByType process_time;
    float probe_scratch[1024];
    uint16_t next_node_id = 1;
    ProcessingOrder order;
    uint8_t paused = 1;            // the transport: space bar and play button
    uint8_t pause_hooks_done = 1;  // audio thread only
    Allocator allocator{};  // the graph arena, for ports, states and scratch lists
    // Live Portal In and Portal Out nodes: a graph without portals skips the
    // portal rebuild that follows every connection change.
    uint32_t portal_nodes = 0;
    // Scratch of the generic-typing walks and the order rebuild (each node is
    // pushed at most once per walk, so 5000 entries always suffice).
    uint8_t visited[kMaxNodes];
    struct WalkItem {
        NodeId node;
        PortKind kind;
    } walk[kMaxNodes];
    // The settlement a typing edit plans before it changes anything: the
    // kind each reached node would settle on (Empty: not reached) and the
    // reached nodes in walk order. Empty again between edits.
    PortKind typing_kind[kMaxNodes];
    NodeId typing_nodes[kMaxNodes];
    uint16_t typing_count = 0;

    // The handshake between the two threads comes last: installing a new
    // graph copies everything above and leaves these two alone.
    uint8_t in_process = 0;  // the audio thread is inside the graph
    // The GUI's edit lock, kept apart from the transport: while it is set the
    // audio thread touches nothing of the graph, not even the command ring.
    uint8_t editing = 0;
};

// The processor's pause hint, for spin-waits on another thread's flag.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static_assert(std::is_trivially_copyable_v<Graph>, "a graph is installed by copying its bytes");

// Atomic access to the flags and counters shared between the two threads.
inline std::atomic_ref<uint8_t> flag(uint8_t& f) { return std::atomic_ref<uint8_t>(f); }
inline uint16_t nextNodeId(Graph& g) {
    return std::atomic_ref<uint16_t>(g.next_node_id).load(std::memory_order_acquire);
}

// Builds a complete empty graph into `g` (a scratch record, never the live
// one). Storage comes from `alloc`, the graph arena unless a test says
// otherwise. Also lists the MIDI input devices.
Error initGraph(Graph& g, GraphCommandRing* commands, GraphReplyRing* replies);
Error initGraph(Graph& g, GraphCommandRing* commands, GraphReplyRing* replies, Allocator alloc);

// Gives back what the graph holds: every live node's release hook and ports,
// the maps and the pool. The rings are left alone.
void deinitGraph(Graph& g);

// Copies a freshly built graph over the live one, keeping the live record's
// thread handshake (in_process, editing) as it is. Callers hold the edit lock,
// or run before the audio thread is given the graph.
void installGraph(Graph& live, const Graph& built);

// Hands out the next NodeId, 1-4999; fails with TooManyNodes at 5000.
Result<NodeId> takeNodeId(Graph& g);

// The GUI thread's edit lock: while held, the audio thread stays off the graph.
void beginGraphEdit(Graph& g);
void endGraphEdit(Graph& g);

// Clears the processing order; every structural change does this first.
void invalidateOrder(Graph& g);

// The process-wide graph and rings.
Graph& processGraph();
GraphCommandRing& processCommandRing();
GraphReplyRing& processReplyRing();

}  // namespace vt
