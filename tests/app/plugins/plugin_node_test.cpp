#include "app/plugins/plugin_node.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/plugins/plugin_dir.h"
#include "engine/test_support.h"
#include "gain_layout.h"

namespace vt {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

template <class T>
T at(const Node& n, size_t offset) {
    T v;
    std::memcpy(&v, n.stateAs<PluginNodeState>().state_block + offset, sizeof(T));
    return v;
}

// A graph holding one test gain plugin node, created the way the command
// drain creates one.
struct PluginNodeTest : testing::Test {
    test::PluginDir dir;
    test::GraphFixture fx{64};
    Node* node = nullptr;

    void SetUp() override {
        dir.add("gain");
        CaptureStderr();
        loadPlugins(dir.dir().c_str());
        GetCapturedStderr();
        ASSERT_EQ(pluginRegistry().count, 1);
        pending_plugin_index = 0;
        Graph& g = fx.g();
        auto created = instantiateNode(NodeType::PluginNode, 1, g.allocator, &g.pool);
        ASSERT_TRUE(created.has_value()) << errorName(created.error());
        g.next_node_id = 2;
        storeNode(g, *created);
        node = &g.node_slots[1];
    }

    // Wires a fresh Audio buffer holding `value` everywhere into input 0.
    float* feedAudio(float value) {
        uint64_t index = *allocPortBuffer(fx.g().pool, static_cast<uint8_t>(PortKind::Audio));
        AudioBuffer& b = fx.g().pool.audio(index);
        for (size_t i = 0; i < block_size; ++i) b.left[i] = value, b.right[i] = -value;
        node->inputs[0].buffer = index;
        node->inputs[0].connection_count = 1;
        return b.left.data();
    }
};

TEST_F(PluginNodeTest, PortsFollowTheDescriptorInOrder) {
    ASSERT_EQ(node->inputs.size(), 2u);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->inputs[0].portKind(), PortKind::Audio);
    EXPECT_EQ(node->outputs[0].portKind(), PortKind::Audio);
    EXPECT_EQ(node->inputs[1].portKind(), PortKind::Control);
    EXPECT_EQ(node->inputs[0].direction, 0);
    EXPECT_EQ(node->outputs[0].direction, 1);
    EXPECT_EQ(node->inputs[1].buffer, 0u);
    EXPECT_GE(node->outputs[0].buffer, kFirstPoolIndex);
    EXPECT_EQ(node->node_type, NodeType::PluginNode);
    EXPECT_EQ(node->gui_ports, nullptr);
}

TEST_F(PluginNodeTest, StateHoldsTheIdAndTheWidgetDefaults) {
    const PluginNodeState& s = node->stateAs<PluginNodeState>();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.plugin_id), s.plugin_id_len), "test.gain");
    EXPECT_EQ(s.plugin_index, 0);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.loaded_param_len, 0);
    EXPECT_EQ(s.param_size, 256);  // the module declares 1000
    EXPECT_EQ(s.params, s.state_block);
    EXPECT_EQ(s.descriptor, pluginRegistry().entries[0].descriptor);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.state_block) % alignof(std::max_align_t), 0u);

    EXPECT_EQ(at<float>(*node, GAIN_AT_GAIN), 0.5f);
    EXPECT_EQ(at<int32_t>(*node, GAIN_AT_MODE), 2);  // a dropdown without options keeps its default
    EXPECT_EQ(at<int32_t>(*node, GAIN_AT_STEPS), -3);
    EXPECT_EQ(at<uint8_t>(*node, GAIN_AT_ENABLED), 1);
    EXPECT_EQ(at<uint8_t>(*node, GAIN_AT_LIT), 0);
    EXPECT_EQ(at<float>(*node, GAIN_AT_TRIM), 0.25f);
}

TEST_F(PluginNodeTest, ProcessMultipliesTheInputAsTheModuleSays) {
    feedAudio(0.8f);
    const AudioBuffer& out = fx.g().pool.audio(node->outputs[0].buffer);
    node->process(node);
    EXPECT_FLOAT_EQ(out.left[0], 0.4f);
    EXPECT_FLOAT_EQ(out.right[63], -0.4f);

    // With the "Gain" control input connected the module multiplies by it too.
    uint64_t ctrl = *allocPortBuffer(fx.g().pool, static_cast<uint8_t>(PortKind::Control));
    for (size_t i = 0; i < block_size; ++i) fx.g().pool.control(ctrl)[i] = static_cast<float>(i) / 64.0f;
    node->inputs[1].buffer = ctrl;
    node->inputs[1].connection_count = 1;
    node->process(node);
    EXPECT_FLOAT_EQ(out.left[32], 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(out.left[0], 0.0f);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_PROCESS_CALLS), 2u);

    // Unconnected again: the input reads the silent buffer.
    node->inputs[0] = Port{0, 0, static_cast<uint8_t>(PortKind::Audio), 0, 0};
    node->process(node);
    EXPECT_EQ(out.left[10], 0.0f);
}

TEST_F(PluginNodeTest, HooksReachTheModule) {
    node->pause(node);
    node->resume(node);
    node->resume(node);
    node->connections_changed(node);
    node->release(node);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_PAUSE_CALLS), 1u);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_RESUME_CALLS), 2u);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_CONNECTION_CALLS), 1u);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_RELEASE_CALLS), 1u);
    EXPECT_EQ(at<uint32_t>(*node, GAIN_AT_PROCESS_CALLS), 0u);
}

TEST_F(PluginNodeTest, RestoreCopiesAtMost256SavedBytes) {
    PluginNodeState& s = node->stateAs<PluginNodeState>();
    for (int i = 0; i < 256; ++i) s.param_data[i] = static_cast<uint8_t>(i + 1);
    s.loaded_param_len = 256;
    s.params = nullptr;
    s.param_size = 0;
    std::memset(s.state_block, 0xee, GAIN_STATE_SIZE);
    node->restore(node);
    EXPECT_EQ(std::memcmp(s.state_block, s.param_data, 256), 0);
    EXPECT_EQ(s.state_block[256], 0xee);
    EXPECT_EQ(s.params, s.state_block);
    EXPECT_EQ(s.param_size, 256);

    // Nothing loaded: the block keeps what it has.
    s.loaded_param_len = 0;
    s.param_data[0] = 99;
    node->restore(node);
    EXPECT_EQ(s.state_block[0], 1);
}

TEST_F(PluginNodeTest, AccessorsFallBackToSilence) {
    PluginHostContext ctx = PluginNode::hostContext(node);
    EXPECT_EQ(ctx.state, node->stateAs<PluginNodeState>().state_block);
    EXPECT_EQ(ctx.frames, 64u);
    EXPECT_EQ(ctx.int_frames, 16u);
    EXPECT_EQ(ctx.sample_rate, sample_rate);

    // Out of range, and read through an accessor of another kind.
    for (float* p : {ctx.hostGetControl(&ctx, 5, false), ctx.hostGetControl(&ctx, 0, false),
                     ctx.hostGetAudioLeft(&ctx, 1, true), ctx.hostGetAudioRight(&ctx, 1, false)}) {
        for (size_t i = 0; i < kMaxBlockSize; ++i) ASSERT_EQ(p[i], 0.0f);
    }
    EXPECT_EQ(ctx.hostGetConnectionCount(&ctx, 5, false), 0);
    uint8_t* gate = ctx.hostGetGate(&ctx, 0, false);
    for (size_t i = 0; i < kMaxBlockSize; ++i) ASSERT_EQ(gate[i], 0);
    int16_t* ints = ctx.hostGetInteger(&ctx, 0, true);
    for (size_t i = 0; i < kMaxBlockSize / 4; ++i) ASSERT_EQ(ints[i], 0);
    EXPECT_EQ(ctx.hostGetNotes(&ctx, 0, false)->count, 0);

    // An unconnected input reads the pool's silent buffer 0.
    EXPECT_EQ(ctx.hostGetAudioLeft(&ctx, 0, false), fx.g().pool.audio(0).left.data());
    EXPECT_EQ(ctx.hostGetAudioLeft(&ctx, 0, true), fx.g().pool.audio(node->outputs[0].buffer).left.data());
    feedAudio(1.0f);
    EXPECT_EQ(ctx.hostGetConnectionCount(&ctx, 0, false), 1);
}

TEST_F(PluginNodeTest, UnknownIndexFailsTheCreate) {
    pending_plugin_index = 7;
    Graph& g = fx.g();
    CaptureStderr();
    auto created = instantiateNode(NodeType::PluginNode, 2, g.allocator, &g.pool);
    EXPECT_EQ(GetCapturedStderr(), "error: Plugin index 7 not found in registry\n");
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), Error::OutOfMemory);
    EXPECT_EQ(g.node_slots[2].id, 0);
}

}  // namespace
}  // namespace vt
