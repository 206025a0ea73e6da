#include "nodes/audio/samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nodes/audio/node_rig.h"
#include "nodes/common/random.h"
#include "nodes/common/test_files.h"
#include "nodes/common/wav_files.h"

namespace vt {
namespace {

using test::ScratchDir;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// One node with a scratch folder for its files; the node gives back its
// samples when the test ends.
struct PlayerRig : test::NodeRig {
    ScratchDir dir;
    explicit PlayerRig(NodeType t) : NodeRig(t) {}
    ~PlayerRig() { node.release(&node); }

    std::string monoFile(const std::string& name, size_t frames, auto value) {
        std::string path = dir.file(name);
        test::writeMonoWav(path, frames, value);
        return path;
    }
};

// ---- Sampler ---------------------------------------------------------------------

struct SamplerRig : PlayerRig {
    uint8_t* gate;
    SamplerRig() : PlayerRig(NodeType::Sampler), gate(feedGate(node, 0)) {}
    Sampler::State& s() { return state<Sampler::State>(); }
    Error load(const std::string& path) {
        CaptureStderr();
        Error e = Sampler::loadFile(node, path);
        GetCapturedStderr();
        return e;
    }
    void setGate(size_t from, size_t to, uint8_t v) { std::fill(gate + from, gate + to, v); }
};

// A 40-frame ramp with no zero crossing: the points stay where they are put,
// and the end point 1 snaps to the last frame.
float ramp(size_t i) { return float(i + 1) / 64.0f; }

TEST(SamplerNode, OffPlaysOncePerRiseAndAHeldGateDoesNotRestart) {
    SamplerRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("ramp.wav", 40, ramp)), Error::None);
    rig.setGate(0, 64, 1);
    rig.run();
    for (size_t i = 0; i < 39; ++i) ASSERT_FLOAT_EQ(rig.out().left[i], ramp(i)) << i;
    for (size_t i = 39; i < 64; ++i) ASSERT_EQ(rig.out().left[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(rig.out().right[5], ramp(5));  // mono feeds both sides

    rig.run();  // still held: silence
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(rig.out().left[i], 0.0f) << i;

    rig.setGate(0, 10, 0);  // a new rise at frame 10 starts over
    rig.run();
    EXPECT_EQ(rig.out().left[9], 0.0f);
    EXPECT_FLOAT_EQ(rig.out().left[10], ramp(0));
    EXPECT_FLOAT_EQ(rig.out().left[20], ramp(10));
}

TEST(SamplerNode, ATriggerSnapsThePointsToTheNearestZeroCrossing) {
    struct Case {
        float crossing;  // where the line through the frames meets zero
        size_t want;     // the frame of the pair nearer to zero
    };
    const Case cases[] = {
        {60.3f, 60},  // -0.3 | 0.7: the lower frame is nearer
        {40.6f, 41},  // -0.6 | 0.4: the upper one
        {50.0f, 50},  // a frame exactly at zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crossing);
        SamplerRig rig;
        auto line = [&](size_t i) { return (float(i) - c.crossing) / 100.0f; };
        ASSERT_EQ(rig.load(rig.monoFile("line.wav", 100, line)), Error::None);
        rig.s().start_point.value = 0.5f;  // frame 50
        rig.gate[0] = 1;
        rig.run();
        EXPECT_FLOAT_EQ(rig.s().loop_start, float(c.want));
        // The end point (the last frame) finds the same crossing within its
        // 256 frames: the region is empty and nothing plays.
        EXPECT_FLOAT_EQ(rig.s().loop_end, float(c.want));
        EXPECT_EQ(rig.out().left[0], 0.0f);
    }
}

TEST(SamplerNode, ANewFileSwapsInAtTheNextBlockAndTheOldOneIsFreedOnlyAfterwards) {
    SamplerRig rig;
    rig.s().loop_mode = Sampler::Forward;
    ASSERT_EQ(rig.load(rig.monoFile("a.wav", 500, [](size_t) { return 0.5f; })), Error::None);
    rig.setGate(0, 64, 1);
    rig.run();
    EXPECT_FLOAT_EQ(rig.out().left[63], 0.5f);
    const Sample* a = rig.s().sample.current;

    // Loaded while A plays: A keeps sounding until the block boundary.
    ASSERT_EQ(rig.load(rig.monoFile("b.wav", 500, [](size_t) { return -0.25f; })), Error::None);
    EXPECT_EQ(rig.s().sample.current, a);
    rig.setGate(0, 64, 0);
    rig.setGate(32, 64, 1);
    rig.run();
    // The swap stopped playback and rewound; the next rise plays B.
    EXPECT_EQ(rig.out().left[31], 0.0f);
    EXPECT_FLOAT_EQ(rig.out().left[32], -0.25f);
    EXPECT_EQ(rig.s().sample.retired[0], a);

    // The next load frees A, which the audio thread no longer reads; C then
    // plays from the following block.
    ASSERT_EQ(rig.load(rig.monoFile("c.wav", 500, [](size_t) { return 0.125f; })), Error::None);
    EXPECT_EQ(rig.s().sample.retired[0], nullptr);
    rig.setGate(0, 64, 0);
    rig.run();
    rig.setGate(0, 64, 1);
    rig.run();
    EXPECT_FLOAT_EQ(rig.out().left[10], 0.125f);
}

TEST(SamplerNode, ReverseStartsOneFrameBeforeTheEndAndWrapsToIt) {
    SamplerRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("ramp.wav", 40, ramp)), Error::None);
    rig.s().loop_mode = Sampler::Reverse;
    rig.setGate(0, 64, 1);
    rig.run();
    EXPECT_FLOAT_EQ(rig.out().left[0], ramp(38));
    EXPECT_FLOAT_EQ(rig.out().left[38], ramp(0));
    EXPECT_FLOAT_EQ(rig.out().left[39], ramp(38));  // wrapped
}

TEST(SamplerNode, OutsideValuesNeitherCrashNorStickAtNaN) {
    SamplerRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("ramp.wav", 40, ramp)), Error::None);
    rig.s().pitch.value = NAN;
    rig.s().start_point.value = -3;
    rig.s().end_point.value = INFINITY;
    rig.s().loop_mode = 42;
    rig.setGate(0, 64, 1);
    rig.run();
    EXPECT_FLOAT_EQ(rig.out().left[0], ramp(0));  // start held to 0, pitch back to 1
    EXPECT_FLOAT_EQ(rig.out().left[1], ramp(1));
    for (size_t i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(rig.out().left[i])) << i;
}

TEST(SamplerNode, APathLongerThanTheRecordIsRefusedNotCut) {
    SamplerRig rig;
    const std::string ok_path = rig.monoFile("ramp.wav", 40, ramp);
    ASSERT_EQ(rig.load(ok_path), Error::None);
    const Sample* waiting = rig.s().sample.pending;
    const std::string long_path = ok_path + std::string(300, 'x');
    EXPECT_EQ(rig.load(long_path.substr(0, 257)), Error::Overflow);
    EXPECT_EQ(std::string(rig.s().sample_path, rig.s().sample_path_len), ok_path);
    EXPECT_EQ(rig.s().sample.pending, waiting);
}

TEST(SamplerNode, RestoreLoadsTheSavedPathAndNamesItFromThePath) {
    SamplerRig rig;
    const std::string name(70, 'n');
    const std::string path = rig.monoFile(name + ".wav", 40, ramp);
    ASSERT_LE(path.size(), kSamplePathBytes);
    storePath(rig.s().sample_path, rig.s().sample_path_len, path);
    CaptureStderr();
    rig.node.restore(&rig.node);
    GetCapturedStderr();
    EXPECT_NE(rig.s().sample.current, nullptr);
    EXPECT_EQ(std::string(rig.s().display_name), name.substr(0, 63));
    EXPECT_EQ(rig.s().display_name_len, 63u);
    EXPECT_EQ(rig.s().view.overview_len, 40u);
    EXPECT_EQ(rig.s().view.start, &rig.s().start_point.value);
}

// ---- Granular --------------------------------------------------------------------

struct GranularRig : PlayerRig {
    GranularRig() : PlayerRig(NodeType::Granular) {}
    Granular::State& s() { return state<Granular::State>(); }
    Error load(const std::string& path) {
        CaptureStderr();
        Error e = Granular::loadFile(node, path);
        GetCapturedStderr();
        return e;
    }
};

TEST(GranularNode, OneConstantGrainAtTheCentrePeaksAtATanhOfItsPanGain) {
    sample_rate = 48000.0f;
    GranularRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("one.wav", 20000, [](size_t) { return 1.0f; })), Error::None);
    rig.s().spray.value = 0;
    rig.s().position_jitter.value = 0;
    rig.s().grain_density.value = 0.1f;  // one grain in ten seconds
    float peak_l = 0, peak_r = 0;
    for (int b = 0; b < 100; ++b) {  // 6400 frames: the whole 100 ms grain
        rig.run();
        for (size_t i = 0; i < block_size; ++i) {
            peak_l = std::max(peak_l, rig.out().left[i]);
            peak_r = std::max(peak_r, rig.out().right[i]);
        }
    }
    const float want = std::tanh(0.5f * std::sqrt(0.5f));
    EXPECT_NEAR(want, 0.34f, 0.005f);
    EXPECT_NEAR(peak_l, want, 1e-4f);
    EXPECT_NEAR(peak_r, want, 1e-4f);
    sample_rate = 44100.0f;
}

TEST(GranularNode, AGrainBeforeTheSampleStartReadsSilenceUntilItEnds) {
    GranularRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("one.wav", 1000, [](size_t) { return 1.0f; })), Error::None);
    rig.s().grain_density.value = 0.1f;
    rig.run();  // takes the sample and starts one grain
    rig.s().spawn_timer = 100;
    Granular::Grain& g = rig.s().grains[0];
    ASSERT_TRUE(g.active);
    g.read_pos = -0.5f;
    g.rate = -1;  // running backwards, away from the sample
    g.age = 0;
    g.length = 100;
    for (int b = 0; b < 2; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    }
    EXPECT_FALSE(g.active);
}

TEST(GranularNode, OutsideInputValuesNeitherCrashNorStickAtNaN) {
    GranularRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("one.wav", 1000, [](size_t) { return 1.0f; })), Error::None);
    rig.s().spray.value = 40;  // held to 1: the pan law stays defined
    rig.feedControl(1, NAN);
    rig.feedControl(2, INFINITY);
    rig.feedControl(3, 20);
    rig.feedControl(4, NAN);
    for (int b = 0; b < 4; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) ASSERT_TRUE(std::isfinite(rig.out().left[i])) << i;
    }
    rig.feedControl(2, 0);
    rig.feedControl(4, 0);
    bool sounded = false;
    for (int b = 0; b < 4; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) {
            ASSERT_TRUE(std::isfinite(rig.out().left[i])) << i;
            sounded = sounded || rig.out().left[i] != 0;
        }
    }
    EXPECT_TRUE(sounded);
}

TEST(GranularNode, ANewFileStopsTheOldGrainsAtTheNextBlock) {
    GranularRig rig;
    ASSERT_EQ(rig.load(rig.monoFile("a.wav", 1000, [](size_t) { return 1.0f; })), Error::None);
    rig.run();
    ASSERT_TRUE(rig.s().grains[0].active);
    ASSERT_EQ(rig.load(rig.monoFile("b.wav", 1000, [](size_t) { return 0.0f; })), Error::None);
    EXPECT_TRUE(rig.s().grains[0].active);  // nothing changes before the block
    rig.s().spawn_timer = 100;
    rig.run();
    for (const Granular::Grain& g : rig.s().grains) EXPECT_FALSE(g.active);
    EXPECT_NE(rig.s().sample.retired[0], nullptr);
}

// ---- Both ------------------------------------------------------------------------

// A file that fails to load takes the name but leaves no overview of the
// sample before it to be drawn under that name.
TEST(SamplePlayers, AFailedLoadEmptiesTheOverview) {
    struct Case {
        NodeType type;
        Error (*load)(Node&, std::string_view);
        WaveformView& (*view)(Node&);
        const char* (*name)(Node&);
    };
    const Case cases[] = {
        {NodeType::Sampler, Sampler::loadFile, [](Node& n) -> WaveformView& { return n.stateAs<Sampler::State>().view; },
         [](Node& n) -> const char* { return n.stateAs<Sampler::State>().display_name; }},
        {NodeType::Granular, Granular::loadFile,
         [](Node& n) -> WaveformView& { return n.stateAs<Granular::State>().view; },
         [](Node& n) -> const char* { return n.stateAs<Granular::State>().display_name; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PlayerRig rig(c.type);
        const std::string broken = rig.dir.file("broken.wav");
        test::writeBytes(broken, "not a wave file", 15);
        CaptureStderr();
        ASSERT_EQ(c.load(rig.node, rig.monoFile("ramp.wav", 40, ramp)), Error::None);
        ASSERT_EQ(c.view(rig.node).overview_len, 40u);
        for (const std::string& bad : {broken, rig.dir.file("missing.wav")}) {
            EXPECT_EQ(c.load(rig.node, bad), Error::ReadFailed);
            EXPECT_EQ(c.view(rig.node).overview_len, 0u);
            for (float peak : c.view(rig.node).overview) ASSERT_EQ(peak, 0.0f);
            EXPECT_EQ(bad.substr(bad.rfind('/') + 1), c.name(rig.node));
        }
        GetCapturedStderr();
    }
}

}  // namespace
}  // namespace vt
