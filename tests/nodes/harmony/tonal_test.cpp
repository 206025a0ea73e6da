/*
 * Tests the tonal harmony nodes TonalChord, HarmonicField, FifthsWalker, NegativeHarmony and
 * MelodicTransform through ChordRig. Each test writes State knobs, feeds integer, chord or gate
 * inputs, runs one or more blocks and compares output chords or integer entries. Clocked nodes are
 * driven by raising frame 0 of a gate for one run and lowering it afterwards, so that every run
 * sees one rise. Cases include knob values outside their ranges to check that the nodes hold them.
 */
#include "nodes/harmony/tonal.h"

#include <gtest/gtest.h>

#include <vector>

#include "chord_rig.h"

namespace vt::test {
namespace {

// Root on input 0, played pitch on input 1, borrow gate on input 2; each case builds from the
// played pitch, for example E (64) over root C in mode 0 stacks 64, 67, 71, and borrowing lifts 67
// to 68.
TEST(TonalChord, StacksScaleDegreesFromThePlayedPitch) {
    struct Case {
        int32_t mode;
        int16_t root, pitch;
        int32_t extensions;
        bool borrow;
        Notes want;
    };
    const Case cases[] = {
        {0, 60, 64, 3, false, {64, 67, 71}},
        {0, 60, 64, 4, false, {64, 67, 71, 74}},
        {0, 60, 64, 3, true, {64, 68, 71}},  // 4 is foreign to natural minor
        {0, 60, 55, 3, false, {55, 59, 62}},
        {7, 60, 60, 4, false, {60, 65, 71, 76}},
        {7, 60, 61, 4, false, {61, 66, 71, 76}},
        {5, 60, 60, 4, false, {60, 64, 67, 69}},
        {5, 60, 62, 4, false, {62, 65, 68, 71}},
        {5, 60, 60, 7, false, {60, 64, 67, 69, 72, 76, 79}},
        {4, 50, 60, 7, true, {60, 64, 67, 70, 74, 77, 81}},
        {99, 60, 64, 3, false, {64, 67, 71}},  // a mode outside the table builds in Major
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::TonalChord);
        auto& s = r.state<TonalChord::State>();
        s.harmony_mode = c.mode;
        s.extensions.value = c.extensions;
        r.feedInteger(0, c.root);
        r.feedInteger(1, c.pitch);
        // The borrow gate is held at the same value for the whole block.
        std::fill_n(r.h.feedGate(r.n, 2), block_size, uint8_t{c.borrow});
        EXPECT_EQ(r.runChord(), c.want) << "mode " << c.mode << " pitch " << c.pitch;
    }
}

// Modulation on input 3 of −10 still gives three notes and +10 gives seven.
TEST(TonalChord, ExtensionModulationIsHeldToThreeToSevenNotes) {
    for (const auto& [mod, notes] : {std::pair{int16_t{-10}, size_t{3}}, std::pair{int16_t{10}, size_t{7}}}) {
        ChordRig r(NodeType::TonalChord);
        r.feedInteger(3, mod);
        EXPECT_EQ(r.runChord().size(), notes);
    }
}

// After unplugging, the last pitch 64 builds the same 64, 67, 71 as the first case.
TEST(TonalChord, UnpluggedPitchKeepsTheLastValue) {
    ChordRig r(NodeType::TonalChord);
    r.feedInteger(1, 64);
    r.run();
    r.unplug(1);
    EXPECT_EQ(r.runChord(), (Notes{64, 67, 71}));
}

// Over a C major triad, density 0 keeps all twelve classes and density 4 only the triad's 0, 4, 7;
// an empty input gives an empty field.
TEST(HarmonicField, DensityNarrowsTheConsonantClasses) {
    struct Case {
        int32_t density;
        Notes want;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, {0, 2, 3, 4, 7, 8, 9, 11}},
        {2, {0, 4, 7, 9, 11}},
        {4, {0, 4, 7}},
        {-5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // held to 0
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::HarmonicField);
        r.state<HarmonicField::State>().density.value = c.density;
        r.feedChord(0, {60, 64, 67});
        EXPECT_EQ(r.runChord(), c.want) << c.density;
    }
    ChordRig empty(NodeType::HarmonicField);
    EXPECT_TRUE(empty.runChord().empty());
}

TEST(FifthsWalker, WalksTheCircleOnClockRises) {
    struct Case {
        int32_t steps;
        Notes want;
    };
    // Each rise moves a fifth up and folds into the octave from 60 (60, 67, 74 − 12 = 62, …); 12
    // steps return to 60, and 5 steps wrap to the root after four moves.
    for (const Case& c : {Case{12, {67, 62, 69, 64, 71, 66, 61, 68, 63, 70, 65, 60}}, Case{5, {67, 62, 69, 64, 60}}}) {
        ChordRig r(NodeType::FifthsWalker);
        r.state<FifthsWalker::State>().steps.value = c.steps;
        r.feedInteger(2, 60);
        uint8_t* clock = r.h.feedGate(r.n, 0);
        std::fill_n(clock, block_size, uint8_t{0});
        r.run();
        EXPECT_EQ(r.h.integerOut(r.n, 0)[0], 60);
        Notes got;
        for (size_t i = 0; i < c.want.size(); ++i) {
            clock[0] = 1;
            r.run();
            clock[0] = 0;
            got.push_back(r.h.integerOut(r.n, 0)[integerEntries() - 1]);
        }
        EXPECT_EQ(got, c.want);
    }
}

// All-ones global reset is ignored while the reset input is unconnected, so the clock rise still
// advances position to 1.
TEST(FifthsWalker, UnconnectedResetIgnoresTheGlobalReset) {
    ChordRig r(NodeType::FifthsWalker);
    uint8_t* clock = r.h.feedGate(r.n, 0);
    std::fill_n(clock, block_size, uint8_t{0});
    clock[0] = 1;
    std::fill(globalResetBuffer.begin(), globalResetBuffer.end(), uint8_t{1});
    r.run();
    EXPECT_EQ(r.state<FifthsWalker::State>().position, 1);
}

TEST(NegativeHarmony, MirrorsAboutTheRootFifthAxis) {
    ChordRig r(NodeType::NegativeHarmony);
    r.feedInteger(0, 60);
    r.feedChord(1, {60, 64, 67});
    // Class c maps to class 7 − c mod 12, with moves of at most five semitones, so 60, 64, 67
    // becomes 55, 63, 72; without a chord the output is empty.
    EXPECT_EQ(r.runChord(), (Notes{55, 63, 72}));
    const int32_t moves[12] = {-5, 5, 3, 1, -1, -3, -5, 5, 3, 1, -1, -3};
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(NegativeHarmony::mirrored(60 + k, 60) - (60 + k), moves[k]) << k;
    r.unplug(1);
    EXPECT_TRUE(r.runChord().empty());
}

// Outputs 0, 1 and 2 are read at entry 0 after each block; each block records its pitch once even
// though it carries two rises.
TEST(MelodicTransform, PlaysTheWindowForwardBackwardAndInverted) {
    ChordRig r(NodeType::MelodicTransform);
    r.state<MelodicTransform::State>().length.value = 4;
    EXPECT_TRUE(r.runChord().empty()) << "nothing recorded yet";
    uint8_t* clock = r.h.feedGate(r.n, 1);
    std::fill_n(clock, block_size, uint8_t{0});
    int16_t* pitch = r.h.feedInteger(r.n, 0);
    Notes orig, inv, retro;
    for (int16_t p : {60, 62, 64, 65, 67}) {
        std::fill_n(pitch, integerEntries(), p);
        clock[0] = 1;
        clock[block_size - 2] = 1;  // a second rise in the block records nothing more
        r.run();
        clock[0] = clock[block_size - 2] = 0;
        orig.push_back(r.chord(0)[0]);
        inv.push_back(r.chord(1)[0]);
        retro.push_back(r.chord(2)[0]);
    }
    EXPECT_EQ(orig, (Notes{60, 60, 60, 60, 64}));
    EXPECT_EQ(retro, (Notes{60, 62, 64, 65, 65}));
    // The last inverted value 56 is the last original 64 reflected about 60.
    EXPECT_EQ(inv, (Notes{60, 60, 60, 60, 56}));
}

// Axis 10 would throw 60 far below zero, and the inversion is held at 0.
TEST(MelodicTransform, InversionIsHeldToMidiRange) {
    ChordRig r(NodeType::MelodicTransform);
    r.state<MelodicTransform::State>().axis.value = 10;
    r.feedInteger(0, 60);
    uint8_t* clock = r.h.feedGate(r.n, 1);
    std::fill_n(clock, block_size, uint8_t{1});
    r.run();
    EXPECT_EQ(r.chord(1), (Notes{0}));
}

}  // namespace
}  // namespace vt::test
