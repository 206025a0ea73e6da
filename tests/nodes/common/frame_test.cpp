/*
 * Tests the gate edge helpers, the trigger pulse length and the frame input readers. Edge
 * detection carries the last gate value of one block into the next, the pulse length follows the
 * global sample rate, and unconnected clock, reset and root inputs read the engine's global
 * buffers while a fed input reads its own buffer.
 */
#include <gtest/gtest.h>

#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"

namespace vt {
namespace {

TEST(Edges, EdgesCarryAcrossBlockBoundaries) {
    struct Case {
        const char* name;
        uint8_t last_of_previous_block;
        uint8_t first_of_block;
        bool rising, falling;
    };
    const Case cases[] = {
        {"high stays high", 1, 1, false, false},
        {"low to high", 0, 1, true, false},
        {"high to low", 1, 0, false, true},
        {"low stays low", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        uint8_t prev = c.last_of_previous_block;
        EXPECT_EQ(risingEdge(prev, c.first_of_block), c.rising) << c.name;
        // risingEdge leaves prev holding the new sample, so prev is set back before fallingEdge to
        // test both from the same starting value.
        EXPECT_EQ(prev, c.first_of_block) << c.name;
        prev = c.last_of_previous_block;
        EXPECT_EQ(fallingEdge(prev, c.first_of_block), c.falling) << c.name;
    }
}

TEST(Edges, PulseLengthIsOneMillisecondAndAtLeastOneFrame) {
    const float saved = sample_rate;
    // At 44100 Hz one millisecond is 44.1 frames, giving 44; at 500 Hz it would be half a frame,
    // so the one-frame floor applies. sample_rate is global and is put back afterwards.
    sample_rate = 44100.0f;
    EXPECT_EQ(triggerPulseFrames(), 44u);
    sample_rate = 500.0f;
    EXPECT_EQ(triggerPulseFrames(), 1u);
    sample_rate = saved;
}

TEST(Frame, UnconnectedClockResetAndRootReadTheGlobalBuffers) {
    test::NodeHarness h;
    // A node with a Gate, a Gate and an Integer input stands in for a
    // clocked type.
    Port inputs[3] = {Port{0, 0, PortKind::Gate, 0, 0}, Port{0, 0, PortKind::Gate, 0, 0},
                      Port{0, 0, PortKind::Integer, 0, 0}};
    Node n{};
    n.inputs = inputs;
    n.pool = &h.pool();
    globalRootPitch = 67;
    fillGlobalBuffers();

    EXPECT_EQ(clockIn(n, 0), globalClockBuffer.data());
    EXPECT_EQ(resetIn(n, 1), globalResetBuffer.data());
    EXPECT_EQ(pitchIn(n, 2)[0], 67);

    uint8_t* own_clock = h.feedGate(n, 0);
    int16_t* own_root = h.feedInteger(n, 2);
    own_root[0] = 48;
    EXPECT_EQ(clockIn(n, 0), own_clock);
    EXPECT_EQ(pitchIn(n, 2)[0], 48);
}

}  // namespace
}  // namespace vt
