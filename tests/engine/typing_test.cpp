#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/portals.h"
#include "engine/test_support.h"
#include "engine/typing.h"

namespace vt {
namespace {

using test::setChannel;
using test::WiredGraph;
constexpr PortKind kGeneric = PortKind::Generic;

std::string kindName(PortKind k) { return std::to_string(kindIndex(k)); }

std::string portName(NodeId id, const char* side, size_t port) {
    return "node " + std::to_string(id) + " " + side + " " + std::to_string(port);
}

// What every edit must leave behind, or the first breach found: connections
// whose ends hold one kind, the two maps and the counts in agreement, buffer
// indices inside their kind's pool, no pool buffer owned twice or owned while
// free, inputs reading a buffer that an output of their own kind owns, and
// each generic node settled on one kind as its process hook reads it.
class GraphAudit {
public:
    std::string operator()(const Graph& g) {
        for (size_t k = 0; k < kPoolKinds; ++k) {
            const PortKind kind = poolKind(k);
            state_[k].assign(poolCapacity(kind), kNeverUsed);
            for (uint64_t i = 0; i < g.pool.free_stacks[k].count; ++i) {
                const uint64_t b = g.pool.free_stacks[k].slots[i];
                if (b < kFirstPoolIndex || b >= g.pool.next_unused[k]) return "free stack holds " + std::to_string(b);
                if (state_[k][b] == kFree) return "buffer " + std::to_string(b) + " freed twice";
                state_[k][b] = kFree;
            }
        }
        const uint16_t end = nextNodeId(const_cast<Graph&>(g));
        // Owners first: every output that holds its own buffer.
        for (NodeId id = 1; id < end; ++id) {
            const Node& n = g.node_slots[id];
            if (n.id == 0) continue;
            for (size_t o = 0; o < n.outputs.size(); ++o) {
                const Port& p = n.outputs[o];
                if (!inPool(g, p)) return portName(id, "output", o) + outsidePool(p);
                if (isPortalOut(n) || p.buffer == 0) continue;
                uint8_t& s = state_[poolSlot(p.kind)][p.buffer];
                if (s == kFree) return portName(id, "output", o) + " owns a free buffer";
                if (s == kOwned) return portName(id, "output", o) + " shares its buffer with another output";
                s = kOwned;
            }
        }
        for (NodeId id = 1; id < end; ++id) {
            const Node& n = g.node_slots[id];
            if (n.id == 0) continue;
            for (size_t o = 0; o < n.outputs.size(); ++o) {
                const Port& p = n.outputs[o];
                if (isPortalOut(n) && !readsOwned(p)) return portName(id, "output", o) + " shows a buffer nobody owns";
                const ConnList* l = findList(g.outgoing, id, static_cast<uint8_t>(o));
                if (p.connection_count != (l ? l->len : 0u)) return portName(id, "output", o) + " miscounts";
                if (l)
                    for (const ConnectionEnd& e : *l) {
                        const ConnList* back = findList(g.incoming, e.node, e.port);
                        if (!back || back->len != 1 || back->items[0].node != id || back->items[0].port != o)
                            return portName(id, "output", o) + " has no twin in the incoming map";
                    }
            }
            for (size_t i = 0; i < n.inputs.size(); ++i) {
                const Port& p = n.inputs[i];
                auto name = [&] { return portName(id, "input", i); };
                if (!inPool(g, p)) return name() + outsidePool(p);
                if (!readsOwned(p)) return name() + " reads a buffer no output of its kind owns";
                const ConnList* l = findList(g.incoming, id, static_cast<uint8_t>(i));
                if (p.connection_count != (l ? l->len : 0u)) return name() + " miscounts";
                if (!l || l->len == 0) {
                    if (p.buffer != 0) return name() + " is unconnected but reads a buffer";
                    continue;
                }
                const ConnectionEnd src = l->items[0];
                const Node& s = g.node_slots[src.node];
                if (s.id == 0 || src.port >= s.outputs.size()) return name() + " is fed by a missing port";
                const Port& out = s.outputs[src.port];
                const bool silent_portal = isPortalOut(s) && out.kind == kGeneric && p.buffer == 0;
                if (out.kind != p.kind && !silent_portal)
                    return "connection " + std::to_string(src.node) + ":" + std::to_string(src.port) + " -> " +
                           std::to_string(id) + ":" + std::to_string(i) + " joins kinds " + kindName(out.kind) +
                           " and " + kindName(p.kind);
                if (p.buffer != out.buffer) return name() + " does not read its source's buffer";
            }
            if (std::string e = settledOnOneKind(n); !e.empty()) return e;
        }
        return {};
    }

private:
    static constexpr uint8_t kNeverUsed = 0, kFree = 1, kOwned = 2;
    std::vector<uint8_t> state_[kPoolKinds];

    static PortKind poolKind(size_t k) { return static_cast<PortKind>(k + kindIndex(PortKind::Audio)); }
    static bool isPortalOut(const Node& n) { return n.node_type == NodeType::PortalOut; }

    static bool inPool(const Graph& g, const Port& p) {
        if (!isPoolKind(p.kind) || p.buffer == 0) return p.buffer == 0;
        return p.buffer >= kFirstPoolIndex && p.buffer < g.pool.next_unused[poolSlot(p.kind)];
    }
    static std::string outsidePool(const Port& p) {
        return " holds index " + std::to_string(p.buffer) + " outside the pool of kind " + kindName(p.kind);
    }
    bool readsOwned(const Port& p) const {
        return p.buffer == 0 || (isPoolKind(p.kind) && state_[poolSlot(p.kind)][p.buffer] == kOwned);
    }
    // A generic node's hook reads every Generic port through the kind of the
    // first input, so those ports are settled all together, on one kind.
    static std::string settledOnOneKind(const Node& n) {
        if (isPortalOut(n)) return {};
        auto name = [&] { return "node " + std::to_string(n.id); };
        PortKind in_kind = kGeneric;
        size_t generic = 0, settled = 0;
        for (const bool output : {false, true})
            for (const Port& p : output ? n.outputs : n.inputs) {
                if (!p.declared_generic) continue;
                (p.kind == kGeneric ? generic : settled)++;
                if (p.kind == kGeneric || in_kind == kGeneric) {
                    if (!output) in_kind = p.kind;
                } else if (p.kind != (output ? mappedKind(n.node_type, true, in_kind) : in_kind)) {
                    return name() + " holds ports of kinds its inputs do not give";
                }
            }
        if (generic && settled) return name() + " is half settled";
        return {};
    }
};

// The audio thread's side of a command: push it, drain it, forget the replies.
void run(Graph& g, GraphCommand c) {
    g.command_ring->push(c);
    drainGraphCommands(g);
    while (g.reply_ring->pop()) {
    }
}

NodeId addByCommand(Graph& g, NodeType t) {
    auto id = takeNodeId(g);
    if (!id) return 0;
    run(g, GraphCommand::addNode(t, *id));
    return g.node_slots[*id].id;
}

// A Generic cable that can never settle (a gate's scalar output into a list
// mixer's list input) refuses the kind that would settle it, as the direct
// cable is refused, and nothing of the graph changes.
TEST(GenericTyping, ASpreadThatWouldJoinTwoKindsIsRefusedWhole) {
    WiredGraph w;
    const NodeId clock = w.add(NodeType::Clock), gate = w.add(NodeType::AndGate), mix = w.add(NodeType::ListMix);
    EXPECT_EQ(w.connect(clock, 0, mix, 0), Error::IncompatiblePortTypes);
    ASSERT_EQ(w.connect(gate, 0, mix, 0), Error::None);
    const uint64_t gates = w.g().pool.inUse(PortKind::Gate), gate_lists = w.g().pool.inUse(PortKind::GateList);

    EXPECT_EQ(w.connect(clock, 0, gate, 0), Error::IncompatiblePortTypes);
    for (NodeId id : {gate, mix}) {
        for (const Port& p : w.node(id).inputs) EXPECT_TRUE(!p.declared_generic || p.kind == kGeneric) << id;
        for (const Port& p : w.node(id).outputs) EXPECT_TRUE(!p.declared_generic || p.kind == kGeneric) << id;
    }
    EXPECT_EQ(w.node(clock).outputs[0].connection_count, 0);
    EXPECT_EQ(w.g().pool.inUse(PortKind::Gate), gates);
    EXPECT_EQ(w.g().pool.inUse(PortKind::GateList), gate_lists);
    EXPECT_EQ(GraphAudit{}(w.g()), "");

    // The same edit as a command: answered as failed, no converter.
    w.g().command_ring->push(GraphCommand::connect(clock, 0, gate, 0));
    drainGraphCommands(w.g());
    auto reply = w.g().reply_ring->pop();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind(), GraphReplyKind::connected);
    EXPECT_EQ(reply->ok, 0);
    EXPECT_EQ(reply->converter, 0);
    EXPECT_EQ(GraphAudit{}(w.g()), "");

    // A spread that reaches a node whose type does not take the kind is
    // refused too: an Add ahead of a list reverser cannot become Gate.
    const NodeId add = w.add(NodeType::Add), reverse = w.add(NodeType::ListReverse);
    ASSERT_EQ(w.connect(add, 0, reverse, 0), Error::None);
    EXPECT_EQ(w.connect(clock, 0, add, 0), Error::IncompatiblePortTypes);
    EXPECT_EQ(w.node(reverse).inputs[0].kind, kGeneric);
}

// A channel changing kind never retypes one input of a node settled through
// other connections: that node would read its other ports through the wrong
// pool. It is disconnected from the portal instead.
TEST(GenericTyping, APortalReceiverSettledThroughOtherCablesIsDisconnected) {
    WiredGraph w;
    const NodeId audio = w.add(NodeType::Feedback), knob = w.add(NodeType::SubpatchKnob);
    const NodeId in = w.add(NodeType::PortalIn), out = w.add(NodeType::PortalOut);
    const NodeId add = w.add(NodeType::Add), sink = w.add(NodeType::Feedback);
    setChannel(w.node(in), "bus");
    setChannel(w.node(out), "bus");
    ASSERT_EQ(w.connect(audio, 0, in, 0), Error::None);
    ASSERT_EQ(w.connect(out, 0, add, 0), Error::None);
    ASSERT_EQ(w.connect(add, 0, sink, 0), Error::None);
    ASSERT_EQ(w.node(add).inputs[0].kind, PortKind::Audio);

    ASSERT_EQ(w.disconnect(audio, 0, in, 0), Error::None);
    testing::internal::CaptureStderr();
    ASSERT_EQ(w.connect(knob, 0, in, 0), Error::None);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("info: Disconnecting incompatible portal connection: " + std::to_string(out) + ":0 -> " +
                       std::to_string(add) + ":0"),
              std::string::npos);
    EXPECT_EQ(w.node(add).inputs[0].connection_count, 0);
    for (const Port& p : w.node(add).inputs) EXPECT_EQ(p.kind, PortKind::Audio);
    EXPECT_EQ(GraphAudit{}(w.g()), "");
}

// A Portal In fed by a Portal Out passes the first channel on. Every
// rebuild takes the buffer from the head of the chain, so when the head's
// source goes away no Portal Out down the chain keeps showing its buffer,
// and a loop of portals carries nothing.
TEST(GenericTyping, APortalChainFollowsItsHead) {
    WiredGraph w;
    const NodeId src = w.add(NodeType::Feedback);
    const NodeId in_a = w.add(NodeType::PortalIn), out_a = w.add(NodeType::PortalOut);
    const NodeId in_b = w.add(NodeType::PortalIn), out_b = w.add(NodeType::PortalOut);
    const NodeId rcv = w.add(NodeType::Feedback);
    for (auto [id, name] : {std::pair{in_a, "a"}, {out_a, "a"}, {in_b, "b"}, {out_b, "b"}}) setChannel(w.node(id), name);
    ASSERT_EQ(w.connect(out_b, 0, rcv, 0), Error::None);
    ASSERT_EQ(w.connect(out_a, 0, in_b, 0), Error::None);
    ASSERT_EQ(w.connect(src, 0, in_a, 0), Error::None);
    const uint64_t b = w.node(src).outputs[0].buffer;
    EXPECT_EQ(w.node(out_b).outputs[0].buffer, b);
    EXPECT_EQ(w.node(rcv).inputs[0].buffer, b);

    testing::internal::CaptureStderr();
    removeNode(w.g(), src);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.node(out_b).outputs[0].buffer, 0u);
    EXPECT_EQ(w.node(rcv).inputs[0].buffer, 0u);
    EXPECT_EQ(GraphAudit{}(w.g()), "");

    // b feeds a: the loop has no head.
    const NodeId src2 = w.add(NodeType::Feedback);
    ASSERT_EQ(w.connect(src2, 0, in_b, 0), Error::PortAlreadyConnected);
    ASSERT_EQ(w.disconnect(out_a, 0, in_b, 0), Error::None);
    ASSERT_EQ(w.connect(src2, 0, in_b, 0), Error::None);
    ASSERT_EQ(w.connect(out_b, 0, in_a, 0), Error::None);
    EXPECT_EQ(w.node(out_a).outputs[0].buffer, w.node(src2).outputs[0].buffer);
    ASSERT_EQ(w.disconnect(src2, 0, in_b, 0), Error::None);
    ASSERT_EQ(w.connect(out_a, 0, in_b, 0), Error::None);
    EXPECT_EQ(w.node(out_a).outputs[0].buffer, 0u);
    EXPECT_EQ(w.node(out_b).outputs[0].buffer, 0u);
    testing::internal::CaptureStderr();
    removeNode(w.g(), src2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GraphAudit{}(w.g()), "");
}

// Seeded random edits over every node type, portals and inserted converters
// included, the way the editor sends them (commands drained as the audio
// thread drains them, portal renames as the panels make them). The graph is
// audited after every command.
TEST(GenericTyping, RandomEditsNeverJoinTwoKinds) {
    // The types the typing rules are about come up more often than the rest.
    const NodeType typing_heavy[] = {
        NodeType::Add,         NodeType::AndGate,      NodeType::Comparator,     NodeType::MinMax,
        NodeType::PortalIn,    NodeType::PortalOut,    NodeType::PortalIn,       NodeType::PortalOut,
        NodeType::SubpatchInput, NodeType::SubpatchOutput, NodeType::Pack4,      NodeType::Unpack4,
        NodeType::ListMix,     NodeType::ListCount,    NodeType::ListRepeat,     NodeType::ListReverse,
        NodeType::ShiftReg,    NodeType::TwoIntoOneABswitch, NodeType::SampleAndHold, NodeType::DelayLine,
        NodeType::Clock,       NodeType::SubpatchKnob, NodeType::SubpatchIntKnob, NodeType::Feedback,
        NodeType::AudioToControl, NodeType::ControlToGate, NodeType::GateToControl, NodeType::Pitch2Frequency,
    };
    const char* channels[] = {"", "a", "b", "c"};
    constexpr uint32_t kSeeds[] = {1, 2, 3, 4};
    constexpr int kCommands = 8000;
    constexpr size_t kLiveNodes = 70;
    const auto started = std::chrono::steady_clock::now();
    int made = 0, refused = 0, adds = 0, removes = 0, disconnects = 0, renames = 0;

    for (const uint32_t seed : kSeeds) {
        WiredGraph w;
        Graph& g = w.g();
        GraphAudit audit;
        std::mt19937 rng(seed);
        auto below = [&](size_t n) { return n ? rng() % n : 0; };
        std::vector<NodeId> live;
        auto forget = [&](NodeId id) { std::erase(live, id); };
        testing::internal::CaptureStderr();
        for (int step = 0; step < kCommands; ++step) {
            const uint32_t op = rng() % 100;
            std::string what;
            if (live.size() < 8 || (op < 14 && live.size() < kLiveNodes && nextNodeId(g) < kMaxNodes - 1)) {
                const NodeType t = rng() % 2 ? typing_heavy[below(std::size(typing_heavy))]
                                             : static_cast<NodeType>(1 + below(kNodeTypeCount - 1));
                if (NodeId id = addByCommand(g, t)) {
                    live.push_back(id);
                    if (t == NodeType::PortalIn || t == NodeType::PortalOut) {
                        setChannel(g.node_slots[id], channels[below(std::size(channels))]);
                        rebuildPortalMap(g);
                    }
                }
                what = "add " + std::string(nodeTypeName(t));
                ++adds;
            } else if (op < 20) {
                const NodeId id = live[below(live.size())];
                run(g, GraphCommand::removeNode(id));
                forget(id);
                what = "remove " + std::to_string(id);
                ++removes;
            } else if (op < 70) {
                const NodeId s = live[below(live.size())], t = live[below(live.size())];
                const uint8_t sp = static_cast<uint8_t>(below(g.node_slots[s].outputs.size()));
                const uint8_t tp = static_cast<uint8_t>(below(g.node_slots[t].inputs.size()));
                g.command_ring->push(GraphCommand::connect(s, sp, t, tp));
                drainGraphCommands(g);
                auto r = g.reply_ring->pop();
                if (r && r->kind() == GraphReplyKind::connected) (r->ok ? made : refused)++;
                if (r && r->ok && r->converter) live.push_back(r->converter);
                while (g.reply_ring->pop()) {
                }
                what = "connect " + std::to_string(s) + ":" + std::to_string(sp) + " -> " + std::to_string(t) + ":" +
                       std::to_string(tp);
            } else if (op < 95) {
                const NodeId s = live[below(live.size())];
                const uint8_t sp = static_cast<uint8_t>(below(g.node_slots[s].outputs.size()));
                const ConnList* l = findList(g.outgoing, s, sp);
                if (l && l->len)
                    run(g, GraphCommand::disconnect(s, sp, l->items[0].node, l->items[0].port));
                else
                    run(g, GraphCommand::disconnect(s, sp, live[below(live.size())], 0));
                what = "disconnect from " + std::to_string(s) + ":" + std::to_string(sp);
                ++disconnects;
            } else {
                // A portal's channel picked in its panel.
                std::vector<NodeId> portals;
                for (NodeId id : live)
                    if (g.node_slots[id].node_type == NodeType::PortalIn ||
                        g.node_slots[id].node_type == NodeType::PortalOut)
                        portals.push_back(id);
                if (portals.empty()) continue;
                const NodeId id = portals[below(portals.size())];
                setChannel(g.node_slots[id], channels[below(std::size(channels))]);
                rebuildPortalMap(g);
                what = "rename portal " + std::to_string(id);
                ++renames;
            }
            if (std::string e = audit(g); !e.empty()) {
                testing::internal::GetCapturedStderr();
                FAIL() << "seed " << seed << ", command " << step << " (" << what << "): " << e;
            }
        }
        testing::internal::GetCapturedStderr();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("random edits: %d commands (%d adds, %d removes, %d connects made and %d refused, %d disconnects, "
                "%d portal renames) in %.2f s\n",
                static_cast<int>(std::size(kSeeds)) * kCommands, adds, removes, made, refused, disconnects, renames,
                seconds);
    EXPECT_GT(made, 1000);  // the sequence really wires the graph
}

}  // namespace
}  // namespace vt
