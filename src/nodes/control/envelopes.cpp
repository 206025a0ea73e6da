#include "nodes/control/envelopes.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/param_frames.h"

namespace vt {

namespace {

// The frame-by-frame times and sustain of an attack-decay-sustain-release
// envelope, each evaluated once per block unless it is modulated.
struct AdsrFrames {
    ParamFrames attack, decay, sustain, release;
    AdsrFrame shape{};  // the curve exponents; straight unless set

    template <class S>
    void bind(S& s, const Node& node) {
        const size_t n = block_size;
        bindModInput(s.attack_time, node);
        bindModInput(s.decay_time, node);
        bindModInput(s.sustain_level, node);
        bindModInput(s.release_time, node);
        attack.bind(s.attack_time, n, stageTime);
        decay.bind(s.decay_time, n, stageTime);
        sustain.bind(s.sustain_level, n, envelopeLevel);
        release.bind(s.release_time, n, stageTime);
    }
    AdsrFrame at(size_t i) const {
        AdsrFrame f = shape;
        f.attack = attack[i];
        f.decay = decay[i];
        f.sustain = sustain[i];
        f.release = release[i];
        return f;
    }
};

// One straight or curved segment pair of the one-shot and hold envelopes.
struct TwoStageFrames {
    ParamFrames first, second;
    float first_exp = 1, second_exp = 1;

    void bind(ModParam& a, ModParam& b, const ModParam& a_curve, const ModParam& b_curve, const Node& node) {
        bindModInput(a, node);
        bindModInput(b, node);
        first.bind(a, block_size, stageTime);
        second.bind(b, block_size, stageTime);
        first_exp = curveExponent(a_curve.value);
        second_exp = curveExponent(b_curve.value);
    }
};

// The curved two-segment envelopes: `onGate` handles each frame's gate byte
// while the gate is connected (unconnected, there is no gate handling), then
// `step` advances the machine.
template <class S, class OnGate, class Step>
void runTwoStage(Node* node, S& s, const TwoStageFrames& k, OnGate onGate, Step step) {
    const float dt = 1.0f / sample_rate;
    float* env = controlOut(*node, 0);
    EnvelopeRun e = s.env;
    float playhead = s.playhead;
    const bool gated = inputConnected(*node, 0);
    const uint8_t* gate = gateIn(*node, 0);
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (gated) onGate(e, gate[i]);
        env[i] = step(e, k.first[i], k.second[i], k.first_exp, k.second_exp, dt, playhead);
    }
    s.env = e;
    s.playhead = playhead;
}

// The attack-decay-sustain-release types read their gate as a level, or run
// on without gate handling while it is unconnected.
template <class S>
void runGateLevel(Node* node, S& s, const AdsrFrames& k) {
    const float dt = 1.0f / sample_rate;
    const float glide = glideTime(s.interpolation_time);
    float* env = controlOut(*node, 0);
    EnvelopeRun e = s.env;
    const size_t n = block_size;
    if (inputConnected(*node, 0)) {
        const uint8_t* gate = gateIn(*node, 0);
        for (size_t i = 0; i < n; ++i) {
            followGateLevel(e, gateHigh(gate[i]));
            env[i] = adsrStep(e, k.at(i), dt, glide);
        }
    } else {
        for (size_t i = 0; i < n; ++i) env[i] = adsrStep(e, k.at(i), dt, glide);
    }
    s.env = e;
}

// The velocity a rising gate gives the attack's peak: a 0..1 value as it is,
// a larger one as a note velocity out of 127, held to 0..1 (NaN is silent).
float velocityPeak(float v) {
    if (v > 1.0f) v /= 127.0f;
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// The envelope editor's record over a node's seven parameters and playhead;
// the drag fields start empty.
void pointEnvelopeView(EnvelopeView& v, EnvelopeView::Shape shape, ModParam& attack, ModParam& decay,
                       ModParam& sustain, ModParam& release, ModParam& attack_curve, ModParam& decay_curve,
                       ModParam& release_curve, const float& playhead) {
    v = EnvelopeView{&attack, &decay, &sustain, &release, &attack_curve, &decay_curve, &release_curve, &playhead};
    v.shape = shape;
}

}  // namespace

namespace ADSR {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    AdsrFrames k;
    k.bind(s, *node);
    runGateLevel(node, s, k);
}

}  // namespace ADSR

namespace ADSR2 {

// The ADSR with bent segments; afterwards the playhead shows the stage from
// the stored times, not the modulated ones.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    AdsrFrames k;
    k.bind(s, *node);
    k.shape.attack_curve = curveExponent(s.attack_curve.value);
    k.shape.decay_curve = curveExponent(s.decay_curve.value);
    k.shape.release_curve = curveExponent(s.release_curve.value);
    runGateLevel(node, s, k);
    s.playhead = adsrPlayhead(s.env, stageTime(s.attack_time.value), stageTime(s.decay_time.value),
                              stageTime(s.release_time.value));
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    pointEnvelopeView(s.envelope_view, EnvelopeView::ADSR, s.attack_time, s.decay_time, s.sustain_level,
                      s.release_time, s.attack_curve, s.decay_curve, s.release_curve, s.playhead);
    return Error::None;
}

}  // namespace ADSR2

namespace VCAADSR {

enum : size_t { kIn = 0, kGate = 1, kVel = 2 };

// The gate works on edges: a rising edge starts an attack towards the
// velocity, a falling edge releases, and an unconnected gate reads low. The
// end of the release drops straight to 0. "Out" is "In" times the envelope.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    AdsrFrames k;
    k.bind(s, *node);
    const float dt = 1.0f / sample_rate;
    const float glide = glideTime(s.interpolation_time);
    const uint8_t* gate = gateIn(*node, kGate);
    const bool has_velocity = inputConnected(*node, kVel);
    const float* vel = controlIn(*node, kVel);
    float* env = controlOut(*node, 1);
    EnvelopeRun e = s.env;
    uint8_t prev = s.prev_gate;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (gateHigh(gate[i])) {
            if (!gateHigh(prev)) beginAttack(e, has_velocity ? velocityPeak(vel[i]) : 1.0f);
            prev = 1;
        } else {
            if (gateHigh(prev) && adsrHeld(e)) beginRelease(e);
            prev = 0;
        }
        env[i] = adsrStep(e, k.at(i), dt, glide, true);
    }
    s.env = e;
    s.prev_gate = prev;

    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, kIn)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, kIn);
    for (size_t i = 0; i < n; ++i) out.left[i] = in.left[i] * env[i];
    for (size_t i = 0; i < n; ++i) out.right[i] = in.right[i] * env[i];
}

}  // namespace VCAADSR

namespace AD {

// A rising trigger restarts the attack from 0 whatever the stage; a falling
// one does nothing. Unconnected, the output is silent and the envelope waits
// where it stood.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    float* env = controlOut(*node, 0);
    const size_t n = block_size;
    bindModInput(s.attack_time, *node);
    bindModInput(s.decay_time, *node);
    if (!inputConnected(*node, 0)) {
        std::fill_n(env, n, 0.0f);
        return;
    }
    ParamFrames attack, decay;
    attack.bind(s.attack_time, n, stageTime);
    decay.bind(s.decay_time, n, stageTime);
    const float dt = 1.0f / sample_rate;
    const uint8_t* trig = gateIn(*node, 0);
    EnvelopeRun e = s.env;
    uint8_t prev = s.prev_gate;
    for (size_t i = 0; i < n; ++i) {
        if (risingEdge(prev, trig[i])) {
            e.stage = EnvelopeStage::Attack;
            e.elapsed = 0;
        }
        env[i] = adStep(e, attack[i], decay[i], dt);
    }
    s.env = e;
    s.prev_gate = prev;
}

}  // namespace AD

namespace AD2 {

// A rising trigger starts a new attack from the current level whatever the
// stage. Unconnected, a running envelope finishes and an idle one stays at 0.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    TwoStageFrames k;
    k.bind(s.attack_time, s.decay_time, s.attack_curve, s.decay_curve, *node);
    uint8_t prev = s.prev_gate;
    runTwoStage(node, s, k, [&prev](EnvelopeRun& e, uint8_t g) {
        if (risingEdge(prev, g)) beginAttack(e, 1.0f);
    }, adCurvedStep);
    s.prev_gate = prev;
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    pointEnvelopeView(s.envelope_view, EnvelopeView::AD, s.attack_time, s.decay_time, s.fixed_sustain,
                      s.fixed_release_time, s.attack_curve, s.decay_curve, s.fixed_release_curve, s.playhead);
    return Error::None;
}

}  // namespace AD2

namespace AR {

// The gate read as a level: high attacks and holds at 1, low releases.
// Unconnected, there is no gate handling and a holding envelope holds.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    TwoStageFrames k;
    k.bind(s.attack_time, s.release_time, s.attack_curve, s.release_curve, *node);
    runTwoStage(node, s, k, [](EnvelopeRun& e, uint8_t g) { followGateLevelHold(e, gateHigh(g)); }, arStep);
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    pointEnvelopeView(s.envelope_view, EnvelopeView::AR, s.attack_time, s.fixed_decay_time, s.fixed_sustain,
                      s.release_time, s.attack_curve, s.fixed_decay_curve, s.release_curve, s.playhead);
    return Error::None;
}

}  // namespace AR

}  // namespace vt
