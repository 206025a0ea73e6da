/*
 * Tests for the Inversion, ChordVoicing and ChordRange nodes through ChordRig, which feeds a chord
 * list into input 0, integer amounts into the later inputs, and reads back the notes the node
 * publishes. Most tests are tables of input chord, amount and expected notes in published order.
 * The last test runs all three node types through an empty input and an over-long chord.
 */
#include "nodes/harmony/chord_shaping.h"

#include <gtest/gtest.h>

#include "chord_rig.h"

namespace vt {
namespace {

using test::ChordRig;
using test::Notes;

TEST(Inversion, UpwardRotatesAndDownwardLowersTheTopNotes) {
    struct Case {
        Notes chord;
        int16_t k;
        Notes result;
    };
    // Positive k moves the lowest note up an octave k times, so {60, 64, 67} with 1 gives {64, 67,
    // 72}. Negative k lowers notes an octave from the top down and keeps their places, so -1 gives
    // {60, 64, 55}. One note moves a whole octave per step: 60 with 3 gives 96.
    const Case cases[] = {
        {{60, 64, 67}, 0, {60, 64, 67}},   {{60, 64, 67}, 1, {64, 67, 72}},  {{60, 64, 67}, 2, {67, 72, 76}},
        {{60, 64, 67}, 3, {72, 76, 79}},   {{60, 64, 67}, 4, {76, 79, 84}},  {{60, 64, 67}, -1, {60, 64, 55}},
        {{60, 64, 67}, -2, {60, 52, 55}},  {{60, 64, 67}, -3, {48, 52, 55}}, {{60}, 3, {96}},
        {{60}, -3, {24}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::Inversion);
        r.feedChord(0, c.chord);
        r.feedInteger(1, c.k);
        EXPECT_EQ(r.runChord(), c.result) << c.k;
    }
}

TEST(Inversion, KnobWhenUnpluggedAndExtremeAmountsNeverFail) {
    ChordRig r(NodeType::Inversion);
    r.feedChord(0, {60, 64, 67});
    // With input 1 unplugged the knob's value is used.
    r.state<Inversion::State>().inversion.value = 1;
    EXPECT_EQ(r.runChord(), (Notes{64, 67, 72}));
    // Extreme amounts, from a patch or from the input, must still give three notes.
    r.state<Inversion::State>().inversion.value = -2147483647 - 1;  // from a patch
    EXPECT_EQ(r.runChord().size(), 3u);
    r.feedInteger(1, -32768);
    EXPECT_EQ(r.runChord().size(), 3u);
}

TEST(ChordVoicing, SortsThenVoices) {
    struct Case {
        Notes chord;
        int32_t voicing;
        Notes result;
    };
    // The input is sorted before voicing. Voicing 2 lowers the third note an octave, 3 the second,
    // and 4 the first and third. A negative voicing acts like 0.
    const Case cases[] = {
        {{67, 60, 64}, 0, {60, 64, 67}},
        {{60, 64, 67, 71}, 2, {60, 64, 55, 71}},
        {{60, 64, 67, 71}, 3, {60, 52, 67, 71}},
        {{60, 64, 67, 71}, 4, {48, 64, 55, 71}},
        {{60, 64, 67, 72}, 1, {60, 64, 67, 68}},
        {{60, 72, 73}, 1, {60, 61, 62}},
        {{67, 60}, 3, {60, 67}},
        {{67, 60}, 2, {48, 67}},
        {{60}, 4, {60}},
        {{60, 64, 67, 71}, 99, {48, 64, 55, 71}},  // a patch value held to the last voicing
        {{67, 60, 64}, -5, {60, 64, 67}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::ChordVoicing);
        r.feedChord(0, c.chord);
        r.state<ChordVoicing::State>().voicing.value = c.voicing;
        EXPECT_EQ(r.runChord(), c.result) << c.voicing;
    }
}

TEST(ChordVoicing, FollowsItsModulationInput) {
    ChordRig r(NodeType::ChordVoicing);
    r.feedChord(0, {60, 64, 67, 71});
    // An input of 2 gives the same notes as a voicing of 2.
    r.feedInteger(1, 2);
    EXPECT_EQ(r.runChord(), (Notes{60, 64, 55, 71}));
}

TEST(ChordRange, FoldsIntoTheWindowAndSorts) {
    struct Case {
        Notes chord;
        int16_t lo, range;
        Notes result;
    };
    // Notes are moved by octaves into lo to lo + range. For 48 and 24, 36 goes up to 48, 79 down
    // to 67 and 90 down to 66. A range of 5 works as 48 to 60, and for 120 and 24, 83 goes up to
    // 131 with no clamp at 127.
    const Case cases[] = {
        {{36, 64, 79, 90}, 48, 24, {48, 64, 66, 67}},
        {{36, 64, 79, 90}, 48, 5, {48, 52, 55, 54}},  // below 13: a 12-semitone window
        {{0, 83}, 120, 24, {120, 131}},
    };
    for (const Case& c : cases) {
        ChordRig r(NodeType::ChordRange);
        r.feedChord(0, c.chord);
        r.feedInteger(1, c.lo);
        r.feedInteger(2, c.range);
        // The cases list notes in input order, while the node publishes them sorted, so the
        // expectation is sorted first.
        Notes sorted = c.result;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(r.runChord(), sorted) << c.lo << "+" << c.range;
    }
}

TEST(ChordShaping, NoChordEmptiesTheOutputAndLongChordsAreCut) {
    for (NodeType t : {NodeType::Inversion, NodeType::ChordVoicing, NodeType::ChordRange}) {
        ChordRig r(t);
        r.feedChord(0, {60, 64, 67});
        EXPECT_EQ(r.runChord().size(), 3u);
        r.unplug(0);
        // Unplugging the chord input empties the output rather than keeping the last chord.
        EXPECT_EQ(r.runChord().size(), 0u) << nodeTypeName(t);
        Notes many(20, 60);
        r.feedChord(0, many);
        // The rig claims all 20 notes in the list count, and the node publishes only 16.
        EXPECT_EQ(r.runChord().size(), 16u) << nodeTypeName(t);
    }
}

}  // namespace
}  // namespace vt
