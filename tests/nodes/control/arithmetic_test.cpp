#include <gtest/gtest.h>

#include <span>

#include "engine/typing.h"

#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/arithmetic.h"

namespace vt {
namespace {

TEST(Add, PortsAreGenericAndAcceptTheFourSignalKinds) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Add);
    ASSERT_EQ(n.inputs.size(), 2u);
    ASSERT_EQ(n.outputs.size(), 1u);
    for (const Port& p : {n.inputs[0], n.inputs[1], n.outputs[0]}) {
        EXPECT_EQ(p.kind, PortKind::Generic);
        EXPECT_EQ(p.declared_generic, 1);
        EXPECT_EQ(p.buffer, 0u);  // an unresolved output has no buffer yet
    }
    EXPECT_EQ(n.state, nullptr);
    EXPECT_EQ(acceptedKinds(NodeType::Add), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
}

TEST(Add, UnresolvedNodeWritesNothing) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Add);
    test::NodeHarness::run(n);  // must not touch the silent buffers
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.pool().control(0)[i], 0.0f);
}

struct TwoOperandCase {
    PortKind kind;
    float a, b;  // for Audio: the left channels; the right ones are 10 times these
    bool connect_b;
    float want;
};

// Feeds each case into a fresh node of the type and checks every frame (or
// integer entry) of the output.
void expectTwoOperandResults(NodeType type, std::span<const TwoOperandCase> cases) {
    for (const TwoOperandCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << nodeTypeName(type) << " " << portKindName(c.kind) << " " << c.a << ", "
                                          << c.b);
        test::NodeHarness h;
        Node n = h.make(type);
        h.resolve(n, c.kind);
        const uint64_t a = h.feed(n, 0, c.kind);
        const uint64_t b = c.connect_b ? h.feed(n, 1, c.kind) : 0;
        BufferPool& p = h.pool();
        switch (c.kind) {
            case PortKind::Audio:
                std::fill_n(p.audio(a).left.data(), block_size, c.a);
                std::fill_n(p.audio(a).right.data(), block_size, 10 * c.a);
                std::fill_n(p.audio(b).left.data(), block_size, c.b);
                std::fill_n(p.audio(b).right.data(), block_size, 10 * c.b);
                break;
            case PortKind::Control:
                std::fill_n(p.control(a), block_size, c.a);
                if (b) std::fill_n(p.control(b), block_size, c.b);
                break;
            case PortKind::Gate:
                std::fill_n(p.gate(a), block_size, static_cast<uint8_t>(c.a));
                std::fill_n(p.gate(b), block_size, static_cast<uint8_t>(c.b));
                break;
            default:
                std::fill_n(p.integer(a), integerEntries(), static_cast<int16_t>(c.a));
                std::fill_n(p.integer(b), integerEntries(), static_cast<int16_t>(c.b));
        }
        test::NodeHarness::run(n);
        switch (c.kind) {
            case PortKind::Audio:
                for (size_t i = 0; i < block_size; ++i) {
                    ASSERT_EQ(h.audioOut(n, 0).left[i], c.want);
                    ASSERT_EQ(h.audioOut(n, 0).right[i], 10 * c.want);
                }
                break;
            case PortKind::Control:
                for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.controlOut(n, 0)[i], c.want);
                break;
            case PortKind::Gate:
                for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.gateOut(n, 0)[i], c.want);
                break;
            default:
                for (size_t k = 0; k < integerEntries(); ++k) ASSERT_EQ(h.integerOut(n, 0)[k], c.want);
        }
    }
}

TEST(Add, SumsEachKind) {
    const TwoOperandCase cases[] = {
        {PortKind::Control, 0.25f, -1.0f, true, -0.75f},
        {PortKind::Control, 0.25f, 0, false, 0.25f},  // a lone operand passes through
        {PortKind::Audio, 0.5f, 0.125f, true, 0.625f},
        {PortKind::Gate, 1, 1, true, 1},
        {PortKind::Gate, 0, 1, true, 1},
        {PortKind::Gate, 0, 0, true, 0},
        {PortKind::Integer, 30000, 10000, true, 32767},  // saturates
        {PortKind::Integer, -30000, -10000, true, -32768},
        {PortKind::Integer, 60, 7, true, 67},
    };
    expectTwoOperandResults(NodeType::Add, cases);
}

TEST(Subtract, SubtractsBFromAInEachKind) {
    const TwoOperandCase cases[] = {
        {PortKind::Control, 0.25f, -1.0f, true, 1.25f},
        {PortKind::Control, 0.25f, 0, false, 0.25f},
        {PortKind::Control, 0, 0.5f, true, -0.5f},
        {PortKind::Audio, 0.5f, 0.125f, true, 0.375f},
        {PortKind::Gate, 1, 0, true, 1},  // A and not B
        {PortKind::Gate, 1, 1, true, 0},
        {PortKind::Gate, 0, 1, true, 0},
        {PortKind::Gate, 0, 0, true, 0},
        {PortKind::Integer, -30000, 10000, true, -32768},  // saturates
        {PortKind::Integer, 30000, -10000, true, 32767},
        {PortKind::Integer, 0, -32768, true, 32767},
        {PortKind::Integer, 60, 7, true, 53},
    };
    expectTwoOperandResults(NodeType::Subtract, cases);
}

TEST(Subtract, HasTheTwoOperandPortsAndAcceptedKinds) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Subtract);
    ASSERT_EQ(n.inputs.size(), 2u);
    ASSERT_EQ(n.outputs.size(), 1u);
    for (const Port& p : {n.inputs[0], n.inputs[1], n.outputs[0]}) EXPECT_EQ(p.kind, PortKind::Generic);
    EXPECT_EQ(acceptedKinds(NodeType::Subtract), acceptedKinds(NodeType::Add));
    test::NodeHarness::run(n);  // unresolved: writes nothing
}

TEST(Add, KindOutsideItsFourWritesNothing) {
    // A kind reached through the engine's propagation, such as Note.
    test::NodeHarness h;
    Node n = h.make(NodeType::Add);
    h.resolve(n, PortKind::Note);
    h.pool().notes(n.outputs[0].buffer).count = 3;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.pool().notes(n.outputs[0].buffer).count, 3);
}

}  // namespace
}  // namespace vt
