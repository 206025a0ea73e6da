#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nodes/audio/node_rig.h"
#include "nodes/audio/wavetables.h"

namespace vt {
namespace {

using test::NodeRig;
namespace wt = wavetable;

double frac(double x) { return x - std::floor(x); }

wt::Points constantPoints(float v) {
    wt::Points p;
    p.fill(v);
    return p;
}

TEST(WavetableLevels, SmoothingShapesLevelZero) {
    static wt::Levels levels;
    // At most 0.001: the plain piecewise-linear cycle through the centred points.
    wt::buildLevels(wt::kSineCycle, 0.001f, levels);
    for (size_t k = 0; k < wt::kPoints; ++k) EXPECT_FLOAT_EQ(levels[0][32 * k], (wt::kSineCycle[k] - 0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(levels[0][16], 0.5f * (levels[0][0] + levels[0][32]));

    // 0.99: the two one-pole passes do not wrap, so the cycle's ends jump.
    wt::buildLevels(wt::kSineCycle, 0.99f, levels);
    float peak = 0;
    for (float v : levels[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.47f, 0.01f);
    EXPECT_NEAR(levels[0][wt::kSize - 1], -0.25f, 0.01f);
    EXPECT_NEAR(levels[0][0], 0.24f, 0.01f);

    // Each level is duller than the one below; the blur keeps the mean.
    for (size_t L = 0; L + 1 < wt::kLevels; ++L) {
        float a = 0, b = 0;
        for (size_t i = 0; i < wt::kSize; ++i) {
            a = std::max(a, std::fabs(levels[L][i]));
            b = std::max(b, std::fabs(levels[L + 1][i]));
        }
        EXPECT_LT(b, a) << "level " << L + 1;
    }
}

TEST(WavetableLevels, PointsThatAreNotNumbersSitOnTheZeroLine) {
    static wt::Levels levels;
    wt::Points p = constantPoints(0.5f);
    p[3] = NAN;
    p[9] = INFINITY;
    for (float s : {0.0f, 0.5f, NAN, 7.0f, -3.0f}) {
        wt::buildLevels(p, s, levels);
        for (const auto& level : levels)
            for (float v : level) ASSERT_EQ(v, 0.0f) << "smoothing " << s;
    }
}

TEST(WavetableOscNode, ReadsTheLevelsThatSuitThePitch) {
    struct Case {
        float control;  // NaN: "Freq" unconnected (440 Hz)
        size_t level;
        float weight;  // of level + 1
    };
    const Case cases[] = {
        {0.0f, 0, 0.0f},                                      // 20 Hz: level 0 alone
        {NAN, 2, std::log2(440.0f / 86.0f) - 2.0f},           // 440 Hz: levels 2 and 3
        {1.0f, 6, 0.0f},                                      // 20 kHz: level 6 alone
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::WavetableOsc, 64);
        if (!std::isnan(c.control)) rig.feedControl(0, c.control);
        rig.run();
        const auto& t = rig.state<WavetableOsc::State>().tables;
        // Frame 0 reads phase 0, the first sample of each table.
        const float want = 0.5f * ((1.0f - c.weight) * t[c.level][0] + c.weight * t[c.level + 1][0]);
        EXPECT_NEAR(rig.out().left[0], want, 1e-6) << c.control;
        EXPECT_EQ(rig.out().right[0], rig.out().left[0]);
    }
}

TEST(WavetableOscNode, FlatDrawingIsSilentAndADrawnPointRebuilds) {
    NodeRig rig(NodeType::WavetableOsc, 64);
    auto& s = rig.state<WavetableOsc::State>();
    s.control_points = constantPoints(0.5f);
    rig.run();
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    s.control_points[0] = 1.0f;
    s.smoothing.value = 0.0f;
    rig.run();
    EXPECT_FLOAT_EQ(s.tables[0][0], 1.0f);
    // A point that is not a number leaves the output a number.
    s.control_points[4] = NAN;
    for (int b = 0; b < 3; ++b) rig.run();
    for (size_t i = 0; i < block_size; ++i) ASSERT_TRUE(std::isfinite(rig.out().left[i]));
}

// Four constant frames: the table of frame b holds 2 (v_b - 0.5) everywhere,
// so the output names the frames that were blended.
class MorphNodeTest : public ::testing::Test {
protected:
    NodeRig rig{NodeType::WavetableMorphOsc, 64};
    WavetableMorphOsc::State& s() { return rig.state<WavetableMorphOsc::State>(); }
    void SetUp() override {
        s().frames = {constantPoints(0.5f), constantPoints(0.75f), constantPoints(1.0f), constantPoints(0.0f)};
    }
};

TEST_F(MorphNodeTest, PositionMorphsBetweenNeighbouringFrames) {
    struct Case {
        float position, mod;  // mod: NaN leaves input 1 unconnected
        int32_t unison;
        float want;
    };
    const Case cases[] = {
        {0.0f, NAN, 1, 0.0f},       {1.0f / 3, NAN, 1, 0.25f}, {0.5f, NAN, 1, 0.375f},  // frames 1 and 2 equally
        {2.0f / 3, NAN, 1, 0.5f},   {1.0f, NAN, 1, -0.5f},     // frame 3 alone
        {1.0f, NAN, 4, -0.5f},      // copies average, not sum
        {0.0f, 1.0f, 1, -0.5f},     // modulated to the top
        {NAN, NAN, 1, 0.0f},        // not a number: frame 0
    };
    for (const Case& c : cases) {
        s().wt_position.value = c.position;
        s().unison.value = c.unison;
        if (std::isnan(c.mod)) rig.disconnect(1);
        else rig.feedControl(1, c.mod);
        rig.run();
        EXPECT_NEAR(rig.out().left[0], c.want, 1e-5) << c.position << " x" << c.unison;
        EXPECT_NEAR(rig.out().right[63], c.want, 1e-5) << c.position << " x" << c.unison;
    }
}

TEST(MorphOscNode, UnisonAndSemitonesSetTheCopiesPitches) {
    struct Case {
        int32_t unison, semi;
        float detune;
        double cents0, cents_last;
        size_t last;
    };
    const Case cases[] = {
        {1, 0, 10, 0, 0, 0},
        {2, 0, 10, -5, 5, 1},
        {8, 0, 14, -7, 7, 7},
        {0, 12, 10, 1200, 1200, 0},  // unison below 1 plays one copy; +12 doubles
        {99, -99, 10, -5 - 2400, 5 - 2400, 7},  // held to 8 copies and -24
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::WavetableMorphOsc, 64);
        auto& s = rig.state<WavetableMorphOsc::State>();
        s.unison.value = c.unison;
        s.semi.value = c.semi;
        s.detune.value = c.detune;
        rig.feedControl(0, 0.0f);
        rig.run();
        auto phase = [](double cents) { return frac(64 * 20.0 * std::exp2(cents / 1200) / 44100.0); };
        EXPECT_NEAR(s.phases[0], phase(c.cents0), 1e-5) << c.unison;
        EXPECT_NEAR(s.phases[c.last], phase(c.cents_last), 1e-5) << c.unison;
        if (c.last + 1 < WavetableMorphOsc::kMaxUnison) {
            EXPECT_EQ(s.phases[c.last + 1], 0.0f);  // copies beyond the count rest
        }
    }
}

size_t highPoints(const wt::Points& p) { return std::count(p.begin(), p.end(), 1.0f); }

TEST(MorphOscNode, PresetsWriteFramesAndTheAudioThreadRebuilds) {
    NodeRig rig(NodeType::WavetableMorphOsc, 64);
    auto& s = rig.state<WavetableMorphOsc::State>();
    s.smoothing.value = 0.0f;
    rig.run();
    rig.node.gui_ports(nullptr, &rig.node);  // the panel's first frame
    ASSERT_EQ(s.edit_view.data(), s.frames[0].data());

    s.preset = 2;  // "PWM"
    s.edit_frame = 3;
    const float before = s.tables[3][0][0];
    rig.node.gui_ports(nullptr, &rig.node);
    EXPECT_EQ(highPoints(s.frames[0]), 8u);
    EXPECT_EQ(highPoints(s.frames[1]), 4u);
    EXPECT_EQ(highPoints(s.frames[2]), 2u);
    EXPECT_EQ(highPoints(s.frames[3]), 1u);
    EXPECT_EQ(s.edit_view.data(), s.frames[3].data());
    // The GUI hook leaves the tables to the audio thread.
    EXPECT_EQ(s.tables[3][0][0], before);
    rig.run();
    EXPECT_FLOAT_EQ(s.tables[3][0][0], 1.0f);
    EXPECT_FLOAT_EQ(s.tables[3][0][32], -1.0f);

    // "Custom" keeps what the preset drew.
    s.preset = 0;
    rig.node.gui_ports(nullptr, &rig.node);
    EXPECT_EQ(highPoints(s.frames[3]), 1u);
}

TEST(MorphOscNode, FramesOfALoadedPatchSurviveItsPreset) {
    NodeRig rig(NodeType::WavetableMorphOsc, 64);
    auto& s = rig.state<WavetableMorphOsc::State>();
    // As a load leaves it: preset "Formant" chosen once, the frames drawn over.
    s.preset = 3;
    s.frames[1] = constantPoints(0.25f);
    s.edit_frame = 9;
    rig.node.gui_ports(nullptr, &rig.node);
    EXPECT_EQ(s.frames[1], constantPoints(0.25f));
    EXPECT_EQ(s.edit_view.data(), s.frames[3].data());  // held to the last frame
    // Choosing a preset afterwards applies it.
    s.preset = 4;
    rig.node.gui_ports(nullptr, &rig.node);
    EXPECT_EQ(s.frames[0], wt::kSineCycle);
    EXPECT_NEAR(s.frames[1][1], 0.7848f, 1e-6);
}

}  // namespace
}  // namespace vt
