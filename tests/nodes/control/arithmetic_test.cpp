/*
 * Tests the Add, Subtract, Multiply, Divide, MinMax, Comparator and RandInt nodes through
 * NodeHarness. A test makes a node, resolves its generic ports to one signal kind, fills input
 * buffers from the pool with constants, runs one block and reads the output buffers.
 * expectTwoOperandResults drives table rows for the two-operand nodes and checks every frame or
 * integer entry. ComparatorRig and RandIntRig keep a harness and its node together so a case can
 * set node state before running.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include <cmath>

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
    // Add carries no state block; MinMax, Comparator and RandInt below do.
    EXPECT_EQ(n.state, nullptr);
    // acceptedKinds returns a bit mask, and the expected value sets exactly four bits, one for
    // each kind the test title names.
    EXPECT_EQ(acceptedKinds(NodeType::Add), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
}

TEST(Add, UnresolvedNodeWritesNothing) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Add);
    test::NodeHarness::run(n);  // must not touch the silent buffers
    // Pool control buffer 0 is the silent buffer the unresolved ports point at, so any write by
    // the node would show here as a nonzero frame.
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.pool().control(0)[i], 0.0f);
}

// One table row. When connect_b is false, input B is left unconnected. Every output frame must
// equal want; for Audio that applies to the left channel, and the right channel must equal 10
// times want.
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
        // A b of 0 marks B as unconnected. The Control branch skips filling it, so B reads the
        // silent buffer.
        const uint64_t b = c.connect_b ? h.feed(n, 1, c.kind) : 0;
        BufferPool& p = h.pool();
        switch (c.kind) {
            case PortKind::Audio:
                std::fill_n(p.audio(a).left.data(), block_size, c.a);
                // Scaling the right channel by 10 works for Add and Subtract, since 10a + 10b =
                // 10(a + b). A product would scale by 100, so Multiply's audio has its own test.
                std::fill_n(p.audio(a).right.data(), block_size, 10 * c.a);
                std::fill_n(p.audio(b).left.data(), block_size, c.b);
                std::fill_n(p.audio(b).right.data(), block_size, 10 * c.b);
                break;
            case PortKind::Control:
                std::fill_n(p.control(a), block_size, c.a);
                if (b) std::fill_n(p.control(b), block_size, c.b);
                break;
            case PortKind::Gate:
                // Gate rows hold 0 or 1 as floats, and the cast turns them into gate bytes.
                std::fill_n(p.gate(a), block_size, static_cast<uint8_t>(c.a));
                std::fill_n(p.gate(b), block_size, static_cast<uint8_t>(c.b));
                break;
            default:
                // Integer buffers are sized by integerEntries() rather than block_size, so they
                // hold entries, not frames.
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

// The Gate rows show Add acting as OR: 0 + 1 gives 1, and 1 + 1 stays 1. The Integer rows show
// sums held to int16, so 30000 + 10000 = 40000 comes out as 32767.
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

// Gate subtraction is A and not B. For Integer, 0 - (-32768) = 32768 is one past the int16 maximum
// and comes out as 32767.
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

// Note is not among the accepted kinds, but resolve forces it, and the node must then leave its
// output alone.
TEST(Add, KindOutsideItsFourWritesNothing) {
    // A kind reached through the engine's propagation, such as Note.
    test::NodeHarness h;
    Node n = h.make(NodeType::Add);
    h.resolve(n, PortKind::Note);
    // A marker count set before running; it survives only if the node writes nothing to its Note
    // output.
    h.pool().notes(n.outputs[0].buffer).count = 3;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.pool().notes(n.outputs[0].buffer).count, 3);
}

TEST(Multiply, MultipliesEachKind) {
    // Gate multiplication acts as AND, and 300 * 300 = 90000 comes out as 32767. An unconnected B
    // reads zeros, so 0.5 * 0 = 0, unlike Add and Subtract, which pass A through.
    const TwoOperandCase cases[] = {
        {PortKind::Control, 0.5f, -4.0f, true, -2.0f},
        {PortKind::Control, 0.5f, 0, false, 0.0f},  // an unconnected operand reads zeros
        {PortKind::Gate, 1, 1, true, 1},
        {PortKind::Gate, 1, 0, true, 0},
        {PortKind::Integer, 300, 300, true, 32767},  // saturates
        {PortKind::Integer, -300, 300, true, -32768},
        {PortKind::Integer, -7, 6, true, -42},
    };
    expectTwoOperandResults(NodeType::Multiply, cases);
}

// Each channel gets its own operand pair: left gives 0.5 * 0.25 = 0.125 and right gives -2 * 3 =
// -6. A product mixing the channels would give a different value.
TEST(Multiply, AudioChannelsMultiplySeparately) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Multiply);
    h.resolve(n, PortKind::Audio);
    AudioBuffer& a = h.feedAudio(n, 0);
    AudioBuffer& b = h.feedAudio(n, 1);
    std::fill_n(a.left.data(), block_size, 0.5f);
    std::fill_n(a.right.data(), block_size, -2.0f);
    std::fill_n(b.left.data(), block_size, 0.25f);
    std::fill_n(b.right.data(), block_size, 3.0f);
    test::NodeHarness::run(n);
    EXPECT_EQ(h.audioOut(n, 0).left[7], 0.125f);
    EXPECT_EQ(h.audioOut(n, 0).right[7], -6.0f);
}

// Integer division truncates toward zero, so 7 / -2 = -3.5 gives -3. The quotient -32768 / -1 =
// 32768 does not fit int16 and comes out as 32767. Divisors of +0, -0 and an unconnected B all
// give 0, and Gate rows act as NAND.
TEST(Divide, ZeroDivisorsGiveZeroAndGatesAreNand) {
    const TwoOperandCase cases[] = {
        {PortKind::Control, 1.0f, 0.0f, true, 0.0f},
        {PortKind::Control, 1.0f, -0.0f, true, 0.0f},
        {PortKind::Control, 1.0f, 4.0f, true, 0.25f},
        {PortKind::Control, 1.0f, 0, false, 0.0f},  // "B" unconnected
        {PortKind::Gate, 0, 0, true, 1},
        {PortKind::Gate, 1, 0, true, 1},
        {PortKind::Gate, 1, 1, true, 0},
        {PortKind::Integer, 7, -2, true, -3},  // truncated toward zero
        {PortKind::Integer, -7, 2, true, -3},
        {PortKind::Integer, 5, 0, true, 0},
        {PortKind::Integer, -32768, -1, true, 32767},  // the one quotient beyond 16 bits saturates
    };
    expectTwoOperandResults(NodeType::Divide, cases);
}

// Only a zero divisor is replaced by 0; a NaN divisor is divided by as usual, and 1 / NaN reaches
// the output as NaN.
TEST(Divide, NaNDivisorDividesNormally) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Divide);
    h.resolve(n, PortKind::Control);
    std::fill_n(h.feedControl(n, 0), block_size, 1.0f);
    std::fill_n(h.feedControl(n, 1), block_size, NAN);
    test::NodeHarness::run(n);
    EXPECT_TRUE(std::isnan(h.controlOut(n, 0)[0]));
}

// Mode 1 selects Max and any other value selects Min. Where one operand is NaN, the other is the
// result. The Audio row fills only left channels, and each case reads frame or entry 2.
TEST(MinMax, PicksTheSmallerOrLargerAndLetsALoneNaNLose) {
    struct Case {
        int32_t mode;
        PortKind kind;
        float a, b, want;
    };
    const Case cases[] = {
        {0, PortKind::Control, 0.2f, 0.7f, 0.2f},
        {1, PortKind::Control, 0.2f, 0.7f, 0.7f},
        {0, PortKind::Control, NAN, 0.5f, 0.5f},
        {1, PortKind::Control, 0.2f, NAN, 0.2f},
        {7, PortKind::Control, 0.2f, 0.7f, 0.2f},  // any mode but 1 is Min
        {0, PortKind::Integer, -5, 3, -5},
        {1, PortKind::Integer, -5, 3, 3},
        {1, PortKind::Audio, -1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << portKindName(c.kind) << " " << c.a << " " << c.b);
        test::NodeHarness h;
        Node n = h.make(NodeType::MinMax);
        // The mode is written into the node state before resolving and feeding, and it is read
        // when the node runs.
        n.stateAs<MinMax::State>().mode = c.mode;
        h.resolve(n, c.kind);
        if (c.kind == PortKind::Integer) {
            std::fill_n(h.feedInteger(n, 0), integerEntries(), static_cast<int16_t>(c.a));
            std::fill_n(h.feedInteger(n, 1), integerEntries(), static_cast<int16_t>(c.b));
        } else if (c.kind == PortKind::Audio) {
            AudioBuffer& a = h.feedAudio(n, 0);
            AudioBuffer& b = h.feedAudio(n, 1);
            std::fill_n(a.left.data(), block_size, c.a);
            std::fill_n(b.left.data(), block_size, c.b);
        } else {
            std::fill_n(h.feedControl(n, 0), block_size, c.a);
            std::fill_n(h.feedControl(n, 1), block_size, c.b);
        }
        test::NodeHarness::run(n);
        const float got = c.kind == PortKind::Integer ? h.integerOut(n, 0)[2]
                          : c.kind == PortKind::Audio ? h.audioOut(n, 0).left[2]
                                                      : h.controlOut(n, 0)[2];
        EXPECT_EQ(got, c.want);
    }
}

// Gate is outside MinMax's accepted kinds, yet resolve forces it. The 1 placed in the output
// beforehand must still be there after running.
TEST(MinMax, GateIsRefusedAndWritesNothingWhenReached) {
    EXPECT_FALSE(acceptsKind(NodeType::MinMax, PortKind::Gate));
    test::NodeHarness h;
    Node n = h.make(NodeType::MinMax);
    h.resolve(n, PortKind::Gate);
    h.gateOut(n, 0)[0] = 1;
    std::fill_n(h.feedGate(n, 0), block_size, uint8_t{0});
    test::NodeHarness::run(n);
    EXPECT_EQ(h.gateOut(n, 0)[0], 1);
}

// A comparator fed constant operands; the answer is the gate of every frame.
struct ComparatorRig {
    test::NodeHarness h;
    Node n = h.make(NodeType::Comparator);
    Comparator::State& s() { return n.stateAs<Comparator::State>(); }
    // An empty b leaves input B unconnected, and the table rows then expect A to be compared with
    // the node's threshold instead.
    void feed(PortKind kind, float a, std::optional<float> b) {
        h.resolve(n, kind);
        if (kind == PortKind::Integer) {
            std::fill_n(h.feedInteger(n, 0), integerEntries(), static_cast<int16_t>(a));
            if (b) std::fill_n(h.feedInteger(n, 1), integerEntries(), static_cast<int16_t>(*b));
        } else {
            std::fill_n(h.feedControl(n, 0), block_size, a);
            if (b) std::fill_n(h.feedControl(n, 1), block_size, *b);
        }
    }
    int gate() {
        // Prefilling the output with 7, which is neither 0 nor 1, makes a block the node left
        // unwritten fail any case.
        std::fill_n(h.gateOut(n, 0), block_size, uint8_t{7});
        test::NodeHarness::run(n);
        const uint8_t* g = h.gateOut(n, 0);
        // Returns -1 when frames disagree, since each case feeds constant operands and expects one
        // answer for the whole block.
        for (size_t i = 1; i < block_size; ++i)
            if (g[i] != g[0]) return -1;
        return g[0];
    }
};

// Equal accepts 0.5 against 0.5004 but not against 0.502, so it has some tolerance. Rows without B
// compare against the threshold 0.5, so 3 > 0.5 is high and 0 is not. Each NaN row in A gives a
// low gate.
TEST(Comparator, ComparesAWithBOrTheThreshold) {
    struct Case {
        int32_t mode;
        PortKind kind;
        float a;
        std::optional<float> b;
        int want;
    };
    const Case cases[] = {
        {Comparator::Equal, PortKind::Control, 0.5f, 0.5004f, 1},
        {Comparator::Equal, PortKind::Control, 0.5f, 0.502f, 0},
        {Comparator::Greater, PortKind::Integer, 3, std::nullopt, 1},  // against the threshold 0.5
        {Comparator::Greater, PortKind::Integer, 0, std::nullopt, 0},
        {Comparator::Less, PortKind::Integer, 2, 5, 1},
        {Comparator::GreaterEq, PortKind::Control, 0.5f, std::nullopt, 1},
        {Comparator::LessEq, PortKind::Control, 0.6f, std::nullopt, 0},
        {Comparator::Greater, PortKind::Control, NAN, 0.0f, 0},
        {Comparator::Less, PortKind::Control, NAN, 0.0f, 0},
        {Comparator::Equal, PortKind::Control, NAN, std::nullopt, 0},
        {99, PortKind::Control, 0.7f, std::nullopt, 1},  // an unknown mode compares as ">"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << portKindName(c.kind) << " " << c.a);
        ComparatorRig r;
        r.s().mode = c.mode;
        r.feed(c.kind, c.a, c.b);
        EXPECT_EQ(r.gate(), c.want);
    }
}

TEST(Comparator, UnconnectedAWritesLowWhateverTheRest) {
    ComparatorRig r;
    // The threshold is set and B is fed, yet with A unconnected the gate must stay low.
    r.s().threshold.value = -1;
    r.h.resolve(r.n, PortKind::Control);
    std::fill_n(r.h.feedControl(r.n, 1), block_size, -5.0f);
    EXPECT_EQ(r.gate(), 0);
}

TEST(Comparator, ModulatedThresholdIsReadPerFrameAndANaNThresholdFallsBack) {
    ComparatorRig r;
    r.feed(PortKind::Control, 0.0f, std::nullopt);
    // Input 2 carries the threshold's modulation.
    float* mod = r.h.feedControl(r.n, 2);
    // Threshold 0.5 in -1..1 sits at 0.75 of its travel; -0.5 of travel makes it -0.5.
    for (size_t i = 0; i < block_size; ++i) mod[i] = i < 10 ? -0.5f : 0.0f;
    test::NodeHarness::run(r.n);
    // With the default mode and A at 0, the gate is high at frame 9 against a threshold of -0.5,
    // and low from frame 10 against 0.5.
    EXPECT_EQ(r.h.gateOut(r.n, 0)[9], 1);
    EXPECT_EQ(r.h.gateOut(r.n, 0)[10], 0);
    EXPECT_FLOAT_EQ(r.s().threshold.last_effective, -0.5f);

    ComparatorRig nan;
    nan.s().threshold.value = NAN;  // a patch may hold "nan": the default 0.5 stands in
    nan.feed(PortKind::Control, 0.6f, std::nullopt);
    // The default 0.5 stands in for the NaN threshold, so 0.6 against it gives a high gate.
    EXPECT_EQ(nan.gate(), 1);
}

// A RandInt node with its trigger gate fed at input 0. Writing trig before run sets the trigger
// frames.
struct RandIntRig {
    test::NodeHarness h;
    Node n = h.make(NodeType::RandInt);
    uint8_t* trig = h.feedGate(n, 0);
    RandInt::State& s() { return n.stateAs<RandInt::State>(); }
    int16_t* out() { return h.integerOut(n, 0); }
};

TEST(RandInt, DrawsWithinTheRangeOnRisingEdgesOnly) {
    RandIntRig r;
    r.s().min.value = 3;
    r.s().max.value = 3;
    r.trig[5] = 1;
    test::NodeHarness::run(r.n);
    EXPECT_EQ(r.out()[0], 0);  // before the trigger: 0 from creation
    EXPECT_EQ(r.out()[1], 3);  // the entry of frame 5
    EXPECT_EQ(r.out()[integerEntries() - 1], 3);

    // Fresh node: 0..60; reversed modulated ranges draw from hi + 1 .. lo.
    struct Case {
        int32_t lo, hi;
        int lowest, highest;
    };
    // In Case{10, 9, 10, 10}, hi + 1 equals lo, so every draw must be exactly 10.
    for (const Case c : {Case{0, 60, 0, 60}, Case{10, 5, 7, 10}, Case{10, 9, 10, 10}}) {
        RandIntRig q;
        q.s().min = IntModParam::make(c.lo, -1000, 1000, 0).withMod(1);
        q.s().max = IntModParam::make(c.hi, -1000, 1000, 0).withMod(2);
        // Frames in between stay 0 in the fed buffer, which gives a 0-to-1 edge at every even
        // frame. The buffer is not refilled, so the same edges recur in each of the 20 blocks.
        for (size_t i = 0; i < block_size; i += 2) q.trig[i] = 1;  // a rising edge every other frame
        for (int block = 0; block < 20; ++block) {
            test::NodeHarness::run(q.n);
            for (size_t k = 0; k < integerEntries(); ++k) {
                ASSERT_GE(q.out()[k], c.lowest) << c.lo << ".." << c.hi;
                ASSERT_LE(q.out()[k], c.highest) << c.lo << ".." << c.hi;
            }
        }
    }
}

// With the trigger held high, only the first frame of the first block is a rising edge.
// current_value must stay at that first draw through the five later blocks.
TEST(RandInt, AGateHeldHighAcrossBlocksDrawsOnce) {
    RandIntRig r;
    std::fill_n(r.trig, block_size, uint8_t{1});
    test::NodeHarness::run(r.n);
    const int32_t first = r.s().current_value;
    for (int block = 0; block < 5; ++block) {
        test::NodeHarness::run(r.n);
        EXPECT_EQ(r.s().current_value, first);
    }
}

}  // namespace
}  // namespace vt
