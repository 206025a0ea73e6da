#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/converters.h"

namespace vt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fills input 0 with `in` (value j held for `hold` units: frames, or entries
// of an Integer input), runs the node and compares output 0 unit by unit.
struct ConverterCase {
    NodeType type;
    std::vector<float> in;
    size_t hold_in;
    std::vector<float> want;
    size_t hold_out;
};

size_t units(PortKind k) { return k == PortKind::Integer ? integerEntries() : block_size; }

void fillInput(test::NodeHarness& h, Node& n, const ConverterCase& c) {
    const PortKind kind = n.inputs[0].kind;
    const uint64_t b = h.feed(n, 0);
    for (size_t u = 0; u < units(kind); ++u) {
        const float v = c.in[(u / c.hold_in) % c.in.size()];
        switch (kind) {
            case PortKind::Audio:
                h.pool().audio(b).left[u] = v;
                h.pool().audio(b).right[u] = 100.0f + v;  // never taken for L
                break;
            case PortKind::Control: h.pool().control(b)[u] = v; break;
            case PortKind::Gate: h.pool().gate(b)[u] = static_cast<uint8_t>(v); break;
            case PortKind::Integer: h.pool().integer(b)[u] = static_cast<int16_t>(v); break;
            default: FAIL();
        }
    }
}

float outputAt(test::NodeHarness& h, const Node& n, size_t u, bool right = false) {
    switch (n.outputs[0].kind) {
        case PortKind::Audio: return right ? h.audioOut(n, 0).right[u] : h.audioOut(n, 0).left[u];
        case PortKind::Control: return h.controlOut(n, 0)[u];
        case PortKind::Gate: return h.gateOut(n, 0)[u];
        case PortKind::Integer: return h.integerOut(n, 0)[u];
        default: return kNaN;
    }
}

TEST(Converters, EachTurnsAKnownBlockIntoTheExpectedOutput) {
    const ConverterCase cases[] = {
        {NodeType::AudioToControl, {0.25f, -0.5f, 1.5f}, 1, {0.25f, -0.5f, 1.5f}, 1},
        {NodeType::ControlToAudio, {0.25f, -0.5f, 3.0f}, 1, {0.25f, -0.5f, 3.0f}, 1},
        // 0.5 itself is low; NaN is low.
        {NodeType::ControlToGate, {0.5f, 0.5000001f, -1.0f, kNaN, 0.51f, 7.0f}, 1, {0, 1, 0, 0, 1, 1}, 1},
        {NodeType::GateToControl, {0, 1, 1, 0}, 1, {0, 1, 1, 0}, 1},
        // Range 5: steps 1/5 wide, 1 and above give 5, negatives 0, NaN the full range.
        {NodeType::ControlToInteger, {0.19f, 0.2f, 0.999f, 1.5f, -0.3f, kNaN, 0.0f, 0.6f}, 4,
         {0, 1, 4, 5, 0, 5, 0, 3}, 1},
        // Held within 20 Hz .. 20 kHz: note 0 gives 0, note 136 and above 1.
        {NodeType::Pitch2Frequency, {69, 60, 0, 135, 136, 200, -40, 127}, 1,
         {0.447474f, 0.372217f, 0.0f, 0.999363f, 1.0f, 1.0f, 0.0f, 0.932467f}, 4},
    };
    for (const ConverterCase& c : cases) {
        SCOPED_TRACE(nodeTypeName(c.type));
        test::NodeHarness h;
        Node n = h.make(c.type);
        fillInput(h, n, c);
        test::NodeHarness::run(n);
        const PortKind out_kind = n.outputs[0].kind;
        for (size_t u = 0; u < units(out_kind); ++u) {
            const float want = c.want[(u / c.hold_out) % c.want.size()];
            ASSERT_NEAR(outputAt(h, n, u), want, 2e-5f) << "unit " << u;
            if (out_kind == PortKind::Audio) {
                ASSERT_EQ(outputAt(h, n, u, true), want) << "right, unit " << u;
            }
        }
    }
}

TEST(Converters, AudioToControlLeavesItsRightOutputSilent) {
    test::NodeHarness h;
    Node n = h.make(NodeType::AudioToControl);
    AudioBuffer& in = h.feedAudio(n, 0);
    for (size_t i = 0; i < block_size; ++i) in.left[i] = in.right[i] = 0.75f;
    test::NodeHarness::run(n);
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.controlOut(n, 1)[i], 0.0f);
}

TEST(Converters, Pitch2FrequencyWithoutInputWritesZeros) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pitch2Frequency);
    std::fill_n(h.controlOut(n, 0), block_size, 0.5f);  // last block's output
    test::NodeHarness::run(n);
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(h.controlOut(n, 0)[i], 0.0f);
}

TEST(Converters, ControlToIntegerSamplesTheFirstFrameOfEachGroupOfFour) {
    test::NodeHarness h;
    Node n = h.make(NodeType::ControlToInteger);
    float* in = h.feedControl(n, 0);
    // A step to 1 at frame 4k+1 shows from entry k+1.
    for (size_t i = 0; i < block_size; ++i) in[i] = i >= 9 ? 1.0f : 0.0f;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.integerOut(n, 0)[2], 0);
    EXPECT_EQ(h.integerOut(n, 0)[3], 5);
}

TEST(Converters, ControlToIntegerRangeIsAWholeNumberOfAtLeastOne) {
    struct Case {
        float range, mod;  // mod: NaN when the modulation input is unconnected
        float input;
        int16_t want;
    };
    const Case cases[] = {
        {5.9f, kNaN, 1.0f, 5},      // whole part
        {0.2f, kNaN, 1.0f, 1},      // below 1 acts as 1
        {5.0f, kNaN, 0.5f, 2},
        {5.0f, 0.25f, 1.0f, 36},    // modulated a quarter of the travel up: 36.5
        {5.0f, -1.0f, 1.0f, 1},     // modulated to the bottom
        {1e9f, kNaN, 1.0f, 32767},  // out of reach of the knob: held to what fits
        {kNaN, kNaN, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        test::NodeHarness h;
        Node n = h.make(NodeType::ControlToInteger);
        auto& s = n.stateAs<ControlToInteger::State>();
        s.range.value = c.range;
        std::fill_n(h.feedControl(n, 0), block_size, c.input);
        if (!std::isnan(c.mod)) std::fill_n(h.feedControl(n, 1), block_size, c.mod);
        test::NodeHarness::run(n);
        EXPECT_EQ(h.integerOut(n, 0)[0], c.want);
        EXPECT_EQ(std::isnan(s.range.last_effective), std::isnan(c.mod));
    }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(Converters, PitchOutputsItsValueOrTheModulatedValueClamped) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pitch);
    ASSERT_EQ(n.inputs.size(), 1u);
    EXPECT_EQ(n.inputs[0].kind, PortKind::Integer);
    auto& s = n.stateAs<Pitch::State>();
    test::NodeHarness::run(n);
    for (size_t k = 0; k < integerEntries(); ++k) ASSERT_EQ(h.integerOut(n, 0)[k], 60);
    int16_t* mod = h.feedInteger(n, 0);
    struct Case {
        int16_t mod;
        int16_t want;
    };
    for (Case c : {Case{80, 127}, Case{-70, 0}, Case{7, 67}}) {
        std::fill_n(mod, integerEntries(), c.mod);
        test::NodeHarness::run(n);
        EXPECT_EQ(h.integerOut(n, 0)[integerEntries() - 1], c.want) << c.mod;
    }
    EXPECT_EQ(s.pitch.value, 60);
}

// A patch file may hold any 32-bit pitch: with the modulation at either end
// of its range the sum still lands on the clamped pitch.
TEST(Converters, PitchAtTheEdgesOfItsSavedRangeIsClampedWhenModulated) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pitch);
    auto& s = n.stateAs<Pitch::State>();
    int16_t* mod = h.feedInteger(n, 0);
    struct Case {
        int32_t value;
        int16_t mod;
        int16_t want;
    };
    for (Case c : {Case{INT32_MAX, INT16_MAX, 127}, Case{INT32_MAX, INT16_MIN, 127}, Case{INT32_MIN, INT16_MIN, 0},
                   Case{INT32_MIN, INT16_MAX, 0}}) {
        s.pitch.value = c.value;
        std::fill_n(mod, integerEntries(), c.mod);
        test::NodeHarness::run(n);
        EXPECT_EQ(h.integerOut(n, 0)[0], c.want) << c.value << " + " << c.mod;
        EXPECT_EQ(h.integerOut(n, 0)[integerEntries() - 1], c.want) << c.value << " + " << c.mod;
    }
}

}  // namespace
}  // namespace vt
