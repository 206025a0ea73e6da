/*
 * Tests the Sequencer, MatrixSequencer and ControlSequencer nodes by clocking them with gate spans
 * and checking step position, pitch, gate and control outputs. SequencerRig runs one block at a
 * time. After each block it reads the Sequencer's note buffer and turns block-relative event
 * frames into absolute frames. This lets a whole run's notes be compared as one vector of Note
 * values, with velocity zeroed on note-offs. Cases include values from a patch outside the
 * expected ranges, which must be held to valid steps, notes and grid cells.
 */
#include "nodes/control/sequencers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/global_buffers.h"
#include "nodes/common/edges.h"
#include "nodes/common/notes.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::SignalRig;

// A gate high over [from, to) of absolute frames, for each pair.
std::function<bool(size_t)> highAt(std::vector<std::pair<size_t, size_t>> spans) {
    // The spans are captured by value, so the returned function does not depend on the caller's
    // vector.
    return [spans](size_t t) {
        for (auto [a, b] : spans)
            if (t >= a && t < b) return true;
        return false;
    };
}

struct Note {
    size_t frame;  // absolute
    bool off;
    uint8_t note, velocity;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of notes.
    bool operator==(const Note&) const = default;
};

// A Sequencer with its notes output cabled, recording gate, pitch and notes.
struct SequencerRig : SignalRig {
    std::vector<uint8_t> gate_out;
    std::vector<int16_t> pitch;
    std::vector<Note> notes;

    // Output 2 is the notes output. Marking it as having one connection is what makes the notes
    // recorded below appear.
    SequencerRig() : SignalRig(NodeType::Sequencer, 48000, 64) { node.outputs[2].connection_count = 1; }
    Sequencer::State& s() { return state<Sequencer::State>(); }
    // One block at a time, so each block's notes are read.
    void playBlocks(size_t blocks) {
        for (size_t k = 0; k < blocks; ++k) {
            // `now` is read before the block runs, because event frames in the buffer are relative
            // to the block's start.
            const size_t start = now;
            run(block_size, [&](size_t, size_t i) {
                gate_out.push_back(gateOut(node, 0)[i]);
                // The pitch output has one entry per 4 frames, so frame i reads entry i/4.
                pitch.push_back(integerOut(node, 1)[i / 4]);
            });
            const NoteBuffer& b = pool().notes(node.outputs[2].buffer);
            for (size_t e = 0; e < b.count; ++e)
                notes.push_back({start + b.events[e].frame, isNoteOff(b.events[e]), b.events[e].note,
                                 isNoteOff(b.events[e]) ? uint8_t(0) : b.events[e].velocity});
        }
    }
    std::vector<size_t> gateFrames() const {
        std::vector<size_t> v;
        for (size_t i = 0; i < gate_out.size(); ++i)
            if (gate_out[i]) v.push_back(i);
        return v;
    }
};

TEST(Sequencer, StepOnePlaysFirstWithAOneFrameGateAndANoteUntilTheClockFalls) {
    SequencerRig rig;
    // Only steps 1 and 2 are on. Root 48 plus offset 3 gives note 51 at the rise at frame 10, and
    // 48 + 7 gives note 55 at frame 70. Each note ends when the clock falls, at frame 30 or 75.
    rig.s().steps[1].value = rig.s().steps[2].value = true;
    rig.s().pitches[1].value = 3;
    rig.s().pitches[2].value = 7;
    rig.gate(0, highAt({{10, 30}, {70, 75}, {100, 110}}));
    rig.integer(1, 48);
    rig.playBlocks(2);
    EXPECT_EQ(rig.gateFrames(), (std::vector<size_t>{10, 70}));  // step 3 (off) at 100 stays silent
    EXPECT_EQ(rig.notes, (std::vector<Note>{{10, false, 51, 127}, {30, true, 51, 0},
                                            {70, false, 55, 127}, {75, true, 55, 0}}));
    EXPECT_EQ(rig.pitch[7], 48);    // nothing fired yet: root + step 0's offset
    EXPECT_EQ(rig.pitch[120], 55);  // the off step keeps the pitch of step 2
    EXPECT_EQ(rig.s().current_step, 3u);
}

TEST(Sequencer, ResetAloneGoesBackToStepZeroAndWithTheClockPlaysIt) {
    struct Case {
        size_t reset_at, clock_at;
        uint64_t step;
    };
    // If reset comes alone at frame 10, the step is 0 and the clock at frame 40 then advances it
    // to 1. If reset and clock come together at frame 40, step 0 itself is played. In both cases
    // the gate fires once, at the clock frame.
    for (const Case c : {Case{10, 40, 1}, Case{40, 40, 0}}) {
        SequencerRig rig;
        rig.s().current_step = 7;
        for (auto& st : rig.s().steps) st.value = true;
        rig.gate(0, highAt({{c.clock_at, c.clock_at + 5}}));
        rig.gate(2, highAt({{c.reset_at, c.reset_at + 5}}));
        rig.playBlocks(1);
        EXPECT_EQ(rig.s().current_step, c.step);
        EXPECT_EQ(rig.gateFrames(), std::vector<size_t>{c.clock_at});
    }
}

TEST(Sequencer, TheStepsInputAddsToTheCountHeldToTwoToSixteen) {
    struct Case {
        int16_t steps_in;
        int32_t num_steps;
        std::vector<uint64_t> walk;
    };
    // Inputs 3 and 4 are added to the knob count, and the total is held to 2–16. For example, −20
    // + 16 and −3 + 4 both become 2, so the walk alternates 1, 0. 5 + 16 and 999 are held to 16.
    const Case cases[] = {
        {-20, 16, {1, 0, 1, 0}},
        {5, 16, {1, 2, 3, 4}},
        {0, 999, {1, 2, 3, 4}},  // a count from a patch
        {-3, 4, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SequencerRig rig;
        rig.s().num_steps.value = c.num_steps;
        rig.integer(3, c.steps_in);
        // Starting from step 0, each block's rise at frame 0 advances the step before the block's
        // state is read.
        rig.gate(0, [](size_t t) { return t % 64 < 2; });  // one rise a block
        std::vector<uint64_t> walk;
        for (int k = 0; k < 4; ++k) {
            rig.run(64, [](size_t, size_t) {});
            walk.push_back(rig.s().current_step);
        }
        EXPECT_EQ(walk, c.walk) << c.steps_in;
    }
}

TEST(Sequencer, PitchesAreHeldToNoteNumbers) {
    struct Case {
        int16_t root;
        int32_t offset;
        int16_t want;
    };
    // Root plus offset is held to 0–127. The INT32_MAX and INT32_MIN cases require this sum not to
    // wrap.
    for (const Case c : {Case{120, 24, 127}, Case{5, -24, 0}, Case{60, INT32_MAX, 127}, Case{60, INT32_MIN, 0}}) {
        SequencerRig rig;
        rig.s().steps[1].value = true;
        rig.s().pitches[1].value = c.offset;
        rig.integer(1, c.root);
        rig.gate(0, highAt({{4, 8}}));
        rig.playBlocks(1);
        EXPECT_EQ(rig.pitch.back(), c.want);
        // The clock span from frame 4 to 8 gives one note-on and one note-off.
        ASSERT_EQ(rig.notes.size(), 2u);
        EXPECT_EQ(rig.notes[0].note, c.want);
    }
}

TEST(Sequencer, WithEverythingUnconnectedItFollowsTheGlobalClockSilently) {
    SequencerRig rig;
    rig.global_clock = true;
    size_t rises = 0;
    uint8_t prev = 0;
    for (int k = 0; k < 800; ++k) {
        rig.playBlocks(1);
        // Rises are counted frame by frame from the same global clock buffer that the node reads.
        for (size_t i = 0; i < 64; ++i) rises += risingEdge(prev, globalClockBuffer[i]) ? 1 : 0;
    }
    ASSERT_GE(rises, 2u);
    EXPECT_EQ(rig.s().current_step, rises);
    EXPECT_TRUE(rig.gateFrames().empty());
    EXPECT_TRUE(rig.notes.empty());
    // With the root input unconnected, the pitch stays at 60 throughout.
    EXPECT_EQ(std::set<int16_t>(rig.pitch.begin(), rig.pitch.end()), std::set<int16_t>{60});
}

TEST(Sequencer, TheThirtyThirdEventOfABlockIsDropped) {
    SequencerRig rig;
    for (auto& st : rig.s().steps) st.value = true;
    rig.gate(0, [](size_t t) { return t % 2 == 0; });  // a rise every other frame
    rig.playBlocks(1);
    // 32 rises and 32 falls in one block would make 64 events. Only the first 32 are kept, so
    // notes[31] is the note-off at frame 31.
    ASSERT_EQ(rig.notes.size(), 32u);  // 64 would be made: on at each rise, off at each fall
    EXPECT_EQ(rig.notes[31], (Note{31, true, rig.notes[30].note, 0}));
}

TEST(Sequencer, PauseEndsTheSoundingNoteAtTheNextBlock) {
    SequencerRig rig;
    rig.s().steps[1].value = true;
    // Step 1 is on, so the single rise at frame 0 plays it.
    rig.gate(0, [](size_t) { return true; });  // held high: one rise only
    rig.integer(1, 60);
    rig.playBlocks(1);
    EXPECT_EQ(rig.notes, (std::vector<Note>{{0, false, 60, 127}}));
    rig.node.pause(&rig.node);
    rig.notes.clear();
    rig.playBlocks(1);
    // The note-off first, then the clock, high as play resumes, counts as a rise.
    ASSERT_EQ(rig.notes.size(), 1u);
    EXPECT_EQ(rig.notes[0], (Note{64, true, 60, 0}));
    // Step 2 is off, so this rise makes no new note.
    EXPECT_EQ(rig.s().current_step, 2u);
    rig.node.pause(&rig.node);  // nothing sounding: nothing to end
    rig.notes.clear();
    rig.playBlocks(1);
    EXPECT_TRUE(rig.notes.empty());
}

TEST(MatrixSequencer, MovesWrapAndResetsWin) {
    struct Case {
        const char* name;
        uint64_t x, y;
        std::vector<size_t> inputs;  // rising together at frame 5
        uint64_t want_x, want_y;
    };
    // The inputs are 0 left, 1 right, 2 up, 3 down, 5 horizontal reset and 6 vertical reset, with
    // input 4 as the integer root. Up increases y and wraps 7 to 0, while down wraps 0 to 7. Left
    // and right together cancel out. Positions outside the grid are held to 7, 7.
    const Case cases[] = {
        {"left at column 0", 0, 3, {0}, 7, 3},
        {"up at row 7", 2, 7, {2}, 2, 0},
        {"down at row 0", 2, 0, {3}, 2, 7},
        {"right at column 7", 7, 1, {1}, 0, 1},
        {"hrst with left", 4, 4, {5, 0}, 0, 4},
        {"vrst with up", 4, 4, {6, 2}, 4, 0},
        {"left and right", 4, 4, {0, 1}, 4, 4},
        {"from a patch outside the grid", 99, 1u << 31, {}, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalRig rig(NodeType::MatrixSequencer, 48000, 64);
        auto& s = rig.state<MatrixSequencer::State>();
        s.current_x = c.x;
        s.current_y = c.y;
        // Cell (x, y) is stored at x·8 + y. Giving only the expected cell an offset of 5 makes the
        // output 40 + 5 = 45 confirm the position.
        s.pitches[c.want_x * 8 + c.want_y].value = 5;
        // The idle inputs are connected but held low, so the right input does not fall back to the
        // global clock.
        for (size_t in = 0; in < 7; ++in)
            if (in != 4) rig.gate(in, [](size_t) { return false; });
        for (size_t in : c.inputs) rig.gate(in, [](size_t t) { return t >= 5; });
        rig.integer(4, 40);
        rig.run(64, [](size_t, size_t) {});
        EXPECT_EQ(s.current_x, c.want_x);
        EXPECT_EQ(s.current_y, c.want_y);
        // Entry 15 is the last of the block's 16 integer entries.
        EXPECT_EQ(rig.integerOut(rig.node, 0)[15], 45);
        size_t lit = 0;
        for (uint8_t a : s.cell_lamps) lit += a;
        EXPECT_EQ(lit, 1u);
        EXPECT_TRUE(s.cell_lamps[c.want_x * 8 + c.want_y]);
    }
}

TEST(MatrixSequencer, AnUnconnectedRightFollowsTheGlobalClock) {
    SignalRig rig(NodeType::MatrixSequencer, 48000, 64);
    rig.global_clock = true;
    size_t rises = 0;
    uint8_t prev = 0;
    rig.run(24000 * 2 + 64, [&](size_t, size_t i) { rises += risingEdge(prev, globalClockBuffer[i]) ? 1 : 0; });
    ASSERT_GE(rises, 2u);
    // Each global clock rise moves the position one column right, wrapping after 8 columns.
    EXPECT_EQ(rig.state<MatrixSequencer::State>().current_x, rises % 8);
    EXPECT_EQ(rig.integerOut(rig.node, 0)[0], 60);
}

TEST(ControlSequencer, RangeSwitchMapsTheValues) {
    for (bool bipolar : {false, true}) {
        SignalRig rig(NodeType::ControlSequencer, 48000, 64);
        auto& s = rig.state<ControlSequencer::State>();
        s.bipolar_range.value = bipolar;
        // The clock rises at 0, 8, 16, …, so out[8k+1] shows step k+1. Unipolar maps a value v to
        // (v + 1) / 2, so −1 becomes 0 and NaN, played as 0, becomes 0.5.
        s.values[1] = -1;
        s.values[2] = 0;
        s.values[3] = 1;
        s.values[4] = NAN;       // from a patch: plays as 0
        s.values[5] = INFINITY;  // held to 1
        rig.gate(0, [](size_t t) { return t % 8 < 2; });
        const std::vector<float> out = rig.controls(40);
        const std::vector<float> want = bipolar ? std::vector<float>{-1, 0, 1, 0, 1}
                                                : std::vector<float>{0, 0.5f, 1, 0.5f, 1};
        for (size_t k = 0; k < want.size(); ++k) EXPECT_FLOAT_EQ(out[8 * k + 1], want[k]) << k;
    }
}

TEST(ControlSequencer, ResetActsAtOnceAndALoweredCountActsAtTheNextClock) {
    SignalRig rig(NodeType::ControlSequencer, 48000, 64);
    auto& s = rig.state<ControlSequencer::State>();
    // Step k holds k/16, so the output shows which step is current.
    for (size_t k = 0; k < 16; ++k) s.values[k] = float(k) / 16;
    s.current_step = 10;
    s.num_steps.value = 4;
    rig.gate(0, highAt({{20, 22}, {40, 42}}));
    rig.gate(1, highAt({{40, 42}}));  // reset with the clock: the clock is ignored
    const std::vector<float> out = rig.controls(64);
    EXPECT_FLOAT_EQ(out[19], 10.0f / 16);
    EXPECT_FLOAT_EQ(out[20], 3.0f / 16);  // 11 mod 4
    EXPECT_FLOAT_EQ(out[40], 0);
    s.num_steps.value = 0;  // from a patch
    // This second block has no clock rise, so the step that the reset at frame 40 left at 0 must
    // survive a count of 0.
    rig.controls(64);
    EXPECT_EQ(s.current_step, 0u);
}

}  // namespace
}  // namespace vt
