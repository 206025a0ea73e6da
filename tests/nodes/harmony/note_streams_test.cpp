/*
 * Tests the nodes that turn gates and pitches into note streams and note streams back into lists,
 * gates or rescaled notes. NoteRig drives the gate-to-note makers and collects their events as
 * Note records of frame, note-off flag, note and velocity. ListRig feeds a NoteFeed into input 0,
 * runs the node and then clears the feed, so each event is seen in exactly one block. Some tests
 * set the global sample_rate to 44100 so that pulse lengths in frames can be checked, and restore
 * it afterwards. The panel tests call gui_ports directly with a hand-built port list.
 */
#include "nodes/harmony/note_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "nodes/common/frame.h"
#include "nodes/common/node_gui.h"
#include "nodes/control/note_rig.h"
#include "note_feed.h"

namespace vt::test {
namespace {

// The gate rises at frame 10 and falls at frame 100, giving a note-on there and a note-off with
// velocity 0.
TEST(NoteMaker, GateEdgesBecomeNotesAtTheirFrames) {
    NoteRig r(NodeType::NoteMaker);
    r.gate(0, [](size_t f) { return f >= 10 && f < 100; });
    r.integer(1, 60);
    EXPECT_EQ(r.notes(256), (std::vector<Note>{{10, false, 60, 100}, {100, true, 60, 0}}));
}

// Pitch entry 5 starts at frame 20, so the switch to 62 gives a note-off for 60 and a note-on for
// 62, both at frame 20.
TEST(NoteMaker, PitchChangeUnderAHighGateRetriggersAtThatEntry) {
    NoteRig r(NodeType::NoteMaker);
    r.gate(0, [](size_t) { return true; });
    int16_t* pitch = r.feedInteger(r.node, 1);
    for (size_t k = 0; k < integerEntries(); ++k) pitch[k] = k < 5 ? 60 : 62;
    EXPECT_EQ(r.notes(256), (std::vector<Note>{{0, false, 60, 100}, {20, true, 60, 0}, {20, false, 62, 100}}));
}

TEST(NoteMaker, VelocityAndPitchAreHeldToMidiRanges) {
    struct Case {
        float vel;
        int16_t pitch;
        uint8_t want_vel;
        uint8_t want_note;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Velocity 0.5 becomes 63, 1.2 is held to 127, and both -0.1 and NaN give 0; pitch -5 becomes
    // 0 and 200 becomes 127.
    for (const Case c : {Case{0.5f, -5, 63, 0}, Case{1.2f, 200, 127, 127}, Case{-0.1f, 60, 0, 60}, Case{nan, 60, 0, 60}}) {
        NoteRig r(NodeType::NoteMaker);
        r.gate(0, [](size_t f) { return f >= 4; });
        r.integer(1, c.pitch);
        r.control(2, c.vel);
        EXPECT_EQ(r.notes(256), (std::vector<Note>{{4, false, c.want_note, c.want_vel}})) << c.vel;
    }
}

// A pitch of 0 is what an unpacked list's missing lane reads as: under a
// high gate it starts nothing, and a note that meets it ends there.
TEST(NoteMaker, PitchZeroIsNoNote) {
    struct Case {
        const char* name;
        int16_t before, after;  // pitch before and from integer entry 5 on
        size_t gate_end;        // the gate is high from frame 0 to here
        std::vector<Note> want;
    };
    // A pitch arriving at entry 5 starts its note at frame 20 and it ends when the gate falls at
    // 100; a pitch leaving at frame 20 ends the note there; a pitch that arrives after the gate
    // fell starts nothing.
    const Case cases[] = {
        {"never a pitch", 0, 0, 100, {}},
        {"a pitch arrives under the gate", 0, 62, 100, {{20, false, 62, 100}, {100, true, 62, 0}}},
        {"the pitch goes", 60, 0, 100, {{0, false, 60, 100}, {20, true, 60, 0}}},
        {"a pitch after the gate fell", 0, 62, 10, {}},
    };
    for (const Case& c : cases) {
        NoteRig r(NodeType::NoteMaker);
        const size_t end = c.gate_end;
        r.gate(0, [end](size_t f) { return f < end; });
        int16_t* pitch = r.feedInteger(r.node, 1);
        for (size_t k = 0; k < integerEntries(); ++k) pitch[k] = k < 5 ? c.before : c.after;
        EXPECT_EQ(r.notes(256), c.want) << c.name;
    }
}

// A stale count of 3 in the output must be reset to 0 even though no gate is connected.
TEST(NoteMaker, UnconnectedGateWritesAnEmptyStream) {
    NoteRig r(NodeType::NoteMaker);
    NoteBuffer& b = r.pool().notes(r.node.outputs[0].buffer);
    b.count = 3;
    r.notes(256);
    EXPECT_EQ(b.count, 0);
}

// Voice j uses gate input 3j and pitch input 3j + 1; with a count of 2 the third voice's 62 is
// dropped, and events on the same frame come out in voice order.
TEST(PolyNoteMaker, VoicesWriteInVoiceOrderAndVoicesAboveTheCountAreIgnored) {
    NoteRig r(NodeType::PolyNoteMaker, 0);
    r.state<PolyNoteMaker::State>().voice_count.value = 2;
    for (size_t j = 0; j < 3; ++j) {
        r.gate(3 * j, [](size_t f) { return f >= 5; });
        r.integer(3 * j + 1, static_cast<int16_t>(60 + j));
    }
    EXPECT_EQ(r.notes(256), (std::vector<Note>{{5, false, 60, 100}, {5, false, 61, 100}}));
}

// Each voice in use shows its three inputs; in both cases the height is 3 × count + 2 and the
// output sits at height / 2 − 2, e.g. count 4 gives 12 inputs, height 14, output at 5.
TEST(PolyNoteMaker, PanelShowsTheInputsOfTheVoicesInUse) {
    struct Case {
        int32_t count;
        size_t shown;
        uint8_t height;
        float out_at;
    };
    for (const Case c : {Case{4, 12, 14, 5}, Case{1, 3, 5, 0.5f}}) {
        NodeHarness h;
        Node n = h.make(NodeType::PolyNoteMaker);
        n.stateAs<PolyNoteMaker::State>().voice_count.value = c.count;
        std::vector<GUIPort> ports;
        // One entry per input port, with the single output last so that ports.back() reads its
        // position.
        for (uint8_t i = 0; i < 48; ++i) ports.push_back({.index = i, .is_output = false});
        ports.push_back({.index = 0, .is_output = true});
        NodeGUI gui;
        gui.ports = ports;
        n.gui_ports(&gui, &n);
        size_t shown = 0;
        for (const GUIPort& p : gui.ports) shown += !p.is_output && p.visible;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(gui.height, c.height);
        EXPECT_FLOAT_EQ(gui.ports.back().position, c.out_at);
    }
}

// Gate input i plays note 60 + i, so inputs 0, 4 and 15 play 60, 64 and 75; events are grouped by
// input rather than sorted by frame, so input 0's frame 40 comes before input 4's frame 20.
TEST(DrumRackGatePack, PadsPlayFixedNotesGroupedByInput) {
    NoteRig r(NodeType::DrumRackGatePack);
    r.gate(4, [](size_t f) { return f >= 20 && f < 30; });
    r.gate(0, [](size_t f) { return f >= 40 && f < 50; });
    r.gate(15, [](size_t f) { return f >= 40 && f < 50; });
    EXPECT_EQ(r.notes(256), (std::vector<Note>{{40, false, 60, 100},
                                               {50, true, 60, 0},
                                               {20, false, 64, 100},
                                               {30, true, 64, 0},
                                               {40, false, 75, 100},
                                               {50, true, 75, 0}}));
}

// Holds a node with its Notes input fed on port 0 and its first output counted as connected;
// pitches reads the first integer entry of each list lane.
struct ListRig {
    NodeHarness h{256};
    Node n;
    NoteFeed notes;
    explicit ListRig(NodeType t) : n(h.make(t)), notes(h, n, 0) { n.outputs[0].connection_count = 1; }
    const ListBuffer& out() { return h.pool().list(n.outputs[0].kind, n.outputs[0].buffer); }
    void run() {
        NodeHarness::run(n);
        // Clearing after each run keeps the same events from being fed again in the next block.
        notes.clear();
    }
    std::vector<int16_t> pitches() {
        run();
        std::vector<int16_t> v;
        for (size_t i = 0; i < out().count; ++i) v.push_back(h.pool().integer(out().frames[0].lanes[i])[0]);
        return v;
    }
    std::vector<uint8_t> lane(size_t i) {
        const uint8_t* g = h.pool().gate(out().frames[0].lanes[i]);
        return {g, g + block_size};
    }
};

// 67 takes the slot 60 freed, so it lists before 64; a note-off on channel 5 leaves the channel 0
// note 64 sounding, and pause empties the list.
TEST(NotesToPitches, ListsSoundingNotesInSlotOrder) {
    ListRig r(NodeType::NotesToPitches);
    r.notes.on(0, 60).on(0, 64).off(0, 60).on(0, 67);
    EXPECT_EQ(r.pitches(), (std::vector<int16_t>{67, 64}));
    r.notes.off(0, 64, 5);
    EXPECT_EQ(r.pitches(), (std::vector<int16_t>{67, 64})) << "a note-off on another channel";
    r.n.pause(&r.n);
    EXPECT_TRUE(r.pitches().empty());
}

// Sixteen notes fill every slot; 90 replaces 40, the first held, in slot 0 while 41 stays in slot
// 1.
TEST(NotesToPitches, SeventeenthNoteReplacesTheLongestHeld) {
    ListRig r(NodeType::NotesToPitches);
    for (uint8_t i = 0; i < 16; ++i) r.notes.on(0, static_cast<uint8_t>(40 + i));
    r.run();
    r.notes.on(0, 90);
    const std::vector<int16_t> p = r.pitches();
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[0], 90);
    EXPECT_EQ(p[1], 41);
}

// At 44100 Hz a millisecond is 44.1 frames, so each pulse is high for 44 frames from its note-on;
// the note-off of 60 adds nothing, and a block with no notes lists no lanes.
TEST(NotesToGates, EachNoteOnStartsAMillisecondPulseOnItsOwnLane) {
    const float saved = sample_rate;
    sample_rate = 44100;
    ListRig r(NodeType::NotesToGates);
    r.notes.on(0, 60).on(10, 62).off(10, 60).on(10, 64);
    r.run();
    ASSERT_EQ(r.out().count, 3);
    const size_t starts[] = {0, 10, 10};
    for (size_t j = 0; j < 3; ++j) {
        const std::vector<uint8_t> g = r.lane(j);
        for (size_t f = 0; f < block_size; ++f)
            ASSERT_EQ(g[f], f >= starts[j] && f < starts[j] + 44 ? 1 : 0) << "lane " << j << " frame " << f;
    }
    r.run();
    EXPECT_EQ(r.out().count, 0);
    sample_rate = saved;
}

// A pulse starting at frame 250 is high for the last 6 frames of the block and for frames 0 to 37
// of the next, 44 frames in all.
TEST(NotesToGates, PulseCarriesIntoTheNextBlock) {
    const float saved = sample_rate;
    sample_rate = 44100;
    ListRig r(NodeType::NotesToGates);
    r.notes.on(250, 60);
    r.run();
    EXPECT_EQ(r.lane(0)[249], 0);
    EXPECT_EQ(r.lane(0)[250], 1);
    r.run();
    ASSERT_EQ(r.out().count, 1);
    EXPECT_EQ(r.lane(0)[37], 1);
    EXPECT_EQ(r.lane(0)[38], 0);
    sample_rate = saved;
}

// Amount 1 moves velocity 20 fully to 100, amount 0.5 moves 64 halfway to 82, and amount 0 keeps
// 127 but lifts 0 to 1; the note-off must pass through unchanged, byte for byte.
TEST(VelocityNormalizer, PullsNoteOnVelocitiesTowardTheTarget) {
    struct Case {
        float amount;
        uint8_t in;
        uint8_t out;
    };
    for (const Case c : {Case{1, 20, 100}, Case{0.5f, 64, 82}, Case{0, 0, 1}, Case{0, 127, 127}}) {
        ListRig r(NodeType::VelocityNormalizer);
        r.n.stateAs<VelocityNormalizer::State>().amount.value = c.amount;
        r.notes.on(3, 60, c.in, 2).off(9, 60, 2);
        NodeHarness::run(r.n);
        const NoteBuffer& b = r.h.pool().notes(r.n.outputs[0].buffer);
        ASSERT_EQ(b.count, 2);
        EXPECT_EQ(b.events[0].velocity, c.out) << c.amount << " " << int(c.in);
        EXPECT_EQ(b.events[0].channel, 2);
        EXPECT_EQ(b.events[0].frame, 3);
        EXPECT_EQ(std::memcmp(&b.events[1], &r.notes.b->events[1], sizeof(NoteEvent)), 0) << "note-off byte for byte";
    }
}

// Whatever the amount, NaN or either infinity, the result stays a valid note-on velocity from 1 to
// 127.
TEST(VelocityNormalizer, NonFiniteKnobsNeverGiveAnOutOfRangeVelocity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float amount : {nan, inf, -inf}) {
        const uint8_t v = VelocityNormalizer::normalized(100, amount, 50);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 127);
    }
}

}  // namespace
}  // namespace vt::test
