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

// The walks are iterative over the graph's scratch stack: a node is marked
// when it is pushed, so the stack never holds more than the 5000 slots. The
// order of the walk only decides which of several reachable kinds is met
// first. A Portal Out is a wall for both: its kind comes from its channel.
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
        if (isPortalOut(n)) continue;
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

namespace {

constexpr PortKind kUnplanned = PortKind::Empty;

// The kind a port will hold once the planned spread is applied.
PortKind plannedKind(const Graph& g, NodeId id, bool is_output, uint8_t port) {
    const Node& n = g.node_slots[id];
    const std::span<Port> ports = is_output ? n.outputs : n.inputs;
    if (port >= ports.size()) return kGeneric;
    const PortKind now = ports[port].kind;
    const PortKind k = g.typing_kind[id];
    if (now != kGeneric || k == kUnplanned) return now;
    return mappedKind(n.node_type, is_output, k);
}

// A connection is sound when both ends hold one kind. A Portal Out without a
// channel stays Generic while its receivers keep their kinds; they read
// silence until the channel is back and the rebuild retypes them.
bool plannedConnectionFits(const Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti) {
    const PortKind ks = plannedKind(g, s, true, so);
    return ks == plannedKind(g, t, false, ti) || (ks == kGeneric && isPortalOut(g.node_slots[s]));
}

// Works out the spread from one seed without changing any port: each node
// reached settles on the kind it is reached with, unless an earlier walk of
// the same plan reached it first. Mirrors the order of a plain recursive
// spread (sources first, then targets), which decides the buffer order.
void planSpread(Graph& g, NodeId start, PortKind start_kind) {
    std::memset(g.visited, 0, sizeof(g.visited));
    size_t top = 0;
    g.walk[top++] = {start, start_kind};
    g.visited[start] = 1;
    while (top) {
        auto [id, k] = g.walk[--top];
        const Node& n = g.node_slots[id];
        if (isPortalOut(n)) continue;
        if (g.typing_kind[id] == kUnplanned) {
            g.typing_kind[id] = k;
            g.typing_nodes[g.typing_count++] = id;
        }
        // Spread to sources, then targets, each with the kind of the port
        // that joins them (or k while that port is still Generic).
        for (const bool outgoing : {false, true}) {
            const PortConnections* pc = findNode(outgoing ? g.outgoing : g.incoming, id);
            if (!pc) continue;
            for (const PortEntry& pe : *pc) {
                const PortKind q = plannedKind(g, id, outgoing, pe.port);
                for (const ConnectionEnd& e : pe.list)
                    if (e.node < kMaxNodes && !g.visited[e.node]) {
                        g.visited[e.node] = 1;
                        g.walk[top++] = {e.node, q == kGeneric ? k : q};
                    }
            }
        }
    }
}

bool settlesAPort(const Node& n) {
    for (const Port& p : n.inputs)
        if (p.kind == kGeneric) return true;
    for (const Port& p : n.outputs)
        if (p.kind == kGeneric) return true;
    return false;
}

// Whether an output takes a pool buffer when the plan is applied.
bool takesBuffer(const Node& n, const Port& out, PortKind after) {
    return isPoolKind(after) && (out.kind == kGeneric || out.buffer == 0) && !isPortalOut(n);
}

Error checkPlan(const Graph& g, const JoiningConnection* joining) {
    uint64_t needed[kPoolKinds] = {};
    for (uint16_t i = 0; i < g.typing_count; ++i) {
        const NodeId id = g.typing_nodes[i];
        const Node& n = g.node_slots[id];
        if (settlesAPort(n) && !acceptsKind(n.node_type, g.typing_kind[id])) return Error::IncompatiblePortTypes;
        for (size_t o = 0; o < n.outputs.size(); ++o) {
            const PortKind after = plannedKind(g, id, true, static_cast<uint8_t>(o));
            if (takesBuffer(n, n.outputs[o], after)) needed[poolSlot(after)]++;
        }
        // Every connection of a planned node ends at planned nodes or starts
        // at a Portal Out (which has no inputs), so its inputs see them all.
        if (const PortConnections* pc = findNode(g.incoming, id))
            for (const PortEntry& pe : *pc)
                for (const ConnectionEnd& e : pe.list)
                    if (!plannedConnectionFits(g, e.node, e.port, id, pe.port)) return Error::IncompatiblePortTypes;
    }
    if (joining && !plannedConnectionFits(g, joining->source, joining->source_port, joining->target,
                                          joining->target_port))
        return Error::IncompatiblePortTypes;
    for (size_t k = 0; k < kPoolKinds; ++k) {
        const PortKind kind = static_cast<PortKind>(k + kindIndex(PortKind::Audio));
        const uint64_t free = poolCapacity(kind) - g.pool.next_unused[k] + g.pool.free_stacks[k].count;
        if (needed[k] > free) return Error::OutOfBuffers;
    }
    return Error::None;
}

// Applies a checked plan in walk order. The buffers were counted, so a take
// fails only if the pool lost track of its own counts.
Error applyPlan(Graph& g) {
    for (uint16_t i = 0; i < g.typing_count; ++i) {
        const NodeId id = g.typing_nodes[i];
        Node& n = g.node_slots[id];
        const PortKind k = g.typing_kind[id];
        bool changed = false;
        for (Port& in : n.inputs) {
            if (in.kind == kGeneric) {
                in.kind = mappedKind(n.node_type, false, k);
                changed = true;
            }
        }
        for (size_t o = 0; o < n.outputs.size(); ++o) {
            Port& out = n.outputs[o];
            const PortKind after = out.kind == kGeneric ? mappedKind(n.node_type, true, k) : out.kind;
            const bool takes = takesBuffer(n, out, after);
            changed |= out.kind != after;
            out.kind = after;
            if (!takes) continue;
            auto b = allocPortBuffer(g.pool, out.kind);
            if (!b) return b.error();
            out.buffer = *b;
            if (const ConnList* l = findList(g.outgoing, id, static_cast<uint8_t>(o)))
                for (const ConnectionEnd& e : *l) {
                    Node& t = g.node_slots[e.node];
                    if (e.port < t.inputs.size()) t.inputs[e.port].buffer = out.buffer;
                }
        }
        if (changed) n.flags |= kPortsChanged;
    }
    return Error::None;
}

void dropPlan(Graph& g) {
    for (uint16_t i = 0; i < g.typing_count; ++i) g.typing_kind[g.typing_nodes[i]] = kUnplanned;
    g.typing_count = 0;
}

}  // namespace

Error settleGenericPorts(Graph& g, std::span<const TypingSeed> seeds, const JoiningConnection* joining) {
    for (const TypingSeed& s : seeds)
        if (s.node < kMaxNodes && s.kind != kGeneric && s.kind != kUnplanned) planSpread(g, s.node, s.kind);
    Error e = checkPlan(g, joining);
    if (ok(e)) e = applyPlan(g);
    dropPlan(g);
    return e;
}

Error resolveGenericPorts(Graph& g, NodeId n, PortKind k) {
    const TypingSeed seed{n, k};
    return settleGenericPorts(g, {&seed, 1});
}

void resetGenericPorts(Graph& g, NodeId id) {
    const Node& n = g.node_slots[id];
    bool declared = false;
    for (const Port& p : n.inputs) declared |= p.declared_generic != 0;
    for (const Port& p : n.outputs) declared |= p.declared_generic != 0;
    if (!declared) return;
    if (nodeConnectionCount(g.outgoing, id) != 0 || nodeConnectionCount(g.incoming, id) != 0) return;
    clearGenericPorts(g, id);
}

void clearGenericPorts(Graph& g, NodeId id) {
    Node& n = g.node_slots[id];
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
