// The per-type tables: each node type's create function and its catalogue
// rows (description, ports, knobs). Node families declare theirs in their
// own headers; this file puts them in NodeType order.
#include "engine/node_create.h"
#include "engine/node_types.h"
#include "nodes/control/arithmetic.h"
#include "nodes/control/converters.h"
#include "nodes/control/global_context.h"

namespace vt {

namespace {

Result<Node> createEmpty(NodeId id, Allocator& alloc, BufferPool* pool) {
    return buildNodeFromRow(NodeType::Empty, id, alloc, pool);
}

struct TypeEntry {
    CreateFn create = nullptr;
    NodeTypeRows rows{};
};

struct TypeTable {
    TypeEntry entries[kNodeTypeCount];

    TypeTable() {
        set(NodeType::Empty, createEmpty, {"empty, hopefully the user never sees this one lol", {}, {}});
        set(NodeType::AudioToControl, AudioToControl::create, AudioToControl::rows);
        set(NodeType::ControlToAudio, ControlToAudio::create, ControlToAudio::rows);
        set(NodeType::ControlToInteger, ControlToInteger::create, ControlToInteger::rows);
        set(NodeType::Pitch2Frequency, Pitch2Frequency::create, Pitch2Frequency::rows);
        set(NodeType::Add, Add::create, Add::rows);
        set(NodeType::GlobalClock, GlobalClock::create, GlobalClock::rows);
        set(NodeType::GlobalClockReset, GlobalClockReset::create, GlobalClockReset::rows);
        set(NodeType::GlobalPitch, GlobalPitch::create, GlobalPitch::rows);
        set(NodeType::GateToControl, GateToControl::create, GateToControl::rows);
        set(NodeType::ControlToGate, ControlToGate::create, ControlToGate::rows);
        set(NodeType::GlobalContext, GlobalContext::create, GlobalContext::rows);
    }
    void set(NodeType t, CreateFn fn, NodeTypeRows rows) {
        entries[static_cast<uint16_t>(t)] = TypeEntry{fn, rows};
    }
};

const TypeTable& table() {
    static const TypeTable t;
    return t;
}

}  // namespace

CreateFn nodeCreateFn(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? table().entries[i].create : nullptr;
}

const NodeTypeRows& nodeTypeRows(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return table().entries[i < kNodeTypeCount ? i : 0].rows;
}

}  // namespace vt
