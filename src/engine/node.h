#pragma once
#include <cstdint>
#include <span>

#include "engine/node_types.h"

namespace vt {

using NodeId = uint16_t;
constexpr NodeId kMaxNodes = 5000;  // slots; ids 1-4999 are handed out

struct BufferPool;
struct Node;
struct NodeGUI;

// NodeFlags bits.
constexpr uint8_t kPortsChanged = 1u << 0;  // a port's kind or buffer changed
constexpr uint8_t kBreaksLoop = 1u << 1;    // inputs impose no processing order
// Every block the process hook writes each Audio output whole (and sets or
// clears its right-equals-left mark) without reading what an earlier block
// left there, so the order may hand its outputs pool buffers shared with
// others (see ProcessingOrder::shared).
constexpr uint8_t kWritesOutputsWhole = 1u << 2;

struct Port {
    uint64_t buffer = 0;  // pool index; inputs hold their source's, 0 = silent
    uint16_t connection_count = 0;
    PortKind kind = PortKind::Empty;
    uint8_t direction = 0;  // 0 input, 1 output
    uint8_t declared_generic = 0;
};

using NodeHook = void (*)(Node*);
using GuiPortsHook = void (*)(NodeGUI*, Node*);

// One slot of the graph. Slot i holds the node whose id is i; id 0 marks an
// empty slot. What a block reads of a node (its ports, state, pool and process
// hook) fills the first cache line of the slot; the other hooks follow.
struct alignas(64) Node {
    std::span<Port> inputs{};
    std::span<Port> outputs{};
    void* state = nullptr;
    BufferPool* pool = nullptr;
    NodeHook process = nullptr;
    NodeId id = 0;
    NodeType node_type = NodeType::Empty;
    uint8_t flags = 0;
    NodeHook pause = nullptr;
    NodeHook resume = nullptr;
    NodeHook connections_changed = nullptr;
    NodeHook release = nullptr;
    GuiPortsHook gui_ports = nullptr;
    NodeHook restore = nullptr;

    template <class S>
    S& stateAs() const { return *static_cast<S*>(state); }
};

// The shared hook that does nothing.
void nodeNoop(Node*);

// The value of an empty slot: no ports, nodeNoop, no other hook.
Node emptySlot();

}  // namespace vt
