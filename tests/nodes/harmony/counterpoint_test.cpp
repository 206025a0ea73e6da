/*
 * Tests the VoiceLeading and Counterpoint chord nodes through ChordRig, feeding integer and chord
 * inputs block by block and reading the output lanes. CounterRig puts the melody on input 0, the
 * scale on input 1 and one clock gate per voice from input 2 on. Its output chord carries the
 * melody in lane 0 and voice v in lane 1 + v. Several tests reach into the node's State to set
 * knobs, seed positions or compare the random generator before and after a block.
 */
#include "nodes/harmony/counterpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chord_rig.h"

namespace vt::test {
namespace {

// Each case plays two chords on a fresh node and checks how the second is laid onto the lanes of
// the first. In the third case lanes 0 and 1 move one semitone each (60 to 59, 64 to 65) and the
// unmatched 62 fills the new third lane. In the second case the output shrinks to the two new
// notes.
TEST(VoiceLeading, EachLaneKeepsTheNearestNewNote) {
    struct Case {
        Notes first, second, want;
    };
    const Case cases[] = {
        {{60, 64, 67}, {67, 71, 74}, {74, 71, 67}},
        {{60, 64, 67}, {62, 65}, {62, 65}},
        {{60, 64}, {59, 62, 65}, {59, 65, 62}},
        {{60, 64, 67}, {60, 64, 67}, {60, 64, 67}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::VoiceLeading);
        r.feedChord(0, c.first);
        // A fresh node has no earlier voicing, so its first chord comes out in input order.
        EXPECT_EQ(r.runChord(), c.first) << "the first chord passes through";
        r.feedChord(0, c.second);
        EXPECT_EQ(r.runChord(), c.want);
    }
}

// The unplugged block yields an empty chord, yet the next chord is still laid against 60, 64, 67
// and gives the same 74, 71, 67 as the first case above.
TEST(VoiceLeading, GapInTheInputKeepsTheVoicingFromBefore) {
    ChordRig r(NodeType::VoiceLeading);
    r.feedChord(0, {60, 64, 67});
    r.run();
    r.unplug(0);
    EXPECT_TRUE(r.runChord().empty());
    r.feedChord(0, {67, 71, 74});
    EXPECT_EQ(r.runChord(), (Notes{74, 71, 67}));
}

// Melody on integer input 0, scale on chord input 1, clocks on gate inputs 2 + voice; play and
// pulse both read the output chord.
struct CounterRig : ChordRig {
    int16_t* melody;
    CounterRig() : ChordRig(NodeType::Counterpoint), melody(feedInteger(0, 60)) {}
    Counterpoint::State& s() { return state<Counterpoint::State>(); }
    // Every integer entry gets the same pitch, so the melody holds one note for the whole block.
    Notes play(int16_t m) {
        std::fill_n(melody, integerEntries(), m);
        return runChord();
    }
    // Zeroes the gate so that only pulse sets a high frame.
    uint8_t* clock(size_t voice) {
        uint8_t* g = h.feedGate(n, 2 + voice);
        std::fill_n(g, block_size, uint8_t{0});
        return g;
    }
    // One pulse at frame 0 of the next block; answers the voice's note at its end.
    int16_t pulse(uint8_t* g, size_t voice = 0) {
        // Lowering the frame again after the run makes the next pulse a fresh rising edge.
        g[0] = 1;
        run();
        g[0] = 0;
        // The last integer entry shows the voice after the pulse has taken effect; lane 0 is the
        // melody.
        return chord(0, integerEntries() - 1)[1 + voice];
    }
};
// Pitch classes of C major, passed as the scale chord.
const Notes kCMajor = {0, 2, 4, 5, 7, 9, 11};

// Melody 60 draws a voice at 64 and melody 62 one at 65 from the C major scale.
TEST(Counterpoint, ScoresTheScaleAgainstTheMelody) {
    CounterRig r;
    r.feedChord(1, kCMajor);
    EXPECT_EQ(r.play(60), (Notes{60, 64}));
    EXPECT_EQ(r.play(62), (Notes{62, 65}));
}

// Without a scale the node stays uninitialized and outputs nothing; once a scale has arrived,
// unplugging it keeps the old one and melody 60 again gives 64.
TEST(Counterpoint, WithoutAScaleTheListIsEmptyAndNothingMoves) {
    CounterRig r;
    EXPECT_TRUE(r.play(60).empty());
    EXPECT_EQ(r.s().initialized, 0);
    r.feedChord(1, kCMajor);
    r.play(60);
    r.unplug(1);
    EXPECT_EQ(r.play(60), (Notes{60, 64})) << "the last scale stays";
}

// The generator's bytes are compared whole: a repeated melody 60 leaves them untouched, and the
// move to 62 changes them.
TEST(Counterpoint, UnchangedMelodyDrawsNothing) {
    CounterRig r;
    r.s().variety.value = 1;
    r.feedChord(1, kCMajor);
    r.play(60);
    const Counterpoint::Rng before = r.s().rng;
    r.play(60);
    EXPECT_EQ(std::memcmp(&before, &r.s().rng, sizeof before), 0);
    r.play(62);
    EXPECT_NE(std::memcmp(&before, &r.s().rng, sizeof before), 0);
}

// Two separate nodes with variety 1 must pick the same voice for each of eight melody notes, so
// the generator starts from the same state on every new node.
TEST(Counterpoint, VarietyMakesTheSameChoicesOnEveryNewNode) {
    auto run = [] {
        CounterRig r;
        r.s().variety.value = 1;
        r.feedChord(1, kCMajor);
        Notes v;
        for (int16_t m : {60, 62, 64, 65, 67, 65, 64, 62}) v.push_back(r.play(m)[1]);
        return v;
    };
    const Notes a = run();
    EXPECT_EQ(a, run());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_GT(a[i], 0);
    }
}

// Each pulse moves the voice one C major step upward from 2 to 24, and the fifteenth pulse lands
// on 64; the second half then checks that a walk toward a freshly picked target never descends and
// ends exactly on it.
TEST(Counterpoint, ClockedVoiceWalksTheScaleToItsTarget) {
    CounterRig r;
    r.feedChord(1, kCMajor);
    uint8_t* g = r.clock(0);
    r.play(60);
    Notes walked;
    for (int i = 0; i < 15; ++i) walked.push_back(r.pulse(g));
    EXPECT_EQ(walked, (Notes{2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 64}));
    r.s().voices[0].current = 64;
    r.s().voices[0].melody_interval = 4;
    std::fill_n(r.melody, integerEntries(), 67);
    r.run();  // target picked for melody 67
    const int16_t target = r.s().voices[0].target;
    Notes path;
    for (int i = 0; i < 8; ++i) path.push_back(r.pulse(g));
    EXPECT_EQ(path.back(), target);
    for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i], path[i - 1]);
}

TEST(Counterpoint, PathStopsAtATargetOutsideTheScale) {
    // With only C in the scale no note 61..67 is a candidate, so the voice
    // aims at its home note 63; its walk ends there instead of running on
    // to the next C.
    CounterRig r;
    // Range 7 limits the candidates to the seven notes above the melody.
    r.s().range.value = 7;
    r.s().voices[0].current = 50;
    r.feedChord(1, {0});
    uint8_t* g = r.clock(0);
    r.play(60);
    EXPECT_EQ(r.s().voices[0].target, 63);
    // From 50 the first pulse reaches 60, the only C on the way, then 63 and stays there.
    EXPECT_EQ((Notes{r.pulse(g), r.pulse(g), r.pulse(g)}), (Notes{60, 63, 63}));
}

// Voicing 7 yields five lanes: the melody, then two voices above it, then two below it.
TEST(Counterpoint, TwoUpTwoDownSpreadsItsVoicesAroundTheMelody) {
    CounterRig r;
    r.s().voicing = 7;
    r.s().range.value = 7;
    r.feedChord(1, kCMajor);
    const Notes v = r.play(60);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], 60);
    EXPECT_GT(v[1], 60);
    EXPECT_GT(v[2], 60);
    EXPECT_LT(v[3], 60);
    EXPECT_LT(v[4], 60);
}

// A voicing of 42, a range of 1000 and a NaN variety still give one voice, at most 24 semitones
// above melody 60.
TEST(Counterpoint, OutOfRangeKnobsAreHeld) {
    CounterRig r;
    r.s().voicing = 42;
    r.s().range.value = 1000;
    r.s().variety.value = std::numeric_limits<float>::quiet_NaN();
    r.feedChord(1, kCMajor);
    const Notes v = r.play(60);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_GT(v[1], 60);
    EXPECT_LE(v[1], 84);
}

}  // namespace
}  // namespace vt::test
