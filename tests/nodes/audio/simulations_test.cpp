/*
 * Exercises the five simulation nodes in kSimulations together and then one at a time, followed by
 * the GravitySequencer through a fixture. The shared tests check that each node adds a trail point
 * every 256 frames. They also check that every control output stays inside [−1, 1], with all
 * inputs at full and then with every stored knob at ±1e30 or NaN. The per-type tests change a
 * node's State directly between runs, for example a NaN position or a new attractor, and read back
 * the state and first- or last-frame outputs. GravityTest builds an integer-list pitch feed from
 * pool buffers and follows spawning, bouncing and clocked spawns through the sequencer's ball
 * slots.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nodes/audio/node_rig.h"
#include "nodes/audio/simulations.h"
#include "nodes/common/frame.h"

namespace vt {
namespace {

using test::NodeRig;

// The nodes the shared tests loop over; trailOf handles exactly these five.
const NodeType kSimulations[] = {NodeType::LorenzLFO, NodeType::DoublePendulum, NodeType::ThreeBody,
                                 NodeType::MagneticParticle, NodeType::BouncingBall};

// The trail a simulation keeps, whatever its type.
const TrailBuffer& trailOf(NodeRig& rig) {
    // Any type not named above falls to BouncingBall, so this is right only for members of
    // kSimulations.
    switch (rig.node.node_type) {
        case NodeType::LorenzLFO: return rig.state<LorenzLFO::State>().trail;
        case NodeType::DoublePendulum: return rig.state<DoublePendulum::State>().trail;
        case NodeType::ThreeBody: return rig.state<ThreeBody::State>().trail;
        case NodeType::MagneticParticle: return rig.state<MagneticParticle::State>().trail;
        default: return rig.state<BouncingBall::State>().trail;
    }
}

TEST(Simulations, FirstTrailPointAtFrame256ThenEvery256) {
    for (NodeType t : kSimulations) {
        // The second argument makes each run 128 frames long, as the reads at index 127 show, so
        // the second run ends at frame 256.
        NodeRig rig(t, 128);
        rig.run();
        EXPECT_EQ(trailOf(rig).traces[0].count, 0u) << nodeTypeName(t);
        rig.run();
        const TrailBuffer& trail = trailOf(rig);
        ASSERT_EQ(trail.traces[0].count, 1u) << nodeTypeName(t);
        EXPECT_EQ(trail.traces[0].write, 1u);
        // The point is the outputs of frame 256.
        EXPECT_EQ(trail.points[0][0], rig.controlOut(rig.node, 0)[127]) << nodeTypeName(t);
        EXPECT_EQ(trail.points[1][0], rig.controlOut(rig.node, 1)[127]) << nodeTypeName(t);
        // 600 blocks of 128 frames are 76800 frames, or 300 more points. The count stops at the
        // trail's 256, while the write index wraps to (1 + 300) % 256 = 45.
        for (int b = 0; b < 600; ++b) rig.run();
        EXPECT_EQ(trailOf(rig).traces[0].count, 256u);
        EXPECT_EQ(trailOf(rig).traces[0].write, (1 + 300) % 256u);
    }
}

TEST(Simulations, OutputsStayInRangeAtFullSpeedAndExtremeKnobs) {
    // Every knob at the top of its travel through its modulation input, and
    // then every stored value an out-of-range or non-number.
    for (NodeType t : kSimulations) {
        // Each stored value gets a fresh rig, so one poisoned run cannot carry over into the next.
        for (float stored : {1e30f, NAN, -1e30f}) {
            NodeRig rig(t, 256);
            // Phase one: every input held at 1.0 drives each knob to the top through its
            // modulation for 40 blocks of 256 frames.
            for (size_t k = 0; k < rig.node.inputs.size(); ++k) rig.feedControl(k, 1.0f);
            for (int b = 0; b < 40; ++b) {
                rig.run();
                for (size_t o = 0; o < rig.node.outputs.size(); ++o) {
                    const float* y = rig.controlOut(rig.node, o);
                    for (size_t i = 0; i < block_size; ++i)
                        ASSERT_TRUE(y[i] >= -1.0f && y[i] <= 1.0f) << nodeTypeName(t) << " output " << o;
                }
            }
            const NodeTypeSpec& spec = *nodeTypeSpec(t);
            // Phase two: the stored knob values go out of range and the inputs are cut, so only
            // the stored values drive the node.
            for (const FieldDesc& f : spec.fields)
                if (f.kind == FieldKind::ModParam) f.in<ModParam>(rig.node.state)->value = stored;
            for (size_t k = 0; k < rig.node.inputs.size(); ++k) rig.disconnect(k);
            for (int b = 0; b < 10; ++b) {
                rig.run();
                for (size_t o = 0; o < rig.node.outputs.size(); ++o) {
                    const float* y = rig.controlOut(rig.node, o);
                    for (size_t i = 0; i < block_size; ++i)
                        ASSERT_TRUE(y[i] >= -1.0f && y[i] <= 1.0f) << nodeTypeName(t) << " stored " << stored;
                }
            }
        }
    }
}

TEST(LorenzLFONode, ChoosingAnAttractorRestartsItOnce) {
    NodeRig rig(NodeType::LorenzLFO, 64);
    auto& s = rig.state<LorenzLFO::State>();
    for (int b = 0; b < 8; ++b) rig.run();
    // The trail must hold points first, so that its clearing on a new choice can be seen.
    ASSERT_GT(s.trail.traces[0].count, 0u);
    s.attractor = 4;  // Halvorsen
    // On this block attractor differs from applied_attractor, so the node loads that attractor's
    // knob values, clears the trail and restarts the position.
    rig.run();
    EXPECT_EQ(s.applied_attractor, 4);
    EXPECT_FLOAT_EQ(s.param_a.value, 1.89f);
    EXPECT_FLOAT_EQ(s.param_b.value, 4.0f);
    EXPECT_EQ(s.trail.traces[0].count, 0u);
    EXPECT_NEAR(s.x, -1.48, 0.01);
    // The knobs may move again; only another choice resets them.
    s.param_a.value = 2.5f;
    // attractor now equals applied_attractor, so this run must leave the hand-set knob as it is.
    rig.run();
    EXPECT_EQ(s.param_a.value, 2.5f);
}

TEST(LorenzLFONode, AmplitudeScalesAndAThrownOffTrajectoryRestarts) {
    NodeRig rig(NodeType::LorenzLFO, 64);
    auto& s = rig.state<LorenzLFO::State>();
    s.amplitude.value = 0;
    rig.run();
    EXPECT_EQ(rig.controlOut(rig.node, 0)[63], 0.0f);
    s.amplitude.value = 1;
    // A NaN in the state must be caught on the next run: the position restarts finite and the
    // first output takes a fixed small value.
    s.x = NAN;
    rig.run();
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    EXPECT_NEAR(rig.controlOut(rig.node, 0)[0], 0.1f / 20.0f, 1e-4);
}

TEST(DoublePendulumNode, StartsFromRestAtItsStartAngles) {
    NodeRig rig(NodeType::DoublePendulum, 64);
    rig.run();
    EXPECT_NEAR(rig.controlOut(rig.node, 0)[0], 0.299f, 1e-3);  // 0.5 sin 2.5
    EXPECT_NEAR(rig.controlOut(rig.node, 1)[0], 0.401f, 1e-3);  // -0.5 cos 2.5
    EXPECT_NEAR(rig.controlOut(rig.node, 2)[0], 0.299f + 0.5f * std::sin(2.0f), 1e-3);
}

TEST(ThreeBodyNode, OutputsAreRelativeToTheWeightedCentre) {
    for (float mass : {1.0f, 2.5f}) {
        NodeRig rig(NodeType::ThreeBody, 256);
        auto& s = rig.state<ThreeBody::State>();
        s.mass.value = mass;
        s.zoom.value = 10;  // keeps every output well inside the clamp
        for (int b = 0; b < 20; ++b) rig.run();
        // Outputs 2k and 2k+1 are read as the x and y of body k. With body 2 weighted by mass and
        // the others by 1, both sums must vanish at the first and last frames.
        for (size_t i : {size_t{0}, size_t{255}}) {
            float sx = 0, sy = 0;
            for (size_t k = 0; k < 3; ++k) {
                const float w = k == 2 ? mass : 1.0f;
                sx += w * rig.controlOut(rig.node, 2 * k)[i];
                sy += w * rig.controlOut(rig.node, 2 * k + 1)[i];
            }
            EXPECT_NEAR(sx, 0.0f, 1e-5) << mass;
            EXPECT_NEAR(sy, 0.0f, 1e-5) << mass;
        }
    }
}

TEST(BouncingBallNode, WithoutGravityTheSpeedIsKept) {
    // Shape 0 makes the ball's bounds a unit circle; larger values stretch it into a stadium whose
    // straight part runs from −shape to shape on x.
    for (float shape : {0.0f, 0.5f, 2.0f}) {
        NodeRig rig(NodeType::BouncingBall, 256);
        auto& s = rig.state<BouncingBall::State>();
        s.shape.value = shape;
        s.speed.value = 1;
        for (int b = 0; b < 200; ++b) rig.run();
        // Without gravity, bounces only turn the ball, so after 200 blocks its speed still equals
        // the speed knob of 1.
        EXPECT_NEAR(std::hypot(s.ball.vx, s.ball.vy), 1.0, 1e-9) << shape;
        // Inside the stadium.
        const double dx = std::max(0.0, std::fabs(s.ball.x) - shape);
        EXPECT_LE(std::hypot(dx, s.ball.y), 1.0 + 1e-9) << shape;
        if (shape == 0.0f) {
            EXPECT_FLOAT_EQ(rig.controlOut(rig.node, 0)[255], static_cast<float>(s.ball.x));
        }
    }
}

// ---- GravitySequencer --------------------------------------------------------

class GravityTest : public ::testing::Test {
protected:
    // Each test gets a fresh sequencer running 64-frame blocks.
    NodeRig rig{NodeType::GravitySequencer, 64};
    GravitySequencer::State& s() { return rig.state<GravitySequencer::State>(); }

    // Connects "Pitches" to a list whose lanes hold these pitches.
    void feedPitches(std::initializer_list<int16_t> pitches) {
        // Input 0 gets a list buffer, and the returned index picks that list in the pool.
        const uint64_t list_index = rig.feed(rig.node, 0);
        ListBuffer& list = rig.pool().list(PortKind::IntegerList, list_index);
        // The count is stored as uint8_t, so more than 255 pitches would wrap.
        list.count = static_cast<uint8_t>(pitches.size());
        size_t k = 0;
        for (int16_t p : pitches) {
            // Each pitch gets its own integer buffer filled with that value, and lane k of every
            // frame points at it, so the pitch stays constant over the block.
            const uint64_t lane = *allocPortBuffer(rig.pool(), PortKind::Integer);
            std::fill_n(rig.pool().integer(lane), integerEntries(), p);
            for (size_t f = 0; f < block_size; ++f) list.frames[f].lanes[k] = static_cast<uint16_t>(lane);
            ++k;
        }
    }
    // Both helpers read frame 0 only: the pitch from output 0 and the gate from output 1.
    int16_t pitchOut() { return rig.integerOut(rig.node, 0)[0]; }
    bool gateOut() { return rig.gateOut(rig.node, 1)[0] != 0; }
    size_t alive() {
        size_t n = 0;
        for (const auto& b : s().balls) n += b.alive;
        return n;
    }
};

TEST_F(GravityTest, NoListPlaysPitch60AndSpawnsNothing) {
    rig.run();
    // With nothing connected the pitch falls back to 60; an empty list keeps that and never drops
    // a ball.
    EXPECT_EQ(pitchOut(), 60);
    feedPitches({});  // connected but empty
    for (int b = 0; b < 300; ++b) rig.run();
    EXPECT_EQ(pitchOut(), 60);
    EXPECT_FALSE(gateOut());
    EXPECT_EQ(alive(), 0u);
}

TEST_F(GravityTest, UnclockedRateOneDropsABallEvery241Blocks) {
    feedPitches({64});
    std::vector<uint64_t> spawns;
    for (int b = 0; b < 800; ++b) {
        // A spawn shows up as a change in last_spawn_block, and block_count at that moment is
        // recorded.
        const uint64_t before = s().last_spawn_block;
        rig.run();
        if (s().last_spawn_block != before) spawns.push_back(s().block_count);
    }
    ASSERT_GE(spawns.size(), 3u);
    EXPECT_EQ(spawns[0], 241u);
    EXPECT_EQ(spawns[1], 482u);
    EXPECT_EQ(spawns[2], 723u);
}

TEST_F(GravityTest, NoBounceBeforeBlock51) {
    // A slow ball passes the floor early, falls on, and bounces at block 51
    // while still above -1.
    feedPitches({64, 67});
    s().gravity.value = 0.1f;
    // Slot 0 is made live by hand at y 0.5 with pitch index 1, so its bounce must sound the second
    // pitch, 67.
    auto& ball = s().balls[0];
    ball.alive = true;
    ball.y = 0.5f;
    ball.pitch_index = 1;
    int first_gate = -1;
    for (int b = 1; b <= 60 && first_gate < 0; ++b) {
        rig.run();
        if (gateOut()) first_gate = b;
    }
    EXPECT_EQ(first_gate, 51);
    EXPECT_EQ(pitchOut(), 67);
    EXPECT_FLOAT_EQ(ball.y, 0.05f);
    EXPECT_EQ(ball.bounces, 1u);
}

TEST_F(GravityTest, ClockEdgesSpawnAtFrameZeroOnly) {
    feedPitches({60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89});  // 18: cut to 16
    uint8_t* clock = rig.feedGate(rig.node, 1);
    s().spawn_rate.value = 0.5f;  // no timer
    std::fill_n(clock, block_size, 0);
    // This rise is missed because clock edges are read only at frame 0.
    clock[5] = 1;  // between block starts: unseen
    rig.run();
    EXPECT_EQ(s().pitch_count, 16u);
    EXPECT_EQ(alive(), 0u);
    std::fill_n(clock, block_size, 1);
    rig.run();
    // The clock stays high across both runs, which counts as one edge, not two.
    rig.run();  // still high: one edge
    EXPECT_EQ(alive(), 1u);
    EXPECT_LT(s().balls[0].pitch_index, 16);
    // A rate of 3 drops three balls per edge.
    std::fill_n(clock, block_size, 0);
    rig.run();
    // After a low block, rate 3 on the next rise adds three balls to the one already alive.
    s().spawn_rate.value = 3.0f;
    std::fill_n(clock, block_size, 1);
    rig.run();
    EXPECT_EQ(alive(), 4u);
}

TEST_F(GravityTest, BallsThatStopBeingNumbersFreeTheirSlots) {
    feedPitches({60});
    // All slots are made alive; 31 left after one is freed shows there are 32.
    for (auto& b : s().balls) {
        b.alive = true;
        b.y = 1.0f;
    }
    s().gravity.value = NAN;  // put back at its default
    // A NaN velocity frees slot 3, while the other balls keep their slots.
    s().balls[3].vy = NAN;
    rig.run();
    EXPECT_FALSE(s().balls[3].alive);
    EXPECT_EQ(alive(), 31u);
    EXPECT_EQ(s().gravity.value, 1.0f);
}

}  // namespace
}  // namespace vt
