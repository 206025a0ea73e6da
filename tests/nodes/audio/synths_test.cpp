#include "nodes/audio/synths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "nodes/audio/block_run.h"
#include "nodes/audio/node_rig.h"
#include "nodes/common/random.h"

namespace vt {
namespace {

using test::SampleRateScope;

NoteEvent on(uint8_t note, uint8_t velocity = 100, uint16_t frame = 0) { return {frame, 0, note, velocity, 0}; }
NoteEvent off(uint8_t note, uint16_t frame = 0) { return {frame, kNoteOff, note, 0, 0}; }

// Runs blocks of a shorter length than the graph was made with, to watch a
// node frame by frame.
struct BlockSizeScope {
    size_t saved = block_size;
    explicit BlockSizeScope(size_t n) { block_size = n; }
    ~BlockSizeScope() { block_size = saved; }
};

// One instrument with its "Notes" input fed by the test.
struct SynthRig : test::NodeRig {
    NoteBuffer* notes;

    explicit SynthRig(NodeType type, size_t frames = 64) : NodeRig(type, frames) {
        notes = &pool().notes(feed(node, 0));
        notes->count = 0;
    }
    // One block with these events; the buffer is empty again afterwards, as a
    // producer leaves it when it has nothing to send.
    void block(const std::vector<NoteEvent>& events = {}) {
        for (size_t i = 0; i < events.size(); ++i) notes->events[i] = events[i];
        notes->count = uint8_t(events.size());
        run();
        notes->count = 0;
    }
    // Frames of output over `frames` frames, events given per block.
    test::Frames play(size_t frames, const std::vector<NoteEvent>& first = {}) {
        test::Frames f;
        for (size_t base = 0; base < frames; base += block_size) {
            block(base == 0 ? first : std::vector<NoteEvent>{});
            for (size_t i = 0; i < block_size; ++i) {
                f.left.push_back(out().left[i]);
                f.right.push_back(out().right[i]);
            }
        }
        return f;
    }
    // Frames until `done` holds after a frame, counting the first frame as 1,
    // running one frame per block.
    template <class Done>
    size_t framesUntil(Done done, const std::vector<NoteEvent>& first, size_t limit = 100000) {
        BlockSizeScope one(1);
        for (size_t k = 1; k <= limit; ++k) {
            block(k == 1 ? first : std::vector<NoteEvent>{});
            if (done()) return k;
        }
        return 0;
    }
};

// ---- PolySynth ------------------------------------------------------------------

// The oscillator, filter and unison knobs from a row of a case table.
template <class Case>
void setVoiceKnobs(PolySynth::State& s, const Case& c) {
    s.osc1_waveform = c.w1;
    s.osc2_waveform = c.w2;
    s.filter_type = c.filter;
    s.unison_voices = c.unison;
    s.fm_amount.value = c.fm;
    s.waveshape.value = c.shape;
    s.unison_spread.value = c.spread;
}

TEST(PolySynthNode, EnvelopesReachTheirLevelsOnTheRightFrames) {
    SampleRateScope rate(48000);
    SynthRig rig(NodeType::PolySynth);
    auto& v = rig.state<PolySynth::State>().voices[0];
    EXPECT_EQ(rig.framesUntil([&] { return v.amp_envelope.current_level == 1.0f; }, {on(60)}), 480u);
    EXPECT_EQ(v.amp_envelope.stage, EnvelopeStage::Decay);
    rig.framesUntil([&] { return v.amp_envelope.stage == EnvelopeStage::Sustain; }, {});
    EXPECT_FLOAT_EQ(v.amp_envelope.current_level, 0.7f);

    // The release frees the voice on its 14,401st frame, which is silent.
    EXPECT_EQ(rig.framesUntil([&] { return v.active == 0; }, {off(60)}), 14401u);
    EXPECT_EQ(rig.out().left[0], 0.0f);
    EXPECT_EQ(rig.out().right[0], 0.0f);
}

TEST(PolySynthNode, ANoteOffInTheAttackReleasesFromTheLevelReached) {
    SampleRateScope rate(48000);
    SynthRig rig(NodeType::PolySynth);
    auto& v = rig.state<PolySynth::State>().voices[0];
    rig.framesUntil([&] { return v.amp_envelope.current_level >= 0.5f; }, {on(60)});
    const float reached = v.amp_envelope.current_level;
    rig.framesUntil([] { return true; }, {off(60)});
    EXPECT_EQ(v.amp_envelope.stage, EnvelopeStage::Release);
    EXPECT_FLOAT_EQ(v.amp_envelope.release_level, reached);
    EXPECT_LT(v.amp_envelope.current_level, reached);
}

// Reading the knobs once per block and rendering voice by voice between
// events gives what a frame-by-frame run gives, for every setting.
TEST(PolySynthNode, BlockRenderingEqualsFrameByFrame) {
    struct Case {
        const char* what;
        int32_t w1, w2, filter, unison;
        float fm, shape, spread, cutoff_mod;  // NaN: cutoff unmodulated
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"defaults", 0, 0, 0, 0, 0, 0, 0.3f, none},
        {"square and saw, fm, shaped, 4 copies", 1, 2, 0, 3, 0.6f, 0.4f, 1, none},
        {"triangle, highpass, 3 copies, modulated cutoff", 3, 0, 1, 2, 0.2f, 0, 0.5f, -0.2f},
        {"bandpass, 2 copies", 2, 1, 2, 1, 0, 0.1f, 0.8f, 0.1f},
    };
    const std::vector<NoteEvent> events = {on(60, 100, 0), on(67, 80, 3), on(72, 127, 40), off(60, 41),
                                           on(48, 64, 63)};
    for (const Case& c : cases) {
        std::vector<float> runs[2];
        for (size_t mode = 0; mode < 2; ++mode) {
            SampleRateScope rate(48000);
            SynthRig rig(NodeType::PolySynth);
            auto& s = rig.state<PolySynth::State>();
            setVoiceKnobs(s, c);
            s.amp_release.value = 0.002f;  // a voice ends within the run
            if (!std::isnan(c.cutoff_mod)) rig.feedControl(1, c.cutoff_mod);
            for (size_t blk = 0; blk < 3; ++blk) {
                if (mode == 0) {  // 64-frame blocks
                    rig.block(blk == 0 ? events : std::vector<NoteEvent>{});
                    for (size_t i = 0; i < 64; ++i) runs[0].push_back(rig.out().left[i] + 3 * rig.out().right[i]);
                    continue;
                }
                BlockSizeScope one(1);
                for (size_t f = 0; f < 64; ++f) {
                    std::vector<NoteEvent> now;
                    if (blk == 0)
                        for (NoteEvent e : events)
                            if (e.frame == f) now.push_back({0, e.flags, e.note, e.velocity, e.channel});
                    rig.block(now);
                    runs[1].push_back(rig.out().left[0] + 3 * rig.out().right[0]);
                }
            }
        }
        ASSERT_EQ(runs[0].size(), runs[1].size());
        bool sounded = false;
        for (size_t i = 0; i < runs[0].size(); ++i) {
            ASSERT_EQ(runs[0][i], runs[1][i]) << c.what << " at frame " << i;
            sounded |= runs[0][i] != 0.0f;
        }
        EXPECT_TRUE(sounded) << c.what;
    }
}

// Renderings of fixed note and knob settings, recorded as hashes of every
// output bit, so a faster renderer must give the same samples: held notes
// reaching sustain, unison copies, the filter envelope, modulated cutoff and
// resonance, events inside a block, voice stealing and releases; held notes
// on every waveform with unison copies at one pitch, with FM, with
// oscillator 2 stepping more than a cycle per frame, and fewer than eight;
// chords as a poly note pack writes them, voice after voice.
TEST(PolySynthNode, RenderingsStayBitExact) {
    enum Start { Spread, PackPulse, PackStrum };  // how the first notes arrive
    struct Case {
        const char* what;
        int32_t w1, w2, filter, unison;
        float fm, shape, spread, env, decay;
        int cutoff_mod;  // 0 none, 1 constant, 2 a ramp per frame
        bool res_mod;
        uint64_t hash;
        float mix = 0.5f, detune = 0.5f;
        int first_note = 48, notes = 8;
        Start start = Spread;
    };
    const Case cases[] = {
        {"eight held saws, the defaults", kSaw, kSaw, 0, 0, 0, 0, 0.3f, 0.5f, 0.5f, 0, false, 0x5d2ed38b1e2db73d},
        {"eight held saws, short decays", kSaw, kSaw, 0, 0, 0, 0, 0.3f, 0.5f, 0.02f, 0, false, 0xfd2337fbc1515939},
        {"sines, four copies, constant cutoff", kSine, kSine, 0, 3, 0, 0, 1, 0.5f, 0.05f, 1, false,
         0x747420ca2468907e},
        {"square and triangle, two copies, highpass, cutoff ramp", kSquare, kTriangle, 1, 1, 0, 0, 0.7f, 1, 0.03f,
         2, false, 0xcbf7a8166a747092},
        {"saw and square, fm, shaped, bandpass, three copies, res", kSaw, kSquare, 2, 2, 0.3f, 0.4f, 0.5f, 0.8f,
         0.04f, 0, true, 0xae427e5e4db4fc4},
        {"triangle and saw, no filter envelope, one copy, ramp", kTriangle, kSaw, 0, 0, 0, 0, 0, 0, 0.02f, 2, true,
         0xe3daeb78c1d410bb},
        {"held square and triangle, three copies at one pitch, shaped, highpass", kSquare, kTriangle, 1, 2, 0, 0.4f, 0,
         0.5f, 0.02f, 0, false, 0x2a58ae16080b7065, 0.3f},
        {"held sine and saw, four copies at one pitch, bandpass", kSine, kSaw, 2, 3, 0, 0, 0, 0.3f, 0.02f, 0, false,
         0x3741caaaadd02d3f, 0.7f},
        {"held saws with fm", kSaw, kSaw, 0, 0, 0.2f, 0, 0.3f, 0.5f, 0.02f, 0, false, 0x537a3cc0a60ef92b},
        {"held high notes, oscillator 2 two octaves up", kSaw, kSquare, 0, 0, 0, 0, 0.3f, 0.5f, 0.02f, 0, false,
         0x7a922a37aad8ec01, 0.5f, 1.0f, 106},
        {"five held saws", kSaw, kSaw, 0, 0, 0, 0, 0.3f, 0.5f, 0.02f, 0, false, 0xd7142422411a57e9, 0.5f, 0.5f, 48, 5},
        {"five held saw and triangle pairs, two copies at one pitch", kSaw, kTriangle, 0, 1, 0, 0, 0, 0.5f, 0.02f, 0,
         false, 0x1e96fc782019f963, 0.5f, 0.5f, 48, 5},
        {"a four-note chord from a poly note pack, one pulse", kSaw, kSaw, 0, 0, 0, 0, 0.3f, 0.5f, 0.02f, 0, false,
         0x536ddfd22d633579, 0.5f, 0.5f, 60, 4, PackPulse},
        {"a four-note chord from a poly note pack, strummed down and held", kSaw, kSquare, 0, 1, 0, 0, 0.3f, 0.5f,
         0.02f, 0, false, 0x523bb1483ee5d7cc, 0.5f, 0.5f, 60, 4, PackStrum},
    };
    constexpr size_t kBlocks = 420, kRelease = 400;
    for (const Case& c : cases) {
        SampleRateScope rate(48000);
        SynthRig rig(NodeType::PolySynth);
        auto& s = rig.state<PolySynth::State>();
        setVoiceKnobs(s, c);
        s.filter_env.value = c.env;
        s.amp_decay.value = c.decay;
        s.filt_decay.value = c.decay;
        s.amp_release.value = 0.05f;
        s.filt_release.value = 0.05f;
        s.osc_mix.value = c.mix;
        s.osc2_detune.value = c.detune;
        float* cutoff = c.cutoff_mod ? rig.NodeHarness::feedControl(rig.node, 1) : nullptr;
        float* res = c.res_mod ? rig.NodeHarness::feedControl(rig.node, 2) : nullptr;
        uint64_t hash = 1469598103934665603ull;
        const auto mix = [&](float x) {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        };
        for (size_t blk = 0; blk < kBlocks; ++blk) {
            for (size_t i = 0; i < 64 && cutoff; ++i)
                cutoff[i] = c.cutoff_mod == 1 ? -0.2f : 0.5f * std::sin(float(blk * 64 + i) * 0.001f);
            for (size_t i = 0; i < 64 && res; ++i) res[i] = blk < 200 ? 0.3f : 0.3f + 0.001f * float(i);
            std::vector<NoteEvent> events;
            for (uint8_t k = 0; blk == 0 && k < c.notes; ++k) {
                const auto note = uint8_t(c.first_note + 3 * k);
                const auto velocity = uint8_t(60 + 8 * k);
                if (c.start == Spread) events.push_back(on(note, velocity, k));
                if (c.start == PackPulse) events.insert(events.end(), {on(note, velocity, 5), off(note, 37)});
                if (c.start == PackStrum) events.push_back(on(note, velocity, uint16_t(40 - 10 * k)));
            }
            if (blk == 150) events = {off(51, 10), on(80, 90, 11), on(83, 70, 40)};  // one freed, one stolen
            if (blk == kRelease)
                for (uint8_t k = 0; k < c.notes; ++k)
                    events.push_back(off(uint8_t(c.first_note + 3 * k), uint16_t(7 * k)));
            rig.block(events);
            for (size_t i = 0; i < 64; ++i) {
                mix(rig.out().left[i]);
                mix(rig.out().right[i]);
            }
        }
        EXPECT_EQ(hash, c.hash) << c.what << ": 0x" << std::hex << hash;
    }
}

// The notes of a chord each get a voice and sound as they would alone: the
// voices are independent, so the chord is the sum of its notes played one at
// a time, through the attack, the decay, a long sustain (where held voices
// render together) and the release. A poly note pack writes its voices one
// after another, each note-on followed by its note-off, so the frames of the
// events go back from one note to the next.
TEST(PolySynthNode, AChordSoundsEveryNote) {
    struct Case {
        const char* what;
        int32_t w1, w2, filter, unison;
        float fm, shape, spread;
        uint16_t on_frame;
        int off_block;  // the block of every note-off at frame 48, -1 none
    };
    const Case cases[] = {
        {"defaults, held", kSine, kSine, 0, 0, 0, 0, 0.3f, 0, -1},
        {"defaults, a pulse inside the block", kSine, kSine, 0, 0, 0, 0, 0.3f, 17, 0},
        {"saws, two copies, released in the sustain", kSaw, kSaw, 0, 1, 0, 0, 0.5f, 0, 500},
        {"square and triangle, fm, shaped, highpass", kSquare, kTriangle, 1, 0, 0.3f, 0.2f, 0.3f, 5, 0},
    };
    const uint8_t chord[] = {60, 64, 67, 72};
    constexpr size_t kBlocks = 600;  // well into the sustain
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto play = [&](std::vector<uint8_t> notes) {
            SampleRateScope rate(48000);
            SynthRig rig(NodeType::PolySynth);
            setVoiceKnobs(rig.state<PolySynth::State>(), c);
            std::vector<float> left;
            for (size_t blk = 0; blk < kBlocks; ++blk) {
                std::vector<NoteEvent> events;
                for (uint8_t note : notes) {
                    if (blk == 0) events.push_back(on(note, 100, c.on_frame));
                    if (int(blk) == c.off_block) events.push_back(off(note, 48));
                }
                rig.block(events);
                left.insert(left.end(), rig.out().left.begin(), rig.out().left.begin() + 64);
            }
            return left;
        };
        const std::vector<float> together = play({std::begin(chord), std::end(chord)});
        std::vector<float> sum(together.size(), 0.0f);
        for (uint8_t note : chord) {
            const std::vector<float> alone = play({note});
            double energy = 0;
            for (size_t i = 0; i < alone.size(); ++i) {
                sum[i] += alone[i];
                energy += double(alone[i]) * alone[i];
            }
            EXPECT_GT(energy, 1e-3) << int(note);  // every note is heard on its own
        }
        double worst = 0;
        for (size_t i = 0; i < sum.size(); ++i) worst = std::max(worst, double(std::fabs(together[i] - sum[i])));
        EXPECT_LT(worst, 1e-5) << "largest difference from the sum of the notes";
    }
}

TEST(PolySynthNode, UnisonCopiesAreDetunedAndPlacedAtTheNoteOn) {
    SynthRig rig(NodeType::PolySynth);
    auto& s = rig.state<PolySynth::State>();
    s.unison_voices = 3;
    s.unison_spread.value = 1;
    rig.block({on(60)});
    const auto& copies = s.voices[0].copies;
    const float cents[] = {-50, -50.0f / 3, 50.0f / 3, 50};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(copies[k].cents, cents[k], 1e-4f) << k;
        EXPECT_NEAR(copies[k].pan, cents[k] / 50, 1e-6f) << k;
    }
    // Turning the spread later moves no detune.
    s.unison_spread.value = 0;
    rig.block();
    EXPECT_NEAR(copies[0].cents, -50, 1e-4f);

    s.unison_voices = 0;
    rig.block({on(62)});
    for (const auto& c : s.voices[1].copies) EXPECT_EQ(c.cents, 0.0f);
    s.unison_voices = 3;
    s.unison_spread.value = 0;
    rig.block({on(64)});
    for (size_t k = 0; k < 4; ++k) {  // spread 0: four copies at one pitch, still placed
        EXPECT_EQ(s.voices[2].copies[k].cents, 0.0f) << k;
        EXPECT_NEAR(s.voices[2].copies[k].pan, cents[k] / 50, 1e-6f) << k;
    }
}

// ---- ModalSynth ---------------------------------------------------------------------

TEST(ModalSynthNode, DefaultNote69AtFortyEightKilohertz) {
    SampleRateScope rate(48000);
    SynthRig rig(NodeType::ModalSynth);
    auto& v = rig.state<ModalSynth::State>().voices[0];
    rig.block({on(69)});
    EXPECT_EQ(v.exc_length, 132u);
    for (size_t k = 0; k < 7; ++k) EXPECT_GT(v.modes[k].gain, 0.0f) << k;
    EXPECT_EQ(v.modes[7].gain, 0.0f);  // 28,600 Hz is above 0.49 of the rate
    // After the note-off the voice fades out and is freed on its 23,024th frame.
    EXPECT_EQ(rig.framesUntil([&] { return v.active == 0; }, {off(69)}), 23024u);
}

TEST(ModalSynthNode, KnobsShapeTheStrikeAndTheModes) {
    SampleRateScope rate(48000);
    struct Case {
        float brightness, hardness, inharm;
        uint32_t strike;
        size_t sounding_modes;
    };
    const Case cases[] = {
        {0, 0.5f, 0, 132, 1},  // only the fundamental
        {1, 1, 0, 24, 7},
        {0.5f, 0, 0, 240, 7},
        {0.5f, 0.5f, 1, 132, 5},  // stretched ratios push two more modes out
    };
    for (const Case& c : cases) {
        SynthRig rig(NodeType::ModalSynth);
        auto& s = rig.state<ModalSynth::State>();
        s.brightness.value = c.brightness;
        s.hardness.value = c.hardness;
        s.inharm.value = c.inharm;
        rig.block({on(69)});
        const ModalVoice& v = s.voices[0];
        EXPECT_EQ(v.exc_length, c.strike) << c.hardness;
        size_t sounding = 0;
        for (const ResonatorMode& m : v.modes) sounding += m.gain != 0.0f;
        EXPECT_EQ(sounding, c.sounding_modes) << c.brightness << " " << c.inharm;
    }
}

TEST(ModalSynthNode, Note64PlaysLouderOnTheLeft) {
    SynthRig rig(NodeType::ModalSynth);
    const test::Frames f = rig.play(256, {on(64, 127)});
    bool sounded = false;
    for (size_t i = 0; i < f.left.size(); ++i) {
        ASSERT_FLOAT_EQ(f.right[i], 0.75f * f.left[i]) << i;
        sounded |= f.left[i] != 0.0f;
    }
    EXPECT_TRUE(sounded);
}

// ---- ElectricPiano ----------------------------------------------------------------

TEST(ElectricPianoNode, VelocityCurveAndKeyTracking) {
    SampleRateScope rate(48000);
    SynthRig rig(NodeType::ElectricPiano);
    auto& s = rig.state<ElectricPiano::State>();
    rig.block({on(36, 64), on(96, 127)});
    EXPECT_NEAR(s.voices[0].velocity, 0.323f, 0.0005f);
    EXPECT_FLOAT_EQ(s.voices[1].velocity, 1.0f);
    EXPECT_EQ(s.voices[0].exc_length, 96u);  // 2 ms at the bottom
    EXPECT_EQ(s.voices[1].exc_length, 57u);  // 1.2 ms at the top
    // Mode 0's radius gives its decay constant: 3.5 s at note 36, 1.5 s at 96
    // (to the precision a float radius this close to 1 keeps).
    for (auto [voice, tau] : {std::pair{0, 3.5f}, std::pair{1, 1.5f}}) {
        const float r = std::sqrt(s.voices[voice].modes[0].r2);
        EXPECT_NEAR(-1.0f / (std::log(r) * 48000.0f), tau, tau * 0.01f) << voice;
    }
}

TEST(ElectricPianoNode, DriveOneSaturatesAtThreeEighths) {
    SynthRig rig(NodeType::ElectricPiano);
    auto& s = rig.state<ElectricPiano::State>();
    s.drive.value = 1;
    std::vector<NoteEvent> chord;
    for (uint8_t k = 0; k < 8; ++k) chord.push_back(on(uint8_t(40 + 3 * k), 127));
    const test::Frames f = rig.play(4096, chord);
    float peak = 0;
    for (float x : f.left) peak = std::max(peak, std::fabs(x));
    for (float x : f.right) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 0.375f * 0.06f * 1.00001f);
    EXPECT_GT(peak, 0.3f * 0.06f);  // a loud chord is driven well into the curve
}

TEST(ElectricPianoNode, ReleaseAndTremoloRestartAfterAPause) {
    SampleRateScope rate(48000);
    SynthRig rig(NodeType::ElectricPiano);
    auto& s = rig.state<ElectricPiano::State>();
    rig.block({on(60)});
    EXPECT_EQ(rig.framesUntil([&] { return s.voices[0].active == 0; }, {off(60)}), 13812u);

    // With the tremolo at full depth the first frame after a pause has the
    // left side at half and the right side silent.
    s.tremolo.value = 1;
    rig.block();
    rig.block();
    EXPECT_NE(s.tremolo_phase, 0.0f);
    rig.node.pause(&rig.node);
    GlobalRandom::seed(7);
    rig.block({on(60, 127)});
    const float left = rig.out().left[0], right = rig.out().right[0];
    SynthRig plain(NodeType::ElectricPiano);
    GlobalRandom::seed(7);
    plain.block({on(60, 127)});
    ASSERT_NE(plain.out().left[0], 0.0f);
    EXPECT_FLOAT_EQ(left, 0.5f * plain.out().left[0]);
    EXPECT_EQ(right, 0.0f);
}

// ---- All three ------------------------------------------------------------------------

const NodeType kInstruments[] = {NodeType::ModalSynth, NodeType::PolySynth, NodeType::ElectricPiano};

TEST(PolyInstruments, APauseLeavesNoNoteSounding) {
    for (NodeType t : kInstruments) {
        SCOPED_TRACE(nodeTypeName(t));
        SynthRig rig(t);
        std::vector<NoteEvent> chord;
        for (uint8_t k = 0; k < 8; ++k) chord.push_back(on(uint8_t(50 + k), 127));
        rig.block(chord);
        rig.block();
        rig.node.pause(&rig.node);
        rig.block();
        for (size_t i = 0; i < block_size; ++i) {
            ASSERT_EQ(rig.out().left[i], 0.0f) << i;
            ASSERT_EQ(rig.out().right[i], 0.0f) << i;
        }
        // The voices are free again: a new chord takes voices from 0.
        rig.block({on(90)});
        rig.run();
        bool sounded = false;
        for (size_t i = 0; i < block_size; ++i) sounded |= rig.out().left[i] != 0.0f;
        EXPECT_TRUE(sounded);
    }
}

TEST(PolyInstruments, WithoutNotesTheOutputIsExactSilence) {
    for (NodeType t : kInstruments) {
        SCOPED_TRACE(nodeTypeName(t));
        test::NodeRig rig(t);
        for (float& x : rig.out().left) x = 1;
        rig.run();
        for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    }
}

// No note at the default settings drives an instrument to full scale, not
// even at full velocity: a resonator's low fundamental would otherwise ring
// tens of times louder than a high one. One test an instrument: the 128 notes
// of all three take most of a minute under AddressSanitizer.
class PolyInstrument : public ::testing::TestWithParam<NodeType> {};

TEST_P(PolyInstrument, NoNoteAtTheDefaultsReachesFullScale) {
    for (int note = 0; note < 128; ++note) {
        SampleRateScope rate(48000);
        SynthRig rig(GetParam());
        GlobalRandom::seed(uint32_t(note) + 1);
        const test::Frames f = rig.play(24000, {on(uint8_t(note), 127)});
        float peak = 0;
        for (size_t i = 0; i < f.left.size(); ++i) peak = std::max({peak, std::fabs(f.left[i]), std::fabs(f.right[i])});
        EXPECT_LT(peak, 1.0f) << "note " << note;
    }
}

INSTANTIATE_TEST_SUITE_P(PolyInstruments, PolyInstrument, ::testing::ValuesIn(kInstruments),
                         [](const ::testing::TestParamInfo<NodeType>& i) { return std::string(nodeTypeName(i.param)); });

// Option numbers beyond their lists (from a patch) act as the last option.
TEST(PolyInstruments, OptionsBeyondTheirListsPlayTheLastOne) {
    struct Case {
        NodeType type;
        void (*set)(void* state, bool beyond);
    };
    const Case cases[] = {
        {NodeType::ModalSynth,
         [](void* p, bool beyond) { static_cast<ModalSynth::State*>(p)->material = beyond ? 9 : 5; }},
        {NodeType::ElectricPiano,
         [](void* p, bool beyond) { static_cast<ElectricPiano::State*>(p)->model = beyond ? 7 : 3; }},
        {NodeType::PolySynth,
         [](void* p, bool beyond) {
             auto& s = *static_cast<PolySynth::State*>(p);
             s.filter_type = beyond ? 5 : 2;
             s.unison_voices = beyond ? 7 : 3;
             s.osc1_waveform = beyond ? 40 : 3;
             s.osc2_waveform = beyond ? -3 : 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeTypeName(c.type));
        test::Frames f[2];
        for (int beyond = 0; beyond < 2; ++beyond) {
            SynthRig rig(c.type);
            c.set(rig.node.state, beyond == 1);
            GlobalRandom::seed(11);
            f[beyond] = rig.play(512, {on(60, 110), on(67, 90, 10)});
        }
        EXPECT_EQ(f[0].left, f[1].left);
        EXPECT_EQ(f[0].right, f[1].right);
    }
}

// Values that are not numbers, from a patch or a modulation input, never
// reach the output: every knob NaN or infinite, every modulation input
// NaN, options at the ends of int32, an overfull event count.
TEST(PolyInstruments, ValuesFromOutsideNeverMakeNaN) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f};
    for (NodeType t : kInstruments) {
        for (float b : bad) {
            SCOPED_TRACE(std::string(nodeTypeName(t)) + " " + std::to_string(b));
            SynthRig rig(t);
            const NodeTypeSpec& spec = *nodeTypeSpec(t);
            for (const FieldDesc& f : spec.fields) {
                if (f.kind == FieldKind::ModParam) f.in<ModParam>(rig.node.state)->value = b;
                if (f.kind == FieldKind::I32) *f.in<int32_t>(rig.node.state) = b > 0 ? INT32_MAX : INT32_MIN;
            }
            for (size_t i = 1; i < rig.node.inputs.size(); ++i) rig.feedControl(i, b);
            std::vector<NoteEvent> many;
            for (uint8_t k = 0; k < 32; ++k) many.push_back(on(uint8_t(20 + 7 * k), uint8_t(k * 8)));
            rig.block(many);
            rig.notes->count = 255;  // more than the buffer holds
            rig.run();
            rig.notes->count = 0;
            const test::Frames f = rig.play(1024);
            for (size_t i = 0; i < f.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(f.left[i])) << i;
                ASSERT_TRUE(std::isfinite(f.right[i])) << i;
            }
        }
    }
}

}  // namespace
}  // namespace vt
