/*
 * Tests for graph wiring: building the processing order, the bookkeeping of connect, disconnect
 * and removeNode, generic port typing, portal channels, and how allocation failures are handled.
 * Each test builds a WiredGraph, edits it through connect, disconnect, removeNode or the portal
 * calls, and then checks several things: port connection counts against the incoming and outgoing
 * connection lists, input buffers against their source's output buffer, pool in-use counts,
 * captured stderr, and the graph's reply ring. RefusingAllocator is swapped into the graph's
 * allocator or map_allocator so that one chosen request fails, and the test puts the previous
 * allocator back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/order.h"
#include "engine/test_support.h"
#include "engine/typing.h"
#include "nodes/audio/io.h"

namespace vt {
namespace {

using test::setChannel;
using test::WiredGraph;
constexpr PortKind kAudio = PortKind::Audio, kControl = PortKind::Control, kGeneric = PortKind::Generic;

// Copies the graph's current order into a vector so EXPECT_EQ can compare it with a literal list
// and print both on failure.
std::vector<NodeId> order(Graph& g) { return {g.order.ids, g.order.ids + g.order.len}; }

TEST(Order, ReadyNodesAreTakenLastInFirstOut) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob);
    w.add(NodeType::SubpatchKnob);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    ASSERT_EQ(rebuildProcessingOrder(w.g()), Error::None);
    // With ids 1, 2 and 3 and the single edge 1->2, both 1 and 3 start ready. The last one pushed
    // (3) is taken first, then 1, which makes 2 ready, so the order is 3, 1, 2.
    EXPECT_EQ(order(w.g()), (std::vector<NodeId>{3, 1, 2}));
    EXPECT_EQ(w.g().order.valid, 1);
}

TEST(Order, LoopsAreRefusedUnlessAFeedbackNodeBreaksThem) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    ASSERT_EQ(w.connect(b, 0, a, 0), Error::None);
    // Two knobs feeding each other form a loop with no Feedback node in it, so the rebuild is
    // refused.
    EXPECT_EQ(rebuildProcessingOrder(w.g()), Error::CyclicGraph);
    // A refused rebuild clears the order rather than leaving the previous one in place.
    EXPECT_EQ(w.g().order.valid, 0);
    EXPECT_EQ(w.g().order.len, 0);
    // Removing either edge breaks the loop, so the same graph becomes orderable again.
    ASSERT_EQ(w.disconnect(b, 0, a, 0), Error::None);
    EXPECT_EQ(rebuildProcessingOrder(w.g()), Error::None);

    // pass -> feedback -> pass: the feedback node runs first.
    NodeId fb = w.add(NodeType::Feedback), pass = w.add(NodeType::SubpatchInput);
    ASSERT_EQ(w.connect(fb, 0, pass, 0), Error::None);
    ASSERT_EQ(w.connect(pass, 0, fb, 0), Error::None);
    ASSERT_EQ(rebuildProcessingOrder(w.g()), Error::None);
    auto o = order(w.g());
    // Comparing the iterators' positions shows that fb comes before pass in the order, even though
    // each feeds the other.
    EXPECT_LT(std::find(o.begin(), o.end(), fb), std::find(o.begin(), o.end(), pass));
}

TEST(Wiring, FailedConnectStillInvalidatesTheOrder) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    ASSERT_EQ(rebuildProcessingOrder(w.g()), Error::None);
    struct Case {
        NodeId s;
        uint8_t so;
        NodeId t;
        uint8_t ti;
        Error want;
    };
    // Rows in order: a duplicate of the existing a->b, an empty source id, an unknown target id, a
    // source output index past the knob's outputs, and a target input index past the knob's
    // inputs.
    const Case cases[] = {
        {a, 0, b, 0, Error::PortAlreadyConnected},
        {0, 0, b, 0, Error::NodeNotFound},
        {a, 0, 77, 0, Error::NodeNotFound},
        {a, 1, b, 0, Error::PortOutOfRange},
        {b, 0, a, 3, Error::PortOutOfRange},
    };
    for (const Case& c : cases) {
        // The flag is set again before each row so every failing connect is shown to clear it on
        // its own.
        w.g().order.valid = 1;
        EXPECT_EQ(w.connect(c.s, c.so, c.t, c.ti), c.want);
        EXPECT_EQ(w.g().order.valid, 0);
    }
    NodeId fb = w.add(NodeType::Feedback);
    // A knob's output cannot feed the Feedback node's input.
    EXPECT_EQ(w.connect(a, 0, fb, 0), Error::IncompatiblePortTypes);
    // The refused Feedback connect added nothing to a's output 0; only the earlier a->b remains.
    EXPECT_EQ(findList(w.g().outgoing, a, 0)->len, 1u);
}

TEST(Wiring, DisconnectingAPairThatIsNotConnectedChangesNoCount) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob), c = w.add(NodeType::SubpatchKnob);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    // The failed disconnect logs warnings; capturing stderr lets the test check their text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.disconnect(a, 0, c, 0), Error::NotConnected);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("warning:   No matching connection found to remove!"), std::string::npos);
    // Node 3 (c) never had an incoming connection, so it has no entry in the incoming map at all.
    EXPECT_NE(log.find("warning:   Node 3 not found in incoming map"), std::string::npos);
    // The unrelated a->b connection keeps its counts and its shared buffer.
    EXPECT_EQ(w.node(a).outputs[0].connection_count, 1);
    EXPECT_EQ(w.node(b).inputs[0].connection_count, 1);
    EXPECT_EQ(w.node(b).inputs[0].buffer, w.node(a).outputs[0].buffer);
}

TEST(Wiring, RemovingANodeGivesItsBuffersBackAndClearsItsConnections) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob);
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    // b's only input is already fed by a, so a second feeder, here b itself, is refused.
    ASSERT_EQ(w.connect(b, 0, b, 0), Error::PortAlreadyConnected);
    uint64_t a_buf = w.node(a).outputs[0].buffer;
    // Recorded after both nodes exist, so any pool buffers they hold are already counted.
    uint64_t in_use = w.g().pool.inUse(kControl);
    removeNode(w.g(), a);
    EXPECT_EQ(w.node(a).id, 0);
    EXPECT_TRUE(w.node(a).inputs.empty());
    EXPECT_EQ(w.node(b).inputs[0].connection_count, 0);
    // With its source gone, b's input falls back to buffer 0.
    EXPECT_EQ(w.node(b).inputs[0].buffer, 0u);
    EXPECT_EQ(w.g().pool.inUse(kControl), in_use - 1);
    // The next Control allocation hands back the buffer a just released, which brings the count
    // back to in_use.
    EXPECT_EQ(*allocPortBuffer(w.g().pool, kControl), a_buf);
    // An empty slot, an unknown id: nothing happens.
    removeNode(w.g(), a);
    removeNode(w.g(), 4000);
    // The allocation on the line above restored the count, and the two no-op removes leave it
    // unchanged.
    EXPECT_EQ(w.g().pool.inUse(kControl), in_use);
}

TEST(Wiring, NodeConnectedToItselfIsRemovedCleanly) {
    WiredGraph w;
    NodeId p = w.add(NodeType::SubpatchInput);
    ASSERT_EQ(w.connect(p, 0, p, 0), Error::None);
    // removeNode may log while it unwinds the self-loop; the output is captured so it stays out of
    // the test log.
    testing::internal::CaptureStderr();
    removeNode(w.g(), p);
    testing::internal::GetCapturedStderr();
    // Neither map keeps an entry for p, although p appeared on both sides of the same connection.
    EXPECT_EQ(findNode(w.g().outgoing, p), nullptr);
    EXPECT_EQ(findNode(w.g().incoming, p), nullptr);
}

TEST(GenericTyping, UnsettledGenericChainsSettleTogether) {
    WiredGraph w;
    NodeId p1 = w.add(NodeType::SubpatchInput), p2 = w.add(NodeType::SubpatchInput);
    ASSERT_EQ(w.connect(p1, 0, p2, 0), Error::None);
    EXPECT_EQ(w.node(p1).outputs[0].kind, kGeneric);
    EXPECT_EQ(w.node(p2).inputs[0].kind, kGeneric);
    NodeId fb = w.add(NodeType::Feedback);
    ASSERT_EQ(w.connect(fb, 0, p1, 0), Error::None);
    // Feeding p1 an Audio signal settles p1 and then p2, which it feeds, to Audio.
    EXPECT_EQ(w.node(p1).outputs[0].kind, kAudio);
    EXPECT_EQ(w.node(p2).outputs[0].kind, kAudio);
    EXPECT_GE(w.node(p1).outputs[0].buffer, 20u);
    // p2's input follows the new buffer p1's output received when it was typed.
    EXPECT_EQ(w.node(p2).inputs[0].buffer, w.node(p1).outputs[0].buffer);
    // p2 is marked with kPortsChanged because its ports were retyped.
    EXPECT_TRUE(w.node(p2).flags & kPortsChanged);
}

TEST(GenericTyping, KindMapsAndAcceptedKinds) {
    struct Case {
        NodeType type;
        bool out;
        uint8_t k, want;
    };
    // Each row gives a node type, whether the port is an output, an incoming kind as a raw
    // PortKind value, and the mapped kind expected as a raw value.
    const Case cases[] = {
        {NodeType::Pack4, false, 3, 3},   {NodeType::Pack4, true, 3, 8},
        {NodeType::Unpack4, false, 3, 8}, {NodeType::Unpack4, true, 8, 3},
        {NodeType::ListCount, false, 7, 7}, {NodeType::ListCount, true, 7, 5},
        {NodeType::ListRepeat, false, 8, 3}, {NodeType::Add, true, 4, 4},
    };
        // The node type's name is streamed into a failure so the failing row can be identified.
        for (const Case& c : cases)
        EXPECT_EQ(mappedKind(c.type, c.out, static_cast<PortKind>(c.k)), static_cast<PortKind>(c.want))
            << nodeTypeName(c.type);
    // acceptedKinds is compared as a bitmask; Gain reports an empty mask.
    EXPECT_EQ(acceptedKinds(NodeType::Add), 0x03C);
    EXPECT_EQ(acceptedKinds(NodeType::SubpatchInput), 0xFFC);
    EXPECT_EQ(acceptedKinds(NodeType::Gain), 0);
}

// An allocator that refuses its nth request.
struct RefusingAllocator {
    // The number of alloc calls made so far; the first call counts as 1.
    int calls = 0;
    // The 1-based call number that gets nullptr. Because calls is incremented before the
    // comparison, 0 never matches.
    int refuse_at = 0;
    // Every other request goes to this allocator, and tests copy it back into the graph when they
    // finish.
    Allocator inner;
    static void* alloc(void* ctx, size_t size, size_t align, bool zeroed) {
        auto* self = static_cast<RefusingAllocator*>(ctx);
        // Pre-incrementing means refuse_at 1 refuses the very first request.
        if (++self->calls == self->refuse_at) return nullptr;
        return self->inner.allocate(size, align, zeroed);
    }
    // Frees are dropped, so the struct only counts requests and forwards them.
    static void free(void*, void*, size_t) {}
};

// Portal fixture: an Audio source (Feedback), a Control source (SubpatchKnob).
class Portals : public ::testing::Test {
protected:
    WiredGraph w;
    // Portal nodes need a channel name; other node types are created with their default state.
    NodeId node(NodeType t, const char* channel = nullptr) {
        NodeId id = w.add(t);
        if (channel) setChannel(w.node(id), channel);
        return id;
    }
    // A channel "bus" fed with Audio, read by an Audio input and by a
    // Generic one.
    struct Bus {
        NodeId audio_src, ctrl_src, in, out, audio_rcv, generic_rcv;
    };
    Bus audioBus() {
        // generic_rcv is a PortalIn on an unrelated channel and is used only for its Generic
        // input. audio_rcv is a Feedback node, used for its Audio input.
        Bus b{node(NodeType::Feedback), node(NodeType::SubpatchKnob), node(NodeType::PortalIn, "bus"),
              node(NodeType::PortalOut, "bus"), node(NodeType::Feedback), node(NodeType::PortalIn, "elsewhere")};
        EXPECT_EQ(w.connect(b.audio_src, 0, b.in, 0), Error::None);
        EXPECT_EQ(w.connect(b.out, 0, b.audio_rcv, 0), Error::None);
        EXPECT_EQ(w.connect(b.out, 0, b.generic_rcv, 0), Error::None);
        return b;
    }
};

TEST_F(Portals, HighestPortalInFeedsTheChannel) {
    NodeId src1 = node(NodeType::Feedback);
    NodeId src2 = node(NodeType::SubpatchKnob);
    NodeId out = node(NodeType::PortalOut, "a");
    NodeId in5 = 0, in9 = 0;
    while (nextNodeId(w.g()) < 5) node(NodeType::TextNote);
    in5 = node(NodeType::PortalIn, "a");
    while (nextNodeId(w.g()) < 9) node(NodeType::TextNote);
    in9 = node(NodeType::PortalIn, "a");
    ASSERT_EQ(in5, 5);
    ASSERT_EQ(in9, 9);
    ASSERT_EQ(w.connect(src1, 0, in5, 0), Error::None);
    ASSERT_EQ(w.connect(src2, 0, in9, 0), Error::None);
    // Both PortalIns feed "a", and the Out follows in9, the higher id, so it carries the knob's
    // Control buffer.
    EXPECT_EQ(w.node(out).outputs[0].kind, kControl);
    EXPECT_EQ(w.node(out).outputs[0].buffer, w.node(src2).outputs[0].buffer);
    ASSERT_EQ(w.disconnect(src2, 0, in9, 0), Error::None);
    // With in9 silent, the channel falls back to in5's Audio source.
    EXPECT_EQ(w.node(out).outputs[0].kind, kAudio);
    EXPECT_EQ(w.node(out).outputs[0].buffer, w.node(src1).outputs[0].buffer);

    // Names are case-sensitive.
    NodeId other = node(NodeType::PortalOut, "A");
    // The uppercase Out matches no PortalIn, so after the rebuild it stays Generic.
    rebuildPortalMap(w.g());
    EXPECT_EQ(w.node(other).outputs[0].kind, kGeneric);
}

TEST_F(Portals, AChannelChangingKindRetypesOrDisconnectsReceivers) {
    const auto [audio_src, ctrl_src, in, out, audio_rcv, generic_rcv] = audioBus();
    // The Audio receiver reads the source's own buffer through the portal, with no copy buffer in
    // between.
    EXPECT_EQ(w.node(audio_rcv).inputs[0].buffer, w.node(audio_src).outputs[0].buffer);
    EXPECT_EQ(w.node(generic_rcv).inputs[0].kind, kAudio);

    // The channel loses its sender: receivers keep their kind but read silence.
    ASSERT_EQ(w.disconnect(audio_src, 0, in, 0), Error::None);
    EXPECT_EQ(w.node(out).outputs[0].kind, kGeneric);
    // audio_rcv stays connected and keeps its Audio kind, but its input now has no buffer.
    EXPECT_EQ(w.node(audio_rcv).inputs[0].buffer, 0u);
    EXPECT_EQ(w.node(audio_rcv).inputs[0].kind, kAudio);

    NodeId ctrl_rcv = node(NodeType::SubpatchKnob);
    // The Generic Out accepts a Control receiver while the channel has no sender.
    ASSERT_EQ(w.connect(out, 0, ctrl_rcv, 0), Error::None);

    // The reply ring is drained so that the only replies left are those from the next connect.
    while (w.g().reply_ring->pop()) {
    }
    testing::internal::CaptureStderr();
    // A Control sender retypes the channel. audio_rcv cannot take Control, so it is disconnected,
    // which produces one info line and one disconnected reply.
    ASSERT_EQ(w.connect(ctrl_src, 0, in, 0), Error::None);
    std::string log = testing::internal::GetCapturedStderr();
    std::string want = "info: Disconnecting incompatible portal connection: " + std::to_string(out) + ":0 -> " +
                       std::to_string(audio_rcv) + ":0\n";
    EXPECT_EQ(log, want);
    auto reply = w.g().reply_ring->pop();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind(), GraphReplyKind::disconnected);
    EXPECT_EQ(reply->target, audio_rcv);
    EXPECT_FALSE(w.g().reply_ring->pop());
    uint64_t b = w.node(ctrl_src).outputs[0].buffer;
    EXPECT_EQ(w.node(audio_rcv).inputs[0].connection_count, 0);
    // The Generic receiver settles to Control and, like ctrl_rcv, reads the knob's buffer.
    EXPECT_EQ(w.node(generic_rcv).inputs[0].kind, kControl);
    EXPECT_EQ(w.node(generic_rcv).inputs[0].buffer, b);
    EXPECT_EQ(w.node(ctrl_rcv).inputs[0].buffer, b);
}

// Without memory for the list of receivers to disconnect, those that can
// take the new kind are still moved; the one that cannot stays as it was.
TEST_F(Portals, ARefusedScratchListStillRetypesTheReceiversThatFit) {
    const auto [audio_src, ctrl_src, in, out, audio_rcv, generic_rcv] = audioBus();
    ASSERT_EQ(w.disconnect(audio_src, 0, in, 0), Error::None);  // the channel falls silent

    // refuse_at 1 fails the first request made through the graph allocator during the connect
    // below.
    RefusingAllocator refusing{0, 1, w.g().allocator};
    w.g().allocator = Allocator{&refusing, RefusingAllocator::alloc, RefusingAllocator::free};
    ASSERT_EQ(w.connect(ctrl_src, 0, in, 0), Error::None);
    // The previous allocator is put back before the checks and before teardown.
    w.g().allocator = refusing.inner;

    EXPECT_EQ(w.node(generic_rcv).inputs[0].kind, kControl);
    EXPECT_EQ(w.node(generic_rcv).inputs[0].buffer, w.node(ctrl_src).outputs[0].buffer);
    // audio_rcv could not be put on the disconnect list, so it keeps its connection, its Audio
    // kind and its empty buffer.
    EXPECT_EQ(w.node(audio_rcv).inputs[0].connection_count, 1);
    EXPECT_EQ(w.node(audio_rcv).inputs[0].kind, kAudio);
    EXPECT_EQ(w.node(audio_rcv).inputs[0].buffer, 0u);
}

// A Portal In renamed from its panel: its Portal Outs follow the channel to
// its new name unless the old one keeps a sender or a name is empty; either
// way no receiver loses its connection, and one whose Out has no channel
// reads silence.
TEST_F(Portals, ARenamedChannelTakesItsPortalOutsAlong) {
    struct Case {
        const char* what;
        const char* renamed_to;
        bool second_sender;  // another Portal In still sends on "bus"
        const char* out_after;
        bool fed;  // the receivers read the source
    };
    const Case cases[] = {
        {"a new name", "bus2", false, "bus2", true},
        {"the old name keeps a sender", "bus2", true, "bus", true},
        {"an emptied name", "", false, "bus", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs an untouched bus. Swapping graphs lets the fixture's helpers, which all
        // use w, build on a fresh graph. The second swap at the end of the loop puts the fixture's
        // graph back.
        WiredGraph fresh;  // each case on a graph of its own, put back at the end
        std::swap(w.graph, fresh.graph);
        const auto [audio_src, ctrl_src, in, out, audio_rcv, generic_rcv] = audioBus();
        if (c.second_sender) {
            NodeId other = node(NodeType::PortalIn, "bus");
            ASSERT_EQ(w.connect(audio_src, 0, other, 0), Error::None);
        }
        setChannel(w.node(in), c.renamed_to);
        // The In's channel is set first, and then the rename is followed with the old name "bus",
        // followed by a portal-map rebuild.
        followChannelRename(w.g(), in, "bus");
        rebuildPortalMap(w.g());
        EXPECT_EQ(w.node(out).stateAs<PortalState>().channel(), c.out_after);
        // When the name is emptied, the Out keeps "bus", which has no sender left, so the
        // receivers read buffer 0.
        const uint64_t fed = c.fed ? w.node(audio_src).outputs[0].buffer : 0;
        for (NodeId r : {audio_rcv, generic_rcv}) {
            EXPECT_EQ(w.node(r).inputs[0].connection_count, 1) << r;
            EXPECT_EQ(w.node(r).inputs[0].buffer, fed) << r;
        }
        // A rename never disconnects a receiver, so the reply ring stays empty.
        EXPECT_FALSE(w.g().reply_ring->pop());  // nothing was disconnected
        std::swap(w.graph, fresh.graph);
    }
}

// A rebuild moves receivers to other buffers, so the order (its shared
// buffers, the audio outputs' mix) is set up again before the next block.
TEST_F(Portals, ARebuildSetsTheOrderUpAgain) {
    const auto b = audioBus();
    ASSERT_EQ(rebuildProcessingOrder(w.g()), Error::None);
    ASSERT_TRUE(w.g().order.valid);
    setChannel(w.node(b.in), "elsewhere2");
    // Moving the In to another channel changes which buffers the receivers read, so the rebuild
    // clears the order's valid flag.
    rebuildPortalMap(w.g());
    EXPECT_FALSE(w.g().order.valid);
}

TEST_F(Portals, RemovingAPortalOutGivesNoBufferBack) {
    NodeId src = node(NodeType::Feedback), in = node(NodeType::PortalIn, "x"), out = node(NodeType::PortalOut, "x");
    ASSERT_EQ(w.connect(src, 0, in, 0), Error::None);
    uint64_t used = w.g().pool.inUse(kAudio);
    removeNode(w.g(), out);
    // A PortalOut's output shares the channel's buffer, so removing it leaves the Audio pool count
    // unchanged.
    EXPECT_EQ(w.g().pool.inUse(kAudio), used);
}

// Random edits keep every count equal to its list, every input on its
// source's buffer, and the pool's counts equal to the buffers ports own.
TEST(Wiring, RandomEditsKeepTheGraphConsistent) {
    WiredGraph w;
    const NodeType kinds[] = {NodeType::SubpatchKnob,   NodeType::SubpatchIntKnob, NodeType::SubpatchButton,
                              NodeType::Feedback,       NodeType::SubpatchInput,   NodeType::PortalIn,
                              NodeType::PortalOut,      NodeType::SubpatchOutput,  NodeType::Add,
                              NodeType::AudioToControl, NodeType::ControlToGate,   NodeType::Gain,
                              NodeType::AudioOutput};
    // A fixed seed makes the 1000 edits the same on every run.
    std::mt19937 rng(1234);
    std::vector<NodeId> ids;
    for (int i = 0; i < 50; ++i) {
        NodeId id = w.add(kinds[rng() % std::size(kinds)]);
        if (w.node(id).node_type == NodeType::PortalIn || w.node(id).node_type == NodeType::PortalOut)
            setChannel(w.node(id), rng() % 2 ? "a" : "b");
        ids.push_back(id);
    }
    testing::internal::CaptureStderr();
    int made = 0;
    // pick returns 0 for a node with no ports on that side. Such an index is out of range, and the
    // call is expected to fail cleanly.
    auto pick = [&](size_t n) { return static_cast<uint8_t>(n ? rng() % n : 0); };
    for (int step = 0; step < 1000; ++step) {
        NodeId s = ids[rng() % ids.size()], t = ids[rng() % ids.size()];
        uint8_t sp = pick(w.node(s).outputs.size()), tp = pick(w.node(t).inputs.size());
        // About 60 in 100 steps connect, 37 disconnect and 3 remove a node.
        int op = static_cast<int>(rng() % 100);
        if (op < 60) {
            made += ok(w.connect(s, sp, t, tp));
        } else if (op < 97) {
            // Mostly a connection that exists.
            if (const ConnList* l = findList(w.g().outgoing, s, sp); l && l->len && rng() % 4)
                w.disconnect(s, sp, l->items[0].node, l->items[0].port);
            else
                w.disconnect(s, sp, t, tp);
        } else {
            // Removed ids stay in ids, so later steps also exercise edits on empty slots.
            removeNode(w.g(), s);
        }
    }
    testing::internal::GetCapturedStderr();
    // The more-than-50 check shows the connects were not all refused, so the checks below cover a
    // well-wired graph.
    EXPECT_GT(made, 50);  // the sequence really wires the graph

    Graph& g = w.g();
    uint64_t owned[kPoolKinds] = {};
    for (NodeId id : ids) {
        Node& n = g.node_slots[id];
        // Slots emptied by removeNode have id 0 and are skipped.
        if (n.id == 0) continue;
        for (size_t i = 0; i < n.inputs.size(); ++i) {
            const ConnList* l = findList(g.incoming, id, static_cast<uint8_t>(i));
            ASSERT_EQ(n.inputs[i].connection_count, l ? l->len : 0u);
            if (l && l->len) {
                const Node& src = g.node_slots[l->items[0].node];
                // A connected input must read the output buffer of the first source in its
                // incoming list.
                ASSERT_EQ(n.inputs[i].buffer, src.outputs[l->items[0].port].buffer) << id;
            } else {
                ASSERT_EQ(n.inputs[i].buffer, 0u);
            }
        }
        for (size_t i = 0; i < n.outputs.size(); ++i) {
            const ConnList* l = findList(g.outgoing, id, static_cast<uint8_t>(i));
            ASSERT_EQ(n.outputs[i].connection_count, l ? l->len : 0u);
            // PortalOut outputs share a channel's buffer and are not counted. Only outputs whose
            // buffer is at least 20 are tallied per pool kind.
            if (n.node_type != NodeType::PortalOut && n.outputs[i].buffer >= 20)
                owned[poolSlot(n.outputs[i].kind)]++;
        }
    }
    // Pool slots are indexed from Audio's kind index, so slot k is checked against the kind k
    // places after Audio.
    for (size_t k = 0; k < kPoolKinds; ++k) EXPECT_EQ(g.pool.inUse(static_cast<PortKind>(k + kindIndex(PortKind::Audio))), owned[k]) << k;
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(GenericTyping, AddSettlesOnItsFirstConnectionAndFallsBack) {
    WiredGraph w;
    NodeId knob = w.add(NodeType::SubpatchKnob), add = w.add(NodeType::Add);
    NodeId note_src = w.add(NodeType::SubpatchInput);
    // The Note-kind output and its buffer are set by hand to give a source that Add will not
    // accept once it settles.
    Port& note_out = w.node(note_src).outputs[0];
    note_out.kind = PortKind::Note;
    note_out.buffer = *allocPortBuffer(w.g().pool, note_out.kind);

    uint64_t before = w.g().pool.inUse(kControl);
    ASSERT_EQ(w.connect(knob, 0, add, 0), Error::None);
    Node& a = w.node(add);
    for (const Port& p : a.inputs) EXPECT_EQ(p.kind, kControl);
    EXPECT_EQ(a.outputs[0].kind, kControl);
    EXPECT_GE(a.outputs[0].buffer, 20u);
    // Settling gives Add its own output buffer, one more from the Control pool.
    EXPECT_EQ(w.g().pool.inUse(kControl), before + 1);
    EXPECT_TRUE(a.flags & kPortsChanged);

    // After settling on Control, Add's other input refuses a Note source.
    EXPECT_EQ(w.connect(note_src, 0, add, 1), Error::IncompatiblePortTypes);

    ASSERT_EQ(w.disconnect(knob, 0, add, 0), Error::None);
    // Removing the only connection sends every port back to Generic and returns the output's
    // buffer.
    for (const Port& p : a.inputs) EXPECT_EQ(p.kind, kGeneric);
    EXPECT_EQ(a.outputs[0].kind, kGeneric);
    EXPECT_EQ(a.outputs[0].buffer, 0u);
    EXPECT_EQ(w.g().pool.inUse(kControl), before);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Creating and removing nodes that hold private buffers never drains a pool.
TEST(Wiring, PrivateBuffersComeBackWithTheirNode) {
    WiredGraph w;
    NodeId knob = w.add(NodeType::SubpatchKnob);
    uint64_t audio = w.g().pool.inUse(kAudio), control = w.g().pool.inUse(kControl);
    // Two hundred rounds of add, connect and remove would drain a pool if any private buffer were
    // kept.
    for (int i = 0; i < 200; ++i) {
        NodeId out = w.add(NodeType::AudioOutput);
        NodeId add = w.add(NodeType::Add);
        // Connecting the knob settles the Add to Control, so it takes a Control buffer that must
        // come back when it is removed.
        ASSERT_EQ(w.connect(knob, 0, add, 0), Error::None);
        removeNode(w.g(), out);
        removeNode(w.g(), add);
    }
    EXPECT_EQ(w.g().pool.inUse(kAudio), audio);
    EXPECT_EQ(w.g().pool.inUse(kControl), control);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(Wiring, ARefusedAllocationLeavesNeitherHalfOfAConnection) {
    WiredGraph w;
    NodeId a = w.add(NodeType::SubpatchKnob), b = w.add(NodeType::SubpatchKnob);
    // Each side of a first connection takes three pieces: the node's table,
    // its port table, the list. The fourth is the target side's first.
    RefusingAllocator refusing{0, 4, w.g().map_allocator};
    w.g().map_allocator = Allocator{&refusing, RefusingAllocator::alloc, RefusingAllocator::free};
    EXPECT_EQ(w.connect(a, 0, b, 0), Error::OutOfMemory);
    // The source-side list object remains, but it holds no connections.
    ASSERT_NE(findList(w.g().outgoing, a, 0), nullptr);  // the source half was made, then taken back
    EXPECT_EQ(nodeConnectionCount(w.g().outgoing, a), 0u);
    EXPECT_EQ(nodeConnectionCount(w.g().incoming, b), 0u);
    EXPECT_EQ(w.node(a).outputs[0].connection_count, 0);
    EXPECT_EQ(w.node(b).inputs[0].connection_count, 0);
    EXPECT_EQ(w.node(b).inputs[0].buffer, 0u);
    // With memory again the same connection is made once.
    ASSERT_EQ(w.connect(a, 0, b, 0), Error::None);
    // The retry adds exactly one entry, with no leftover half from the refused attempt.
    EXPECT_EQ(findList(w.g().outgoing, a, 0)->len, 1u);
    // The map allocator is restored before teardown.
    w.g().map_allocator = refusing.inner;
}

// Typing spreads along a chain thousands of nodes long without recursion.
TEST(GenericTyping, SpreadsAlongVeryLongChains) {
    WiredGraph w;
    std::vector<NodeId> chain;
    // The Adds are chained output 0 to input 0. With no typed source, the whole chain stays
    // Generic.
    for (int i = 0; i < 4000; ++i) chain.push_back(w.add(NodeType::Add));
    for (size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(w.connect(chain[i - 1], 0, chain[i], 0), Error::None);
    EXPECT_EQ(w.node(chain.back()).outputs[0].kind, kGeneric);
    NodeId knob = w.add(NodeType::SubpatchKnob);
    // The knob enters the chain on input 1 of the first Add, and its Control kind has to travel
    // through all 4000 nodes.
    ASSERT_EQ(w.connect(knob, 0, chain.front(), 1), Error::None);
    for (size_t i = 1; i < chain.size(); ++i) {
        ASSERT_EQ(w.node(chain[i]).outputs[0].kind, kControl);
        // Each link's input must read the previous node's newly allocated output buffer.
        ASSERT_EQ(w.node(chain[i]).inputs[0].buffer, w.node(chain[i - 1]).outputs[0].buffer);
    }
}

// An add refused because the Audio pool runs dry part-way through a node's
// outputs keeps none of them: the earlier outputs give their buffers back.
TEST(Wiring, ARefusedAddGivesBackTheBuffersItTook) {
    WiredGraph w;
    BufferPool& pool = w.g().pool;
    std::vector<NodeId> added{w.add(NodeType::StereoMerge)};  // leaves an odd number of Audio buffers
    // This holds the result of the last instantiation, which the loop stops on once it is refused.
    Result<Node> refused;
    while (true) {
        auto id = takeNodeId(w.g());
        ASSERT_TRUE(id);
        uint64_t before = pool.inUse(kAudio);
        // instantiateNode is called directly with the pool, rather than through w.add, so the
        // refused result and the pool count can be checked.
        refused = instantiateNode(NodeType::StereoSplit, *id, w.arena_alloc(), &pool);
        if (!refused) {
            // The refused StereoSplit keeps no Audio buffer, even one taken for an earlier output.
            EXPECT_EQ(pool.inUse(kAudio), before);
            break;
        }
        // Only an accepted node is inserted into the graph and recorded so it can be removed
        // later.
        insertNode(w.g(), *refused);
        added.push_back(*id);
    }
    EXPECT_EQ(refused.error(), Error::OutOfBuffers);
    // The one buffer left is still there for a node that needs only one.
    added.push_back(w.add(NodeType::StereoMerge));
    // After one more StereoMerge, the Audio pool's in-use count is its capacity minus
    // kFirstPoolIndex.
    EXPECT_EQ(pool.inUse(kAudio), poolCapacity(kAudio) - kFirstPoolIndex);
    // Removing every added node must bring every pool kind back to zero in use.
    for (NodeId id : added) removeNode(w.g(), id);
    for (size_t k = 0; k < kPoolKinds; ++k) {
        const auto kind = static_cast<PortKind>(kindIndex(PortKind::Audio) + k);
        EXPECT_EQ(pool.inUse(kind), 0u) << portKindName(kind);
    }
}

}  // namespace
}  // namespace vt
