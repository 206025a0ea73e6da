/*
 * Tests for the chord and scale writer nodes through ChordRig, whose constructor sets the global
 * pitch buffer to 60 as the root used while no root input is fed. Each test sets the node's state
 * or feeds its root and scale inputs, runs a block, and compares the published notes. The cases
 * cover chord and scale numbers beyond the table, unplugged and changing roots, and notes above
 * 127. The last test checks that a writer takes its integer element buffers when it is made and
 * gives them back on release.
 */
#include "nodes/harmony/chords.h"

#include <gtest/gtest.h>

#include "chord_rig.h"
#include "engine/global_buffers.h"

namespace vt {
namespace {

using test::ChordRig;
using test::Notes;

TEST(Chord, BuildsTheChosenChordOnTheRootWithoutClamping) {
    struct Case {
        int32_t chord_type;
        int16_t root;  // 0: unconnected
        Notes notes;
    };
    const Case cases[] = {
        {0, 0, {60, 64, 67}},
        {16, 0, {60, 63, 67, 70, 74}},
        {9, 0, {60, 63, 66, 70}},
        {0, 125, {125, 129, 132}},
        {99, 0, {60, 63, 67, 70, 74}},  // a number from a patch beyond the table: the last type
        {-4, 0, {60, 64, 67}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::Chord);
        r.state<Chord::State>().chord_type = c.chord_type;
        if (c.root) r.feedInteger(0, c.root);
        EXPECT_EQ(r.runChord(), c.notes) << c.chord_type << " on " << c.root;
    }
}

TEST(Scale, KeepsTheLastRootAfterItsInputIsUnplugged) {
    ChordRig r(NodeType::Scale);
    r.state<Scale::State>().scale_type = 9;
    r.feedInteger(0, 62);
    // Scale 9 on root 62 gives these five notes.
    EXPECT_EQ(r.runChord(), (Notes{62, 64, 66, 69, 71}));
    r.unplug(0);
    r.state<Scale::State>().scale_type = 13;
    EXPECT_EQ(r.runChord().size(), 12u);
    // After the unplug the scale still starts on 62, the last root fed, not on the global 60.
    EXPECT_EQ(r.chord().front(), 62);
    r.state<Scale::State>().scale_type = 1000;  // held to the table: Augmented
    EXPECT_EQ(r.runChord(), (Notes{62, 65, 66, 69, 70, 73}));
}

TEST(Scale, ARootChangingInsideTheBlockIsReadAtItsStart) {
    ChordRig r(NodeType::Scale);
    int16_t* root = r.feedInteger(0, 50);
    root[3] = 70;
    r.run();
    // The root changes to 70 at entry 3, but entry 3 still starts on 50, because the root is read
    // once at the block's start.
    EXPECT_EQ(r.chord(0, 3).front(), 50);
}

TEST(ScaleBuilder, PublishesTheSwitchedSemitones) {
    ChordRig r(NodeType::ScaleBuilder);
    auto& s = r.state<ScaleBuilder::State>();
    // By default only C is on, so the chord is the root alone.
    EXPECT_EQ(r.runChord(), (Notes{60}));
    s.e.value = s.g.value = true;
    r.feedInteger(0, 48);
    EXPECT_EQ(r.runChord(), (Notes{48, 52, 55}));
    s.c.value = s.e.value = s.g.value = false;
    // With every note off the list is empty.
    EXPECT_TRUE(r.runChord().empty());
}

TEST(DiatonicChord, StacksThirdsOnADegreeOfTheScale) {
    const Notes c_major = {60, 62, 64, 65, 67, 69, 71};
    struct Case {
        Notes scale;
        int16_t degree;
        int32_t notes;
        Notes chord;
    };
    // Every second step of the scale is taken in the given order, with an octave added each time
    // the index wraps, and a note below the one before it is raised one octave. For {80, 60, 62}:
    // 80, then 62 is raised to 74, then the wrap gives 72, which is raised to 84.
    const Case cases[] = {
        {c_major, 0, 3, {60, 64, 67}},
        {c_major, 6, 3, {71, 74, 77}},
        {c_major, 7, 3, {72, 76, 79}},
        {c_major, -1, 3, {59, 62, 65}},
        {c_major, 0, 5, {60, 64, 67, 71, 74}},
        {c_major, 0, 4, {60, 64, 67, 71}},
        {{67, 60, 64}, 0, 3, {67, 76, 84}},
        {{80, 60, 62}, 0, 3, {80, 74, 84}},  // raised once, even when still below
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::DiatonicChord);
        r.feedChord(0, c.scale);
        r.feedInteger(1, c.degree);
        r.state<DiatonicChord::State>().note_count.value = c.notes;
        EXPECT_EQ(r.runChord(), c.chord) << c.degree << " x" << c.notes;
    }
}

TEST(DiatonicChord, NoScaleEmptiesTheOutputAndPatchValuesAreSafe) {
    ChordRig r(NodeType::DiatonicChord);
    auto& s = r.state<DiatonicChord::State>();
    r.feedChord(0, {60, 62, 64, 65, 67, 69, 71});
    s.degree.value = 2147483647;  // a patch may hold any degree
    s.note_count.value = -7;
    // A huge degree and a negative note count still give a three-note chord.
    EXPECT_EQ(r.runChord().size(), 3u);
    r.feedChord(0, {});
    // Both an empty scale and an unplugged scale input empty the output.
    EXPECT_EQ(r.runChord().size(), 0u);
    r.unplug(0);
    EXPECT_EQ(r.runChord().size(), 0u);
}

TEST(DiatonicChord, NoteCountFollowsItsModulationInput) {
    ChordRig r(NodeType::DiatonicChord);
    r.feedChord(0, {60, 62, 64, 65, 67, 69, 71});
    // A modulation of 1 adds one note to the default three.
    r.feedInteger(2, 1);
    EXPECT_EQ(r.runChord().size(), 4u);
}

TEST(ChordBuilder, GatesAlterTheThirdFifthAndSeventh) {
    struct Case {
        bool b3, b5, b7, s5, s3;
        Notes chord;
    };
    // Gates feed inputs 1 to 5 in the order b3, b5, b7, s5, s3; with the 7th on and no gates the
    // chord is {60, 64, 67, 71}. When a flat and a sharp of the same note are both high, the flat
    // wins, as for the 3rd and 5th here.
    const Case cases[] = {
        {false, false, false, false, false, {60, 64, 67, 71}},
        {true, false, false, false, true, {60, 63, 67, 71}},  // flat wins over sharp
        {false, false, false, false, true, {60, 65, 67, 71}},
        {false, true, true, true, false, {60, 64, 66, 70}},
        {false, false, false, true, false, {60, 64, 68, 71}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::ChordBuilder);
        r.state<ChordBuilder::State>().en_7th.value = true;
        const bool gates[] = {c.b3, c.b5, c.b7, c.s5, c.s3};
        for (size_t g = 0; g < 5; ++g) std::fill_n(r.h.feedGate(r.n, 1 + g), block_size, uint8_t(gates[g]));
        r.feedInteger(0, 60);
        EXPECT_EQ(r.runChord(), c.chord);
    }
}

TEST(ChordBuilder, FollowsTheRootEntryByEntryAndClamps) {
    ChordRig r(NodeType::ChordBuilder);
    auto& s = r.state<ChordBuilder::State>();
    // With no root fed, the global 60 builds a triad.
    EXPECT_EQ(r.runChord(), (Notes{60, 64, 67}));  // the global root
    s.en_7th.value = true;
    int16_t* root = r.feedInteger(0, 126);
    root[5] = 40;
    r.run();
    // Root 126 with a 7th would give 130, 133 and 137, which are clamped to 127. Entry 5 follows
    // its own root, 40.
    EXPECT_EQ(r.chord(), (Notes{126, 127, 127, 127}));
    EXPECT_EQ(r.chord(0, 5), (Notes{40, 44, 47, 51}));
    s.en_root.value = s.en_3rd.value = s.en_5th.value = s.en_7th.value = false;
    // With every note disabled the list is empty.
    EXPECT_TRUE(r.runChord().empty());
}

TEST(ChordBuilder, WritesNothingWhileItsOutputIsUnconnected) {
    ChordRig r(NodeType::ChordBuilder);
    r.run();
    r.n.outputs[0].connection_count = 0;
    r.state<ChordBuilder::State>().en_root.value = false;
    // The first run publishes a triad. After the output is disconnected and the root is disabled,
    // the output still shows that triad, because nothing is written.
    EXPECT_EQ(r.runChord(), (Notes{60, 64, 67}));
}

TEST(ChordWriters, ElementBuffersAreTakenAtCreateAndGivenBack) {
    test::NodeHarness h;
    const uint64_t before = h.pool().inUse(PortKind::Integer);
    Node n = h.make(NodeType::DiatonicChord);
    EXPECT_EQ(n.stateAs<DiatonicChord::State>().elements.buffers.count, 16);
    // Making the node takes 16 Integer buffers from the pool for the chord elements, and release
    // returns every one of them.
    EXPECT_EQ(h.pool().inUse(PortKind::Integer), before + 16);
    n.release(&n);
    EXPECT_EQ(h.pool().inUse(PortKind::Integer), before);
}

}  // namespace
}  // namespace vt
