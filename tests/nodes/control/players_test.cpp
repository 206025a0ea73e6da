/*
 * Tests for the PianoRoll, StepSequencer and MarkovChain players, which play clips, step sequences
 * and chains found by name in the shared sequence stores. The Stores fixture empties the edit copy
 * of the stores and lets a test fill slots and publish them; on destruction it resets and
 * republishes, so no test sees another's data. Nodes see only what has been published. Each player
 * runs in a NoteRig, which collects its note events with absolute frames, while gate inputs supply
 * clock and reset pulses. Several cases put file-like values into the stores, out of range or NaN,
 * and check that they are clamped or ignored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "nodes/common/sequence_stores.h"
#include "nodes/control/players.h"
#include "note_rig.h"

namespace vt {
namespace {

using test::Note;
using test::NoteRig;
using test::onsOf;

template <size_t N>
void nameNode(char (&buf)[N], uint64_t& len, const char* name) {
    // The whole buffer is zeroed, then the name is copied without its terminator; len holds the
    // character count.
    std::memset(buf, 0, N);
    len = std::strlen(name);
    std::memcpy(buf, name, len);
}

// The edit copy emptied; a test fills it and publishes.
struct Stores {
    Stores() { resetStores(sequenceStores()); }
    ~Stores() {
        resetStores(sequenceStores());
        publishSequenceStores();
    }
    // Names slot `slot`, marks it in use and returns it for filling. Nothing reaches a node until
    // publish.
    Clip& clip(size_t slot, const char* name) {
        Clip& c = sequenceStores().clips[slot];
        setStoreName(c.name, c.name_len, name);
        c.in_use = true;
        return c;
    }
    StepSequence& sequence(size_t slot, const char* name) {
        StepSequence& q = sequenceStores().step_sequences[slot];
        setStoreName(q.name, q.name_len, name);
        q.in_use = true;
        return q;
    }
    Chain& chain(size_t slot, const char* name) {
        Chain& c = sequenceStores().chains[slot];
        setStoreName(c.name, c.name_len, name);
        c.in_use = true;
        return c;
    }
    void publish() { publishSequenceStores(); }
};

void addNote(Clip& c, float start, float duration, uint8_t pitch, uint8_t velocity = 100) {
    c.notes[c.note_count++] = {start, duration, pitch, velocity};
}

std::function<bool(size_t)> pulsesAt(std::set<size_t> frames) {
    // Every listed frame and the frame after it read high, giving two-frame pulses.
    return [frames](size_t t) { return frames.count(t) || frames.count(t - 1); };
}

// ---- Piano Roll ----------------------------------------------------------------

struct PianoRollTest : ::testing::Test {
    // Declared before rig, so the stores are set up before the node and reset after it is
    // destroyed.
    Stores stores;
    NoteRig rig{NodeType::PianoRoll};
    PianoRoll::State& s() { return rig.state<PianoRoll::State>(); }
    Clip& clip() { return stores.clip(0, "riff"); }
    void SetUp() override { nameNode(s().clip_name, s().clip_name_len, "riff"); }
};

TEST_F(PianoRollTest, OnTheGlobalClockThePulsesSetPositionsOneTwoThreeZero) {
    clip().length_bars = 1;
    stores.publish();
    rig.global_clock = true;  // 120 BPM, one pulse per beat: every 24,000 frames at 48 kHz
    std::vector<double> at_pulse;
    uint8_t prev = 0;
    rig.run(5 * 24000, [&](size_t, size_t i) {
        // Records clock_count at each rising edge of the global clock.
        if (globalClockBuffer[i] && !prev) at_pulse.push_back(s().clock_count);
        prev = globalClockBuffer[i];
    });
    // With a one-bar clip, the count runs 1, 2, 3 and then wraps to 0.
    EXPECT_EQ(at_pulse, (std::vector<double>{1, 2, 3, 0, 1}));
    EXPECT_EQ(s().playhead, static_cast<float>(s().position));
    // The fifth pulse leaves position at 1, and the run ends one beat later, at 120,000 frames, so
    // position is near 2.
    EXPECT_NEAR(s().position, 2.0, 0.01);  // a beat after the fifth pulse
}

TEST_F(PianoRollTest, WithoutPulsesANoteOfOneBeatEndsOneBeatAfterTheReset) {
    addNote(clip(), 0, 1, 60);
    stores.publish();
    rig.gate(0, [](size_t) { return false; });
    rig.gate(1, pulsesAt({100}));
    const auto v = rig.notes(30000);
    // A new node starts at beat 0 too, so the note first plays at frame 0.
    ASSERT_EQ(v.size(), 4u);
    // The reset at frame 100 ends the note and starts it again in the same frame. The second note
    // lasts one beat, 24,000 frames.
    EXPECT_EQ(v[1], (Note{100, true, 60, 0}));
    EXPECT_EQ(v[2], (Note{100, false, 60, 100}));
    EXPECT_EQ(v[3], (Note{100 + 24000, true, 60, 0}));
}

TEST_F(PianoRollTest, TransposeIsClampedForTheNoteOnAndItsNoteOff) {
    Clip& c = clip();
    c.transpose = 12;
    addNote(c, 0, 0.5f, 120);
    addNote(c, 0, 0.5f, 5, 90);
    c.transpose = 12;
    stores.publish();
    rig.gate(0, [](size_t) { return false; });
    rig.gate(1, pulsesAt({0}));
    const auto v = rig.notes(20000);
    ASSERT_EQ(v.size(), 4u);
    // 120 + 12 = 132 is clamped to 127, and 5 + 12 gives 17.
    EXPECT_EQ(v[0], (Note{0, false, 127, 100}));
    EXPECT_EQ(v[1], (Note{0, false, 17, 90}));
    // Half a beat, 12,000 frames, summed frame by frame: one frame of rounding.
    EXPECT_NEAR(double(v[2].frame), 12000.0, 1.0);
    EXPECT_EQ(v[2], (Note{v[2].frame, true, 127, 0}));
    // Each note-off uses the same clamped pitch as its note-on.
    EXPECT_EQ(v[3], (Note{v[2].frame, true, 17, 0}));
}

TEST_F(PianoRollTest, AResetEndsEverySoundingNoteInClipOrder) {
    Clip& c = clip();
    addNote(c, 0, 3, 64);
    addNote(c, 0, 3, 60);
    addNote(c, 0.25f, 3, 67);
    c.notes[3] = {0, 3, 50, 0};  // an empty entry: never played
    c.note_count = 4;
    stores.publish();
    rig.gate(0, [](size_t) { return false; });
    rig.gate(1, pulsesAt({0, 20000}));
    const auto v = rig.notes(20001);
    std::vector<Note> offs;
    for (const Note& n : v)
        if (n.off) offs.push_back(n);
    // The reset at 20,000 restarts the two notes at beat 0. The note at 0.25 beat, 6,000 frames,
    // does not start in that frame.
    EXPECT_EQ(onsOf(v).size(), 3u + 2u);  // notes at 0 start again in the reset frame
    ASSERT_GE(offs.size(), 3u);
    // The offs come in clip order, 64, 60, 67, all in the reset frame.
    EXPECT_EQ(offs[0], (Note{20000, true, 64, 0}));
    EXPECT_EQ(offs[1], (Note{20000, true, 60, 0}));
    EXPECT_EQ(offs[2], (Note{20000, true, 67, 0}));
}

TEST_F(PianoRollTest, AMissingClipIsSilentAndShowsNoPlayhead) {
    clip().in_use = false;
    addNote(sequenceStores().clips[0], 0, 1, 60);
    stores.publish();
    rig.global_clock = true;
    s().playhead = 2.5f;
    EXPECT_TRUE(rig.notes(1024).empty());
    // With no clip in use the node writes no notes and sets the playhead to 0, replacing the
    // preset 2.5.
    EXPECT_EQ(s().playhead, 0.0f);
    // The edit reaches the node only when published.
    sequenceStores().clips[0].in_use = true;
    EXPECT_TRUE(rig.notes(256).empty());
    stores.publish();
    EXPECT_FALSE(rig.notes(256).empty());
}

TEST_F(PianoRollTest, ValuesFromAFileNeverStickOrIndexPastTheClip) {
    Clip& c = clip();
    c.length_bars = 0;
    addNote(c, 0, NAN, 60);
    c.note_count = 9999;  // more than the clip holds
    stores.publish();
    rig.gate(0, [](size_t) { return false; });
    rig.gate(1, pulsesAt({0}));
    const auto v = rig.notes(2048);
    // With a note count of 9999 and a zero length, only the one real note plays, starting and
    // ending at frame 0.
    ASSERT_EQ(v.size(), 2u);  // a duration that is not a number lasts no time
    EXPECT_EQ(v[1], (Note{0, true, 60, 0}));
    EXPECT_TRUE(std::isfinite(s().position));
}

// ---- Step Sequencer ---------------------------------------------------------------

struct StepSequencerTest : ::testing::Test {
    Stores stores;
    NoteRig rig{NodeType::StepSequencer};
    StepSequence* seq = nullptr;
    StepSequencer::State& s() { return rig.state<StepSequencer::State>(); }
    void SetUp() override {
        seq = &stores.sequence(0, "beat");
        seq->num_channels = 1;
        nameNode(s().sequence_name, s().sequence_name_len, "beat");
    }
    // Clock pulses every 1000 frames from frame 0; the run stops before the
    // next one.
    std::vector<Note> clocked(size_t pulses) {
        // Clock pulses are 10 frames long every 1000 frames, and reset stays low. The run ends 500
        // frames before the next pulse, so exactly `pulses` pulses occur.
        stores.publish();
        rig.gate(0, [](size_t t) { return t % 1000 < 10; });
        rig.gate(1, [](size_t) { return false; });
        return rig.notes(pulses * 1000 - 500);
    }
};

TEST_F(StepSequencerTest, ChannelsOfLengthsThreeAndFourRealignAfterTwelvePulses) {
    seq->num_channels = 2;
    seq->channels[0].length = 3;
    seq->channels[1].length = 4;
    for (uint8_t k = 0; k < 4; ++k) {
        seq->channels[0].velocities[k] = 10 + k;
        seq->channels[1].velocities[k] = 20 + k;
    }
    // Two notes per pulse, channel 0 first. Channel k plays pitch 60 + k, so channel 1 sounds 61.
    const auto ons = onsOf(clocked(13));
    ASSERT_EQ(ons.size(), 26u);
    std::set<std::pair<int, int>> seen;
    for (size_t p = 0; p < 12; ++p) seen.insert({ons[2 * p].velocity, ons[2 * p + 1].velocity});
    // Lengths 3 and 4 first realign after 12 pulses, so the first 12 velocity pairs are all
    // different.
    EXPECT_EQ(seen.size(), 12u);  // no earlier pulse plays the first steps of both
    EXPECT_EQ(ons[24].velocity, 10);
    EXPECT_EQ(ons[25].velocity, 20);
    EXPECT_EQ(ons[25].note, 61);
    // The 13 pulses leave shown_step at 13.
    EXPECT_EQ(s().shown_step, 13u);
}

TEST_F(StepSequencerTest, RandomVelocityAndTimingStayInTheirRanges) {
    struct Case {
        uint8_t velocity, velocity_rand, timing_rand;
        int lo, hi;          // velocities
        size_t max_delay;    // frames after the pulse
    };
    // A velocity_rand of 10 around 100 gives 95..105. At 127, a spread of 1 stays at 127. Timing
    // spreads by 8 frames per unit, so timing_rand 16 allows delays up to 128 frames.
    const Case cases[] = {
        {100, 10, 0, 95, 105, 0},
        {127, 1, 0, 127, 127, 0},
        {100, 0, 1, 100, 100, 8},
        {100, 0, 16, 100, 100, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.velocity_rand) * 1000 + c.timing_rand);
        // Each case uses a fresh node that reads the same store slot; the slot is changed and
        // republished per case.
        NoteRig rig2(NodeType::StepSequencer);
        auto& st = rig2.state<StepSequencer::State>();
        nameNode(st.sequence_name, st.sequence_name_len, "beat");
        seq->channels[0].length = 1;
        seq->channels[0].velocities[0] = c.velocity;
        seq->channels[0].velocity_rand = c.velocity_rand;
        seq->channels[0].timing_rand = c.timing_rand;
        stores.publish();
        rig2.gate(0, [](size_t t) { return t % 1000 < 10; });
        const auto ons = onsOf(rig2.notes(200 * 1000));
        ASSERT_EQ(ons.size(), 200u);
        std::set<int> velocities;
        size_t latest = 0;
        for (const Note& n : ons) {
            EXPECT_GE(n.velocity, c.lo);
            EXPECT_LE(n.velocity, c.hi);
            velocities.insert(n.velocity);
            latest = std::max(latest, n.frame % 1000);
        }
        if (c.hi > c.lo) {
            // A real spread must produce more than 5 distinct velocities over 200 notes.
            EXPECT_GT(velocities.size(), 5u);
        }
        EXPECT_LE(latest, c.max_delay);
        if (c.max_delay > 0) {
            // The latest delay must also pass half the maximum, so the whole timing range is used.
            EXPECT_GT(latest, c.max_delay / 2);
        }
    }
}

TEST_F(StepSequencerTest, SoloAndMuteDecideWhichChannelsPlay) {
    seq->num_channels = 4;
    for (StepChannel& ch : seq->channels) std::fill(std::begin(ch.velocities), std::end(ch.velocities), 100);
    seq->channels[2].solo = true;
    seq->channels[2].mute = false;
    seq->channels[1].mute = true;
    const auto ons = onsOf(clocked(3));
    ASSERT_EQ(ons.size(), 3u);
    for (const Note& n : ons) EXPECT_EQ(n.note, 62);
    // Only the soloed channel 2 plays and advances its step, here 3 times; the others stay at 0.
    EXPECT_EQ(s().channel_steps[0], 0u);
    EXPECT_EQ(s().channel_steps[1], 0u);
    EXPECT_EQ(s().channel_steps[2], 3u);
    EXPECT_EQ(s().channel_steps[3], 0u);
}

TEST_F(StepSequencerTest, AResetAndAClockInOneFrameEndTheNoteThenPlayStepZero) {
    seq->channels[0].length = 4;
    for (uint8_t k = 0; k < 4; ++k) seq->channels[0].velocities[k] = 10 + k;
    stores.publish();
    rig.gate(0, [](size_t t) { return t % 1000 < 10; });
    rig.gate(1, [](size_t t) { return t >= 2000 && t < 2010; });
    const auto v = rig.notes(2500);
    ASSERT_EQ(v.size(), 5u);
    // The pulse at 1000 ends step 0's note and plays step 1, velocity 11.
    EXPECT_EQ(v[2], (Note{1000, false, 60, 11}));
    EXPECT_EQ(v[3], (Note{2000, true, 60, 0}));
    // In frame 2000 the note is ended before step 0 plays, and step_counter then counts that one
    // step.
    EXPECT_EQ(v[4], (Note{2000, false, 60, 10}));  // step 0 again
    EXPECT_EQ(s().step_counter, 1u);
}

TEST_F(StepSequencerTest, LengthsAndChannelCountsFromAFileAreClamped) {
    seq->num_channels = 40;
    for (StepChannel& ch : seq->channels) {
        ch.length = 0;
        ch.velocities[0] = 90;
        ch.velocities[63] = 200;
    }
    seq->channels[5].length = 200;
    const auto ons = onsOf(clocked(70));
    // 40 channels are held to 16. A length of 0 acts as 1, so 15 channels play step 0 on each of
    // the 70 pulses. Channel 5's length is held to 64: it plays step 0, step 63 and step 0 again,
    // and its zero-velocity steps are silent.
    EXPECT_EQ(ons.size(), 15u * 70 + 3);  // 16 channels; channel 5 plays steps 0, 63 and 0 again
    // The stored velocity of 200 is clamped to 127 or below.
    for (const Note& n : ons) EXPECT_LE(n.velocity, 127);
}

// ---- Markov Chain ------------------------------------------------------------------

struct MarkovTest : ::testing::Test {
    Stores stores;
    NoteRig rig{NodeType::MarkovChain};
    Chain* chain = nullptr;
    MarkovChain::State& s() { return rig.state<MarkovChain::State>(); }
    void SetUp() override {
        chain = &stores.chain(0, "walk");
        chain->temporal = false;
        nameNode(s().chain_name, s().chain_name_len, "walk");
    }
    // Marks state k active with the given pitches, position x and a fixed velocity of 100.
    void state(size_t k, std::initializer_list<int16_t> pitches, float x = 0) {
        ChainState& st = chain->states[k];
        st.active = true;
        st.x = x;
        st.pitch_count = static_cast<uint8_t>(pitches.size());
        size_t i = 0;
        for (int16_t p : pitches) st.pitches[i++] = p;
        st.vel_min = st.vel_max = 100;
    }
    void edge(size_t k, uint8_t from, uint8_t to, float weight = 1) { chain->edges[k] = {weight, true, from, to}; }
    std::vector<Note> clocked(size_t pulses) {
        stores.publish();
        rig.gate(0, [](size_t t) { return t % 1000 < 10; });
        return rig.notes(pulses * 1000 - 500);
    }
};

TEST_F(MarkovTest, TwoStatesJoinedBothWaysChangeChordAtEveryPulse) {
    state(0, {60, 64, 67});
    state(1, {62});
    edge(0, 0, 1);
    edge(1, 1, 0);
    const auto v = clocked(3);
    const std::vector<Note> want = {
        {0, false, 60, 100},    {0, false, 64, 100},    {0, false, 67, 100},    {1000, true, 60, 0},
        {1000, true, 64, 0},    {1000, true, 67, 0},    {1000, false, 62, 100}, {2000, true, 62, 0},
        {2000, false, 60, 100}, {2000, false, 64, 100}, {2000, false, 67, 100},
    };
    // At each pulse the previous chord's offs come before the next chord's ons, all in the same
    // frame.
    EXPECT_EQ(v, want);
}

TEST_F(MarkovTest, WeightsOneToThreeChooseTheFirstEdgeAboutAQuarterOfTheTime) {
    state(0, {60});
    state(1, {61});
    state(2, {62});
    edge(0, 0, 1, 1);
    edge(1, 0, 2, 3);
    edge(2, 1, 0);
    edge(3, 2, 0);
    const auto ons = onsOf(clocked(4000));
    size_t to_b = 0, to_c = 0;
    for (const Note& n : ons) {
        to_b += n.note == 61;
        to_c += n.note == 62;
    }
    // From state 0 the weights are 1 and 3, so the edge to 1 is taken 1/(1+3) of the time.
    EXPECT_NEAR(double(to_b) / double(to_b + to_c), 0.25, 0.04);
}

TEST_F(MarkovTest, TemporalEdgesTakeTheirDistanceInPulsesAndCarryTheOvershoot) {
    chain->temporal = true;
    chain->beat_snap = false;
    state(0, {60}, 0);
    state(1, {62}, 2.5f);
    edge(0, 0, 1);
    edge(1, 1, 0);
    const auto ons = onsOf(clocked(13));
    std::vector<size_t> pulses;
    for (const Note& n : ons) pulses.push_back(n.frame / 1000);
    // The distance of 2.5 pulses is crossed in 3 pulses, and the 0.5 overshoot shortens the next
    // hop to 2, giving gaps of 3, 2, 3, 2.
    EXPECT_EQ(pulses, (std::vector<size_t>{0, 3, 5, 8, 10}));
}

TEST_F(MarkovTest, AnEmptyPitchSlotSoundsNothingAndEndsNothing) {
    state(0, {60, 300, 67});
    state(1, {62});
    chain->states[0].pitches[1] = -1;
    chain->states[1].pitch_count = 30;  // more than a state holds: its 8 slots, all 60 but the first
    edge(0, 0, 1);
    edge(1, 0, 200);  // a target outside the chain is never taken
    edge(2, 1, 0, NAN);
    const auto v = clocked(3);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0], (Note{0, false, 60, 100}));
    EXPECT_EQ(v[1], (Note{0, false, 67, 100}));
    EXPECT_EQ(v[2], (Note{1000, true, 60, 0}));
    EXPECT_EQ(v[3], (Note{1000, true, 67, 0}));
    // State 0 sounds only its valid pitches, 60 and 67, and state 1 sounds its 8 slots. The edge
    // to 200 is never taken, and the NaN weight keeps the walker in state 1.
    EXPECT_EQ(onsOf(v).size(), 2u + 8u);  // B holds: its one weight is not a number
}

TEST_F(MarkovTest, RaisingAndLoweringTheRequestedWalkerCount) {
    state(0, {60});
    state(1, {62});
    edge(0, 0, 1);
    edge(1, 1, 0);
    EXPECT_EQ(clocked(2).size(), 3u);
    const size_t raised = rig.now;
    s().requested_count = 3;
    auto v = rig.notes(256);
    // Raising the count to 3 starts two new walkers in the next block, each sounding 60.
    EXPECT_EQ(v, (std::vector<Note>{{raised, false, 60, 100}, {raised, false, 60, 100}}));
    EXPECT_EQ(s().shown_count, 3);
    const size_t lowered = rig.now;
    s().requested_count = 1;
    v = rig.notes(256);
    ASSERT_GE(v.size(), 2u);
    // Lowering the count ends the extra walkers' notes at once, in the first frame of the block.
    EXPECT_EQ(v[0], (Note{lowered, true, 60, 0}));
    EXPECT_EQ(v[1], (Note{lowered, true, 60, 0}));
    EXPECT_EQ(s().walker_count, 1);
}

}  // namespace
}  // namespace vt
