/*
 * Tests for the logic gate nodes and the flip-flop. expectGateResults builds a fresh harness per
 * case, resolves the node to the case's kind, feeds every input a constant block and checks one
 * output frame, so a single table covers the gates across the Audio, Control and Gate kinds. Other
 * tests check the mask of accepted kinds, that an unresolved gate writes no buffer, that an
 * unconnected NOT input reads low, and that the flip-flop toggles only on rising edges, including
 * across block boundaries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/typing.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/logic.h"

namespace vt {
namespace {

struct GateCase {
    NodeType type;
    PortKind kind;
    float a, b;  // b is ignored by the NOT gate
    float want;
};

// Feeds constant operands in the case's kind and checks frame 5 of the output
// (both channels for Audio, whose right inputs carry the opposite sign).
void expectGateResults(std::initializer_list<GateCase> cases) {
    for (const GateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << nodeTypeName(c.type) << " " << portKindName(c.kind) << " " << c.a
                                          << ", " << c.b);
        test::NodeHarness h;
        Node n = h.make(c.type);
        h.resolve(n, c.kind);
        // The input count comes from the node, so NOT reads only the first operand while the
        // two-input gates read both.
        const size_t inputs = n.inputs.size();
        const float operands[] = {c.a, c.b};
        for (size_t i = 0; i < inputs; ++i) {
            switch (c.kind) {
                case PortKind::Audio: {
                    AudioBuffer& buf = h.feedAudio(n, i);
                    std::fill_n(buf.left.data(), block_size, operands[i]);
                    // Both channels are expected to equal want. A gate that read the negated right
                    // inputs on its own would fail the 0.4, 0.9 AND case.
                    std::fill_n(buf.right.data(), block_size, -operands[i]);
                    break;
                }
                case PortKind::Control: std::fill_n(h.feedControl(n, i), block_size, operands[i]); break;
                // Gate operands are cast to bytes, so only 0 and 1 appear in the gate cases.
                default: std::fill_n(h.feedGate(n, i), block_size, static_cast<uint8_t>(operands[i]));
            }
        }
        test::NodeHarness::run(n);
        switch (c.kind) {
            case PortKind::Audio:
                EXPECT_EQ(h.audioOut(n, 0).left[5], c.want);
                EXPECT_EQ(h.audioOut(n, 0).right[5], c.want);
                break;
            case PortKind::Control: EXPECT_EQ(h.controlOut(n, 0)[5], c.want); break;
            default: EXPECT_EQ(h.gateOut(n, 0)[5], c.want);
        }
    }
}

TEST(LogicGates, ReadLevelsInTheResolvedKind) {
    using T = NodeType;
    using K = PortKind;
    // In these cases any positive level counts as high: 0.3, 0.5 and 2.0 are high, while -1, 0 and
    // NaN are low.
    expectGateResults({
        {T::XorGate, K::Control, 0.3f, 0.0f, 1.0f},
        {T::XorGate, K::Control, 0.3f, 2.0f, 0.0f},
        {T::AndGate, K::Audio, 0.4f, 0.9f, 1.0f},  // right channels negative: never read
        {T::AndGate, K::Audio, 0.4f, -0.9f, 0.0f},
        {T::NorGate, K::Control, -1.0f, -1.0f, 1.0f},  // negative values are low
        {T::OrGate, K::Control, NAN, 0.0f, 0.0f},
        {T::OrGate, K::Gate, 0, 1, 1},
        {T::OrGate, K::Gate, 0, 0, 0},
        {T::AndGate, K::Gate, 1, 0, 0},
        {T::NandGate, K::Gate, 1, 1, 0},
        {T::NandGate, K::Control, 1.0f, 0.0f, 1.0f},
        {T::NotGate, K::Control, 0.0f, 0, 1.0f},
        {T::NotGate, K::Control, 0.5f, 0, 0.0f},
        {T::NotGate, K::Gate, 1, 0, 0},
        {T::NotGate, K::Audio, 0.0f, 0, 1.0f},
    });
}

TEST(LogicGates, AcceptAudioControlAndGateAndWriteNothingUnresolved) {
    // Bits 2, 3 and 4 set; every gate type must accept exactly this set.
    const uint16_t three = (1u << 2) | (1u << 3) | (1u << 4);
    for (NodeType t : {NodeType::OrGate, NodeType::AndGate, NodeType::XorGate, NodeType::NorGate, NodeType::NotGate,
                       NodeType::NandGate}) {
        SCOPED_TRACE(nodeTypeName(t));
        EXPECT_EQ(acceptedKinds(t), three);
        test::NodeHarness h;
        Node n = h.make(t);
        // A node that has only been made has output buffer index 0.
        EXPECT_EQ(n.outputs[0].buffer, 0u);
        test::NodeHarness::run(n);  // touches no buffer
        // Pool buffer 0 stays all zeros, so running the unresolved gate wrote nothing into it.
        for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.pool().control(0)[i], 0.0f);
    }
}

TEST(LogicGates, UnconnectedNotInputWritesHigh) {
    test::NodeHarness h;
    Node n = h.make(NodeType::NotGate);
    h.resolve(n, PortKind::Gate);
    test::NodeHarness::run(n);
    // With no input connected, NOT writes 1 on every frame, so a missing input reads as low.
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.gateOut(n, 0)[i], 1);
}

TEST(FlipFlop, TogglesOnEachRisingEdge) {
    test::NodeHarness h;
    Node n = h.make(NodeType::FlipFlop);
    uint8_t* in = h.feedGate(n, 0);
    const uint8_t pattern[] = {1, 0, 1, 0};
    std::copy(std::begin(pattern), std::end(pattern), in);
    test::NodeHarness::run(n);
    const uint8_t* out = h.gateOut(n, 0);
    // The rise at frame 0 toggles the output to 1; the rise at frame 2 toggles it back to 0, and
    // it stays 0 to the end of the block.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[block_size - 1], 0);

    // High at the end of one block and the start of the next: no new edge.
    std::fill_n(in, block_size, uint8_t{1});
    test::NodeHarness::run(n);
    // This all-high block begins with a rise from the previous block, so frame 0 toggles to 1. The
    // next run starts high after a high end, so it keeps 1.
    EXPECT_EQ(out[0], 1);
    test::NodeHarness::run(n);
    EXPECT_EQ(out[0], 1);
    EXPECT_TRUE(n.stateAs<FlipFlop::State>().state);
}

}  // namespace
}  // namespace vt
