/*
 * Checks the envelope nodes (ADSR, VCAADSR, AD, ADSR2, AD2, AR) through test::SignalRig at 48 kHz:
 * gate and control inputs are given as functions of the frame index, controls(n) runs n more
 * frames and returns that output's values, and node state is read between runs. The rig keeps its
 * frame count (now) across calls, so successive calls continue one timeline and a gate function
 * sees absolute frame numbers. Most expected values follow from the default settings, which the
 * cases reveal: for ADSR an attack of 0.5 s, decay of 2.5 s, sustain of 0.8, release of 2 s and a
 * 0.05 s crossfade onto each new stage's line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nodes/control/envelopes.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::SignalRig;

// Passed to every rig so that frames() gives the same frame counts the nodes work in.
constexpr float kRate = 48000;
// Rounds to the nearest frame: 0.01 s is 480 frames and 3.06 s is 146880.
constexpr size_t frames(float seconds) { return static_cast<size_t>(seconds * kRate + 0.5f); }
// A gate high on frames start..end - 1.
std::function<bool(size_t)> highBefore(size_t end, size_t start = 0) {
    return [=](size_t t) { return t >= start && t < end; };
}
bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

TEST(ADSRNode, FirstFrameIsTheAttackLineScaledByTheCrossfade) {
    SignalRig rig(NodeType::ADSR, kRate);
    rig.gate(0, [](size_t) { return true; });
    const float dt = 1.0f / kRate;
    // One frame along the 0.5 s attack line is dt / 0.5, and one frame into the 0.05 s crossfade
    // is dt / 0.05; their product shows the output gliding onto the line from 0 rather than
    // jumping to it.
    EXPECT_FLOAT_EQ(rig.controls(1)[0], (dt / 0.5f) * (dt / 0.05f));
}

TEST(ADSRNode, DefaultsOverAOneSecondGate) {
    SignalRig rig(NodeType::ADSR, kRate);
    rig.gate(0, highBefore(frames(1)));
    // The attack reaches 1 by 0.5 s; 0.5 s into the 2.5 s decay from 1 to 0.8 the level is 1 - 0.2
    // * 0.2 = 0.96 when the gate falls at 1 s; the 2 s release then reaches 0 by 3 s and stays
    // exactly 0.
    const auto env = rig.controls(frames(3.1f));
    EXPECT_NEAR(*std::max_element(env.begin(), env.end()), 1.0f, 1e-3f);
    EXPECT_NEAR(env[frames(0.5f)], 1.0f, 1e-3f);
    EXPECT_NEAR(env[frames(1) - 1], 0.96f, 1e-3f);
    EXPECT_NEAR(env[frames(3) - 1], 0.0f, 1e-3f);
    EXPECT_EQ(env[frames(3.06f)], 0.0f);
    // The attack rises on every frame until the stage changes, which repeats
    // the previous level once (elapsed time is summed in floats, so that
    // frame lies within a frame or two of 0.5 s).
    size_t attack_end = 1;
    while (env[attack_end] > env[attack_end - 1]) ++attack_end;
    EXPECT_NEAR(double(attack_end), double(frames(0.5f)), 2.0);
    EXPECT_EQ(env[attack_end], env[attack_end - 1]);
}

TEST(ADSRNode, GateIsALevel) {
    SignalRig rig(NodeType::ADSR, kRate);
    auto& s = rig.state<ADSR::State>();
    // High throughout, except one low frame in the sustain.
    const size_t dip = frames(3.5f);
    rig.gate(0, [dip](size_t t) { return t != dip; });
    // 0.2 s after the dip the new attack line is at 0.2 / 0.5 = 0.4 and the 0.05 s crossfade has
    // finished.
    const auto env = rig.controls(dip + frames(0.2f));
    EXPECT_NEAR(env[dip - 1], 0.8f, 1e-4f);  // no second attack while held
    EXPECT_EQ(env[dip], env[dip - 1]);        // release begins: the level repeats...
    EXPECT_EQ(s.env.stage, EnvelopeStage::Attack);  // ...and the next high frame attacks again,
    EXPECT_NEAR(env.back(), 0.4f, 1e-3f);           // gliding onto the attack line from 0
}

TEST(ADSRNode, ARetriggerGlidesFromTheCurrentLevel) {
    SignalRig rig(NodeType::ADSR, kRate);
    auto& s = rig.state<ADSR::State>();
    s.env.stage = EnvelopeStage::Release;
    s.env.current_level = s.env.start_level = s.env.release_level = 0.5f;
    rig.gate(0, [](size_t) { return true; });
    const auto env = rig.controls(frames(0.05f));
    // After 0.05 s the crossfade is over and the output sits on the attack line at 0.05 / 0.5 =
    // 0.1, having come down from 0.5 rather than restarting at 0.
    EXPECT_NEAR(env.back(), 0.1f, 1e-4f);  // down onto the attack line, which starts at 0
}

TEST(ADSRNode, WithoutAGateASustainHoldsAndAReleaseFinishes) {
    SignalRig rig(NodeType::ADSR, kRate);
    rig.gate(0, [](size_t) { return true; });
    rig.controls(frames(4));
    // With the gate disconnected the ADSR keeps its stage: a sustain holds at 0.8 rather than
    // releasing.
    rig.disconnect(0);
    const auto held = rig.controls(frames(1));
    EXPECT_NEAR(held.back(), 0.8f, 1e-5f);

    // A low gate for 10 ms starts the release; disconnecting then lets it run down to 0 inside 2.2
    // s.
    rig.gate(0, [](size_t) { return false; });
    rig.controls(frames(0.01f));
    rig.disconnect(0);
    const auto released = rig.controls(frames(2.2f));
    EXPECT_EQ(released.back(), 0.0f);
}

TEST(ADSRNode, WithoutCrossfadeEveryStageFollowsItsLine) {
    SignalRig rig(NodeType::ADSR, kRate);
    rig.state<ADSR::State>().interpolation_time = 0;
    rig.gate(0, [](size_t) { return true; });
    const auto env = rig.controls(frames(0.25f));
    // With no crossfade the first frame is exactly one step of the 0.5 s attack line, and a
    // quarter second in it is at 0.5.
    EXPECT_FLOAT_EQ(env[0], 1.0f / kRate / 0.5f);
    EXPECT_NEAR(env.back(), 0.5f, 1e-4f);
}

TEST(ADSRNode, ShorteningTheDecayBelowItsElapsedTimeEndsItNextFrame) {
    SignalRig rig(NodeType::ADSR, kRate);
    rig.gate(0, [](size_t) { return true; });
    // Frame 48000 is 0.5 s into the decay.
    const size_t cut = frames(1.0f);  // 0.5 s into the 2.5 s decay
    // -0.5 of the travel takes 2.5 s down to 0.001 s.
    rig.control(2, [cut](size_t t) { return t < cut ? 0.0f : -0.5f; });
    // One frame past the cut, the stage has moved on because the 0.001 s decay is already shorter
    // than its 0.5 s elapsed.
    rig.controls(cut + 1);
    EXPECT_EQ(rig.state<ADSR::State>().env.stage, EnvelopeStage::Sustain);
}

// Values that reach an envelope from a patch or a modulation input never
// stall a stage or leave the output NaN.
TEST(ADSRNode, NaNAndNegativeSettingsAreClamped) {
    struct Case {
        const char* what;
        // The gate is high for 3.1 s and 5.2 s are run, leaving time for the 2 s release; every
        // case must end out of the attack, finite and at exactly 0.
        float attack, sustain, glide, mod;  // mod: on the attack's input; 0 unconnected
    };
    const Case cases[] = {
        {"NaN attack", NAN, 0.8f, 0.05f, 0},
        {"negative attack", -1, 0.8f, 0.05f, 0},
        {"NaN sustain", 0.5f, NAN, 0.05f, 0},
        {"infinite sustain", 0.5f, INFINITY, 0.05f, 0},
        {"NaN crossfade", 0.5f, 0.8f, NAN, 0},
        {"negative crossfade", 0.5f, 0.8f, -1, 0},
        {"NaN modulation", 0.5f, 0.8f, 0.05f, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRig rig(NodeType::ADSR, kRate);
        auto& s = rig.state<ADSR::State>();
        s.attack_time.value = c.attack;
        s.sustain_level.value = c.sustain;
        s.interpolation_time = c.glide;
        // A mod of 0 leaves the attack input unconnected; NaN differs from 0, so the NaN case
        // connects a NaN control.
        if (c.mod != 0) rig.control(1, c.mod);
        rig.gate(0, highBefore(frames(3.1f)));
        const auto env = rig.controls(frames(5.2f));
        EXPECT_TRUE(allFinite(env));
        EXPECT_NE(s.env.stage, EnvelopeStage::Attack);
        EXPECT_EQ(env.back(), 0.0f);
    }
}

TEST(VCAADSRNode, VelocitySetsThePeak) {
    struct Case {
        float vel;  // NaN: "Vel" unconnected
        float peak;
    };
    // Unconnected velocity gives a peak of 1; values from 0 to 1 are used as they are, values
    // above 1 are divided by 127 (64 gives 64/127, 1.5 gives 1.5/127, 127 gives 1), and negatives
    // give 0.
    const Case cases[] = {
        {NAN, 1},     {0.5f, 0.5f}, {64, 64.0f / 127}, {1, 1}, {1.5f, 1.5f / 127},
        {-3, 0},      {127, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vel);
        SignalRig rig(NodeType::VCAADSR, kRate);
        auto& s = rig.state<VCAADSR::State>();
        // Sustain 1 and no crossfade make the envelope's maximum equal the peak itself.
        s.interpolation_time = 0;
        s.sustain_level.value = 1;
        rig.gate(1, [](size_t) { return true; });
        if (!std::isnan(c.vel)) rig.control(2, c.vel);
        // Output 1 carries the envelope.
        const auto env = rig.controls(frames(0.1f), 1);
        EXPECT_FLOAT_EQ(s.env.peak, c.peak);
        EXPECT_FLOAT_EQ(*std::max_element(env.begin(), env.end()), c.peak);
    }
}

TEST(VCAADSRNode, ANaNVelocityGivesASilentEnvelope) {
    SignalRig rig(NodeType::VCAADSR, kRate);
    rig.gate(1, [](size_t) { return true; });
    rig.control(2, NAN);
    const auto env = rig.controls(frames(0.1f), 1);
    // A NaN on the velocity input keeps the envelope at 0 on every frame.
    EXPECT_TRUE(std::all_of(env.begin(), env.end(), [](float x) { return x == 0; }));
}

TEST(VCAADSRNode, ReleaseEndsAtExactlyZeroAndOutScalesIn) {
    SignalRig rig(NodeType::VCAADSR, kRate);
    rig.audio(0, 0.5f);
    rig.gate(1, highBefore(frames(0.5f)));
    std::vector<float> env, out;
    rig.run(frames(0.8f), [&](size_t, size_t i) {
        env.push_back(rig.controlOut(rig.node, 1)[i]);
        out.push_back(rig.audioOut(rig.node, 0).left[i]);
        EXPECT_EQ(rig.audioOut(rig.node, 0).right[i], out.back());
    });
    const size_t end = frames(0.5f) + frames(0.2f);  // the release lasts 0.2 s
    // Two frames before the end the release is still above 0; from the end on every frame is
    // exactly 0, and the audio out on both channels is the 0.5 input times the envelope.
    EXPECT_GT(env[end - 2], 0.0f);
    for (size_t i = end; i < env.size(); ++i) ASSERT_EQ(env[i], 0.0f) << i;
    for (size_t i = 0; i < env.size(); ++i) ASSERT_FLOAT_EQ(out[i], 0.5f * env[i]) << i;
}

TEST(VCAADSRNode, AnUnconnectedGateReleasesAndAnUnconnectedInIsSilent) {
    SignalRig rig(NodeType::VCAADSR, kRate);
    rig.gate(1, [](size_t) { return true; });
    rig.controls(frames(0.5f), 1);
    // Unlike the ADSR, a disconnected gate here releases: 0.3 s covers the 0.2 s release, and the
    // unconnected audio input gives silent output.
    rig.disconnect(1);
    const auto env = rig.controls(frames(0.3f), 1);
    EXPECT_EQ(env.back(), 0.0f);
    const AudioBuffer& out = rig.audioOut(rig.node, 0);
    EXPECT_EQ(out.left[0], 0.0f);
    EXPECT_EQ(out.right[0], 0.0f);
}

TEST(ADNode, OneShotFromEachRisingEdge) {
    SignalRig rig(NodeType::AD, kRate);
    const float dt = 1.0f / kRate;
    // Edges at 0 and 0.05 s (in the 0.1 s decay).
    const size_t retrigger = frames(0.05f);
    rig.gate(0, [retrigger](size_t t) { return t < 10 || (t >= retrigger && t < retrigger + 10); });
    const auto env = rig.controls(frames(0.3f));
    // One frame of the default 0.01 s attack; the decay lasts 0.1 s.
    EXPECT_FLOAT_EQ(env[0], dt / 0.01f);
    EXPECT_EQ(env[frames(0.01f) - 1], 1.0f);  // the attack's last frame reaches 1
    EXPECT_GT(env[retrigger - 1], 0.5f);
    // A new rising edge during the decay jumps to the attack's first step with no crossfade.
    EXPECT_FLOAT_EQ(env[retrigger], dt / 0.01f);  // straight back to the start of the attack
    EXPECT_EQ(env.back(), 0.0f);
}

TEST(ADNode, UnconnectedItIsSilentAndResumesWhereItStopped) {
    SignalRig rig(NodeType::AD, kRate);
    rig.gate(0, highBefore(10));
    const auto before = rig.controls(256);  // whole blocks, so the state is at its last frame
    rig.disconnect(0);
    const auto off = rig.controls(frames(0.1f));
    // While disconnected the output is 0 and the envelope does not advance: after reconnecting
    // with a low gate, the first frame is one attack step past the last level before.
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](float x) { return x == 0; }));
    rig.gate(0, [](size_t) { return false; });
    const auto after = rig.controls(1);
    EXPECT_NEAR(after[0], before.back() + 1.0f / kRate / 0.01f, 1e-4f);
}

TEST(ADSR2Node, StraightCurvesMatchADSRSampleForSample) {
    SignalRig plain(NodeType::ADSR, kRate), curved(NodeType::ADSR2, kRate);
    // A held gate with a dip in the decay, then a release and a retrigger
    // during it, with the decay time swept on its modulation input.
    const auto gate = [](size_t t) { return t < 30000 || (t > 30010 && t < 60000) || t > 80000; };
    // Swings the decay's modulation input between -0.2 and 0.2.
    const auto sweep = [](size_t t) { return std::sin(float(t) * 1e-4f) * 0.2f; };
    for (SignalRig* r : {&plain, &curved}) {
        r->gate(0, gate);
        r->control(2, sweep);
    }
    const auto a = plain.controls(120000), b = curved.controls(120000);
    // With default curves ADSR2 must reproduce ADSR exactly, frame for frame, through every stage
    // change and the modulated decay.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST(ADSR2Node, CurvesBendTheAttack) {
    struct Case {
        float curve, seconds, level;
    };
    const Case cases[] = {
        {1, 0.0625f, 0.5f},     // (1/8)^(1/3)
        {-1, 0.25f, 0.125f},    // (1/2)^3
        {0.005f, 0.25f, 0.5f},  // under the threshold: straight
        {0.01f, 0.25f, std::pow(0.5f, std::pow(3.0f, -0.01f))},
        {NAN, 0.25f, 0.5f},     // NaN from a patch: straight
    };
    // The attack level is (t / attack)^(3^-curve) once |curve| reaches a threshold between 0.005
    // and 0.01: curve 1 gives exponent 1/3, so 0.0625 s into the 0.5 s attack (1/8) gives 0.5, and
    // curve -1 gives exponent 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        SignalRig rig(NodeType::ADSR2, kRate);
        rig.state<ADSR2::State>().attack_curve.value = c.curve;
        rig.gate(0, [](size_t) { return true; });
        EXPECT_NEAR(rig.controls(frames(c.seconds)).back(), c.level, 2e-4f);
    }
}

TEST(ADSR2Node, PlayheadShowsTheStageFromTheStoredTimes) {
    SignalRig rig(NodeType::ADSR2, kRate, 64);
    auto& s = rig.state<ADSR2::State>();
    rig.controls(64);
    // At rest, before any gate, the playhead is -1.
    EXPECT_EQ(s.playhead, -1.0f);
    // Times are measured from here, the frame where the gate first goes high.
    const size_t start = rig.now;
    const auto seconds = [&] { return float(rig.now - start) / kRate; };
    rig.gate(0, highBefore(start + frames(4), start));
    rig.controls(frames(0.25f));
    // The playhead is the stage number plus the fraction done: 0.25 s into the 0.5 s attack it is
    // 0.5, the sustain shows 2.5, and 1 s into the 2 s release it is 3.5.
    EXPECT_NEAR(s.playhead, seconds() / 0.5f, 1e-4f);
    rig.controls(frames(3.5f));
    EXPECT_EQ(s.playhead, 2.5f);
    rig.controls(frames(1));
    EXPECT_NEAR(s.playhead, 3 + (seconds() - 4) / 2, 5e-4f);  // float-summed time drifts a little
}

TEST(ADSR2Node, PlayheadFollowsTheStoredAttackNotTheModulatedOne) {
    SignalRig rig(NodeType::ADSR2, kRate, 64);
    auto& s = rig.state<ADSR2::State>();
    s.attack_time.value = 0.1f;
    rig.control(1, 1.0f);  // the attack really takes 10 s
    rig.gate(0, [](size_t) { return true; });
    rig.controls(frames(0.05f));
    // The playhead advances as if the attack took the stored 0.1 s, while the output, on the
    // modulated 10 s attack, is still below 0.01.
    EXPECT_NEAR(s.playhead, float(rig.now) / kRate / 0.1f, 1e-4f);
    EXPECT_EQ(s.env.stage, EnvelopeStage::Attack);
    EXPECT_LT(rig.controlOut(rig.node, 0)[63], 0.01f);
}

TEST(AD2Node, AttackEndRepeatsTheLevelAndTheDecayDropsToZero) {
    SignalRig rig(NodeType::AD2, kRate);
    auto& s = rig.state<AD2::State>();
    rig.gate(0, highBefore(10));
    std::vector<float> env;
    rig.run(frames(0.4f), [&](size_t, size_t i) { env.push_back(rig.controlOut(rig.node, 0)[i]); });
    const size_t attack_end = frames(0.01f) - 1;
    // On the attack's last frame the stage changes and the previous level repeats, still under 0.3
    // because the crossfade lags the line; the decay ends at 0 and the playhead returns to -1.
    EXPECT_EQ(env[attack_end], env[attack_end - 1]);
    EXPECT_LT(env[attack_end], 0.3f);  // the 0.05 s glide is still under way
    EXPECT_EQ(env.back(), 0.0f);
    EXPECT_EQ(s.playhead, -1.0f);
}

TEST(AD2Node, UnconnectedARunningEnvelopeFinishes) {
    SignalRig rig(NodeType::AD2, kRate);
    rig.gate(0, highBefore(10));
    rig.controls(frames(0.1f));
    // Unlike the AD, a disconnected AD2 runs an envelope already started through to 0 and back to
    // rest.
    rig.disconnect(0);
    const auto env = rig.controls(frames(0.4f));
    EXPECT_GT(env.front(), 0.0f);
    EXPECT_EQ(env.back(), 0.0f);
    EXPECT_EQ(rig.state<AD2::State>().playhead, -1.0f);
}

TEST(ARNode, HoldsAtOneAndReleasesFromTheLevelReached) {
    SignalRig held(NodeType::AR, kRate);
    held.gate(0, [](size_t) { return true; });
    EXPECT_EQ(held.controls(frames(0.5f)).back(), 1.0f);
    // Held after the 0.5 s attack, the AR sits at exactly 1 with the playhead at 2.5.
    EXPECT_EQ(held.state<AR::State>().playhead, 2.5f);

    SignalRig cut(NodeType::AR, kRate);
    cut.gate(0, highBefore(frames(0.06f)));  // falls during the 0.1 s attack
    const auto env = cut.controls(frames(0.5f));
    const float reached = env[frames(0.06f) - 1];
    // 0.06 s into the 0.1 s attack the level is 0.6; the release starts from that level, stores it
    // as release_level, never rises above it and ends at 0.
    EXPECT_NEAR(reached, 0.6f, 1e-3f);
    EXPECT_EQ(cut.state<AR::State>().env.release_level, reached);
    EXPECT_LT(*std::max_element(env.begin() + frames(0.06f), env.end()), reached + 1e-6f);
    EXPECT_EQ(env.back(), 0.0f);
}

TEST(ARNode, AShortAttackFromAHighLevelJumpsToTheHold) {
    SignalRig rig(NodeType::AR, kRate);
    auto& s = rig.state<AR::State>();
    s.attack_time.value = 0.01f;
    s.env.stage = HoldStage::Release;
    s.env.current_level = s.env.start_level = s.env.release_level = 0.9f;
    rig.gate(0, [](size_t) { return true; });
    const auto env = rig.controls(frames(0.02f));
    // The first frame at exactly 1 marks the start of the hold, reached at about the 0.01 s attack
    // time even though the crossfade from 0.9 is barely under way.
    const size_t hold = std::find(env.begin(), env.end(), 1.0f) - env.begin();
    EXPECT_NEAR(double(hold), double(frames(0.01f)), 2.0);
    EXPECT_NEAR(env[hold - 1], 0.92f, 1e-3f);  // a fifth of the way from 0.9 to the line's 1
}

}  // namespace
}  // namespace vt
