/*
 * Checks the Waveshaper, Wavefolder and Clipper nodes one sample at a time. shape() builds a fresh
 * rig, lets a setter write the node's state, feeds x on the left and −x on the right, runs one
 * block and returns the left output of frame 0. waveshaper() and clipper() return such setters,
 * capturing mode and knob values by copy so each case owns its setup. The later tests find fields
 * through the type's field descriptors, either to zero the mix or to set every modulated knob to
 * NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "nodes/audio/node_rig.h"
#include "nodes/audio/shapers.h"

namespace vt {
namespace {

using test::NodeRig;

// Written into every ModParam value to check that non-finite knobs fall back to the node's
// defaults.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One input sample through a shaper set up by `set`, on both channels.
float shape(NodeType t, const std::function<void(NodeRig&)>& set, float x) {
    // A new rig for each call, so no case sees state left behind by another.
    NodeRig rig(t);
    set(rig);
    rig.feedAudio(0, x, -x);
    rig.run();
    // The right input is the negated left one, so equal and opposite outputs show the curve is
    // odd. A failure here is reported, but the left value is still returned.
    EXPECT_NEAR(rig.out().right[0], -rig.out().left[0], 1e-6f) << "odd curves treat both channels alike";
    return rig.out().left[0];
}

// Captures by copy, because the returned setter outlives this call inside the Case table.
auto waveshaper(int32_t mode, float drive) {
    return [=](NodeRig& r) {
        auto& s = r.state<Waveshaper::State>();
        s.mode = mode;
        s.drive.value = drive;
    };
}
auto clipper(int32_t mode, float drive, float threshold) {
    return [=](NodeRig& r) {
        auto& s = r.state<Clipper::State>();
        s.mode = mode;
        s.drive.value = drive;
        s.threshold.value = threshold;
    };
}
// A setter that leaves the node's own defaults in place, used for the Wavefolder cases.
void defaults(NodeRig&) {}

TEST(Shapers, CurvesMapSamplesAsDesigned) {
    struct Case {
        const char* what;
        NodeType type;
        std::function<void(NodeRig&)> set;
        float x, want;
    };
    // Hard mode at drive 0.5 is a gain of 10.5, as its label says: 0.05 × 10.5 = 0.525, while 0.2
    // × 10.5 = 2.1 is held to 1. The Wavefolder values reflect at ±1: 1.5 → 0.5, 2.5 → −0.5, 3.0 →
    // −1. The hard Clipper doubles 0.1 to 0.2 and holds 0.4 × 2 = 0.8 at the threshold 0.5.
    // Unknown modes must match the soft result.
    const Case cases[] = {
        {"soft, drive 0", NodeType::Waveshaper, waveshaper(Waveshaper::kSoft, 0), 1.0f, 0.7777778f},
        {"soft, drive 0, silence", NodeType::Waveshaper, waveshaper(Waveshaper::kSoft, 0), 0.0f, 0.0f},
        {"soft, drive 1", NodeType::Waveshaper, waveshaper(Waveshaper::kSoft, 1), 1.0f, 2.3546f},
        {"hard, gain 10.5", NodeType::Waveshaper, waveshaper(Waveshaper::kHard, 0.5f), 0.05f, 0.525f},
        {"hard, clipped", NodeType::Waveshaper, waveshaper(Waveshaper::kHard, 0.5f), 0.2f, 1.0f},
        {"crush, drive 0", NodeType::Waveshaper, waveshaper(Waveshaper::kCrush, 0), 0.3f, 0.30078125f},
        {"crush, drive 1", NodeType::Waveshaper, waveshaper(Waveshaper::kCrush, 1), 0.3f, 0.5f},
        {"crush, drive 1, small", NodeType::Waveshaper, waveshaper(Waveshaper::kCrush, 1), 0.2f, 0.0f},
        {"fold, drive 0, inside", NodeType::Waveshaper, waveshaper(Waveshaper::kFold, 0), 0.75f, 0.75f},
        {"fold, drive 0, beyond", NodeType::Waveshaper, waveshaper(Waveshaper::kFold, 0), 1.5f, 0.5f},
        {"unknown mode 7 is soft", NodeType::Waveshaper, waveshaper(7, 0), 1.0f, 0.7777778f},
        {"unknown mode -1 is soft", NodeType::Waveshaper, waveshaper(-1, 0), 1.0f, 0.7777778f},
        {"wavefolder 1.5", NodeType::Wavefolder, defaults, 1.5f, 0.5f},
        {"wavefolder 2.5", NodeType::Wavefolder, defaults, 2.5f, -0.5f},
        {"wavefolder 3.0", NodeType::Wavefolder, defaults, 3.0f, -1.0f},
        {"wavefolder inside", NodeType::Wavefolder, defaults, 0.3f, 0.3f},
        {"clipper hard", NodeType::Clipper, clipper(Clipper::kHard, 2, 0.5f), 0.1f, 0.2f},
        {"clipper hard, clipped", NodeType::Clipper, clipper(Clipper::kHard, 2, 0.5f), 0.4f, 0.5f},
        {"clipper soft", NodeType::Clipper, clipper(Clipper::kSoft, 1, 1), 1.0f, 0.7777778f},
        {"clipper unknown mode is soft", NodeType::Clipper, clipper(9, 1, 1), 1.0f, 0.7777778f},
    };
    for (const Case& c : cases) EXPECT_NEAR(shape(c.type, c.set, c.x), c.want, 1e-4f) << c.what;
}

TEST(Shapers, MixZeroPassesTheInputAndNoInputGivesZeros) {
    for (NodeType t : {NodeType::Waveshaper, NodeType::Wavefolder, NodeType::Clipper}) {
        NodeRig rig(t);
        // The mix field is found by its descriptor key rather than by a struct member.
        for (const FieldDesc& f : nodeTypeSpec(t)->fields)
            if (std::string_view(f.key) == "mix") f.in<ModParam>(rig.node.state)->value = 0;
        rig.feedAudio(0, 2.5f, -0.3f);
        rig.run();
        // With mix 0 each channel passes through exactly; frame 9 stands for any frame of the
        // block.
        EXPECT_EQ(rig.out().left[9], 2.5f) << nodeTypeName(t);
        EXPECT_EQ(rig.out().right[9], -0.3f) << nodeTypeName(t);
        // Once audio input 0 is disconnected the node must write zeros, not repeat the last block.
        rig.disconnect(0);
        rig.run();
        EXPECT_EQ(rig.out().left[9], 0.0f) << nodeTypeName(t);
    }
}

// The mix input of the waveshaper is heard like the others: -1 on it makes
// the output dry.
TEST(Shapers, WaveshaperMixFollowsItsModulation) {
    NodeRig rig(NodeType::Waveshaper);
    rig.feedAudio(0, 1.0f, 1.0f);
    // Control input 2 is the mix modulation; −1 on it makes the output dry, so 1.0 comes through
    // unchanged.
    rig.feedControl(2, -1.0f);
    rig.run();
    EXPECT_EQ(rig.out().left[0], 1.0f);
}

TEST(Shapers, NonFiniteKnobsFallBackToTheirDefaults) {
    for (NodeType t : {NodeType::Waveshaper, NodeType::Wavefolder, NodeType::Clipper}) {
        NodeRig bad(t), good(t);
        for (const FieldDesc& f : nodeTypeSpec(t)->fields)
            if (f.kind == FieldKind::ModParam) f.in<ModParam>(bad.node.state)->value = kNaN;
        bad.feedAudio(0, 0.4f, 0.4f);
        good.feedAudio(0, 0.4f, 0.4f);
        bad.run();
        good.run();
        EXPECT_EQ(bad.out().left[0], good.out().left[0]) << nodeTypeName(t);
    }
}

}  // namespace
}  // namespace vt
