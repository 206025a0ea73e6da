#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "nodes/common/lists.h"
#include "nodes/common/random.h"
#include "nodes/control/patterns.h"
#include "note_rig.h"

namespace vt {
namespace {

using test::Note;
using test::NoteRig;
using test::SignalRig;

// A 10-frame pulse every 1000 frames, the first at frame 0.
bool everyThousand(size_t t) { return t % 1000 < 10; }

// The pulses (1-based) on which the output went high, over `count` pulses.
std::vector<size_t> hitPulses(SignalRig& rig, size_t count) {
    const auto g = rig.gates(count * 1000 - 500);
    std::vector<size_t> hits;
    for (size_t p = 0; p < count; ++p)
        if (g[p * 1000]) hits.push_back(p + 1);
    return hits;
}

TEST(EuclideanNode, SpreadsHitsOverTheSteps) {
    struct Case {
        int32_t steps, hits, rotation;
        std::vector<size_t> want;  // over 16 pulses
    };
    const Case cases[] = {
        {8, 3, 0, {2, 5, 7, 10, 13, 15}},
        {8, 3, 1, {3, 6, 8, 11, 14, 16}},
        {8, 3, 31, {1, 4, 6, 9, 12, 14}},  // acts as 7
        {8, 0, 0, {}},
        {16, 20, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {0, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},  // steps held to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << "/" << c.hits << "/" << c.rotation);
        SignalRig rig(NodeType::Euclidean);
        auto& s = rig.state<Euclidean::State>();
        s.steps.value = c.steps;
        s.hits.value = c.hits;
        s.rotation.value = c.rotation;
        rig.gate(0, everyThousand);
        EXPECT_EQ(hitPulses(rig, 16), c.want);
    }
}

TEST(EuclideanNode, WithoutItsOwnClockItIsSilentWhileTheGlobalClockRuns) {
    SignalRig rig(NodeType::Euclidean);
    rig.state<Euclidean::State>().hits.value = 8;
    rig.global_clock = true;
    for (uint8_t g : rig.gates(60000)) ASSERT_EQ(g, 0);
}

TEST(EuclideanNode, AResetHeldHighRestartsEveryBlock) {
    SignalRig rig(NodeType::Euclidean);
    rig.state<Euclidean::State>().hits.value = 8;  // every step a hit
    rig.gate(0, [](size_t t) { return t % 64 < 8; });
    rig.gate(1, [](size_t) { return true; });
    rig.gates(256 * 4);
    EXPECT_EQ(rig.state<Euclidean::State>().position, 4u);  // 4 pulses since frame 0 of the last block
}

struct ShiftRegTest : ::testing::Test {
    SignalRig rig{NodeType::ShiftReg};
    ShiftReg::State& s() { return rig.state<ShiftReg::State>(); }
    std::vector<uint8_t*> gates;
    void SetUp() override {
        rig.resolve(rig.node, PortKind::ControlList);
        for (size_t k = 0; k < 5; ++k) gates.push_back(rig.feedGate(rig.node, k));
        s().num_steps.value = 4;
    }
    // A one-frame rise of gate input k at frame 0, then one block.
    void pulse(size_t k) {
        gates[k][0] = 1;
        rig.run(256, [](size_t, size_t) {});
        gates[k][0] = 0;
        rig.run(256, [](size_t, size_t) {});
    }
};

TEST_F(ShiftRegTest, UpAndDownWrapAroundTheStageCount) {
    std::vector<int32_t> seen;
    for (int k = 0; k < 5; ++k) {
        pulse(0);
        seen.push_back(s().position);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 0, 1}));
    pulse(3);
    pulse(1);
    EXPECT_EQ(s().position, 3);  // Down from 0
}

TEST_F(ShiftRegTest, OutputsShowTheSnapshotsFromThePositionOn) {
    ListBuffer* in_list = &rig.pool().list(PortKind::ControlList, rig.feed(rig.node, 5, PortKind::ControlList));
    for (size_t o = 0; o < 8; ++o) rig.node.outputs[o].connection_count = 1;
    for (uint16_t stage = 0; stage < 4; ++stage) {
        const uint16_t lanes[2] = {uint16_t(100 + stage), 7};
        writeConstantLanes(*in_list, lanes, 2);
        pulse(4);  // sample into the current stage
        pulse(0);  // then move up
    }
    pulse(0);  // position 1
    const auto lane0 = [&](size_t o) { return listOut(rig.node, o).frames[100].lanes[0]; };
    EXPECT_EQ(lane0(0), 101);
    EXPECT_EQ(lane0(1), 102);
    EXPECT_EQ(lane0(2), 103);
    EXPECT_EQ(lane0(3), 100);
    EXPECT_EQ(listOut(rig.node, 3).count, 2);
    EXPECT_EQ(listOut(rig.node, 4).count, 0);  // above the stage count: not written
    // A stage count from a patch outside 1..8 is held, and a position left
    // above a lowered count never reads past the stages.
    s().num_steps.value = 99;
    s().position = 7;
    pulse(3);
    s().num_steps.value = 0;
    pulse(4);
    s().num_steps.value = 2;
    s().position = 7;
    rig.run(256, [](size_t, size_t) {});
    EXPECT_EQ(listOut(rig.node, 0).count, 0);                       // stage 7, never sampled
    EXPECT_EQ(listOut(rig.node, 1).frames[0].lanes[0], 103);        // then stage 0, sampled last
}

TEST(RandIntSeqNode, ChoosesByWeight) {
    GlobalRandom::seed(12345);
    {
        SignalRig rig(NodeType::RandIntSeq);
        auto& s = rig.state<RandIntSeq::State>();
        for (ModParam& w : s.probabilities) w.value = 0;
        s.current_value = 42;
        rig.gate(0, everyThousand);
        for (size_t t = 0; t < 100; ++t)
            rig.run(1000, [&](size_t, size_t i) { ASSERT_EQ(rig.integerOut(rig.node, 0)[i / 4], 42); });
    }
    {
        SignalRig rig(NodeType::RandIntSeq);
        auto& s = rig.state<RandIntSeq::State>();
        for (ModParam& w : s.probabilities) w.value = NAN;  // counts as 0
        s.probabilities[3].value = 1;
        s.probabilities[9].value = 3;  // held to 1
        s.values[9].value = 500;       // held to 127
        rig.gate(0, everyThousand);
        std::map<int16_t, int> counts;
        rig.run(2000 * 1000, [&](size_t t, size_t i) {
            if (t % 1000 == 500) ++counts[rig.integerOut(rig.node, 0)[i / 4]];
        });
        EXPECT_EQ(counts.size(), 2u);
        EXPECT_NEAR(counts[3] / 2000.0, 0.5, 0.05);
        EXPECT_NEAR(counts[127] / 2000.0, 0.5, 0.05);
    }
}

struct NoteLooperTest : ::testing::Test {
    NoteRig rig{NodeType::NoteLooper};
    NoteLooper::State& s() { return rig.state<NoteLooper::State>(); }
    NoteBuffer* in = nullptr;
    std::vector<uint8_t*> gates;
    void SetUp() override {
        in = &rig.pool().notes(rig.feed(rig.node, 0, PortKind::Note));
        for (size_t k = 1; k < 5; ++k) gates.push_back(rig.feedGate(rig.node, k));
        rig.disconnect(4);  // Sync unconnected: requests act at once
    }
    // One block with a rise of gate input k (1 Rec, 2 Play, 3 Clear) at frame 10,
    // and the given input events.
    std::vector<Note> block(int gate = 0, std::vector<NoteEvent> events = {}) {
        in->count = 0;
        for (const NoteEvent& e : events) in->events[in->count++] = e;
        for (uint8_t* g : gates) std::fill_n(g, block_size, 0);
        if (gate) std::fill_n(gates[gate - 1] + 10, 5, 1);
        return rig.notes(256);
    }
};

TEST_F(NoteLooperTest, RecordingThenRecPlaysTheLoopAndPlayStopsItWithNoteOffs) {
    block(1);  // Rec: recording
    EXPECT_EQ(s().looper_state, NoteLooper::Recording);
    const auto passed = block(0, {{20, 0, 60, 90, 3}});
    ASSERT_EQ(passed.size(), 1u);  // passed through while recording
    block();
    block(1);  // Rec again: the loop is 3 blocks long and plays
    EXPECT_EQ(s().looper_state, NoteLooper::Playing);
    EXPECT_EQ(s().loop_length, 3u * 256);
    EXPECT_EQ(s().has_loop, 1);
    std::vector<Note> played;
    for (int k = 0; k < 6; ++k)
        for (const Note& n : block()) played.push_back(n);
    ASSERT_EQ(played.size(), 2u);  // 256 + 20 frames into each pass
    EXPECT_EQ(played[1].frame - played[0].frame, 3u * 256);
    EXPECT_EQ(played[0].note, 60);
    EXPECT_EQ(played[0].velocity, 90);
    EXPECT_EQ(s().sounding_notes[60], 1);
    const auto stopped = block(2);  // Play: note-offs for what sounds, then Idle
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped[0], (Note{rig.now - 256 + 10, true, 60, 0}));
    EXPECT_EQ(s().looper_state, NoteLooper::Idle);
    EXPECT_EQ(s().play_lamp, 0);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(block().empty());
    block(2);  // Play again from the start of the loop
    EXPECT_EQ(s().looper_state, NoteLooper::Playing);
}

TEST_F(NoteLooperTest, ClearEndsTheLoopAndPauseForgetsItWithoutNoteOffs) {
    block(1);
    block(0, {{0, 0, 64, 100, 0}});
    block(1);
    block();
    block();
    EXPECT_EQ(s().sounding_notes[64], 1);
    const auto cleared = block(3);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(cleared[0].off);
    EXPECT_EQ(s().has_loop, 0);
    EXPECT_EQ(s().looper_state, NoteLooper::Idle);

    block(1);
    block(0, {{0, 0, 64, 100, 0}});
    block(1);
    block();
    rig.node.pause(&rig.node);
    EXPECT_EQ(s().looper_state, NoteLooper::Idle);
    EXPECT_EQ(s().event_count, 0u);
    EXPECT_TRUE(block().empty());
}

}  // namespace
}  // namespace vt
