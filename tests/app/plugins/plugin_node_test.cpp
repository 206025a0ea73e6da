/*
 * Tests that the test gain module, once loaded, works as a graph node. PluginGraphTest loads the
 * module, allocates the global buffers and unpauses the graph. It then sends add, connect and
 * remove commands through the command ring and, after each processBlock, pops one reply per
 * command. The module's call counters in its state block show which host calls reached it.
 * PluginNodeTest builds the node directly and checks its ports, the defaults in its state, restore
 * and the host accessors; a last test builds a label plugin's node and panel.
 */
#include "nodes/control/plugin_node.h"
#include "nodes/control/subpatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/plugins/plugin_dir.h"
#include "engine/log.h"
#include "engine/memory.h"
#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "gain_layout.h"
#include "nodes/common/node_gui.h"
#include "nodes/control/portals.h"

namespace vt {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Copies the bytes out with memcpy, so a field can be read at any offset in the state block
// whether or not that offset is aligned for T.
template <class T>
T at(const uint8_t* block, size_t offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof(T));
    return v;
}

template <class T>
T at(const Node& n, size_t offset) {
    // The same read, taken from the plugin node's own state block.
    return at<T>(n.stateAs<PluginNode::State>().state_block, offset);
}

// The test gain plugin loaded into a running graph, driven through the
// command ring as the editor drives it.
struct PluginGraphTest : testing::Test {
    // Declared before the graph, so it is destroyed after it: the registry is emptied only once
    // the graph holding the plugin node is gone.
    test::PluginDir dir;
    test::WiredGraph r{64};

    void SetUp() override {
        dir.loadWith("gain");
        // A count of one makes the gain module entry 0, the index that addPluginNode is given
        // below.
        ASSERT_EQ(pluginRegistry().count, 1);
        ASSERT_EQ(allocGlobalBuffers(processAllocator()), Error::None);
        // Unpaused, so the first processBlock runs the graph rather than taking the paused path.
        r.g().paused = 0;
    }
    void TearDown() override { freeGlobalBuffers(); }

    // A SubpatchKnob's value is the Control signal that the plugin's inputs are fed with.
    NodeId knob(float value) {
        NodeId id = r.add(NodeType::SubpatchKnob);
        r.node(id).stateAs<SubpatchKnob::State>().knob.value = value;
        return id;
    }
    // A missing reply fails the test, but an empty GraphReply is still returned so that the checks
    // after it can run.
    GraphReply reply() {
        auto rep = r.replies.pop();
        EXPECT_TRUE(rep);
        return rep.value_or(GraphReply{});
    }
};

TEST_F(PluginGraphTest, GainMultipliesItsInputAsTheModuleSays) {
    NodeId source = knob(0.8f);
    NodeId amount = knob(0.5f);
    // The id is reserved before the command is pushed, so the test knows which node the command
    // will fill.
    NodeId plugin = *takeNodeId(r.g());
    r.commands.push(GraphCommand::addPluginNode(plugin, 0));
    // Control into the Audio input gets a converter; Control into "Gain" goes straight in.
    r.commands.push(GraphCommand::connect(source, 0, plugin, 0));
    // One block handles both queued commands, and the replies come in push order: the add, then
    // the connect.
    ASSERT_EQ(processBlock(r.g()), Error::None);
    EXPECT_EQ(reply().ok, 1);
    GraphReply via = reply();
    EXPECT_EQ(via.ok, 1);
    // A Control output into an Audio input needs a converter, and the reply names it.
    EXPECT_NE(via.converter, 0);

    const Node& n = r.node(plugin);
    const uint8_t* block = n.stateAs<PluginNode::State>().state_block;
    const AudioBuffer& out = r.g().pool.audio(n.outputs[0].buffer);
    // 0.8 from the knob times the module's default gain of 0.5 in its state gives 0.4, on both
    // channels and over the whole block.
    EXPECT_FLOAT_EQ(out.left[0], 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(out.right[63], 0.8f * 0.5f);

    r.commands.push(GraphCommand::connect(amount, 0, plugin, 1));
    ASSERT_EQ(processBlock(r.g()), Error::None);
    EXPECT_EQ(reply().converter, 0);
    // Once "Gain" is connected to the 0.5 knob, the output is 0.8 × 0.5 × 0.5 = 0.2.
    EXPECT_FLOAT_EQ(out.left[5], 0.8f * 0.5f * 0.5f);
    // Two blocks give two process calls, and two connects give two connection calls.
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_PROCESS_CALLS), 2u);
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_CONNECTION_CALLS), 2u);
}

TEST_F(PluginGraphTest, TransportAndRemovalReachTheModule) {
    NodeId plugin = *takeNodeId(r.g());
    r.commands.push(GraphCommand::addPluginNode(plugin, 0));
    ASSERT_EQ(processBlock(r.g()), Error::None);  // a fresh graph resumes first
    // The pointer is taken while the node exists and is read again after the removal, to see the
    // release count.
    const uint8_t* block = r.node(plugin).stateAs<PluginNode::State>().state_block;
    r.g().paused = 1;
    // Two paused turns in a row give only one pause call, as the count below shows.
    processPaused(r.g());
    processPaused(r.g());
    r.g().paused = 0;
    // Leaving the pause is the second resume, after the one that came with the first block.
    ASSERT_EQ(processBlock(r.g()), Error::None);
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_PAUSE_CALLS), 1u);
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_RESUME_CALLS), 2u);

    r.commands.push(GraphCommand::removeNode(plugin));
    ASSERT_EQ(processBlock(r.g()), Error::None);
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_RELEASE_CALLS), 1u);
    // The block that removes the node does not process it, so the count stays at the two blocks
    // run before the removal.
    EXPECT_EQ(at<uint32_t>(block, GAIN_AT_PROCESS_CALLS), 2u);
}

TEST_F(PluginGraphTest, UnknownPluginIndexAnswersNotAdded) {
    NodeId plugin = *takeNodeId(r.g());
    // Index 3 is past the single entry in the registry.
    r.commands.push(GraphCommand::addPluginNode(plugin, 3));
    CaptureStderr();
    // Lines held from earlier are flushed first, so the next capture sees only what this block
    // adds.
    writeHeldLogLines();
    ASSERT_EQ(processBlock(r.g()), Error::None);
    // The audio thread's line waits for the thread that reads the replies.
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    writeHeldLogLines();
    EXPECT_EQ(GetCapturedStderr(), "error: Plugin index 3 not found in registry\n");
    GraphReply rep = reply();
    EXPECT_EQ(rep.id(), plugin);
    EXPECT_EQ(rep.ok, 0);
    // An id of 0 in the slot means the node was never added.
    EXPECT_EQ(r.node(plugin).id, 0);
}

// A graph holding one test gain plugin node, created the way a bulk edit
// (a patch load) creates one.
struct PluginNodeTest : testing::Test {
    test::PluginDir dir;
    test::WiredGraph fx{64};
    Node* node = nullptr;

    void SetUp() override {
        dir.loadWith("gain");
        ASSERT_EQ(pluginRegistry().count, 1);
        // Created the way a bulk edit creates a node, without going through the command ring.
        node = &fx.node(fx.add(NodeType::PluginNode));
    }

    // Wires a fresh Audio buffer holding `value` everywhere into input 0.
    float* feedAudio(float value) {
        // Left is filled with value and right with -value. A connection count of 1 makes the
        // accessors treat the input as connected.
        uint64_t index = *allocPortBuffer(fx.g().pool, PortKind::Audio);
        AudioBuffer& b = fx.g().pool.audio(index);
        for (size_t i = 0; i < block_size; ++i) b.left[i] = value, b.right[i] = -value;
        node->inputs[0].buffer = index;
        node->inputs[0].connection_count = 1;
        return b.left.data();
    }
};

TEST_F(PluginNodeTest, PortsFollowTheDescriptorInOrder) {
    // The descriptor's order is Audio in, Audio out, Control in. Inputs and outputs are split
    // apart, and each keeps that order.
    ASSERT_EQ(node->inputs.size(), 2u);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->inputs[0].kind, PortKind::Audio);
    EXPECT_EQ(node->outputs[0].kind, PortKind::Audio);
    EXPECT_EQ(node->inputs[1].kind, PortKind::Control);
    EXPECT_EQ(node->inputs[0].direction, 0);
    EXPECT_EQ(node->outputs[0].direction, 1);
    // An unconnected input points at buffer 0, the pool's silent buffer, while the output gets its
    // own buffer at or past kFirstPoolIndex.
    EXPECT_EQ(node->inputs[1].buffer, 0u);
    EXPECT_GE(node->outputs[0].buffer, kFirstPoolIndex);
    EXPECT_EQ(node->node_type, NodeType::PluginNode);
    EXPECT_EQ(node->gui_ports, nullptr);
}

TEST_F(PluginNodeTest, StateHoldsTheIdAndTheWidgetDefaults) {
    const PluginNode::State& s = node->stateAs<PluginNode::State>();
    // The id is stored with its length and no terminator, so it is read back with plugin_id_len.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.plugin_id), s.plugin_id_len), "test.gain");
    EXPECT_EQ(s.plugin_index, 0);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.loaded_param_len, 0);
    // The parameter area is capped at 256 bytes and is the start of the state block itself.
    EXPECT_EQ(s.param_size, 256);  // the module declares 1000
    EXPECT_EQ(s.params, s.state_block);
    EXPECT_EQ(s.descriptor, pluginRegistry().entries[0].descriptor);
    // The state block is aligned for any scalar type, so the module can place any field in it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.state_block) % alignof(std::max_align_t), 0u);

    // The module's widget defaults are written into the state block when the node is made.
    EXPECT_EQ(at<float>(*node, GAIN_AT_GAIN), 0.5f);
    EXPECT_EQ(at<int32_t>(*node, GAIN_AT_MODE), 2);  // a dropdown without options keeps its default
    EXPECT_EQ(at<int32_t>(*node, GAIN_AT_STEPS), -3);
    EXPECT_EQ(at<uint8_t>(*node, GAIN_AT_ENABLED), 1);
    EXPECT_EQ(at<uint8_t>(*node, GAIN_AT_LIT), 0);
    EXPECT_EQ(at<float>(*node, GAIN_AT_TRIM), 0.25f);
}

TEST_F(PluginNodeTest, RestoreCopiesAtMost256SavedBytes) {
    PluginNode::State& s = node->stateAs<PluginNode::State>();
    // The 256 saved bytes are 1..256, and the rest of the block is filled with 0xee. This shows
    // exactly how far restore copies: byte 256 keeps 0xee.
    for (int i = 0; i < 256; ++i) s.param_data[i] = static_cast<uint8_t>(i + 1);
    s.loaded_param_len = 256;
    s.params = nullptr;
    s.param_size = 0;
    std::memset(s.state_block, 0xee, GAIN_STATE_SIZE);
    node->restore(node);
    EXPECT_EQ(std::memcmp(s.state_block, s.param_data, 256), 0);
    EXPECT_EQ(s.state_block[256], 0xee);
    // Restore also points params back at the state block and resets the size to 256, undoing the
    // nulling above.
    EXPECT_EQ(s.params, s.state_block);
    EXPECT_EQ(s.param_size, 256);

    // Nothing loaded: the block keeps what it has.
    s.loaded_param_len = 0;
    s.param_data[0] = 99;
    node->restore(node);
    // The block still holds the 1 from the first restore, not the 99 now in param_data.
    EXPECT_EQ(s.state_block[0], 1);
}

TEST_F(PluginNodeTest, AccessorsFallBackToSilence) {
    // The context carries the node's state block, the frame count (64) and int_frames (16, one per
    // four frames).
    PluginHostContext ctx = PluginNode::hostContext(node);
    EXPECT_EQ(ctx.state, node->stateAs<PluginNode::State>().state_block);
    EXPECT_EQ(ctx.frames, 64u);
    EXPECT_EQ(ctx.int_frames, 16u);
    EXPECT_EQ(ctx.sample_rate, sample_rate);

    // Out of range, and read through an accessor of another kind.
    for (float* p : {ctx.hostGetControl(&ctx, 5, false), ctx.hostGetControl(&ctx, 0, false),
                     ctx.hostGetAudioLeft(&ctx, 1, true), ctx.hostGetAudioRight(&ctx, 1, false)}) {
        for (size_t i = 0; i < kMaxBlockSize; ++i) ASSERT_EQ(p[i], 0.0f);
    }
    EXPECT_EQ(ctx.hostGetConnectionCount(&ctx, 5, false), 0);
    // Gate, integer and note reads of ports of other kinds give zeros and an empty note list in
    // the same way.
    uint8_t* gate = ctx.hostGetGate(&ctx, 0, false);
    for (size_t i = 0; i < kMaxBlockSize; ++i) ASSERT_EQ(gate[i], 0);
    int16_t* ints = ctx.hostGetInteger(&ctx, 0, true);
    for (size_t i = 0; i < kMaxBlockSize / 4; ++i) ASSERT_EQ(ints[i], 0);
    EXPECT_EQ(ctx.hostGetNotes(&ctx, 0, false)->count, 0);

    // An unconnected input reads the pool's silent buffer 0.
    EXPECT_EQ(ctx.hostGetAudioLeft(&ctx, 0, false), fx.g().pool.audio(0).left.data());
    // The output side returns the node's own output buffer, not the silent one.
    EXPECT_EQ(ctx.hostGetAudioLeft(&ctx, 0, true), fx.g().pool.audio(node->outputs[0].buffer).left.data());
    feedAudio(1.0f);
    // The count comes from the port's connection_count, which feedAudio set to 1.
    EXPECT_EQ(ctx.hostGetConnectionCount(&ctx, 0, false), 1);
}

// A label shows no value, so its offset means nothing: one far past the
// state block loads, and the node and its panel are made without touching
// the block.
TEST(PluginLabel, AnOffsetFarPastTheStateBlockLoadsAndItsNodeIsMade) {
    test::PluginDir dir;
    dir.loadWith("label_far_outside_state");
    ASSERT_EQ(pluginRegistry().count, 1);
    test::WiredGraph fx{64};
    Node& node = fx.node(fx.add(NodeType::PluginNode));
    ASSERT_EQ(node.node_type, NodeType::PluginNode);
    const uint8_t* block = node.stateAs<PluginNode::State>().state_block;
    ASSERT_NE(block, nullptr);
    // The first 16 bytes of the state block are still zero: making the node wrote nothing for the
    // label.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0) << i;

    // The arena supplies the memory that setupGUI allocates the panel's widgets from, and it is
    // freed at the end.
    Arena arena;
    initArena(arena, processAllocator());
    Allocator a = arena.allocator();
    NodeGUI gui;
    EXPECT_EQ(PluginNode::setupGUI(gui, node, a), Error::None);
    ASSERT_EQ(gui.widgets.size(), 1u);
    EXPECT_EQ(gui.widgets[0].kind, WidgetKind::Label);
    EXPECT_STREQ(gui.widgets[0].label, "Level");
    arena.destroy();
}

}  // namespace
}  // namespace vt
