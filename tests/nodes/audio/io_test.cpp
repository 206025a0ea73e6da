/*
 * Tests the audio input and output nodes and the channel choices their dropdowns offer.
 * DeviceChannels sets the device's output and input counts on the shared activeStreamConfig and
 * puts the old config back when it goes out of scope. Choice values 0 to 7 name stereo pairs and 8
 * + k names mono channel k + 1. The ChannelClaims fixture advances the global claim tables and
 * then runs each node's panel hook, in the same order the canvas uses, so a clash between two
 * nodes is settled the way a live frame would settle it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stream_config.h"
#include "nodes/audio/io.h"
#include "nodes/audio/node_rig.h"

namespace vt {
namespace {

using test::NodeRig;

// Copies the first choice_count labels into strings, so a whole list can be compared with one
// EXPECT_EQ.
std::vector<std::string> offered(const ChannelChoiceList& l) {
    return {l.choice_texts, l.choice_texts + l.choice_count};
}

// Sets the device channel counts the nodes see for one test.
struct DeviceChannels {
    // Captured when the object is built, before the constructor body changes the config, so the
    // destructor restores what the test found.
    AudioStreamConfig saved = activeStreamConfig;
    DeviceChannels(uint32_t outputs, uint32_t inputs) {
        activeStreamConfig.output_channels = outputs;
        activeStreamConfig.input_channels = inputs;
        activeStreamConfig.duplex = true;
    }
    ~DeviceChannels() { activeStreamConfig = saved; }
};

TEST(AudioChannelChoices, OfferedAsFarAsTheDeviceHasChannels) {
    struct Case {
        uint32_t channels;
        std::vector<std::string> want;
    };
    // An odd channel count leaves its last channel as a mono choice with no pair, as the 3-channel
    // case shows; zero channels offers nothing.
    const Case cases[] = {
        {1, {"1 Mono"}},
        {2, {"1-2 Stereo", "1 Mono", "2 Mono"}},
        {3, {"1-2 Stereo", "1 Mono", "2 Mono", "3 Mono"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        ChannelChoiceList l;
        buildChannelChoices(l, c.channels, nullptr, 1);
        EXPECT_EQ(offered(l), c.want) << c.channels;
    }
    // Sixteen channels give 8 stereo pairs plus 16 monos, 24 in all. The 24th value is 8 + 15 =
    // 23, and the 8th label is the last pair.
    ChannelChoiceList all;
    buildChannelChoices(all, 16, nullptr, 1);
    EXPECT_EQ(all.choice_count, 24u);
    EXPECT_EQ(all.choice_values[23], 23);
    EXPECT_STREQ(all.choice_texts[7], "15-16 Stereo");
}

TEST(AudioOutputNode, TheDeviceGetsItsInputOrSilence) {
    NodeRig rig(NodeType::AudioOutput);
    ASSERT_EQ(rig.node.outputs.size(), 0u);
    rig.feedAudio(0, 0.25f, -0.5f);
    rig.run();
    EXPECT_EQ(AudioOutput::mixed(rig.node).left[10], 0.25f);
    EXPECT_EQ(AudioOutput::mixed(rig.node).right[10], -0.5f);
    // With the input gone, the node writes zeros to the mix instead of keeping the last block's
    // samples.
    rig.disconnect(0);
    rig.run();
    EXPECT_EQ(AudioOutput::mixed(rig.node).left[10], 0.0f);
    EXPECT_EQ(AudioOutput::mixed(rig.node).right[10], 0.0f);
}

TEST(AudioInputNode, ReadsTheChosenDeviceChannels) {
    DeviceChannels device(2, 4);
    // Fills every device input buffer with its own number (1 for the first) so each output sample
    // names the buffer it came from. Reads are not limited to the device's 4 inputs: value 23
    // still reads buffer 16.
    for (size_t c = 0; c < kMaxDeviceChannels; ++c)
        for (size_t i = 0; i < kMaxBlockSize; ++i) inputChannelBuffers[c][i] = float(c + 1);
    struct Case {
        int32_t channel;
        float want_l, want_r;
    };
    // Value 8 + 2 is mono channel 3, so both sides carry 3. Values 24 and -1 are outside every
    // choice and give silence.
    const Case cases[] = {{0, 1, 2}, {1, 3, 4}, {8 + 2, 3, 3}, {23, 16, 16}, {24, 0, 0}, {-1, 0, 0}};
    NodeRig rig(NodeType::AudioInput);
    for (const Case& c : cases) {
        storeChannel(rig.state<AudioInput::State>().choices, c.channel);
        rig.run();
        EXPECT_EQ(rig.out().left[7], c.want_l) << c.channel;
        EXPECT_EQ(rig.out().right[7], c.want_r) << c.channel;
    }
    // The input buffers are shared globals, so they are zeroed again; later tests then read
    // silence.
    for (auto& ch : inputChannelBuffers) std::fill(std::begin(ch), std::end(ch), 0.0f);
}

// Two or three nodes whose panel hooks run frame by frame as the canvas runs
// them: the claim table is advanced, then the hooks run in ascending id.
class ChannelClaims : public ::testing::Test {
protected:
    DeviceChannels device{2, 2};
    test::GraphFixture f;
    Allocator alloc = f.arena.allocator();
    std::vector<Node> nodes;

    void SetUp() override {
        // The reservation keeps references returned by add valid: without it, a second push_back
        // could reallocate and leave an earlier Node& dangling.
        nodes.reserve(8);
        // The claim tables are global, so they are reset to keep one test's claims out of the
        // next.
        outputChannelClaims() = ChannelClaimTable{};
        inputChannelClaims() = ChannelClaimTable{};
    }
    Node& add(NodeType t) {
        // Ids count from 1 in insertion order, so vector order is ascending id, and that is the
        // order frame() runs the hooks in.
        nodes.push_back(*instantiateNode(t, static_cast<NodeId>(nodes.size() + 1), alloc, &f.g().pool));
        return nodes.back();
    }
    void frame() {
        advanceChannelClaimFrames();
        for (Node& n : nodes) n.gui_ports(nullptr, &n);
    }
    static ChannelChoiceList& list(Node& n) {
        return n.node_type == NodeType::AudioOutput ? n.stateAs<AudioOutput::State>().choices
                                                    : n.stateAs<AudioInput::State>().choices;
    }
};

TEST_F(ChannelClaims, TheLowerIdKeepsAClashedChoice) {
    add(NodeType::AudioOutput);
    add(NodeType::AudioOutput);
    ASSERT_EQ(list(nodes[0]).channel, 0);
    ASSERT_EQ(list(nodes[1]).channel, 0);
    // Both nodes start on the stereo pair. The lower id keeps it, and only that exact choice is
    // removed from the other node. The second node then moves to its first remaining choice, value
    // 8 ("1 Mono"), even though that overlaps the claimed pair.
    frame();
    EXPECT_EQ(list(nodes[0]).channel, 0);
    EXPECT_EQ(offered(list(nodes[0])), (std::vector<std::string>{"1-2 Stereo", "1 Mono", "2 Mono"}));
    EXPECT_EQ(list(nodes[1]).channel, 8);
    EXPECT_EQ(offered(list(nodes[1])), (std::vector<std::string>{"1 Mono", "2 Mono"}));
    frame();
    EXPECT_EQ(list(nodes[1]).channel, 8);
    // On the next frame the moved node keeps value 8, at position 0 of its shorter list.
    EXPECT_EQ(list(nodes[1]).selected, 0);
}

TEST_F(ChannelClaims, DropdownPicksAndRestoredChannelsBothStick) {
    Node& out = add(NodeType::AudioOutput);
    frame();
    // A pick in the dropdown: position 2 of "1-2 Stereo", "1 Mono", "2 Mono".
    list(out).selected = 2;
    frame();
    // Position 2 is "2 Mono", whose value is 8 + 1 = 9.
    EXPECT_EQ(list(out).channel, 9);
    EXPECT_EQ(list(out).selected, 2);
    // A channel written by a patch load survives the next frame.
    storeChannel(list(out), 8);
    frame();
    EXPECT_EQ(list(out).channel, 8);
    EXPECT_EQ(list(out).selected, 1);
    // One the device does not have moves to the first offered choice.
    storeChannel(list(out), 5);
    frame();
    // Value 5 is a stereo pair this 2-channel device cannot offer, so the node falls back to value
    // 0.
    EXPECT_EQ(list(out).channel, 0);
}

// The input choices follow the configured input channels even on an
// output-only stream; the node then reads the silent input buffers.
TEST_F(ChannelClaims, AnOutputOnlyStreamStillOffersTheConfiguredInputs) {
    // The fixture's DeviceChannels still restores the saved config when the test ends.
    activeStreamConfig = outputOnlyStreamConfig;
    Node& in = add(NodeType::AudioInput);
    EXPECT_EQ(offered(list(in)), (std::vector<std::string>{"1-2 Stereo", "1 Mono", "2 Mono"}));
    frame();
    EXPECT_EQ(list(in).channel, 0);
    EXPECT_EQ(offered(list(in)), (std::vector<std::string>{"1-2 Stereo", "1 Mono", "2 Mono"}));
}

TEST_F(ChannelClaims, OutputAndInputTablesAreSeparate) {
    Node& out = add(NodeType::AudioOutput);
    Node& in = add(NodeType::AudioInput);
    frame();
    EXPECT_EQ(list(out).channel, 0);
    EXPECT_EQ(list(in).channel, 0);
    // The input node gets the stereo pair that the output node also holds, and still sees all 3
    // choices.
    EXPECT_EQ(list(in).choice_count, 3u);
}

}  // namespace
}  // namespace vt
