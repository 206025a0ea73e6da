/*
 * Checks the level and mix nodes (Gain, Panner, Mixer, MiniMixer) against hand-computed samples.
 * Each test fills inputs through NodeRig, sets knob values directly in the node's state and
 * compares output frames. Modulation inputs move a knob by a share of its travel and are clamped
 * to the knob's range. The last test checks the mono mark: a right channel flagged as equal to the
 * left. It runs each node twice, once marked and once not, and requires bit-identical samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <optional>

#include "nodes/audio/mixers.h"
#include "nodes/audio/node_rig.h"

namespace vt {
namespace {

using test::NodeRig;

// NaN marks a case with no modulation input connected; the tests check it with isnan, because NaN
// never compares equal.
constexpr float kNone = NAN;  // no modulation input connected

TEST(GainNode, ScalesByTheEffectiveLevel) {
    struct Case {
        float level, mod;
        bool connected;
        float in_l, in_r, want_l, want_r;
    };
    // Modulation moves the level by its share of the 0..1.5 travel and is then clamped. For 1.5 +
    // (−1 × 1.5) = 0 the output is silent, and 0 + 0.5 × 1.5 = 0.75.
    const Case cases[] = {
        {1.0f, kNone, true, 0.5f, -0.25f, 0.5f, -0.25f},
        {0.5f, kNone, true, 0.8f, 0.4f, 0.4f, 0.2f},
        {1.5f, -1.0f, true, 1.0f, 1.0f, 0.0f, 0.0f},    // clamped in knob space
        {0.0f, 0.5f, true, 1.0f, -1.0f, 0.75f, -0.75f},  // half the travel of 0..1.5
        {1.0f, 0.5f, false, 1.0f, 1.0f, 0.0f, 0.0f},     // no input: exact zeros, even modulated
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::Gain);
        ASSERT_EQ(rig.node.inputs.size(), 2u);
        rig.state<Gain::State>().level.value = c.level;
        if (c.connected) rig.feedAudio(0, c.in_l, c.in_r);
        if (!std::isnan(c.mod)) rig.feedControl(1, c.mod);
        rig.run();
        // Checks the first and last frame, so a value applied to only part of the block would
        // fail.
        for (size_t i : {size_t{0}, block_size - 1}) {
            EXPECT_FLOAT_EQ(rig.out().left[i], c.want_l) << c.level << " " << c.mod;
            EXPECT_FLOAT_EQ(rig.out().right[i], c.want_r) << c.level << " " << c.mod;
        }
        if (c.connected && !std::isnan(c.mod)) {
            // In every modulated connected case each input side is nonzero, so want / in recovers
            // the level actually used.
            EXPECT_FLOAT_EQ(rig.state<Gain::State>().level.last_effective, c.want_l / c.in_l);
        }
    }
}

TEST(PannerNode, SumsToMonoAndPlaces) {
    struct Case {
        float pan, mod, in_l, in_r, want_l, want_r;
    };
    // The input is summed to mono as (l + r) / 2. Every case fits left = mono × (1 − pan) and
    // right = mono × (1 + pan). For example, pan 1 with input (1, 0) gives mono 0.5, so the right
    // side is 1. Modulation 0.5 moves the pan by half of the −1..1 travel, to 1, so mono 1 gives
    // right 2.
    const Case cases[] = {
        {0, kNone, 1, 0, 0.5f, 0.5f},
        {0, kNone, 0.5f, 0.5f, 0.5f, 0.5f},  // equal channels pass at unity
        {1, kNone, 1, 0, 0, 1},
        {-1, kNone, 0.25f, 0.25f, 0.5f, 0},
        {0, 0.5f, 1, 1, 0, 2},  // half the travel from the centre: hard right
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::Panner);
        rig.state<Panner::State>().pan.value = c.pan;
        rig.feedAudio(0, c.in_l, c.in_r);
        if (!std::isnan(c.mod)) rig.feedControl(1, c.mod);
        rig.run();
        EXPECT_FLOAT_EQ(rig.out().left[3], c.want_l) << c.pan;
        EXPECT_FLOAT_EQ(rig.out().right[3], c.want_r) << c.pan;
    }
}

// Eight inputs where input k carries (k + 1) on the left and -(k + 1) on the
// right, so every sum names the channels that sounded.
class MixerNodeTest : public ::testing::Test {
protected:
    NodeRig rig{NodeType::Mixer};
    Mixer::State& s() { return rig.state<Mixer::State>(); }
    void SetUp() override {
        // Each input's value names its channel, so a sum shows which channels sounded: all eight
        // give 1 + … + 8 = 36.
        for (size_t k = 0; k < Mixer::kChannels; ++k) rig.feedAudio(k, float(k + 1), -float(k + 1));
    }
    std::pair<float, float> run() {
        rig.run();
        return {rig.out().left[5], rig.out().right[5]};
    }
};

TEST_F(MixerNodeTest, MuteSoloBalanceAndMaster) {
    struct Case {
        const char* what;
        std::function<void(Mixer::State&)> set;
        float want_l, want_r;
    };
    // Solo 2 and 5 keeps 3 + 6 = 9, and a mute wins over a solo, leaving 3. Mixer pan leaves the
    // near side at unity: pan −1 on channel 7 drops its 8 from the right only (−28), and +0.5 on
    // channel 1 removes half of its 2 from the left (35). Volume 0 on channel 3 gives 36 − 4 = 32,
    // and master 0.5 halves that to 16.
    const Case cases[] = {
        {"all channels", [](Mixer::State&) {}, 36, -36},
        {"solo 2 and 5", [](Mixer::State& m) { m.solos[2].value = m.solos[5].value = true; }, 9, -9},
        {"muted and soloed stays silent",
         [](Mixer::State& m) {
             m.solos[2].value = m.solos[5].value = true;
             m.mutes[5].value = true;
         },
         3, -3},
        {"mute 0", [](Mixer::State& m) { m.mutes[0].value = true; }, 35, -35},
        {"pan -1 silences the right of its channel", [](Mixer::State& m) { m.pans[7].value = -1; }, 36, -28},
        {"pan +0.5 halves the left", [](Mixer::State& m) { m.pans[1].value = 0.5f; }, 35, -36},
        {"volume and master",
         [](Mixer::State& m) {
             m.volumes[3].value = 0;
             m.master_volume.value = 0.5f;
         },
         16, -16},
    };
    for (const Case& c : cases) {
        // The rig and its fed inputs are shared by all cases, so the state is reset each time to
        // keep one case's settings out of the next.
        s() = Mixer::State{};
        c.set(s());
        auto [l, r] = run();
        EXPECT_FLOAT_EQ(l, c.want_l) << c.what;
        EXPECT_FLOAT_EQ(r, c.want_r) << c.what;
    }
}

TEST_F(MixerNodeTest, UnconnectedInputsAddNothing) {
    rig.disconnect(7);
    auto [l, r] = run();
    // Input 7 carries 8, so the sum drops from 36 to 28.
    EXPECT_FLOAT_EQ(l, 28);
    EXPECT_FLOAT_EQ(r, -28);
}

TEST(MiniMixerNode, SumsConnectedInputsWithVolumes) {
    NodeRig rig(NodeType::MiniMixer);
    auto& s = rig.state<MiniMixer::State>();
    EXPECT_EQ(s.volumes[0].value, 1.0f);
    EXPECT_EQ(s.volumes[0].default_value, 0.8f);  // a reset gives 0.8, not the starting 1
    rig.feedAudio(0, 1, 2);
    rig.feedAudio(2, 0.5f, 0.25f);
    s.volumes[2].value = 0.5f;
    s.master_volume.value = 1.2f;
    rig.run();
    // Input 0 at volume 1 adds 1, and input 2 at volume 0.5 adds 0.25; master 1.2 scales the sum.
    EXPECT_FLOAT_EQ(rig.out().left[0], (1 + 0.25f) * 1.2f);
    EXPECT_FLOAT_EQ(rig.out().right[0], (2 + 0.125f) * 1.2f);
}

// A mono input (right marked equal to left) keeps its mark through a node
// whose two sides see the same coefficients, and the samples are exactly
// those of the same input unmarked.
TEST(MonoMark, KeptWhereBothSidesMatchAndOutputUnchanged) {
    struct Case {
        const char* name;
        NodeType type;
        float pan;       // Mixer: the pan of channel 0
        bool modulated;  // Gain: a level modulation input
        bool second_mono;
        bool want_mark;
    };
    const Case cases[] = {
        {"gain", NodeType::Gain, 0, false, true, true},
        {"gain modulated", NodeType::Gain, 0, true, true, true},
        {"mini mixer", NodeType::MiniMixer, 0, false, true, true},
        {"mini mixer, one stereo input", NodeType::MiniMixer, 0, false, false, false},
        {"mixer centred", NodeType::Mixer, 0, false, true, true},
        {"mixer panned", NodeType::Mixer, 0.5f, false, true, false},
    };
    auto wave = [](size_t i) { return std::sin(0.1f * float(i)) * 0.7f; };
    for (const Case& c : cases) {
        std::vector<float> outs[2];
        bool marked[2] = {};
        // The first pass marks the mono inputs and the second leaves them unmarked, so the two
        // outputs can be compared.
        for (int run = 0; run < 2; ++run) {
            const bool mark = run == 0;
            NodeRig rig(c.type);
            if (c.type == NodeType::Gain) rig.state<Gain::State>().level.value = 0.37f;
            if (c.type == NodeType::Mixer) rig.state<Mixer::State>().pans[0].value = c.pan;
            rig.feedAudio(0, wave, wave).right_is_left = mark;
            if (c.modulated) rig.feedControl(1, 0.3f);
            // Gain reads only input 0, so second_mono matters only for the mixers. A stereo second
            // input (a constant 0.1 on the right) should clear the mark.
            if (c.type != NodeType::Gain && c.second_mono) rig.feedAudio(1, wave, wave).right_is_left = mark;
            if (c.type != NodeType::Gain && !c.second_mono) rig.feedAudio(1, wave, [](size_t) { return 0.1f; });
            rig.run();
            marked[run] = rightIsLeft(rig.out());
            outs[run].assign(rig.out().left.begin(), rig.out().left.begin() + block_size);
            outs[run].insert(outs[run].end(), rig.out().right.begin(), rig.out().right.begin() + block_size);
        }
        EXPECT_EQ(marked[0], c.want_mark) << c.name;
        EXPECT_FALSE(marked[1]) << c.name;
        // memcmp requires every bit to match, not just float equality, so keeping the mark must
        // not change a single sample.
        EXPECT_EQ(0, std::memcmp(outs[0].data(), outs[1].data(), outs[0].size() * sizeof(float))) << c.name;
    }
}

}  // namespace
}  // namespace vt
