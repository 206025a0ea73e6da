#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "nodes/common/sequence_stores.h"
#include "nodes/common/step_sequence_edits.h"
#include "nodes/control/note_rig.h"
#include "nodes/control/players.h"
#include "patch/document.h"

namespace vt {
namespace {

struct StepSequenceEdits : ::testing::Test {
    SequenceStores& edit = sequenceStores();
    void SetUp() override { resetStores(edit); }
    void TearDown() override {
        resetStores(edit);
        publishSequenceStores();
    }
    static std::string nameOf(const StepSequence& q) { return {q.name, q.name_len}; }
};

TEST_F(StepSequenceEdits, CreatingTakesTheFirstFreeSlotAndNamesItAfterTheSlot) {
    setStoreName(edit.step_sequences[3].name, edit.step_sequences[3].name_len, "Seq 1");
    edit.step_sequences[3].in_use = true;
    edit.step_sequences[0].channels[2].velocities[9] = 50;  // left over in a free slot
    EXPECT_EQ(createStepSequence(edit), 0u);
    const StepSequence& q = edit.step_sequences[0];
    EXPECT_EQ(nameOf(q), "Seq 1");  // the same name as slot 3: nothing compares them
    EXPECT_EQ(q.channels[2].velocities[9], 0);
    EXPECT_EQ(q.num_channels, 8);
    EXPECT_EQ(createStepSequence(edit), 1u);
    EXPECT_EQ(createStepSequence(edit), 2u);
    EXPECT_EQ(createStepSequence(edit), 4u);
    EXPECT_EQ(nameOf(edit.step_sequences[4]), "Seq 5");
    for (size_t i = 5; i < kStepSequenceSlots; ++i) ASSERT_EQ(createStepSequence(edit), i);
    EXPECT_EQ(nameOf(edit.step_sequences[31]), "Seq 32");
    EXPECT_EQ(createStepSequence(edit), std::nullopt);
}

// A patch's sequence with values no edit makes: what the tab and the players
// meet is held to the ranges they assume.
TEST_F(StepSequenceEdits, ALoadedSequenceIsHeldToTheEditorsRanges) {
    const std::string channel_200 =
        "{\"steps\":[{\"velocity\":200},{\"velocity\":5}],\"length\":200,\"note\":200,\"velocity_rand\":250,"
        "\"timing_rand\":128}";
    const std::string channel_0 = "{\"steps\":[],\"length\":0,\"note\":64}";
    struct Case {
        int num_channels, group_size;
        uint8_t want_channels, want_group;
    } cases[] = {{40, 4, 16, 4}, {0, 0, 1, 4}, {3, 20, 3, 8}, {16, 1, 16, 2}};
    for (const Case& c : cases) {
        const std::string text =
            "{\"version\":1,\"graph_data\":{\"nodes\":[],\"connections\":[],\"node_count\":0,\"connection_count\":0},"
            "\"layout_data\":[],\"step_sequences_data\":[{\"name\":\"s\",\"channels\":[" + channel_200 + "," +
            channel_0 + "],\"num_channels\":" + std::to_string(c.num_channels) +
            ",\"group_size\":" + std::to_string(c.group_size) + "}]}";
        testing::internal::CaptureStderr();
        auto doc = deserializeGraphState(text);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(doc.has_value()) << errorName(doc.error());
        documentToStores(*doc, edit);
        const StepSequence& q = edit.step_sequences[0];
        EXPECT_TRUE(q.in_use);
        EXPECT_EQ(q.num_channels, c.want_channels) << c.num_channels;
        EXPECT_EQ(q.group_size, c.want_group) << c.group_size;
        EXPECT_EQ(q.channels[0].length, kChannelSteps);
        EXPECT_EQ(q.channels[0].note, 127);
        EXPECT_EQ(q.channels[0].velocities[0], 127);
        EXPECT_EQ(q.channels[0].velocities[1], 5);
        EXPECT_EQ(q.channels[0].velocity_rand, 127);
        EXPECT_EQ(q.channels[0].timing_rand, 127);
        EXPECT_EQ(q.channels[1].length, 1);
        EXPECT_EQ(q.channels[1].note, 64);
    }
}

TEST_F(StepSequenceEdits, AllLengthsReachOnlyTheChannelsShown) {
    StepSequence& q = edit.step_sequences[*createStepSequence(edit)];
    q.num_channels = 3;
    setAllStepLengths(q, 200);
    EXPECT_EQ(q.channels[2].length, kChannelSteps);
    EXPECT_EQ(q.channels[3].length, 16);
    setAllStepLengths(q, 0);
    EXPECT_EQ(q.channels[0].length, 1);
}

// The editor edits while a player plays: a Step Sequencer node runs block
// after block on this thread while another thread makes edits of many fields
// (every channel's length at once, as the ruler's handle does, and every
// step of every channel repainted) and publishes after each. Within one
// published state all channels share one length and every step one
// velocity, so at every clock edge all 16 channels sound one velocity; an
// edit seen half applied would sound two, or fewer than 16 notes.
TEST_F(StepSequenceEdits, APlayerOnlyEverSeesWholeEdits) {
    StepSequence& q = edit.step_sequences[*createStepSequence(edit)];
    q.num_channels = kStepChannels;
    for (StepChannel& ch : q.channels) std::fill(std::begin(ch.velocities), std::end(ch.velocities), uint8_t{1});
    publishSequenceStores();

    test::NoteRig rig{NodeType::StepSequencer};
    auto& st = rig.state<StepSequencer::State>();
    std::memcpy(st.sequence_name, "Seq 1", 5);
    st.sequence_name_len = 5;
    rig.gate(0, [](size_t t) { return t % 8 < 4; });  // 32 clock edges a block

    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int k = 0; k < 4000; ++k) {
            setAllStepLengths(q, static_cast<uint8_t>(1 + (k * 7) % 64));
            for (StepChannel& ch : q.channels)
                for (uint8_t& v : ch.velocities) v = static_cast<uint8_t>(1 + k % 127);
            publishSequenceStores();
        }
        done = true;
    });
    size_t edges = 0, torn = 0, blocks = 0;
    while (!done.load() || blocks < 20) {
        std::map<size_t, std::vector<uint8_t>> by_frame;
        for (const test::Note& n : test::onsOf(rig.notes(256))) by_frame[n.frame].push_back(n.velocity);
        for (const auto& [frame, velocities] : by_frame) {
            ++edges;
            bool whole = velocities.size() == kStepChannels;
            for (uint8_t v : velocities) whole &= v == velocities[0];
            torn += !whole;
        }
        ++blocks;
    }
    editor.join();
    EXPECT_GT(edges, 0u);
    EXPECT_EQ(torn, 0u);
}

}  // namespace
}  // namespace vt
