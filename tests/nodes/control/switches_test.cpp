/*
 * Tests for the switch, mute, scaler and change-detect nodes, each run one block at a time on a
 * NodeHarness with its inputs filled by hand. SwitchRig resolves a node's Generic ports to one
 * kind, marks every output connected and feeds the Ctrl gate, so a test only fills the data inputs
 * and sets gate frames before it runs. Control ports are checked frame by frame. Integer ports
 * hold one entry for every four frames, and the tests pin down which frame of an entry, or of the
 * block, decides its value. For list ports the tests check that an output keeps its own copy of
 * the lanes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/switches.h"

namespace vt {
namespace {

// A switch whose Generic ports are Control, with "A" feeding 1.0 and "B" 2.0
// (or, for the 1→2 types, "In" feeding 5.0), all outputs marked connected.
struct SwitchRig {
    test::NodeHarness h;
    Node n;
    uint8_t* ctrl = nullptr;
    // The Generic ports take the given kind before anything is fed, so the feed helpers below find
    // ports of the right kind.
    explicit SwitchRig(NodeType t, PortKind kind = PortKind::Control) : n(h.make(t)) {
        h.resolve(n, kind);
        // Each output gets a connection count of 1 before the run.
        for (Port& p : n.outputs) p.connection_count = 1;
        // Input 0 is the Ctrl gate; the rig keeps its pointer so a test can raise single frames.
        ctrl = h.feedGate(n, 0);
    }
    void feedControl(size_t i, float v) { std::fill_n(h.feedControl(n, i), block_size, v); }
    void feedInteger(size_t i, int16_t v) { std::fill_n(h.feedInteger(n, i), integerEntries(), v); }
    void run() { test::NodeHarness::run(n); }
    float* out(size_t o = 0) { return h.controlOut(n, o); }
};

TEST(TwoIntoOneABswitch, FlipsOnEachRisingEdge) {
    SwitchRig r(NodeType::TwoIntoOneABswitch);
    r.feedControl(1, 1.0f);
    r.feedControl(2, 2.0f);
    // A single high frame at 10 is one rising edge, so frames 0 to 9 carry A and frames 10 onward
    // carry B.
    r.ctrl[10] = 1;
    r.run();
    EXPECT_EQ(r.out()[9], 1.0f);
    EXPECT_EQ(r.out()[10], 2.0f);
    EXPECT_EQ(r.out()[block_size - 1], 2.0f);
    // The flipped selection is kept in the node's state and carries into the next block.
    EXPECT_TRUE(r.n.stateAs<ABSwitchState>().state);
}

TEST(TwoIntoOneABswitch, MissingInputWritesNothingAndIgnoresEdges) {
    // Only A is fed, B is left missing.
    SwitchRig r(NodeType::TwoIntoOneABswitch);
    r.feedControl(1, 1.0f);
    // The output is prefilled with -9 so any write would show.
    std::fill_n(r.out(), block_size, -9.0f);
    r.ctrl[3] = 1;
    r.run();
    EXPECT_EQ(r.out()[5], -9.0f);
    // The edge at frame 3 did not flip the state either.
    EXPECT_FALSE(r.n.stateAs<ABSwitchState>().state);
}

TEST(TwoIntoOneABswitch, IntegerEntryTakesTheSelectionAfterItsLastFrame) {
    SwitchRig r(NodeType::TwoIntoOneABswitch, PortKind::Integer);
    r.feedInteger(1, 10);
    r.feedInteger(2, 20);
    // Frames 5 and 7 both rise inside entry 1, so its selection flips twice and ends back on A.
    r.ctrl[5] = 1;  // frames 4..7 read 0, 1, 0, 1: two flips within entry 1
    r.ctrl[7] = 1;
    r.ctrl[9] = 1;  // one flip within entry 2
    r.run();
    const int16_t* out = r.h.integerOut(r.n, 0);
    // Entry 0 has no edge and reads A; entry 1 ends on A after two flips; the single flip in entry
    // 2 puts it on B.
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 20);
}

TEST(OneIntoTwoABswitch, UnconnectedCtrlWritesNothingAtAll) {
    SwitchRig r(NodeType::OneIntoTwoABswitch);
    r.n.inputs[0] = Port{0, 0, PortKind::Gate, 0, 0};  // "Ctrl" unconnected
    r.feedControl(1, 5.0f);
    // Both outputs are prefilled with -1, which must survive the run untouched.
    std::fill_n(r.out(0), block_size, -1.0f);
    std::fill_n(r.out(1), block_size, -1.0f);
    r.run();
    EXPECT_EQ(r.out(0)[0], -1.0f);
    EXPECT_EQ(r.out(1)[0], -1.0f);
}

TEST(OneIntoTwoABswitch, SendsTheInputToTheSelectedSideAndSilenceToTheOther) {
    SwitchRig r(NodeType::OneIntoTwoABswitch);
    r.feedControl(1, 5.0f);
    r.ctrl[20] = 1;
    r.run();
    // Before the edge the input goes to output 0 and output 1 gets 0; from frame 20 on they swap.
    EXPECT_EQ(r.out(0)[19], 5.0f);
    EXPECT_EQ(r.out(1)[19], 0.0f);
    EXPECT_EQ(r.out(0)[20], 0.0f);
    EXPECT_EQ(r.out(1)[20], 5.0f);
}

TEST(OneIntoTwoGate, ControlFollowsTheGatePerFrameIntegerByTheLastFrame) {
    SwitchRig c(NodeType::OneIntoTwoGate);
    c.feedControl(1, 5.0f);
    c.ctrl[1] = 1;
    c.run();
    // For Control the gate decides per frame: low at frame 0 sends In to output 0, high at frame 1
    // sends it to output 1 and zeroes output 0.
    EXPECT_EQ(c.out(0)[0], 5.0f);
    EXPECT_EQ(c.out(1)[1], 5.0f);
    EXPECT_EQ(c.out(0)[1], 0.0f);

    SwitchRig i(NodeType::OneIntoTwoGate, PortKind::Integer);
    i.feedInteger(1, 42);
    std::fill_n(i.ctrl, block_size - 1, uint8_t{1});  // high but for the last frame
    i.run();
    // Entry 0's own frames are all high, yet it goes to output 0, because only the block's last
    // frame, which is low, decides the Integer case.
    EXPECT_EQ(i.h.integerOut(i.n, 0)[0], 42);
    EXPECT_EQ(i.h.integerOut(i.n, 1)[0], 0);
}

TEST(TwoIntoOneGate, UnconnectedGatePassesA) {
    SwitchRig r(NodeType::TwoIntoOneGate);
    // With the gate unconnected, the test expects A on every frame.
    r.n.inputs[0] = Port{0, 0, PortKind::Gate, 0, 0};
    r.feedControl(1, 1.0f);
    r.feedControl(2, 2.0f);
    r.run();
    EXPECT_EQ(r.out()[0], 1.0f);
    EXPECT_EQ(r.out()[block_size - 1], 1.0f);
}

// Fills list `index` of a list kind with `count` lanes naming `first`,
// `first` + 1, ... in every frame.
void fillList(BufferPool& pool, PortKind kind, uint64_t index, uint8_t count, uint16_t first) {
    ListBuffer& l = pool.list(kind, index);
    // Only the first `count` lanes of each frame are written.
    l.count = count;
    for (ListFrame& f : l.frames)
        for (uint16_t k = 0; k < count; ++k) f.lanes[k] = static_cast<uint16_t>(first + k);
}

TEST(ListSwitches, HandOnCountAndLanesInTheirOwnStorage) {
    const PortKind kind = PortKind::ControlList;
    SwitchRig r(NodeType::OneIntoTwoABswitch, kind);
    const uint64_t in = r.h.feed(r.n, 1, kind);
    fillList(r.h.pool(), kind, in, 3, 100);
    // A high first frame selects B for the whole block.
    r.ctrl[0] = 1;  // B selected
    r.run();
    const ListBuffer& a = r.h.pool().list(kind, r.n.outputs[0].buffer);
    const ListBuffer& b = r.h.pool().list(kind, r.n.outputs[1].buffer);
    // The unselected side is published as an empty list rather than left alone.
    EXPECT_EQ(a.count, 0);
    ASSERT_EQ(b.count, 3);
    EXPECT_EQ(b.frames[block_size - 1].lanes[2], 102);
    // The output owns its lanes: when the input's buffer changes hands and is
    // rewritten, the output still shows the list it was given.
    EXPECT_NE(b.frames.data(), r.h.pool().list(kind, in).frames.data());
    fillList(r.h.pool(), kind, in, 1, 7);
    EXPECT_EQ(b.frames[0].lanes[0], 100);
    EXPECT_EQ(b.count, 3);

    SwitchRig two(NodeType::TwoIntoOneGate, kind);
    fillList(two.h.pool(), kind, two.h.feed(two.n, 1, kind), 2, 30);
    fillList(two.h.pool(), kind, two.h.feed(two.n, 2, kind), 4, 60);
    two.ctrl[block_size - 1] = 1;  // the last frame decides
    two.run();
    const ListBuffer& out = two.h.pool().list(kind, two.n.outputs[0].buffer);
    // B's list reaches the output with all four lanes, 60 to 63.
    EXPECT_EQ(out.count, 4);
    EXPECT_EQ(out.frames[0].lanes[3], 63);
}

TEST(Mute, GateDecidesWhileConnectedAndMutesIntegerEntriesByTheirFirstFrame) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Mute);
    h.resolve(n, PortKind::Control);
    std::fill_n(h.feedControl(n, 0), block_size, 0.7f);
    auto& s = n.stateAs<Mute::State>();
    // The button is on and no gate is connected, so the button alone decides.
    s.state.value = true;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.controlOut(n, 0)[0], 0.0f);  // the button mutes

    // Once a gate input exists it decides, and the button's on state no longer mutes.
    uint8_t* gate = h.feedGate(n, 1);
    test::NodeHarness::run(n);
    EXPECT_EQ(h.controlOut(n, 0)[0], 0.7f);  // gate low passes, button ignored
    gate[3] = 1;
    test::NodeHarness::run(n);
    // Only frame 3, where the gate is high, is muted.
    EXPECT_EQ(h.controlOut(n, 0)[3], 0.0f);
    EXPECT_EQ(h.controlOut(n, 0)[4], 0.7f);

    test::NodeHarness hi;
    Node m = hi.make(NodeType::Mute);
    hi.resolve(m, PortKind::Integer);
    std::fill_n(hi.feedInteger(m, 0), integerEntries(), int16_t{9});
    uint8_t* g = hi.feedGate(m, 1);
    // Gate frames 4 to 7 are all of entry 1, so only that entry is muted while entries 0 and 2
    // pass 9.
    std::fill(g + 4, g + 8, uint8_t{1});
    test::NodeHarness::run(m);
    EXPECT_EQ(hi.integerOut(m, 0)[0], 9);
    EXPECT_EQ(hi.integerOut(m, 0)[1], 0);
    EXPECT_EQ(hi.integerOut(m, 0)[2], 9);
}

TEST(Scalers, ScaleAndOffsetAudioOrControl) {
    test::NodeHarness h;
    Node v = h.make(NodeType::Attenuverter);
    h.resolve(v, PortKind::Control);
    auto& vs = v.stateAs<Attenuverter::State>();
    vs.amount.value = 2.0f;
    vs.offset.value = -1.0f;
    test::NodeHarness::run(v);
    // The expected output is In times amount plus offset: with In unconnected only the offset -1
    // is left, and with In at 0.5 it is 0.5 * 2 - 1 = 0.
    EXPECT_EQ(h.controlOut(v, 0)[0], -1.0f);  // "In" unconnected: the offset
    std::fill_n(h.feedControl(v, 0), block_size, 0.5f);
    test::NodeHarness::run(v);
    EXPECT_EQ(h.controlOut(v, 0)[0], 0.0f);
    vs.amount.value = NAN;  // falls back to the default amount 1
    test::NodeHarness::run(v);
    // With the amount taken as 1, 0.5 * 1 - 1 = -0.5.
    EXPECT_EQ(h.controlOut(v, 0)[0], -0.5f);

    // Modulated per frame: +0.25 of the amount's travel (-2..2) adds 1.
    vs.amount.value = 1.0f;
    float* mod = h.feedControl(v, 1);
    mod[5] = 0.25f;
    test::NodeHarness::run(v);
    EXPECT_EQ(h.controlOut(v, 0)[4], -0.5f);
    // At frame 5 the amount becomes 2, giving 0.5 * 2 - 1 = 0; frame 4 has no modulation and stays
    // at -0.5.
    EXPECT_EQ(h.controlOut(v, 0)[5], 0.0f);

    Node a = h.make(NodeType::Attenuator);
    h.resolve(a, PortKind::Audio);
    AudioBuffer& in = h.feedAudio(a, 0);
    std::fill_n(in.left.data(), block_size, 0.5f);
    std::fill_n(in.right.data(), block_size, -0.5f);
    // An amount of 0 silences both channels.
    a.stateAs<Attenuator::State>().amount.value = 0.0f;
    test::NodeHarness::run(a);
    EXPECT_EQ(h.audioOut(a, 0).left[2], 0.0f);
    EXPECT_EQ(h.audioOut(a, 0).right[2], 0.0f);
}

struct ChangeDetectRig {
    // Declared first so it is set before the harness is built, and put back by the destructor,
    // since sample_rate is a global.
    float saved_rate = sample_rate;
    test::NodeHarness h{256};
    Node n = h.make(NodeType::ChangeDetect);
    int16_t* in = h.feedInteger(n, 0);
    ChangeDetectRig() {
        sample_rate = 44100;
        // The trigger output is marked connected before any run.
        n.outputs[0].connection_count = 1;
    }
    ~ChangeDetectRig() { sample_rate = saved_rate; }
    const uint8_t* run() {
        test::NodeHarness::run(n);
        // The gate output pointer stays valid across runs, so a test may keep the one from the
        // first run.
        return h.gateOut(n, 0);
    }
};

TEST(ChangeDetect, PulsesForOneMillisecondFromTheChangedEntry) {
    ChangeDetectRig r;
    // The first run only takes in the all-zero input as the value to compare against.
    const uint8_t* trig = r.run();  // primes on 0: no pulse
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(trig[i], 0);
    // Entries 10 onward change to 3. Entry 10 starts at frame 40, and 1 ms at 44100 Hz is 44.1
    // frames, so frames 40 to 83, 44 frames, are high.
    std::fill(r.in + 10, r.in + integerEntries(), int16_t{3});
    r.run();
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(trig[i], (i >= 40 && i <= 83) ? 1 : 0) << i;
}

TEST(ChangeDetect, ChangesInEveryEntryKeepTheTriggerHigh) {
    ChangeDetectRig r;
    for (size_t k = 0; k < integerEntries(); ++k) r.in[k] = static_cast<int16_t>(k);
    r.run();
    for (size_t k = 0; k < integerEntries(); ++k) r.in[k] = static_cast<int16_t>(1000 + k);
    const uint8_t* trig = r.run();
    // Every entry changes, and each new pulse starts before the last one ends, so no frame falls
    // low.
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(trig[i], 1) << i;
}

}  // namespace
}  // namespace vt
