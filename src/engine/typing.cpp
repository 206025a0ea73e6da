#include "engine/typing.h"

#include <cstring>

#include "engine/graph.h"

namespace vt {

namespace {

constexpr uint8_t kGeneric = static_cast<uint8_t>(PortKind::Generic);

enum class KindMap : uint8_t { None, Pack, Unpack, Repeat, Count };

struct TypingRow {
    uint16_t accepted = 0;
    KindMap map = KindMap::None;
};

struct TypingTable {
    TypingRow rows[kNodeTypeCount];
    void set(uint16_t mask, KindMap map, std::initializer_list<NodeType> types) {
        for (NodeType t : types) rows[static_cast<uint16_t>(t)] = TypingRow{mask, map};
    }
    TypingTable() {
        using T = NodeType;
        set(0x00C, KindMap::None, {T::RectifierFW, T::SampleAndHold, T::Attenuverter, T::Attenuator});
        set(0x01C, KindMap::None,
            {T::DelayLine, T::OrGate, T::AndGate, T::XorGate, T::NorGate, T::NotGate, T::NandGate});
        set(0x028, KindMap::None, {T::Comparator});
        set(0x02C, KindMap::None, {T::MinMax});
        set(0x03C, KindMap::None, {T::Add, T::Subtract, T::Multiply, T::Divide, T::Scope, T::Mute});
        set(0x07C, KindMap::None, {T::PortalIn, T::PortalOut});
        set(0x780, KindMap::None,
            {T::ListReverse, T::ListRotate, T::ListMerge, T::ListShuffle, T::ListSplit, T::ListZip, T::ListNth,
             T::ListSwap, T::ListSwap2});
        set(0x7A0, KindMap::Count, {T::ListCount});
        set(0x7BC, KindMap::None,
            {T::TwoIntoOneABswitch, T::OneIntoTwoABswitch, T::OneIntoTwoGate, T::TwoIntoOneGate});
        set(0x7BC, KindMap::Pack, {T::Pack4});
        set(0x7BC, KindMap::Unpack, {T::Unpack4, T::ListSelect, T::ListMix, T::ListSeqSwitch});
        set(0x7BC, KindMap::Repeat, {T::ListRepeat, T::ListDistribute, T::ListInsert});
        set(0xF80, KindMap::None, {T::ShiftReg});
        set(0xFFC, KindMap::None, {T::SubpatchInput, T::SubpatchOutput});
    }
};

const TypingTable& typing() {
    static const TypingTable t;
    return t;
}

uint8_t toList(uint8_t k) { return (k >= 2 && k <= 6) ? k + kListKindOffset : k; }
uint8_t toScalar(uint8_t k) { return (k >= 7 && k <= 11) ? k - kListKindOffset : k; }

uint16_t typeIndex(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? i : 0;
}

bool isPortalOut(const Node& n) { return n.node_type == NodeType::PortalOut; }

}  // namespace

uint16_t acceptedKinds(NodeType t) { return typing().rows[typeIndex(t)].accepted; }

uint8_t mappedKind(NodeType t, bool is_output, uint8_t k) {
    switch (typing().rows[typeIndex(t)].map) {
        case KindMap::None: return k;
        case KindMap::Pack: return is_output ? toList(k) : k;
        case KindMap::Unpack: return is_output ? toScalar(k) : toList(k);
        case KindMap::Repeat: return is_output ? toList(k) : toScalar(k);
        case KindMap::Count: return is_output ? static_cast<uint8_t>(PortKind::Integer) : toList(k);
    }
    return k;
}

// Both walks are iterative over the graph's scratch stack: a node is marked
// when it is pushed, so the stack never holds more than the 5000 slots. The
// order of the walk only decides which of several reachable kinds is met
// first.
std::optional<uint8_t> findResolvedKind(Graph& g, NodeId start) {
    std::memset(g.visited, 0, sizeof(g.visited));
    size_t top = 0;
    g.walk[top++] = {start, 0};
    g.visited[start] = 1;
    while (top) {
        const Node& n = g.node_slots[g.walk[--top].node];
        for (const Port& p : n.inputs)
            if ((p.kind & 15) != kGeneric) return static_cast<uint8_t>(p.kind & 15);
        for (const Port& p : n.outputs)
            if ((p.kind & 15) != kGeneric) return static_cast<uint8_t>(p.kind & 15);
        for (const ConnectionMap* map : {&g.incoming, &g.outgoing}) {
            const PortConnections* pc = findNode(*map, n.id);
            if (!pc) continue;
            for (const PortEntry& pe : *pc)
                for (const ConnectionEnd& e : pe.list)
                    if (e.node < kMaxNodes && !g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, 0};
                    }
        }
    }
    return std::nullopt;
}

Error resolveGenericPorts(Graph& g, NodeId start, uint8_t start_kind) {
    std::memset(g.visited, 0, sizeof(g.visited));
    size_t top = 0;
    g.walk[top++] = {start, start_kind};
    g.visited[start] = 1;
    while (top) {
        auto [id, k] = g.walk[--top];
        Node& n = g.node_slots[id];
        bool changed = false;
        for (Port& in : n.inputs) {
            if ((in.kind & 15) == kGeneric) {
                in.kind = mappedKind(n.node_type, false, k);
                changed |= in.kind != kGeneric;
            }
        }
        for (size_t i = 0; i < n.outputs.size(); ++i) {
            Port& out = n.outputs[i];
            bool was_generic = (out.kind & 15) == kGeneric;
            if (was_generic) {
                out.kind = mappedKind(n.node_type, true, k);
                changed |= out.kind != kGeneric;
            }
            if (isPoolKind(out.kind & 15) && (was_generic || out.buffer == 0) && !isPortalOut(n)) {
                auto b = allocPortBuffer(g.pool, out.kind);
                if (!b) return b.error();
                out.buffer = *b;
                if (const ConnList* l = findList(g.outgoing, id, static_cast<uint8_t>(i)))
                    for (const ConnectionEnd& e : *l) {
                        Node& t = g.node_slots[e.node];
                        if (e.port < t.inputs.size()) t.inputs[e.port].buffer = out.buffer;
                    }
            }
        }
        if (changed) n.flags |= kPortsChanged;

        // Spread to sources, then targets, each with the kind of the port
        // that joins them (or k while that port is still Generic).
        if (const PortConnections* pc = findNode(g.incoming, id))
            for (const PortEntry& pe : *pc) {
                uint8_t q = pe.port < n.inputs.size() ? (n.inputs[pe.port].kind & 15) : kGeneric;
                for (const ConnectionEnd& e : pe.list)
                    if (!g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, q == kGeneric ? k : q};
                    }
            }
        if (const PortConnections* pc = findNode(g.outgoing, id))
            for (const PortEntry& pe : *pc) {
                uint8_t q = pe.port < n.outputs.size() ? (n.outputs[pe.port].kind & 15) : kGeneric;
                for (const ConnectionEnd& e : pe.list)
                    if (!g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, q == kGeneric ? k : q};
                    }
            }
    }
    return Error::None;
}

void resetGenericPorts(Graph& g, NodeId id) {
    Node& n = g.node_slots[id];
    bool declared = false;
    for (const Port& p : n.inputs) declared |= p.declared_generic != 0;
    for (const Port& p : n.outputs) declared |= p.declared_generic != 0;
    if (!declared) return;
    if (nodeConnectionCount(g.outgoing, id) != 0 || nodeConnectionCount(g.incoming, id) != 0) return;
    for (Port& p : n.inputs)
        if (p.declared_generic) {
            p.kind = kGeneric;
            p.buffer = 0;
        }
    for (Port& p : n.outputs)
        if (p.declared_generic) {
            if (!isPortalOut(n)) freePortBuffer(g.pool, p.kind, p.buffer);
            p.kind = kGeneric;
            p.buffer = 0;
        }
    n.flags |= kPortsChanged;
}

}  // namespace vt
