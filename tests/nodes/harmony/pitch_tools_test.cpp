/*
 * Tests the single-pitch tools RandomPitch, PitchShift and PitchQuantise, and the Pitches chord
 * source, each through a ChordRig. RandomPitchRig seeds the global generator with a fixed value so
 * choices repeat between runs, and gives the node a clock on gate input 0 with the root on integer
 * input 1. Most tests set State knobs to values a patch could hold, including NaN and out-of-range
 * numbers, and check that the node holds them or falls back. Outputs are read from the first or
 * last integer entry of output 0.
 */
#include "nodes/harmony/pitch_tools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chord_rig.h"
#include "nodes/common/random.h"

namespace vt {
namespace {

using test::ChordRig;
using test::Notes;

// The fixed seed makes each test's random choices the same on every run.
struct RandomPitchRig : ChordRig {
    uint8_t* clock;
    RandomPitchRig() : ChordRig(NodeType::RandomPitch) {
        GlobalRandom::seed(12345);
        clock = h.feedGate(n, 0);
    }
    RandomPitch::State& s() { return state<RandomPitch::State>(); }
    int16_t out(size_t entry = 0) { return h.integerOut(n, 0)[entry]; }
    // One block with a rising edge at frame `at` (held high to the end).
    void pulse(size_t at = 0) {
        // The second run with the clock low ensures the following pulse starts from a low gate and
        // is seen as a new rise.
        std::fill_n(clock, block_size, uint8_t{0});
        std::fill_n(clock + at, block_size - at, uint8_t{1});
        run();
        std::fill_n(clock, block_size, uint8_t{0});
        run();
    }
};

// With the clock unplugged the node still fills every entry with 60.
TEST(RandomPitch, ANewNodeOutputsTheGlobalRoot) {
    RandomPitchRig r;
    r.unplug(0);
    r.run();
    EXPECT_EQ(r.out(), 60);
    EXPECT_EQ(r.out(integerEntries() - 1), 60);
}

// With only offsets 1 to 12 enabled the pick lies in 61 to 72; the rise at frame 21 falls in
// integer entry 5, which already shows the choice, and four blocks held high never choose again.
TEST(RandomPitch, AClockHeldHighChoosesOnceAtItsRisingGroup) {
    RandomPitchRig r;
    r.s().enabled_pitches[0].value = false;
    for (size_t i = 1; i < 13; ++i) r.s().enabled_pitches[i].value = true;
    r.feedInteger(1, 60);
    std::fill_n(r.clock + 21, block_size - 21, uint8_t{1});
    r.run();
    const int16_t chosen = r.out(5);
    EXPECT_GT(chosen, 60);
    EXPECT_LE(chosen, 72);
    EXPECT_EQ(r.out(integerEntries() - 1), chosen);
    std::fill_n(r.clock, block_size, uint8_t{1});
    for (int b = 0; b < 4; ++b) {
        r.run();
        EXPECT_EQ(r.out(integerEntries() - 1), chosen);
    }
}

// With only the root enabled, a forced change alternates between the root and an octave: 60 goes
// to 72 and back, 125 goes down to 113, and 119 goes up to 127.
TEST(RandomPitch, ForcedChangeWithOneChoiceMovesByAnOctaveWithinRange) {
    struct Case {
        int16_t root;
        Notes sequence;
    };
    const Case cases[] = {{60, {72, 60, 72, 60}}, {125, {113, 125, 113}}, {119, {127, 119, 127}}};
    for (const Case& c : cases) {
        RandomPitchRig r;
        r.s().force_change.value = true;
        r.feedInteger(1, c.root);
        r.run();
        EXPECT_EQ(r.out(), c.root);
        for (int16_t expected : c.sequence) {
            r.pulse();
            EXPECT_EQ(r.out(), expected) << c.root;
        }
    }
}

// A zero weight on the only enabled offset answers the root 50; a NaN weight becomes 1.0 and gives
// 54 plus whole octaves, no more than four; pickWeightedPitch alone also holds a weight of 7 to
// 1.0.
TEST(RandomPitch, WeightsAreHeldAndZeroWeightsAnswerTheRoot) {
    RandomPitchRig r;
    auto& s = r.s();
    s.enabled_pitches[0].value = false;
    s.enabled_pitches[4].value = true;
    s.pitch_probabilities[4].value = 0;
    s.octave_range.value = 1000;  // from a patch
    r.feedInteger(1, 50);
    r.pulse();
    EXPECT_EQ(r.out(), 50);
    s.pitch_probabilities[4].value = std::nanf("");
    r.pulse();
    EXPECT_EQ(s.pitch_probabilities[4].value, 1.0f);
    EXPECT_EQ((r.out() - 54) % 12, 0);
    EXPECT_LE(r.out(), 54 + 48);
    s.pitch_probabilities[4].value = 7;
    RandomPitch::pickWeightedPitch(s, 50);
    EXPECT_EQ(s.pitch_probabilities[4].value, 1.0f);
}

// An unconnected input gives 0; 60 + 12 − 2 = 70; 120 + 12 is held to 127; 5 − 12 is held to 0;
// octave 1000 acts as 4, giving 108; and the extreme semitone shift gives 48, twelve below 60.
TEST(PitchShift, TransposesAndClamps) {
    struct Case {
        bool connected;
        int16_t in;
        int32_t octave, semitone;
        int16_t out;
    };
    const Case cases[] = {
        {false, 0, 2, 3, 0},     {true, 60, 1, -2, 70},     {true, 120, 1, 0, 127},
        {true, 5, -1, 0, 0},     {true, 60, 1000, 0, 108},  // a patch value held to 4 octaves
        {true, 60, 0, -2147483647, 48},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::PitchShift);
        r.state<PitchShift::State>().octave_shift.value = c.octave;
        r.state<PitchShift::State>().semitone_shift.value = c.semitone;
        if (c.connected) r.feedInteger(0, c.in);
        r.run();
        EXPECT_EQ(r.h.integerOut(r.n, 0)[0], c.out) << c.in << " " << c.octave << " " << c.semitone;
    }
}

// Inputs 1 and 2 add one octave and three semitones to knobs at 0: 60 + 12 + 3 = 75.
TEST(PitchShift, ModulationInputsMoveTheKnobs) {
    ChordRig r(NodeType::PitchShift);
    r.feedInteger(0, 60);
    r.feedInteger(1, 1);
    r.feedInteger(2, 3);
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 75);
}

// Classes are compared around the octave and a tie goes to the class listed first; for -13, class
// 11 in the octave from -24, class 0 is one step away, so the result is -24 rather than -20.
TEST(PitchQuantise, SnapsToTheNearestClassInTheInputsOctave) {
    struct Case {
        Notes scale;
        int16_t in;
        int16_t out;
    };
    const Case cases[] = {
        {{2, 0}, 61, 62}, {{0, 2}, 61, 60}, {{60}, 71, 60},  {{60, 64, 67}, 66, 67},
        {{-1}, 1, 11},    {{0, 6}, 3, 0},   {{6, 0}, 3, 6},  {{60, 62, 64}, -13, -24},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::PitchQuantise);
        r.feedInteger(0, c.in);
        r.feedChord(1, c.scale);
        r.run();
        EXPECT_EQ(r.h.integerOut(r.n, 0)[0], c.out) << c.in;
    }
}

// No scale and an empty scale both pass 61 through unchanged; with the pitch unplugged the output
// is 0.
TEST(PitchQuantise, PassesThroughWithoutAScaleAndOutputsZeroWithoutAPitch) {
    ChordRig r(NodeType::PitchQuantise);
    r.feedInteger(0, 61);
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 61);
    r.feedChord(1, {});
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 61);
    r.unplug(0);
    r.feedChord(1, {0});
    r.run();
    EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 0);
}

// Enabled slots add their offsets to the root and clamp to 0..127: with root 120, 12.9 truncates
// to 12 and clamps to 127, while the defaults of slots 2 and 4 give 127 and 108; with root 10,
// those are 17 and −infinity gives 0.
TEST(Pitches, PublishesEnabledOffsetsFromTheRoot) {
    ChordRig r(NodeType::Pitches);
    auto& s = r.state<Pitches::State>();
    EXPECT_EQ(r.runChord(), (Notes{60}));
    s.en_2.value = s.en_3.value = s.en_4.value = true;
    s.off_3.value = 12.9f;  // truncated
    r.feedInteger(0, 120);
    EXPECT_EQ(r.runChord(), (Notes{120, 127, 127, 108}));
    s.off_2.value = std::nanf("");  // falls back to the slot's default
    s.off_4.value = -INFINITY;
    r.feedInteger(0, 10);
    EXPECT_EQ(r.runChord(), (Notes{10, 17, 22, 0}));
}

// With its output unconnected the node leaves the earlier {60} in place even after enabling slot
// 2.
TEST(Pitches, WritesNothingWhileItsOutputIsUnconnected) {
    ChordRig r(NodeType::Pitches);
    r.run();
    r.n.outputs[0].connection_count = 0;
    r.state<Pitches::State>().en_2.value = true;
    EXPECT_EQ(r.runChord(), (Notes{60}));
}

}  // namespace
}  // namespace vt
