/*
 * Tests the list nodes that reorder, combine, split, build, mix and index lists of pool buffers. A
 * list is a ListBuffer in the pool that holds, per frame, up to sixteen lanes plus a count; for
 * value lists each lane is the pool index of an element buffer, so builders emit buffer indices
 * and readers look values up through them. ListRig types a node's Generic ports to a chosen list
 * kind, connects and allocates its outputs, feeds constant lanes and reads lanes back per frame.
 * Tests that involve randomness seed GlobalRandom and compare the next draw with xorshift32Step to
 * count how many numbers a node consumed.
 */
#include "nodes/control/list_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"
#include "nodes/common/random.h"

namespace vt {
namespace {

using Lanes = std::vector<uint16_t>;

// One list node with every Generic port typed to a list kind (or, for the
// scalar side of the builders and readers, its element kind), its outputs
// connected, lists fed to its list inputs and lanes read back.
struct ListRig {
    // Owns the pool that every buffer index below refers to.
    test::NodeHarness h;
    Node n;
    // Pool index of the list fed to each input, 0 while that input has not been fed yet.
    uint64_t fed[6] = {};

    // Only Generic ports are retyped, so fixed inputs such as an Integer amount keep their kind;
    // every output is marked connected because the nodes skip work on unconnected outputs.
    explicit ListRig(NodeType type, PortKind list_kind = PortKind::ControlList) : n(h.make(type)) {
        for (size_t i = 0; i < n.inputs.size(); ++i)
            if (n.inputs[i].kind == PortKind::Generic)
                n.inputs[i].kind = mappedKind(type, false, list_kind);
        for (Port& p : n.outputs) {
            if (p.kind == PortKind::Generic) {
                p.kind = mappedKind(type, true, list_kind);
                p.buffer = *allocPortBuffer(h.pool(), p.kind);
            }
            p.connection_count = 1;
        }
    }
    // Selectors, mix and the sequential switch read a list and emit one element; repeat,
    // distribute and insert take one element and emit a list; every other node maps list to list.
    static PortKind mappedKind(NodeType type, bool output, PortKind list_kind) {
        const PortKind element = scalarKindOf(list_kind);
        switch (type) {
            case NodeType::ListSelect:
            case NodeType::ListMix:
            case NodeType::ListSeqSwitch: return output ? element : list_kind;
            case NodeType::ListRepeat:
            case NodeType::ListDistribute:
            case NodeType::ListInsert: return output ? list_kind : element;
            default: return list_kind;
        }
    }

    // Looks the list up under the input's current kind, so retyping an input changes which list
    // store is read.
    ListBuffer& inList(size_t i) { return h.pool().list(n.inputs[i].kind, fed[i]); }
    // The first call feeds the input and later calls rewrite the same buffer, putting the same
    // lanes into every frame.
    void feedList(size_t i, const Lanes& lanes) {
        if (!fed[i]) fed[i] = h.feed(n, i);
        writeConstantLanes(inList(i), lanes.data(), lanes.size());
    }
    // Fills every integer entry of the block; an entry spans several frames, so one value covers
    // the whole block.
    void feedAmount(size_t i, int16_t v) { std::fill_n(h.feedInteger(n, i), integerEntries(), v); }
    void run() { test::NodeHarness::run(n); }

    const ListBuffer& out(size_t o = 0) { return h.pool().list(n.outputs[o].kind, n.outputs[o].buffer); }
    // Copies the first count lanes of one frame, so frames before and after an edge can be
    // compared.
    Lanes lanes(size_t o = 0, size_t frame = 0) {
        const ListBuffer& l = out(o);
        return Lanes(l.frames[frame].lanes, l.frames[frame].lanes + l.count);
    }
    Lanes runLanes() {
        run();
        return lanes();
    }
};

// Distinct values make every reordering visible in the expected lanes.
const Lanes abcd = {101, 102, 103, 104};

// Rotate by 1 moves lane 1 to the front and 5 wraps to the same result as 1, while -1 puts the
// last lane first; Swap with nothing connected exchanges lanes 0 and 1, and -1 wraps to lane 3,
// exchanging lanes 1 and 3.
TEST(ListPermuters, ReorderLanes) {
    struct Case {
        NodeType type;
        Lanes in;
        int16_t a, b;  // amounts; INT16_MIN leaves the input unconnected
        Lanes out;
    };
    constexpr int16_t kNone = INT16_MIN;
    const Case cases[] = {
        {NodeType::ListReverse, {1, 2, 3}, kNone, kNone, {3, 2, 1}},
        {NodeType::ListReverse, {}, kNone, kNone, {}},
        {NodeType::ListRotate, abcd, 1, kNone, {102, 103, 104, 101}},
        {NodeType::ListRotate, abcd, -1, kNone, {104, 101, 102, 103}},
        {NodeType::ListRotate, abcd, 5, kNone, {102, 103, 104, 101}},
        {NodeType::ListRotate, abcd, kNone, kNone, abcd},
        {NodeType::ListSwap, abcd, kNone, kNone, {102, 101, 103, 104}},
        {NodeType::ListSwap, abcd, -1, kNone, {101, 104, 103, 102}},
        {NodeType::ListSwap, {7}, 0, 3, {7}},
        {NodeType::ListSwap, abcd, 2, 2, abcd},
    };
    for (const Case& c : cases) {
        ListRig r(c.type);
        r.feedList(0, c.in);
        if (c.a != kNone) r.feedAmount(1, c.a);
        if (c.b != kNone) r.feedAmount(2, c.b);
        EXPECT_EQ(r.runLanes(), c.out) << nodeTypeName(c.type) << " " << c.a;
        // The last frame must match too, since the lanes are constant over the block.
        EXPECT_EQ(r.lanes(0, block_size - 1), c.out);
    }
}

// The second run feeds {1}, yet four lanes remain both while the output is unconnected and while
// the input is Generic, so the node leaves its last list in place.
TEST(ListPermuters, SkipWhileUnconnectedOrUntyped) {
    ListRig r(NodeType::ListReverse);
    r.feedList(0, abcd);
    r.run();
    r.n.outputs[0].connection_count = 0;
    r.feedList(0, {1});
    EXPECT_EQ(r.runLanes().size(), 4u);
    r.n.outputs[0].connection_count = 1;
    r.n.inputs[0].kind = PortKind::Generic;
    EXPECT_EQ(r.runLanes().size(), 4u);
}

// After shuffling sixteen lanes, the stored permutation is reused on four: output lane k takes
// input lane perm[k] when perm[k] is below 4, so perm[k] of 2 gives the value 3, and otherwise the
// lane keeps its previous value.
TEST(ListShuffle, PassesThroughUntilTriggeredAndShufflesOnlyTheCount) {
    GlobalRandom::seed(99);
    ListRig r(NodeType::ListShuffle);
    Lanes sixteen;
    for (uint16_t i = 0; i < 16; ++i) sixteen.push_back(200 + i);
    r.feedList(0, sixteen);
    EXPECT_EQ(r.runLanes(), sixteen);
    uint8_t* trig = r.h.feedGate(r.n, 1);
    trig[10] = 1;
    r.run();
    Lanes after = r.lanes(0, block_size - 1);
    EXPECT_EQ(r.lanes(0, 9), sixteen);  // the order changes at the edge's frame
    EXPECT_NE(after, sixteen);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, sixteen);

    // Four lanes now: lanes whose entry is 4 or more keep their last value.
    const auto& perm = r.n.stateAs<ListShuffle::State>().permutation;
    // Clearing the trigger means the next run applies the old permutation without drawing a new
    // one.
    std::fill_n(trig, block_size, uint8_t{0});
    const Lanes before = r.lanes(0, block_size - 1);
    r.feedList(0, {1, 2, 3, 4});
    r.run();
    const Lanes now = r.lanes(0, block_size - 1);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(now[k], perm[k] < 4 ? perm[k] + 1 : before[k]);
}

// With one lane and the trigger held high, the next draw is still the first step from seed 5, so
// nothing was drawn, yet last_trigger is 1 so a later block at high is not a new edge.
TEST(ListShuffle, AnEdgeOnOneLaneDrawsNothingButIsRemembered) {
    GlobalRandom::seed(5);
    ListRig r(NodeType::ListShuffle);
    r.feedList(0, {9});
    std::fill_n(r.h.feedGate(r.n, 1), block_size, uint8_t{1});
    r.run();
    EXPECT_EQ(GlobalRandom::next(), xorshift32Step(5));
    EXPECT_EQ(r.n.stateAs<ListShuffle::State>().last_trigger, 1);
}

// Each case's once column is the order after one edge; a second edge restores the input, and a
// two-lane list is left unchanged.
TEST(ListSwap2, TwoEdgesReturnToTheStartingOrder) {
    struct Case {
        Lanes in, once;
    };
    const Case cases[] = {{abcd, {103, 104, 101, 102}}, {{1, 2, 3}, {3, 2, 1}}, {{1, 2}, {1, 2}}};
    for (const Case& c : cases) {
        ListRig r(NodeType::ListSwap2);
        r.feedList(0, c.in);
        uint8_t* clk = r.h.feedGate(r.n, 1);
        std::fill_n(clk, block_size, uint8_t{1});
        EXPECT_EQ(r.runLanes(), c.once);
        EXPECT_EQ(r.runLanes(), c.once);  // held high: no new edge
        // Frames 0 to 2 low and frame 3 high give a new edge at frame 3, so frame 2 still shows
        // the once order and frame 3 the original.
        std::fill_n(clk, 3, uint8_t{0});
        r.run();
        EXPECT_EQ(r.lanes(0, 2), c.once);
        EXPECT_EQ(r.lanes(0, 3), c.in);
    }
}

// Merge appends B after A up to sixteen lanes, taking ten plus the first six of eight; zip
// alternates A0 B0 A1 B1 and then continues with the rest of A once B runs out.
TEST(ListCombiners, MergeAndZipCapAtSixteen) {
    Lanes ten, eight;
    for (uint16_t i = 0; i < 10; ++i) ten.push_back(100 + i);
    for (uint16_t i = 0; i < 8; ++i) eight.push_back(200 + i);
    ListRig merge(NodeType::ListMerge);
    merge.feedList(0, ten);
    merge.feedList(1, eight);
    Lanes expected = ten;
    expected.insert(expected.end(), eight.begin(), eight.begin() + 6);
    EXPECT_EQ(merge.runLanes(), expected);

    ListRig zip(NodeType::ListZip);
    zip.feedList(0, {10, 11, 12});
    zip.feedList(1, {20});
    EXPECT_EQ(zip.runLanes(), (Lanes{10, 20, 11, 12}));
    zip.feedList(0, ten);
    zip.feedList(1, eight);
    EXPECT_EQ(zip.runLanes().size(), 16u);
    EXPECT_EQ(zip.lanes()[15], 207);  // A7 B7 end the sixteen

    ListRig none(NodeType::ListZip);
    EXPECT_TRUE(none.runLanes().empty());
}

// The split point defaults to 2 when unconnected and is clamped to 0..count, so 9 gives all five
// lanes first and -3 gives none.
TEST(ListSplit, SplitsAtTheClampedPoint) {
    struct Case {
        int16_t at;  // INT16_MIN: unconnected
        Lanes first, rest;
    };
    const Case cases[] = {
        {INT16_MIN, {1, 2}, {3, 4, 5}},
        {9, {1, 2, 3, 4, 5}, {}},
        {-3, {}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        ListRig r(NodeType::ListSplit);
        r.feedList(0, {1, 2, 3, 4, 5});
        if (c.at != INT16_MIN) r.feedAmount(1, c.at);
        r.run();
        EXPECT_EQ(r.lanes(0), c.first) << c.at;
        EXPECT_EQ(r.lanes(1), c.rest) << c.at;
    }
}

// Lanes carry the pool index g of the buffer feeding input 0, not its samples; the count defaults
// to 1 and is clamped to 1..16, so 0 and -5 give 1 and 40 gives 16.
TEST(ListBuilders, RepeatNamesTheSignalsOwnBuffer) {
    ListRig r(NodeType::ListRepeat);
    r.run();
    EXPECT_EQ(r.out().count, 0);  // signal unconnected: nothing written
    const uint64_t g = r.h.feed(r.n, 0);
    EXPECT_EQ(r.runLanes(), Lanes(1, uint16_t(g)));
    for (const auto& [n, count] : {std::pair{0, 1}, {-5, 1}, {40, 16}, {3, 3}}) {
        r.feedAmount(1, int16_t(n));
        EXPECT_EQ(r.runLanes(), Lanes(count, uint16_t(g))) << n;
    }
}

// With four channels the signal starts in lane 0 and each clock edge moves it one lane up,
// wrapping from 3 to 0; the move takes effect at the edge's frame 7, so frame 6 still has zero in
// the new lane.
TEST(ListBuilders, DistributeMovesTheSignalOneLaneUpPerClock) {
    ListRig r(NodeType::ListDistribute);
    const uint64_t g = r.h.feed(r.n, 0);
    EXPECT_EQ(r.runLanes(), (Lanes{uint16_t(g), 0, 0, 0}));
    uint8_t* clk = r.h.feedGate(r.n, 1);
    for (size_t expect_lane : {1, 2, 3, 0, 1, 2, 3}) {
        std::fill_n(clk, block_size, uint8_t{0});
        clk[7] = 1;
        r.run();
        EXPECT_EQ(r.lanes(0, 7)[expect_lane], g);
        EXPECT_EQ(r.lanes(0, 6)[expect_lane], 0);  // moved at the edge's frame
    }
    r.n.stateAs<ListDistribute::State>().num_channels.value = 2;
    std::fill_n(clk, block_size, uint8_t{0});
    EXPECT_EQ(r.runLanes(), (Lanes{uint16_t(g), 0}));
    r.n.stateAs<ListDistribute::State>().num_channels.value = 99;  // held to 16
    EXPECT_EQ(r.runLanes().size(), 16u);
}

// The index wraps modulo the four lanes, so 6 lands in lane 2 and -1 in lane 3; a num_channels of
// -3 gives a single lane.
TEST(ListBuilders, InsertPlacesTheSignalAtTheIndexModN) {
    ListRig r(NodeType::ListInsert);
    EXPECT_EQ(r.runLanes(), (Lanes{0, 0, 0, 0}));  // signal unconnected: silent lanes
    const uint64_t g = r.h.feed(r.n, 0);
    for (const auto& [i, lane] : {std::pair{6, 2}, {-1, 3}, {0, 0}}) {
        r.feedAmount(1, int16_t(i));
        Lanes expected(4, 0);
        expected[lane] = uint16_t(g);
        EXPECT_EQ(r.runLanes(), expected) << i;
    }
    r.n.stateAs<ListInsert::State>().num_channels.value = -3;
    EXPECT_EQ(r.runLanes().size(), 1u);
}

// A value list of Control, Gate or Integer elements with these values.
template <class T>
Lanes feedValues(ListRig& r, PortKind element, const std::vector<T>& values) {
    Lanes lanes;
    for (T v : values) {
        const uint64_t e = *allocPortBuffer(r.h.pool(), element);
        if (element == PortKind::Control) std::fill_n(r.h.pool().control(e), block_size, float(v));
        if (element == PortKind::Gate) std::fill_n(r.h.pool().gate(e), block_size, uint8_t(v));
        if (element == PortKind::Integer) std::fill_n(r.h.pool().integer(e), integerEntries(), int16_t(v));
        lanes.push_back(uint16_t(e));
    }
    r.feedList(0, lanes);
    return lanes;
}

// Controls sum to 0.25 + 0.5 - 1 = -0.25, integers saturate so 30000 + 10000 gives 32767, and the
// same audio buffer listed twice gives 0.75 * 2 = 1.5.
TEST(ListMix, SumsEveryKindOfElement) {
    ListRig control(NodeType::ListMix, PortKind::ControlList);
    feedValues<float>(control, PortKind::Control, {0.25f, 0.5f, -1.0f});
    control.run();
    EXPECT_FLOAT_EQ(control.h.controlOut(control.n, 0)[block_size - 1], -0.25f);
    feedValues<float>(control, PortKind::Control, {});
    control.run();  // empty: the output keeps its last block
    EXPECT_FLOAT_EQ(control.h.controlOut(control.n, 0)[0], -0.25f);

    ListRig gate(NodeType::ListMix, PortKind::GateList);
    feedValues<int>(gate, PortKind::Gate, {0, 1, 0});
    gate.run();
    EXPECT_EQ(gate.h.gateOut(gate.n, 0)[3], 1);

    ListRig integer(NodeType::ListMix, PortKind::IntegerList);
    feedValues<int>(integer, PortKind::Integer, {30000, 10000});
    integer.run();
    EXPECT_EQ(integer.h.integerOut(integer.n, 0)[0], 32767);

    ListRig audio(NodeType::ListMix, PortKind::AudioList);
    const uint64_t a = *allocPortBuffer(audio.h.pool(), PortKind::Audio);
    std::fill_n(audio.h.pool().audio(a).left.data(), block_size, 0.75f);
    audio.feedList(0, {uint16_t(a), uint16_t(a), 65000});  // a stray lane reads silence
    audio.run();
    EXPECT_FLOAT_EQ(audio.h.audioOut(audio.n, 0).left[0], 1.5f);
}

// With the index unconnected element 0 is chosen; otherwise each entry's index wraps, so 5 mod 3
// selects 3.0, entry 2 (frames 8 to 11) with -1 selects the last element 3.0, entry 3 (frames 12
// to 15) with 4 selects 2.0, and frame 16 returns to 3.0.
TEST(ListSelect, ChoosesBySignedIndexPerIntegerEntry) {
    ListRig r(NodeType::ListSelect);
    feedValues<float>(r, PortKind::Control, {1, 2, 3});
    r.run();
    EXPECT_EQ(r.h.controlOut(r.n, 0)[0], 1.0f);
    int16_t* i = r.h.feedInteger(r.n, 1);
    std::fill_n(i, integerEntries(), int16_t{5});  // 5 mod 3: element 2
    i[2] = -1;
    i[3] = 4;
    r.run();
    const float* out = r.h.controlOut(r.n, 0);
    for (const auto& [frame, value] : {std::pair{7, 3.0f}, {8, 3.0f}, {11, 3.0f}, {12, 2.0f}, {16, 3.0f}})
        EXPECT_EQ(out[frame], value) << frame;

    ListRig ints(NodeType::ListSelect, PortKind::IntegerList);
    feedValues<int>(ints, PortKind::Integer, {40, 50});
    ints.feedAmount(1, -1);
    ints.run();
    EXPECT_EQ(ints.h.integerOut(ints.n, 0)[1], 50);
}

// Inputs 1, 2 and 3 are plus, minus and reset; starting at step 0 the trace goes 20, 30, then
// reset before plus gives 20, then minus gives 10 and wraps to 40. With step 5 over three elements
// the output falls back to element 0, minus moves the step to 4, and plus from 4 wraps it to 0.
TEST(ListSeqSwitch, StepsOnGateEdges) {
    ListRig r(NodeType::ListSeqSwitch);
    feedValues<float>(r, PortKind::Control, {10, 20, 30, 40});
    uint8_t* plus = r.h.feedGate(r.n, 1);
    uint8_t* minus = r.h.feedGate(r.n, 2);
    uint8_t* reset = r.h.feedGate(r.n, 3);
    auto& s = r.n.stateAs<ListSeqSwitch::State>();
    // Each call clears all three gates, puts an edge at frame 0 on the given ones and returns the
    // last frame's output.
    auto block = [&](std::initializer_list<uint8_t*> edges) {
        for (uint8_t* g : {plus, minus, reset}) std::fill_n(g, block_size, uint8_t{0});
        for (uint8_t* g : edges) g[0] = 1;
        r.run();
        return r.h.controlOut(r.n, 0)[block_size - 1];
    };
    EXPECT_EQ(block({plus}), 20.0f);  // an edge on frame 0 after a low block
    EXPECT_EQ(block({plus}), 30.0f);
    EXPECT_EQ(block({reset, plus}), 20.0f);
    EXPECT_EQ(block({minus}), 10.0f);
    EXPECT_EQ(block({minus}), 40.0f);
    s.step = 5;
    feedValues<float>(r, PortKind::Control, {10, 20, 30});
    EXPECT_EQ(block({}), 10.0f);  // out of range: element 0
    EXPECT_EQ(block({minus}), 10.0f);
    EXPECT_EQ(s.step, 4);
    EXPECT_EQ(block({plus}), 10.0f);
    EXPECT_EQ(s.step, 0);
}

// An edge on input 4 with one element leaves step 0 yet advances the generator by exactly one draw
// from seed 77.
TEST(ListSeqSwitch, RandomOnOneElementStillDraws) {
    GlobalRandom::seed(77);
    ListRig r(NodeType::ListSeqSwitch);
    feedValues<float>(r, PortKind::Control, {5});
    r.h.feedGate(r.n, 4)[0] = 1;
    r.run();
    EXPECT_EQ(r.n.stateAs<ListSeqSwitch::State>().step, 0);
    EXPECT_EQ(GlobalRandom::next(), xorshift32Step(xorshift32Step(77)));
}

// N defaults to 2 when unconnected, giving lanes 1, 3 and 5; 0 and 1 keep every lane, 3 gives 1
// and 4, and 20 keeps only the first.
TEST(ListNth, TakesEveryNthLane) {
    const Lanes five = {1, 2, 3, 4, 5};
    for (const auto& [n, out] : {std::pair{int16_t(INT16_MIN), Lanes{1, 3, 5}},
                                 {int16_t(3), Lanes{1, 4}},
                                 {int16_t(0), five},
                                 {int16_t(1), five},
                                 {int16_t(20), Lanes{1}}}) {
        ListRig r(NodeType::ListNth);
        r.feedList(0, five);
        if (n != INT16_MIN) r.feedAmount(1, n);
        EXPECT_EQ(r.runLanes(), out) << n;
    }
}

// A Generic input and an empty list both yield 0, and five gate lanes yield 5 in every entry,
// including the last.
TEST(ListCount, CountsLanesOrZero) {
    ListRig r(NodeType::ListCount);
    r.n.inputs[0].kind = PortKind::Generic;
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 0);
    r.n.inputs[0].kind = PortKind::GateList;
    r.feedList(0, {1, 2, 3, 4, 5});
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[integerEntries() - 1], 5);
    r.feedList(0, {});
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 0);
}

}  // namespace
}  // namespace vt
