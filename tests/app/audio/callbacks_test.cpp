/*
 * Tests renderAudio, the per-buffer entry of the audio thread, against a wired graph fed with
 * synthetic host buffers. CallbackRig owns the graph, the callback's carried state and a sample
 * preview, and its render wraps one host buffer. Ramp replaces a node's process with a ramp that
 * continues across blocks, so any split, gap or latency shows as an exact value. The cases cover
 * host buffers of any length against the graph's fixed block, device input, output summing with
 * gain and clamp, edits through commands and the edit lock, a cyclic graph, the preview, the
 * stream callback's counts and a threaded run. master_gain, the global buffers and
 * inputChannelBuffers are shared globals, so each rig restores them when it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/audio/callbacks.h"
#include "app/audio/stream.h"
#include "engine/global_buffers.h"
#include "engine/status_log.h"
#include "engine/test_support.h"
#include "engine/wiring.h"
#include "nodes/audio/io.h"

namespace vt {
namespace {

// A running graph driven through the render function with synthetic host
// buffers, with its own carried state and preview.
struct CallbackRig : test::WiredGraph {
    std::unique_ptr<AudioCallbackState> st = std::make_unique<AudioCallbackState>();
    SamplePreview preview;

    // frames is the graph's block size; the rig starts unpaused at unity master gain, so outputs
    // equal the graph's sums.
    explicit CallbackRig(size_t frames = 64) : WiredGraph(frames) {
        EXPECT_EQ(allocGlobalBuffers(processAllocator()), Error::None);
        g().paused = 0;
        master_gain = 1.0f;
    }
    // The shared globals are put back for the next test: buffers freed, master_gain at 0.8 and
    // every device input channel zeroed, so none carries samples into a test that checks a channel
    // stays 0.
    ~CallbackRig() {
        freeGlobalBuffers();
        master_gain = 0.8f;
        for (auto& ch : inputChannelBuffers) std::fill(std::begin(ch), std::end(ch), 0.0f);
    }

    // One host buffer of `frames` frames (with interleaved input when given);
    // answers the interleaved output.
    std::vector<float> render(size_t frames, size_t out_ch, const std::vector<float>& in = {}) {
        // Prefilling with 99 makes any sample the callback leaves unwritten fail an exact
        // comparison; an empty in passes null, a device without input.
        std::vector<float> out(frames * out_ch, 99.0f);
        renderAudio(g(), *st, preview, out.data(), out.size(), in.empty() ? nullptr : in.data(), in.size(),
                    frames);
        return out;
    }
    NodeId output(NodeId source, int32_t channel) {
        NodeId id = add(NodeType::AudioOutput);
        storeChannel(node(id).stateAs<AudioOutput::State>().choices, channel);
        // A null source leaves the output unconnected.
        if (source) {
            EXPECT_EQ(connect(source, 0, id, 0), Error::None);
        }
        return id;
    }
    NodeId input(int32_t channel) {
        NodeId id = add(NodeType::AudioInput);
        storeChannel(node(id).stateAs<AudioInput::State>().choices, channel);
        return id;
    }
};

// A source whose output continues a ramp from block to block: an Audio Input
// node with its process replaced.
struct Ramp {
    // The ramp's state is static and reset by add, so a test has at most one ramp and reads its
    // block count through blocks.
    static inline uint64_t next = 0;
    static inline int blocks = 0;
    static void process(Node* n) {
        AudioBuffer& out = n->pool->audio(n->outputs[0].buffer);
        // Sample n is n × 1e-4 on the left and its negative on the right, continuing from block to
        // block.
        for (size_t i = 0; i < block_size; ++i, ++next) {
            out.left[i] = float(next) * 1e-4f;
            out.right[i] = -float(next) * 1e-4f;
        }
        blocks++;
    }
    static NodeId add(CallbackRig& rig) {
        next = 0;
        blocks = 0;
        NodeId id = rig.add(NodeType::AudioInput);
        rig.node(id).process = process;
        return id;
    }
};

TEST(AudioCallback, HostBuffersOfAnyLengthGiveTheSameStream) {
    const size_t kBlock = 64, kTotal = 64 * 12;
    // Renders kTotal frames in buffers of host frames, recording after each buffer how many blocks
    // the graph has processed.
    auto stream = [&](size_t host) {
        CallbackRig rig(kBlock);
        rig.output(Ramp::add(rig), 0);
        std::vector<float> all;
        std::vector<int> blocks_after;
        while (all.size() < kTotal * 2) {
            auto out = rig.render(host, 2);
            all.insert(all.end(), out.begin(), out.end());
            blocks_after.push_back(Ramp::blocks);
        }
        // The last buffer may overrun kTotal; trimming lets the streams compare.
        all.resize(kTotal * 2);
        return std::pair{all, blocks_after};
    };
    auto [whole, whole_blocks] = stream(kBlock);
    // The first host buffer plays the zeroed buffers, then the ramp follows.
    EXPECT_EQ(whole[0], 0.0f);
    // Interleaved, index 130 is frame 65's left channel: the output runs exactly one block late,
    // so frame 64 holds ramp sample 0 and frame 65 sample 1, 1e-4.
    EXPECT_EQ(whole[kBlock * 2 + 2], 1e-4f);
    EXPECT_EQ(whole[kBlock * 2 + 3], -1e-4f);
    // Buffers smaller, larger and not dividing the block, a single frame, and 1000 frames (more
    // than all 768 in one buffer) must all give the identical stream.
    for (size_t host : {size_t{32}, size_t{128}, size_t{48}, size_t{1}, size_t{1000}}) {
        EXPECT_EQ(stream(host).first, whole) << host;
    }
    // Half a block per host buffer: a block at every second callback.
    auto half = stream(kBlock / 2).second;
    // A block is processed only when a buffer needs frames past the current one: two 32-frame
    // buffers play the zeroed block, the third runs block 1, and so on.
    EXPECT_EQ(std::vector<int>(half.begin(), half.begin() + 7), (std::vector<int>{0, 0, 1, 1, 2, 2, 3}));
}

TEST(AudioCallback, DeviceInputReachesTheGraphInTheSameHostBuffer) {
    CallbackRig rig(64);
    rig.output(rig.input(0), 0);
    // Three device channels interleaved: frame i holds channels 1 to 3 at in[3i] to in[3i + 2].
    std::vector<float> in(64 * 3);
    for (size_t i = 0; i < 64; ++i) {
        in[i * 3] = 0.001f * float(i);
        in[i * 3 + 1] = -0.002f * float(i);
        in[i * 3 + 2] = 0.5f;  // a third device input nobody reads
    }
    rig.render(64, 2, in);
    // Both buffers carry the same input, so the second's output must equal channels 1 and 2 frame
    // for frame.
    auto out = rig.render(64, 2, in);
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(out[i * 2], in[i * 3]);
        ASSERT_EQ(out[i * 2 + 1], in[i * 3 + 1]);
    }
    // The third channel is stored though nothing reads it; the fourth stays zero, since this
    // device has three.
    EXPECT_EQ(inputChannelBuffers[2][5], 0.5f);
    EXPECT_EQ(inputChannelBuffers[3][5], 0.0f);
}

// Device input channels 1 and 2 carry a and b; an Audio Input node on "1-2
// Stereo" feeds two Audio Output nodes.
TEST(AudioCallback, OutputNodesSumIntoTheirChannelsWithGainAndClamp) {
    struct Case {
        const char* what;
        int32_t first, second;
        size_t channels;
        float a, b, gain;
        std::vector<float> want;  // one frame
    };
    // Worked: the mono case gives L = 0.25 + (0.25 - 0.125) / 2 = 0.3125 while R gets b alone. The
    // clamp case sums 1.5 to 1; with gain 0.5 it is 0.75, not 0.5, so gain comes before the clamp.
    // On one channel, choice 8 gives (0.25 + 0.75) / 2 = 0.5 and choice 30 adds nothing.
    const Case cases[] = {
        {"two on 1-2 Stereo sum", 0, 0, 2, 0.25f, -0.125f, 1, {0.5f, -0.25f}},
        {"a mono choice adds (L+R)/2", 0, 8, 2, 0.25f, -0.125f, 1, {0.3125f, -0.125f}},
        {"the sum is clamped", 0, 0, 2, 0.75f, -0.75f, 1, {1, -1}},
        {"master gain before the clamp", 0, 0, 2, 0.75f, -0.75f, 0.5f, {0.75f, -0.75f}},
        {"a second pair", 0, 1, 4, 0.25f, 0.5f, 1, {0.25f, 0.5f, 0.25f, 0.5f}},
        {"a one-channel device", 8, 30, 1, 0.25f, 0.75f, 1, {0.5f}},
        {"a channel beyond the device is dropped", 9, 23, 1, 0.25f, 0.75f, 1, {0}},
    };
    for (const Case& c : cases) {
        CallbackRig rig(64);
        NodeId in = rig.input(0);
        rig.output(in, c.first);
        rig.output(in, c.second);
        master_gain = c.gain;
        std::vector<float> host(64 * 2);
        for (size_t i = 0; i < 64; ++i) {
            host[i * 2] = c.a;
            host[i * 2 + 1] = c.b;
        }
        // The first buffer plays the zeroed block; the second is checked at its last frame.
        rig.render(64, c.channels, host);
        auto out = rig.render(64, c.channels, host);
        EXPECT_EQ(std::vector<float>(out.end() - long(c.channels), out.end()), c.want) << c.what;
    }
}

// Outputs added and removed while the graph runs are heard from the next
// block on, each exactly once.
TEST(AudioCallback, EachOutputNodeIsHeardOnceAndFollowsAddsAndRemoves) {
    CallbackRig rig(64);
    NodeId in = rig.input(0);
    const std::vector<float> host(64 * 2, 0.125f);
    auto level = [&] {
        auto out = rig.render(64, 2, host);
        // A constant input must give a constant buffer, so the last sample stands for all.
        EXPECT_EQ(out.front(), out.back());
        return out.back();
    };
    rig.render(64, 2, host);  // the zeroed first block
    EXPECT_EQ(level(), 0.0f);
    NodeId a = rig.output(in, 0);
    // Each change is heard in the very next buffer; two outputs on one channel sum to 0.25, and
    // removals go through the command queue the render applies.
    EXPECT_EQ(level(), 0.125f);
    NodeId b = rig.output(in, 0);
    EXPECT_EQ(level(), 0.25f);
    rig.commands.push(GraphCommand::removeNode(a));
    EXPECT_EQ(level(), 0.125f);
    rig.commands.push(GraphCommand::removeNode(b));
    EXPECT_EQ(level(), 0.0f);
}

TEST(AudioCallback, ACyclicGraphIsSilentFromTheFailingBlockOn) {
    CallbackRig rig(64);
    NodeId ramp = Ramp::add(rig);
    rig.output(ramp, 0);
    NodeId a = rig.add(NodeType::Gain), b = rig.add(NodeType::Gain);
    ASSERT_EQ(rig.connect(a, 0, b, 0), Error::None);
    rig.render(64, 2);  // the zeroed first block
    // Half of the first real block: out[62] is frame 31's left channel.
    auto out = rig.render(32, 2);
    EXPECT_NE(out[62], 0.0f);
    ASSERT_EQ(rig.connect(b, 0, a, 0), Error::None);
    // 32 frames are left of the block that ran; the next one fails.
    out = rig.render(64, 2);
    EXPECT_NE(out[62], 0.0f);
    for (size_t i = 64; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    auto lines = statusLogLines(statusLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error processing graph: CyclicGraph");
    // Every later buffer tries again; the error is reported once.
    const uint64_t appended = statusLog().next.load();
    out = rig.render(64, 2);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(statusLog().next.load(), appended);
    // Breaking the loop brings the sound back at the next buffer.
    ASSERT_EQ(rig.disconnect(b, 0, a, 0), Error::None);
    out = rig.render(64, 2);
    EXPECT_NE(out[2], 0.0f);
}

TEST(AudioCallback, TheEditLockSilencesAndLeavesTheGraphAlone) {
    CallbackRig rig(64);
    rig.output(Ramp::add(rig), 0);
    rig.render(64, 2);
    // The command is queued before the lock is taken, so the test can see it held back.
    rig.commands.push(GraphCommand::addNode(NodeType::Gain, *takeNodeId(rig.g())));
    flag(rig.g().editing).store(1);
    const uint64_t pos = rig.st->blockReadPosition;
    for (bool paused : {false, true}) {
        rig.g().paused = paused;
        auto out = rig.render(64, 2);
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
    // Not even the first real block ran, and the read position did not move.
    EXPECT_EQ(Ramp::blocks, 0);
    EXPECT_EQ(rig.st->blockReadPosition, pos);
    EXPECT_FALSE(rig.replies.pop());  // the command waits
    flag(rig.g().editing).store(0);
    rig.render(64, 2);
    auto reply = rig.replies.pop();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind(), GraphReplyKind::nodeAdded);
}

class PausedPreview : public ::testing::Test {
protected:
    CallbackRig rig{64};
    std::vector<float> data;

    // Paused, the graph is silent, so only the preview can sound.
    void SetUp() override { rig.g().paused = 1; }
    void load(std::vector<float> samples, uint32_t channels) {
        data = std::move(samples);
        // The old preview is retired before its fields change, then published again.
        samplePreviewRetire(rig.preview);
        rig.preview.data = data.data();
        rig.preview.capacity = rig.preview.length = data.size();
        rig.preview.channels = channels;
        samplePreviewPublish(rig.preview);
    }
};

TEST_F(PausedPreview, PlaysAtHalfLevelWithMasterGain) {
    struct Case {
        size_t device_channels;
        std::vector<float> want;  // first frame
    };
    // Worked: stereo on two channels is 0.8 × 0.5 level × 0.5 gain = 0.2 and -0.1; a one-channel
    // device gets both summed and quartered, (0.8 - 0.4) × 0.25 × 0.5 = 0.05; extra device
    // channels stay silent.
    const Case cases[] = {
        {2, {0.5f * 0.8f * 0.5f, 0.5f * -0.4f * 0.5f}},
        {1, {(0.8f - 0.4f) * 0.25f * 0.5f}},
        {4, {0.5f * 0.8f * 0.5f, 0.5f * -0.4f * 0.5f, 0, 0}},
    };
    master_gain = 0.5f;
    for (const Case& c : cases) {
        load(std::vector<float>(2 * 1000, 0), 2);
        for (size_t i = 0; i < data.size(); i += 2) {
            data[i] = 0.8f;
            data[i + 1] = -0.4f;
        }
        auto out = rig.render(64, c.device_channels);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + long(c.device_channels)), c.want);
    }
}

TEST_F(PausedPreview, AMonoPreviewStopsAtItsEnd) {
    load(std::vector<float>(100, 0.5f), 1);
    rig.render(64, 2);
    auto out = rig.render(64, 2);
    // Mono 0.5 at half level gives 0.25 on each channel; this buffer plays preview frames 64-99 in
    // its frames 0-35, then silence.
    EXPECT_EQ(out[(35 * 2)], 0.25f);  // frames 64-99 of the preview
    for (size_t i = 36 * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // Reaching the end stops the preview and rewinds it to 0.
    EXPECT_EQ(rig.preview.playing, 0);
    EXPECT_EQ(rig.preview.position, 0u);
    // The play button starts it over.
    samplePreviewTogglePlaying(rig.preview);
    EXPECT_EQ(rig.preview.playing, 1);
    out = rig.render(64, 2);
    EXPECT_EQ(out[0], 0.25f);
}

TEST_F(PausedPreview, CommandsAreAppliedWhilePaused) {
    NodeId id = *takeNodeId(rig.g());
    rig.commands.push(GraphCommand::addNode(NodeType::Gain, id));
    rig.render(64, 2);
    EXPECT_EQ(rig.node(id).node_type, NodeType::Gain);
}

TEST(AudioCallback, ThePreviewAlsoPlaysOverARunningGraph) {
    CallbackRig rig(64);
    std::vector<float> data(256, 0.5f);
    rig.preview.data = data.data();
    rig.preview.capacity = rig.preview.length = data.size();
    rig.preview.channels = 1;
    samplePreviewPublish(rig.preview);
    rig.render(64, 2);
    // No nodes feed the output, so these samples are the preview alone: 0.5 halved on both
    // channels.
    auto out = rig.render(64, 2);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.25f);
}

TEST(AudioStreamCallback, HandsTheBufferToTheRenderFunction) {
    // The render lambda captures nothing, so it reports through statics.
    static size_t got_out, got_in, got_frames;
    AudioCallbackContext ctx;
    AudioStreamConfig config;
    config.output_channels = 3;
    config.input_channels = 1;
    ctx.config = &config;
    ctx.running = true;
    ctx.render = [](float*, size_t out_count, const float*, size_t in_count, size_t frames) {
        got_out = out_count;
        got_in = in_count;
        got_frames = frames;
    };
    float out[30], in[10];
    // Counts are in samples: 10 frames × 3 output channels = 30, × 1 input channel = 10.
    EXPECT_EQ(audioStreamCallback(out, in, 10, 0, 0, &ctx), 0);
    EXPECT_EQ(got_out, 30u);
    EXPECT_EQ(got_in, 10u);
    EXPECT_EQ(got_frames, 10u);
    // Without an input buffer the input count is 0.
    EXPECT_EQ(audioStreamCallback(out, nullptr, 10, 0, 0, &ctx), 0);
    EXPECT_EQ(got_in, 0u);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// The GUI thread edits the graph under the edit lock and swaps the preview
// while the audio thread renders; run under ThreadSanitizer this shows the
// two hand-overs.
TEST(AudioCallbackThreads, EditsAndPreviewSwapsWhileRendering) {
    CallbackRig rig(64);
    NodeId src = Ramp::add(rig);
    rig.output(src, 0);
    std::vector<float> a(4096, 0.25f), b(512, -0.25f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> out(48 * 2);
        while (!stop.load()) {
            renderAudio(rig.g(), *rig.st, rig.preview, out.data(), out.size(), nullptr, 0, 48);
            // The ramp passes 1.0 after 10000 samples, so this bound also leans on the output
            // clamp.
            for (float v : out) ASSERT_LE(std::abs(v), 1.0f);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Edits alternate channel choices 0 and 8 and pause every third round, so the audio thread
        // meets locked, paused and running states.
        beginGraphEdit(rig.g());
        NodeId out = rig.output(src, i % 2 ? 0 : 8);
        endGraphEdit(rig.g());
        std::vector<float>& data = i % 2 ? a : b;
        // The preview swaps between buffers of different length and channel count, and the two
        // toggles start and stop it while audio renders.
        samplePreviewRetire(rig.preview);
        rig.preview.data = data.data();
        rig.preview.capacity = rig.preview.length = data.size();
        rig.preview.channels = 1 + i % 2;
        samplePreviewPublish(rig.preview);
        samplePreviewTogglePlaying(rig.preview);
        samplePreviewTogglePlaying(rig.preview);
        flag(rig.g().paused).store(i % 3 == 0, std::memory_order_seq_cst);
        beginGraphEdit(rig.g());
        removeNode(rig.g(), out);
        endGraphEdit(rig.g());
    }
    stop = true;
    audio.join();
    samplePreviewRetire(rig.preview);
}

}  // namespace
}  // namespace vt
