/*
 * Tests the engine's block driver. Covered are command application and replies, converter
 * insertion between port kinds, and the global clock, reset and pitch buffers. Also tested are
 * transport pause and resume hooks, cycle detection, per-kind timing, the ordering of audio
 * outputs and buffer sharing in gain chains. The remaining tests cover the signal probe rings, the
 * edit lock against a concurrent audio thread, and MIDI listing through a replaceable backend.
 * Most tests use the Running fixture, which pushes commands, runs processBlock and pops replies.
 * Tests that change process-wide globals (sample_rate, clockDivisionIndex, tempo, root pitch,
 * clock phase) set them back to the values other tests expect.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/block.h"
#include "engine/commands.h"
#include "engine/converter_insertion.h"
#include "engine/global_buffers.h"
#include "engine/status_log.h"
#include "engine/test_support.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/portals.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "engine/stream_config.h"

namespace vt {
namespace {

// A fixture that runs blocks the way the audio callback does: global buffers
// in place, the transport running.
struct Running : test::WiredGraph {
    // Frames default to 64 per block. Global buffers are allocated here and freed in the
    // destructor, so each test starts and ends without them. The pause flag is cleared so that
    // processBlock treats the transport as running.
    explicit Running(size_t frames = 64) : WiredGraph(frames) {
        EXPECT_EQ(allocGlobalBuffers(processAllocator()), Error::None);
        g().paused = 0;
    }
    ~Running() { freeGlobalBuffers(); }
    // Pops one reply. A missing reply fails the current test and yields a default GraphReply, so
    // the caller's checks fail instead of reading an empty optional.
    GraphReply reply() {
        auto r = replies.pop();
        EXPECT_TRUE(r);
        return r.value_or(GraphReply{});
    }
};

// 256 adds are queued before one block. Only 255 are applied and answered, in order; the 256th is
// never applied and gets no reply. The status log's last line therefore names the 255th.
TEST(Commands, AreAppliedInOrderAndAnswered) {
    Running r;
    std::vector<NodeId> ids;
    for (int i = 0; i < 256; ++i) {
        NodeId id = *takeNodeId(r.g());
        ids.push_back(id);
        r.commands.push(GraphCommand::addNode(NodeType::SubpatchKnob, id));
    }
    ASSERT_EQ(processBlock(r.g()), Error::None);
    for (int i = 0; i < 255; ++i) {
        GraphReply rep = r.reply();
        ASSERT_EQ(rep.kind(), GraphReplyKind::nodeAdded);
        ASSERT_EQ(rep.id(), ids[i]);
        ASSERT_EQ(rep.ok, 1);
        ASSERT_EQ(r.node(ids[i]).node_type, NodeType::SubpatchKnob);
    }
    EXPECT_FALSE(r.replies.pop());
    EXPECT_EQ(r.node(ids[255]).id, 0);  // the 256th was dropped
    auto lines = statusLogLines(statusLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Added node " + std::to_string(ids[254]) + " of type SubpatchKnob");
}

// Id 0, an id already live, 4999 and 5000 are each refused. Each is still answered as nodeAdded
// with ok 0, and the live node keeps its type.
TEST(Commands, AddsWithBadIdsAreRefused) {
    Running r;
    NodeId live = r.add(NodeType::SubpatchKnob);
    for (NodeId id : {NodeId(0), live, NodeId(4999), NodeId(5000)}) {
        r.commands.push(GraphCommand::addNode(NodeType::SubpatchKnob, id));
        processBlock(r.g());
        GraphReply rep = r.reply();
        EXPECT_EQ(rep.kind(), GraphReplyKind::nodeAdded);
        EXPECT_EQ(rep.ok, 0) << id;
    }
    EXPECT_EQ(r.node(live).node_type, NodeType::SubpatchKnob);
}

TEST(Commands, ConnectWithoutAConverterIsAnsweredNotOk) {
    Running r;
    NodeId note_src = r.add(NodeType::SubpatchInput), fb = r.add(NodeType::Feedback);
    // Give the boundary node a Note output, as a connection would.
    Port& out = r.node(note_src).outputs[0];
    out.kind = PortKind::Note;
    out.buffer = *allocPortBuffer(r.g().pool, out.kind);
    // Recorded so the test can show that a refused connect uses up no id for a converter.
    uint16_t next = nextNodeId(r.g());
    r.commands.push(GraphCommand::connect(note_src, 0, fb, 0));
    // These commands are queued after the refused connect. They are still applied and answered in
    // order within the same block.
    r.commands.push(GraphCommand::removeNode(0));
    r.commands.push(GraphCommand::disconnect(note_src, 0, fb, 0));
    testing::internal::CaptureStderr();
    processBlock(r.g());
    testing::internal::GetCapturedStderr();
    GraphReply c = r.reply();
    EXPECT_EQ(c.kind(), GraphReplyKind::connected);
    EXPECT_EQ(c.ok, 0);
    EXPECT_EQ(c.converter, 0);
    EXPECT_EQ(nextNodeId(r.g()), next);
    EXPECT_EQ(r.reply().kind(), GraphReplyKind::nodeRemoved);
    EXPECT_EQ(r.reply().kind(), GraphReplyKind::disconnected);
}

// The Feedback output and the knob input need a converter. It is spliced between them, the reply
// carries its id, and the knob's input then reads the converter's output buffer.
TEST(Commands, RefusedKindsGetAConverterInserted) {
    Running r;
    NodeId fb = r.add(NodeType::Feedback), knob = r.add(NodeType::SubpatchKnob);
    r.commands.push(GraphCommand::connect(fb, 0, knob, 0));
    processBlock(r.g());
    GraphReply c = r.reply();
    ASSERT_EQ(c.kind(), GraphReplyKind::connected);
    EXPECT_EQ(c.ok, 1);
    ASSERT_NE(c.converter, 0);
    EXPECT_EQ(c.source, fb);
    EXPECT_EQ(c.target, knob);
    EXPECT_EQ(r.node(c.converter).node_type, NodeType::AudioToControl);
    EXPECT_EQ(findList(r.g().outgoing, fb, 0)->items[0], (ConnectionEnd{c.converter, 0}));
    EXPECT_EQ(findList(r.g().outgoing, c.converter, 0)->items[0], (ConnectionEnd{knob, 0}));
    EXPECT_EQ(r.node(knob).inputs[0].buffer, r.node(c.converter).outputs[0].buffer);
}

// converterFor maps a source kind and a target kind to the node type placed between them. Pairs
// with no converter yield Empty.
TEST(Commands, ConverterTable) {
    struct Case {
        uint8_t s, t;
        NodeType want;
    };
    const Case cases[] = {{2, 3, NodeType::AudioToControl}, {3, 2, NodeType::ControlToAudio},
                          {3, 4, NodeType::ControlToGate},  {3, 5, NodeType::ControlToInteger},
                          {4, 3, NodeType::GateToControl},  {5, 3, NodeType::Pitch2Frequency},
                          {6, 2, NodeType::Empty},          {2, 4, NodeType::Empty}};
    for (const Case& c : cases)
        EXPECT_EQ(converterFor(static_cast<PortKind>(c.s), static_cast<PortKind>(c.t)), c.want);
}

// After the buffers are freed nothing can reach their storage through the
// published spans.
TEST(GlobalBuffers, FreeingLeavesThePublishedSpansEmpty) {
    // Uses its own arena instead of Running, so the buffers are freed by hand and the arena is
    // destroyed afterwards. block_size is set first because the clock span follows it (64 here),
    // while the pitch span has 16 entries.
    Arena arena{};
    initArena(arena, processAllocator());
    block_size = 64;
    ASSERT_EQ(allocGlobalBuffers(arena.allocator()), Error::None);
    EXPECT_EQ(globalClockBuffer.size(), 64u);
    EXPECT_EQ(globalPitchBuffer.size(), 16u);
    freeGlobalBuffers();
    // After freeing, all three published spans report empty, so any reader sees size 0.
    EXPECT_TRUE(globalClockBuffer.empty());
    EXPECT_TRUE(globalResetBuffer.empty());
    EXPECT_TRUE(globalPitchBuffer.empty());
    arena.destroy();
}

// The clock's period and pulse, frame by frame across blocks.
TEST(GlobalClock, PulsesAtTheTempoAcrossBlocks) {
    struct Case {
        float rate;
        int division;
        size_t period;
        size_t pulse;
    };
    // At 120 BPM a beat is 0.5 s. That is 22050 frames at 44100 with division 4, four times that
    // (88200) with division 0, and 4000 frames at 48000 with division 12. The pulse lasts 45 or 48
    // frames, about 1 ms at each rate.
    const Case cases[] = {{44100, 4, 22050, 45}, {44100, 0, 88200, 45}, {48000, 12, 4000, 48}};
    for (const Case& c : cases) {
        // 256-frame blocks spread each period across many blocks, so the phase must carry over
        // between them.
        Running r(256);
        sample_rate = c.rate;
        setGlobalBpm(120);
        clockDivisionIndex = c.division;
        // Starting the phase at 0 makes frame 0 the first frame of a pulse.
        globalClockPhase = 0;
        std::vector<uint8_t> frames;
        while (frames.size() < 2 * c.period + 10) {
            ASSERT_EQ(processBlock(r.g()), Error::None);
            frames.insert(frames.end(), globalClockBuffer.begin(), globalClockBuffer.end());
        }
        // Frame i must be high only for the first pulse frames of each period.
        for (size_t i = 0; i < 2 * c.period; ++i)
            ASSERT_EQ(frames[i], (i % c.period) < c.pulse ? 1 : 0) << "frame " << i << " rate " << c.rate;
    }
    // Restores the start values that other tests expect.
    sample_rate = 44100;
    clockDivisionIndex = 4;
}

TEST(GlobalClock, KeepsCountingOnVeryLongPeriods) {
    Running r(1024);
    sample_rate = 96000;
    setGlobalBpm(1);
    clockDivisionIndex = 0;
    // At 96000 Hz, 1 BPM and division 0, a period is 4 × 60 × 96000 = 23,040,000 frames, longer
    // than 2^24. No wrap happens here, so one 1024-frame block must move the phase from 2^24 − 512
    // to exactly 2^24 + 512.
    globalClockPhase = 16777216.0 - 512;  // 2^24: where a float phase stops counting
    ASSERT_EQ(processBlock(r.g()), Error::None);
    EXPECT_EQ(globalClockPhase, 16777216.0 + 512);
    // NaN and infinity are refused with false, and the tempo stays at 1.
    EXPECT_FALSE(setGlobalBpm(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(setGlobalBpm(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(globalBpm.load(), 1.0f);
    setGlobalBpm(120);
    sample_rate = 44100;
    clockDivisionIndex = 4;
    globalClockPhase = 0;
}

TEST(GlobalBuffers, ResetAndPitch) {
    Running r(64);
    globalRootPitch = 67;
    // One reset request fills a whole block (64 frames) with ones and is then consumed, so the
    // next three blocks are all zero.
    transportResetRequest = true;
    std::vector<int> resets;
    for (int b = 0; b < 4; ++b) {
        processBlock(r.g());
        int ones = 0;
        for (uint8_t v : globalResetBuffer) ones += v;
        resets.push_back(ones);
    }
    EXPECT_EQ(resets, (std::vector<int>{64, 0, 0, 0}));
    ASSERT_EQ(globalPitchBuffer.size(), 16u);
    // Every entry of the pitch span holds the root pitch.
    for (int16_t v : globalPitchBuffer) EXPECT_EQ(v, 67);
    globalRootPitch = 60;
}

// The hooks are plain function pointers taking only the node, so their counts live in globals that
// are reset before use.
int g_pauses = 0, g_resumes = 0;
void countPause(Node*) { ++g_pauses; }
void countResume(Node*) { ++g_resumes; }

TEST(Transport, PauseAndResumeHooksRunOncePerEdge) {
    Running r;
    NodeId id = r.add(NodeType::SubpatchKnob);
    r.node(id).pause = countPause;
    r.node(id).resume = countResume;
    g_pauses = g_resumes = 0;
    // A fresh graph's first running block fires the resume hook once.
    processBlock(r.g());  // a fresh graph resumes first
    EXPECT_EQ(g_resumes, 1);
    // Each round makes three paused calls and one processBlock while paused, then three running
    // blocks. Pause fires once per round and resume once per round, giving 2 pauses and 1 + 2 = 3
    // resumes.
    for (int round = 0; round < 2; ++round) {
        r.g().paused = 1;
        for (int i = 0; i < 3; ++i) processPaused(r.g());
        processBlock(r.g());
        r.g().paused = 0;
        for (int i = 0; i < 3; ++i) processBlock(r.g());
    }
    EXPECT_EQ(g_pauses, 2);
    EXPECT_EQ(g_resumes, 3);
}

TEST(Transport, CommandsAreAppliedWhilePausedButNotWhileEditing) {
    Running r;
    r.g().paused = 1;
    NodeId id = *takeNodeId(r.g());
    r.commands.push(GraphCommand::addNode(NodeType::Feedback, id));
    // While the edit is open, neither processPaused nor processBlock applies the queued add, and
    // in_process stays 0.
    beginGraphEdit(r.g());
    processPaused(r.g());
    processBlock(r.g());
    EXPECT_EQ(r.node(id).id, 0);
    EXPECT_EQ(r.g().in_process, 0);
    // Discarding before endGraphEdit drops the queued add for good. The fresh push afterwards is
    // applied by processPaused, so commands do not wait for the transport to run.
    discardPendingCommands(r.g());
    endGraphEdit(r.g());
    processPaused(r.g());
    EXPECT_EQ(r.node(id).id, 0);
    r.commands.push(GraphCommand::addNode(NodeType::Feedback, id));
    processPaused(r.g());
    EXPECT_EQ(r.node(id).id, id);
}

TEST(Order, CyclicGraphRunsNoNodeAndStopsTheCounter) {
    Running r;
    NodeId a = r.add(NodeType::SubpatchKnob), b = r.add(NodeType::SubpatchKnob);
    // a feeding b is acyclic and runs. Adding b feeding a closes a cycle.
    ASSERT_EQ(r.connect(a, 0, b, 0), Error::None);
    ASSERT_EQ(processBlock(r.g()), Error::None);
    uint64_t frames = r.g().sample_counter;
    ASSERT_EQ(r.connect(b, 0, a, 0), Error::None);
    r.node(a).stateAs<SubpatchKnob::State>().knob.value = 0.5f;
    float* out = r.g().pool.control(r.node(a).outputs[0].buffer);
    out[0] = -1;
    // The cycle is reported without running any node. a's output keeps the -1 mark even though its
    // knob is 0.5, and the sample counter stays where the last good block left it.
    EXPECT_EQ(processBlock(r.g()), Error::CyclicGraph);
    EXPECT_EQ(out[0], -1);  // the node did not run
    EXPECT_EQ(r.g().sample_counter, frames);
}

// A node that takes a known least time: it spins on the clock.
constexpr int64_t kBusyNs = 200'000;
// Spins until at least kBusyNs have passed, so each call adds no less than that to its class.
void busy(Node*) {
    const int64_t end = monotonicNs() + kBusyNs;
    while (monotonicNs() < end) cpuRelax();
}

// Each class sums its own nodes, a Generic output counts by the kind its
// connection gave it, and only one block in kTimedBlockInterval replaces the
// totals.
TEST(ProcessTime, EachClassSumsItsNodesInTheTimedBlocks) {
    Running r;
    NodeId knob = r.add(NodeType::SubpatchKnob);     // Control out
    NodeId button = r.add(NodeType::SubpatchButton);  // Gate out
    NodeId pass = r.add(NodeType::SubpatchInput);     // Generic, made Gate below
    NodeId notes = r.add(NodeType::SubpatchInput);
    ASSERT_EQ(r.connect(button, 0, pass, 0), Error::None);
    // No type outputs notes yet: give the boundary node a Note output by hand.
    r.node(notes).outputs[0].kind = PortKind::Note;
    for (NodeId id : {knob, button, pass, notes}) r.node(id).process = busy;
    ASSERT_EQ(processBlock(r.g()), Error::None);  // a new graph's first block is timed
    const ProcessTimeByType& t = r.g().process_time;
    EXPECT_GE(t.audio_ctrl_ns, kBusyNs);
    // The button and the pass node both count as Gate, which gives twice the busy time.
    EXPECT_GE(t.gate_int_ns, 2 * kBusyNs);
    EXPECT_GE(t.note_ns, kBusyNs);
    // These -1 marks must survive the untimed blocks. The kTimedBlockInterval-th block after the
    // first one is timed again and replaces all three.
    r.g().process_time = ProcessTimeByType{-1, -1, -1};
    for (uint64_t i = 1; i < kTimedBlockInterval; ++i) processBlock(r.g());
    EXPECT_EQ(t.audio_ctrl_ns, -1);
    EXPECT_EQ(t.gate_int_ns, -1);
    EXPECT_EQ(t.note_ns, -1);
    processBlock(r.g());
    EXPECT_GE(t.audio_ctrl_ns, kBusyNs);
    EXPECT_GE(t.gate_int_ns, 2 * kBusyNs);
    EXPECT_GE(t.note_ns, kBusyNs);
}

// The Audio Output list is made with the order, in processing order,
// following adds and removes.
TEST(Order, ListsTheAudioOutputNodesInProcessingOrder) {
    Running r;
    NodeId gain = r.add(NodeType::Gain);
    NodeId a = r.add(NodeType::AudioOutput), b = r.add(NodeType::AudioOutput);
    ASSERT_EQ(r.connect(gain, 0, b, 0), Error::None);
    // Each call runs a block first, so queued commands are applied and the order is rebuilt before
    // the list is read.
    auto outputs = [&] {
        processBlock(r.g());
        const ProcessingOrder& o = r.g().order;
        return std::vector<NodeId>(o.audio_outputs, o.audio_outputs + o.audio_output_count);
    };
    // a needs nothing, while b waits for the gain, so a is listed first.
    EXPECT_EQ(outputs(), (std::vector<NodeId>{a, b}));
    r.commands.push(GraphCommand::removeNode(a));
    EXPECT_EQ(outputs(), (std::vector<NodeId>{b}));
    NodeId c = *takeNodeId(r.g());
    r.commands.push(GraphCommand::addNode(NodeType::AudioOutput, c));
    EXPECT_EQ(outputs(), (std::vector<NodeId>{c, b}));  // c was ready first
}

// Gains in a chain run on a few shared buffers; what reaches the device is
// unchanged, an output no one reads or one a Feedback reads keeps its own,
// and the first edit gives every port its own buffer back.
TEST(Order, GainChainsShareBuffersUntilTheNextEdit) {
    Running r;
    const NodeId in = r.add(NodeType::AudioInput);
    std::vector<NodeId> chain;
    // Six gains at 0.5 turn input frame i into i × 0.5^6 = i / 64.
    for (int i = 0; i < 6; ++i) {
        chain.push_back(r.add(NodeType::Gain));
        r.node(chain.back()).stateAs<Gain::State>().level.value = 0.5f;
        ASSERT_EQ(r.connect(i ? chain[i - 1] : in, 0, chain.back(), 0), Error::None);
    }
    const NodeId out = r.add(NodeType::AudioOutput);
    ASSERT_EQ(r.connect(chain.back(), 0, out, 0), Error::None);
    // unread's output has no reader, and fed_back's is read only by a Feedback. Both must keep
    // their own buffers.
    const NodeId unread = r.add(NodeType::Gain), fed_back = r.add(NodeType::Gain), fb = r.add(NodeType::Feedback);
    ASSERT_EQ(r.connect(in, 0, unread, 0), Error::None);
    ASSERT_EQ(r.connect(in, 0, fed_back, 0), Error::None);
    ASSERT_EQ(r.connect(fed_back, 0, fb, 0), Error::None);
    storeChannel(r.node(in).stateAs<AudioInput::State>().choices, 0);
    // Both input channels get the ramp 0 to 63, and channel 0 is the one selected above.
    for (size_t i = 0; i < block_size; ++i) inputChannelBuffers[0][i] = inputChannelBuffers[1][i] = float(i);

    std::vector<uint64_t> own;
    for (NodeId id : chain) own.push_back(r.node(id).outputs[0].buffer);
    const uint64_t unread_own = r.node(unread).outputs[0].buffer, fed_back_own = r.node(fed_back).outputs[0].buffer;
    // The count of Audio buffers in use before any sharing. It is compared after the edit to show
    // that sharing leaves none behind.
    const uint64_t audio_in_use = r.g().pool.inUse(PortKind::Audio);

    std::vector<float> heard;
    BlockSink sink{.output = [](const OutputMix& m, void* ctx) {
                       static_cast<std::vector<float>*>(ctx)->assign(m.left, m.left + block_size);
                   },
                   .ctx = &heard};
    ASSERT_EQ(processBlock(r.g(), sink), Error::None);
    ASSERT_EQ(heard.size(), block_size);
    for (size_t i = 0; i < block_size; ++i) EXPECT_EQ(heard[i], float(i) / 64.0f) << i;
    std::set<uint64_t> shared;
    for (NodeId id : chain) shared.insert(r.node(id).outputs[0].buffer);
    EXPECT_EQ(shared.size(), 2u);  // each gain writes while its input is still read
    // The shared buffers are none of the gains' own, and each input still points at the previous
    // gain's current output.
    for (uint64_t b : own) EXPECT_FALSE(shared.contains(b));
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_EQ(r.node(chain[i]).inputs[0].buffer, r.node(chain[i - 1]).outputs[0].buffer);
    EXPECT_EQ(r.node(out).inputs[0].buffer, r.node(chain.back()).outputs[0].buffer);
    EXPECT_EQ(r.node(unread).outputs[0].buffer, unread_own);
    EXPECT_EQ(r.node(fed_back).outputs[0].buffer, fed_back_own);

    // Disconnecting is an edit. It must hand every chain port its own buffer back, with the same
    // count in use as before.
    ASSERT_EQ(r.disconnect(fed_back, 0, fb, 0), Error::None);
    for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(r.node(chain[i]).outputs[0].buffer, own[i]);
        if (i) {
            EXPECT_EQ(r.node(chain[i]).inputs[0].buffer, own[i - 1]);
        }
    }
    EXPECT_EQ(r.node(out).inputs[0].buffer, own.back());
    EXPECT_EQ(r.g().pool.inUse(PortKind::Audio), audio_in_use);
}

// A record that has run with shared buffers can be given back and set up
// again in place: the second set-up starts from nothing and runs as the first.
TEST(Order, ARecordSetUpAgainAfterSharedBlocksRunsAfresh) {
    Running r;
    // Builds input → four 0.5 gains → output, so frame 8 hears 8 × 0.5^4 = 0.5. It also checks
    // that the block did share buffers.
    auto buildAndHear = [&] {
        const NodeId in = r.add(NodeType::AudioInput);
        NodeId last = in;
        for (int i = 0; i < 4; ++i) {
            const NodeId gain = r.add(NodeType::Gain);
            r.node(gain).stateAs<Gain::State>().level.value = 0.5f;
            EXPECT_EQ(r.connect(last, 0, gain, 0), Error::None);
            last = gain;
        }
        const NodeId out = r.add(NodeType::AudioOutput);
        EXPECT_EQ(r.connect(last, 0, out, 0), Error::None);
        storeChannel(r.node(in).stateAs<AudioInput::State>().choices, 0);
        for (size_t i = 0; i < block_size; ++i) inputChannelBuffers[0][i] = float(i);
        std::vector<float> heard;
        BlockSink sink{.output = [](const OutputMix& m, void* ctx) {
                           static_cast<std::vector<float>*>(ctx)->assign(m.left, m.left + block_size);
                       },
                       .ctx = &heard};
        EXPECT_EQ(processBlock(r.g(), sink), Error::None);
        EXPECT_GT(r.g().order.shared_count, 0u);
        return heard;
    };
    const std::vector<float> first = buildAndHear();
    ASSERT_EQ(first.size(), block_size);
    EXPECT_EQ(first[8], 0.5f);

    // deinitGraph and initGraph run on the same record. The order starts with no shared buffers
    // and ids restart at 1, and the transport is unpaused again before the rebuild.
    deinitGraph(r.g());
    ASSERT_EQ(initGraph(r.g(), &r.commands, &r.replies, r.arena.allocator()), Error::None);
    EXPECT_EQ(r.g().order.shared_count, 0u);
    EXPECT_EQ(r.g().order.share_buffer_count, 0u);
    EXPECT_EQ(r.g().next_node_id, 1);
    r.g().paused = 0;
    // Identical output shows that nothing from the shared blocks carried over.
    EXPECT_EQ(buildAndHear(), first);
}

TEST(Probe, AppendsBlocksByKind) {
    Running r(256);
    NodeId knob = r.add(NodeType::SubpatchKnob), button = r.add(NodeType::SubpatchButton),
           ik = r.add(NodeType::SubpatchIntKnob);
    SignalProbe& p = r.g().probe;
    auto probe = [&](NodeId id, PortKind k) {
        p.probed_node = id;
        p.probed_port = 0;
        p.is_output = 1;
        p.kind = k;
        p.enabled = 1;
    };
    // Audio wraps around the end of the rings.
    probe(knob, PortKind::Audio);
    // 65408 + 256 frames wraps write_pos to 128. The first 128 samples land at the ring's end
    // (frame 127 at 65535), and the rest land from the start (frame 255 at 127).
    p.write_pos = 65408;
    Node& kn = r.node(knob);
    AudioBuffer& a = r.g().pool.audio(20);
    for (size_t i = 0; i < 256; ++i) {
        a.left[i] = static_cast<float>(i);
        a.right[i] = -static_cast<float>(i);
    }
    uint64_t saved = kn.outputs[0].buffer;
    // Buffer 20 comes from the audio pool. The probe reads it through the recorded Audio kind, not
    // the knob's own port kind.
    kn.outputs[0].buffer = 20;  // read through the recorded (Audio) kind
    probePort(r.g(), kn);
    kn.outputs[0].buffer = saved;
    EXPECT_EQ(p.write_pos, 128u);
    EXPECT_EQ(p.ring_left[65408], 0.0f);
    EXPECT_EQ(p.ring_left[65535], 127.0f);
    EXPECT_EQ(p.ring_right[127], -255.0f);

    // A gate with 10 high frames.
    probe(button, PortKind::Gate);
    p.write_pos = 0;
    uint8_t* gate = r.g().pool.gate(r.node(button).outputs[0].buffer);
    std::fill(gate, gate + 256, 0);
    std::fill(gate, gate + 10, 1);
    probePort(r.g(), r.node(button));
    EXPECT_EQ(p.write_pos, 256u);
    // High gate frames appear in the ring as 0.8 and low frames as -0.8.
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(p.ring_left[i], 0.8f);
    EXPECT_FLOAT_EQ(p.ring_left[10], -0.8f);

    // Integers append one value per four frames, through the block driver.
    probe(ik, PortKind::Integer);
    p.write_pos = 0;
    r.node(ik).stateAs<SubpatchIntKnob::State>().knob.value = 7;
    ASSERT_EQ(processBlock(r.g()), Error::None);
    // 256 frames at one value per four frames gives 64 values, each 7.
    EXPECT_EQ(p.write_pos, 64u);
    EXPECT_EQ(p.ring_left[63], 7.0f);

    // Notes and out-of-range ports leave the rings alone.
    probe(ik, PortKind::Note);
    probePort(r.g(), r.node(ik));
    // The knob has no port 3, so this probe, like the Note one, writes nothing.
    p.probed_port = 3;
    p.kind = PortKind::Integer;
    probePort(r.g(), r.node(ik));
    EXPECT_EQ(p.write_pos, 64u);
}

// The GUI thread sends commands and makes bulk edits under the edit lock
// while the audio thread runs blocks; every command is answered.
TEST(EditLock, GuiEditsAndAudioBlocksNeverOverlap) {
    Running r(64);
    std::atomic<bool> stop{false};
    // The audio thread runs blocks nonstop. Meanwhile this thread keeps the queue under 200 adds
    // and, every tenth round, opens an edit to insert and remove a Feedback node directly. The
    // loop stops early if ids run out.
    std::thread audio([&] {
        while (!stop.load()) processBlock(r.g());
    });
    int sent = 0, answered = 0;
    for (int round = 0; round < 2000; ++round) {
        if (r.commands.size() < 200) {
            NodeId id = 0;
            if (auto t = takeNodeId(r.g())) id = *t;
            if (!id) break;
            r.commands.push(GraphCommand::addNode(NodeType::SubpatchKnob, id));
            ++sent;
        }
        if (round % 10 == 0) {
            beginGraphEdit(r.g());
            if (auto id = takeNodeId(r.g())) {
                auto node = instantiateNode(NodeType::Feedback, *id, r.g().allocator, &r.g().pool);
                if (node) insertNode(r.g(), *node);
                // The node is inserted and removed inside one edit, so the audio thread never runs
                // a block while it is present.
                removeNode(r.g(), *id);
            }
            endGraphEdit(r.g());
        }
        while (r.replies.pop()) ++answered;
    }
    while (!r.commands.empty()) std::this_thread::yield();
    stop = true;
    audio.join();
    while (r.replies.pop()) ++answered;
    EXPECT_EQ(answered, sent);
}

// MIDI device listing through a fake backend.
struct FakeMidi {
    // Static inline fields let the plain function pointers read each case's settings.
    static inline uint32_t ports = 0;
    static inline int failing = -1;
    // Returns a non-null token that the other calls ignore.
    static void* create() { return reinterpret_cast<void*>(1); }
    static uint32_t count(void*) { return ports; }
    static int32_t name(void*, uint32_t port, char* buf, int32_t* len) {
        // The failing port returns -1. Any other port writes "Port N" with snprintf and returns
        // its count.
        if (static_cast<int>(port) == failing) return -1;
        int n = std::snprintf(buf, static_cast<size_t>(*len), "Port %u", port);
        return n;
    }
    static void release(void*) {}
};

TEST(MidiDevices, ListingThroughTheBackend) {
    static const MidiBackend fake{FakeMidi::create, FakeMidi::count, FakeMidi::name, FakeMidi::release};
    setMidiBackend(&fake);
    struct Case {
        uint32_t ports;
        int failing;
        size_t listed;
        const char* first_line;
    };
    // 20 ports list only 16. A port whose name fails is still counted and logged as FAILED, with
    // an empty name, while the other ports stay findable by name.
    const Case cases[] = {{0, -1, 0, "MIDI Manager: 0 input devices found\n"},
                          {20, -1, 16, "MIDI Manager: 16 input devices found\n"},
                          {3, 1, 3, "MIDI Manager: 3 input devices found\n"}};
    for (const Case& c : cases) {
        FakeMidi::ports = c.ports;
        FakeMidi::failing = c.failing;
        testing::internal::CaptureStderr();
        listMidiInputDevices();
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.first_line);
        EXPECT_EQ(midiManager().device_count, c.listed);
        if (c.ports == 0) {
            EXPECT_EQ(out, c.first_line);
        }
        if (c.failing >= 0) {
            EXPECT_NE(out.find("  Device 1: FAILED to get name (ret=-1)\n"), std::string::npos);
            EXPECT_EQ(midiDeviceName(1), "");
            EXPECT_EQ(midiDeviceName(2), "Port 2");
            EXPECT_EQ(midiFindDeviceByName("Port 2"), 2u);
        }
        // Releases the device connections so the next case starts with none open.
        releaseMidiDeviceConnections();
    }
    // Passes nullptr so the static fake is not left set after this test.
    setMidiBackend(nullptr);
}

}  // namespace
}  // namespace vt
