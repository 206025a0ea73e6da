#include "engine/typing.h"

#include <cstring>

#include "engine/graph.h"

namespace vt {

namespace {

constexpr PortKind kGeneric = PortKind::Generic;

enum class KindMap : uint8_t { None, Pack, Unpack, Repeat, Count };

template <class... K>
constexpr uint16_t kinds(K... k) {
    return (uint16_t{0} | ... | kindBit(k));
}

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
        using K = PortKind;
        set(kinds(K::Audio, K::Control), KindMap::None, {T::RectifierFW, T::SampleAndHold, T::Attenuverter, T::Attenuator});
        set(kinds(K::Audio, K::Control, K::Gate), KindMap::None,
            {T::DelayLine, T::OrGate, T::AndGate, T::XorGate, T::NorGate, T::NotGate, T::NandGate});
        set(kinds(K::Control, K::Integer), KindMap::None, {T::Comparator});
        set(kinds(K::Audio, K::Control, K::Integer), KindMap::None, {T::MinMax});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer), KindMap::None, {T::Add, T::Subtract, T::Multiply, T::Divide, T::Scope, T::Mute});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::Note), KindMap::None, {T::PortalIn, T::PortalOut});
        set(kinds(K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::None,
            {T::ListReverse, T::ListRotate, T::ListMerge, T::ListShuffle, T::ListSplit, T::ListZip, T::ListNth,
             T::ListSwap, T::ListSwap2});
        set(kinds(K::Integer, K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::Count, {T::ListCount});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::None,
            {T::TwoIntoOneABswitch, T::OneIntoTwoABswitch, T::OneIntoTwoGate, T::TwoIntoOneGate});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::Pack, {T::Pack4});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::Unpack, {T::Unpack4, T::ListSelect, T::ListMix, T::ListSeqSwitch});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::AudioList, K::ControlList, K::GateList, K::IntegerList), KindMap::Repeat, {T::ListRepeat, T::ListDistribute, T::ListInsert});
        set(kinds(K::AudioList, K::ControlList, K::GateList, K::IntegerList, K::NoteList), KindMap::None, {T::ShiftReg});
        set(kinds(K::Audio, K::Control, K::Gate, K::Integer, K::Note, K::AudioList, K::ControlList, K::GateList, K::IntegerList, K::NoteList), KindMap::None, {T::SubpatchInput, T::SubpatchOutput});
    }
};

const TypingTable& typing() {
    static const TypingTable t;
    return t;
}

PortKind toList(PortKind k) { return (k >= PortKind::Audio && k <= PortKind::Note) ? listKindOf(k) : k; }
PortKind toScalar(PortKind k) { return isListKind(k) ? scalarKindOf(k) : k; }

uint16_t typeIndex(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? i : 0;
}

bool isPortalOut(const Node& n) { return n.node_type == NodeType::PortalOut; }

}  // namespace

uint16_t acceptedKinds(NodeType t) { return typing().rows[typeIndex(t)].accepted; }

PortKind mappedKind(NodeType t, bool is_output, PortKind k) {
    switch (typing().rows[typeIndex(t)].map) {
        case KindMap::None: return k;
        case KindMap::Pack: return is_output ? toList(k) : k;
        case KindMap::Unpack: return is_output ? toScalar(k) : toList(k);
        case KindMap::Repeat: return is_output ? toList(k) : toScalar(k);
        case KindMap::Count: return is_output ? PortKind::Integer : toList(k);
    }
    return k;
}

// Both walks are iterative over the graph's scratch stack: a node is marked
// when it is pushed, so the stack never holds more than the 5000 slots. The
// order of the walk only decides which of several reachable kinds is met
// first.
std::optional<PortKind> findResolvedKind(Graph& g, NodeId start) {
    std::memset(g.visited, 0, sizeof(g.visited));
    size_t top = 0;
    g.walk[top++] = {start, kGeneric};
    g.visited[start] = 1;
    while (top) {
        const Node& n = g.node_slots[g.walk[--top].node];
        for (const Port& p : n.inputs)
            if (p.kind != kGeneric) return p.kind;
        for (const Port& p : n.outputs)
            if (p.kind != kGeneric) return p.kind;
        for (const ConnectionMap* map : {&g.incoming, &g.outgoing}) {
            const PortConnections* pc = findNode(*map, n.id);
            if (!pc) continue;
            for (const PortEntry& pe : *pc)
                for (const ConnectionEnd& e : pe.list)
                    if (e.node < kMaxNodes && !g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, kGeneric};
                    }
        }
    }
    return std::nullopt;
}

Error resolveGenericPorts(Graph& g, NodeId start, PortKind start_kind) {
    std::memset(g.visited, 0, sizeof(g.visited));
    size_t top = 0;
    g.walk[top++] = {start, start_kind};
    g.visited[start] = 1;
    while (top) {
        auto [id, k] = g.walk[--top];
        Node& n = g.node_slots[id];
        bool changed = false;
        for (Port& in : n.inputs) {
            if (in.kind == kGeneric) {
                in.kind = mappedKind(n.node_type, false, k);
                changed |= in.kind != kGeneric;
            }
        }
        for (size_t i = 0; i < n.outputs.size(); ++i) {
            Port& out = n.outputs[i];
            bool was_generic = out.kind == kGeneric;
            if (was_generic) {
                out.kind = mappedKind(n.node_type, true, k);
                changed |= out.kind != kGeneric;
            }
            if (isPoolKind(out.kind) && (was_generic || out.buffer == 0) && !isPortalOut(n)) {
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
                PortKind q = pe.port < n.inputs.size() ? n.inputs[pe.port].kind : kGeneric;
                for (const ConnectionEnd& e : pe.list)
                    if (!g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, q == kGeneric ? k : q};
                    }
            }
        if (const PortConnections* pc = findNode(g.outgoing, id))
            for (const PortEntry& pe : *pc) {
                PortKind q = pe.port < n.outputs.size() ? n.outputs[pe.port].kind : kGeneric;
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
