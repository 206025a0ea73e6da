/*
 * Tests the nodes that expose the engine's shared globals (clock, clock reset, root pitch) and the
 * GlobalContext node that writes tempo, root pitch and a transport reset request into them. Each
 * block follows one order: the test sets the atomic globals, calls fillGlobalBuffers to produce
 * that block's global buffers, then runs nodes through NodeHarness and compares their outputs. A
 * reset request raised by a node is consumed by the next fillGlobalBuffers call, so it shows up
 * one block later. The globals are process-wide, so tests set them explicitly or call resetGlobals
 * before relying on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/global_buffers.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/global_context.h"

namespace vt {
namespace {

// The reset request set before the first fill makes every frame of the reset output high, while
// the pitch output is checked per integer entry rather than per frame.
TEST(GlobalOutputs, EachOutputCarriesItsGlobalBuffer) {
    test::NodeHarness h;
    Node clock = h.make(NodeType::GlobalClock);
    Node reset = h.make(NodeType::GlobalClockReset);
    Node pitch = h.make(NodeType::GlobalPitch);
    globalRootPitch = 64;
    transportResetRequest = true;
    fillGlobalBuffers();
    for (Node* n : {&clock, &reset, &pitch}) test::NodeHarness::run(*n);

    for (size_t i = 0; i < block_size; ++i) {
        ASSERT_EQ(h.gateOut(clock, 0)[i], globalClockBuffer[i]) << i;
        ASSERT_EQ(h.gateOut(reset, 0)[i], 1) << i;
    }
    EXPECT_EQ(h.gateOut(clock, 0)[0], 1);  // a fresh clock starts with a pulse
    for (size_t k = 0; k < integerEntries(); ++k) ASSERT_EQ(h.integerOut(pitch, 0)[k], 64) << k;

    // Next block: the request has been used; the outputs follow.
    globalRootPitch = 50;
    // The root pitch is sampled at fill time, so changing it before this call is what makes the
    // next block's pitch output read 50.
    fillGlobalBuffers();
    for (Node* n : {&clock, &reset, &pitch}) test::NodeHarness::run(*n);
    EXPECT_EQ(h.gateOut(reset, 0)[0], 0);
    EXPECT_EQ(h.integerOut(pitch, 0)[0], 50);
}

TEST(GlobalOutputs, ReusingAnOutputIndexLeavesTheGlobalBuffersAlone) {
    // The outputs hold ordinary pool buffers with copies of the global
    // blocks, so giving an output's index back to the pool leaves the global
    // buffers alone when the index is cleared for its next owner.
    test::NodeHarness h;
    Node clock = h.make(NodeType::GlobalClock);
    fillGlobalBuffers();
    test::NodeHarness::run(clock);
    // The index comes from the pool and the data pointer differs from the global buffer, which
    // together show the node copied the block rather than aliasing it.
    const uint64_t index = clock.outputs[0].buffer;
    EXPECT_GE(index, kFirstPoolIndex);
    EXPECT_NE(h.gateOut(clock, 0), globalClockBuffer.data());

    // The pool hands the freed index straight back, so it is the same buffer; the global clock
    // still starting with 1 shows that clearing it did not reach the global block.
    freePortBuffer(h.pool(), PortKind::Gate, index);
    ASSERT_EQ(*allocPortBuffer(h.pool(), PortKind::Gate), index);
    EXPECT_EQ(globalClockBuffer[0], 1);
}

// Each test gets a fresh harness and GlobalContext node; input 0 is the tempo, input 1 the root
// pitch, input 2 the reset gate.
class GlobalContextTest : public ::testing::Test {
protected:
    test::NodeHarness h;
    Node node = h.make(NodeType::GlobalContext);
};

// Tempo is clamped to 1..400 and root to 0..127, e.g. a bpm of -30 gives 1.0 and a root of 200
// gives 127; only entry 0 of each input is read.
TEST_F(GlobalContextTest, TempoAndRootAreClampedFromTheFirstEntry) {
    struct Case {
        int16_t bpm, root;
        float want_bpm;
        int32_t want_root;
    };
    const Case cases[] = {
        {0, -5, 1.0f, 0}, {-30, 200, 1.0f, 127}, {1000, 64, 400.0f, 64}, {140, 0, 140.0f, 0},
    };
    int16_t* bpm = h.feedInteger(node, 0);
    int16_t* root = h.feedInteger(node, 1);
    for (const Case& c : cases) {
        bpm[0] = c.bpm;
        bpm[1] = 90;  // later entries do not count
        root[0] = c.root;
        test::NodeHarness::run(node);
        EXPECT_EQ(globalBpm.load(), c.want_bpm) << c.bpm;
        EXPECT_EQ(globalRootPitch.load(), c.want_root) << c.root;
    }
}

TEST_F(GlobalContextTest, NothingConnectedChangesNothing) {
    globalBpm = 133.0f;
    globalRootPitch = 61;
    test::NodeHarness::run(node);
    EXPECT_EQ(globalBpm.load(), 133.0f);
    EXPECT_EQ(globalRootPitch.load(), 61);
    EXPECT_FALSE(transportResetRequest.load());
}

// Because fillGlobalBuffers runs before the node in each step, a request from block b appears in
// block b+1, so three consecutive high blocks starting at block 1 yield a single high reset in
// block 2.
TEST_F(GlobalContextTest, ResetRequestsOncePerRunOfHighBlocks) {
    // Which blocks carry a high frame on "Reset", and in which blocks the
    // global reset buffer is then high.
    struct Case {
        const char* name;
        std::vector<int> high;
        std::vector<int> want_reset;
    };
    const Case cases[] = {
        {"three high blocks", {0, 1, 1, 1, 0, 0}, {0, 0, 1, 0, 0, 0}},
        {"two pulses", {0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0}},
    };
    uint8_t* gate = h.feedGate(node, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the globals and the node's prev_reset are cleared so the previous case's last high
        // block cannot suppress this case's first edge.
        test::NodeHarness::resetGlobals();
        node.stateAs<GlobalContext::State>().prev_reset = 0;
        for (size_t b = 0; b < c.high.size(); ++b) {
            fillGlobalBuffers();
            EXPECT_EQ(globalResetBuffer[0], c.want_reset[b]) << "block " << b;
            std::fill_n(gate, block_size, 0);
            if (c.high[b]) gate[block_size - 1] = 1;  // one high frame is enough
            test::NodeHarness::run(node);
        }
    }
}

// exchange(false) both checks and clears the first request, so the final load can only see a
// request raised after the run with input 2 unconnected.
TEST_F(GlobalContextTest, DisconnectingResetRearmsTheRequest) {
    uint8_t* gate = h.feedGate(node, 2);
    std::fill_n(gate, block_size, 1);
    test::NodeHarness::run(node);
    EXPECT_TRUE(transportResetRequest.exchange(false));
    node.inputs[2].connection_count = 0;
    node.inputs[2].buffer = 0;
    test::NodeHarness::run(node);
    h.feedGate(node, 2)[0] = 1;
    test::NodeHarness::run(node);
    EXPECT_TRUE(transportResetRequest.load());
}

// Non-finite tempos return false and leave globalBpm untouched; finite ones are accepted and
// clamped, so 0.5 becomes 1 and 1e9 becomes 400.
TEST(GlobalTempo, NonFiniteTempoIsRefused) {
    test::NodeHarness h;
    globalBpm = 100.0f;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(setGlobalBpm(bad));
        EXPECT_EQ(globalBpm.load(), 100.0f);
    }
    EXPECT_TRUE(setGlobalBpm(0.5f));
    EXPECT_EQ(globalBpm.load(), 1.0f);
    EXPECT_TRUE(setGlobalBpm(1e9f));
    EXPECT_EQ(globalBpm.load(), 400.0f);
}

}  // namespace
}  // namespace vt
