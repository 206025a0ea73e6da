#include "nodes/audio/dynamics.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace {

// The one-pole coefficient of a time constant in seconds.
float timeCoefficient(float seconds) { return std::exp(-1.0f / (seconds * sample_rate)); }

// A peak envelope: rises towards |x| with the attack coefficient, falls with
// the release coefficient.
float followPeak(float env, float a, float att, float rel) {
    const float k = a > env ? att : rel;
    return (1.0f - k) * a + k * env;
}

}  // namespace

namespace Limiter {

// The times are read once per block, at frame 0 (so their modulation inputs
// count through their first sample); threshold and make-up gain per frame.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    for (ModParam* p : {&s.threshold, &s.attack, &s.release, &s.makeup_gain}) bindModInput(*p, *node);
    const float att = timeCoefficient(heldEffectiveValue(s.attack, 0));
    const float rel = timeCoefficient(heldEffectiveValue(s.release, 0));
    s.attack_coef = att;
    s.release_coef = rel;
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    const size_t n = block_size;
    float thr[kMaxBlockSize], mk[kMaxBlockSize];
    heldEffectiveValues(s.threshold, thr, n);
    heldEffectiveValues(s.makeup_gain, mk, n);
    float env_l = s.envelope_left, env_r = s.envelope_right, gain = s.gain;
    for (size_t i = 0; i < n; ++i) {
        const float xl = in.left[i], xr = in.right[i];
        env_l = followPeak(env_l, std::fabs(xl), att, rel);
        env_r = followPeak(env_r, std::fabs(xr), att, rel);
        const float peak = std::isnan(env_l) || env_r > env_l ? env_r : env_l;
        const float target = peak > thr[i] ? thr[i] / peak : 1.0f;
        // The gain falls with the attack coefficient and recovers with the
        // release coefficient.
        gain = target < gain ? att * gain + (1.0f - att) * target : rel * gain + (1.0f - rel) * target;
        out.left[i] = (gain * xl) * mk[i];
        out.right[i] = (xr * gain) * mk[i];
    }
    // A non-finite input must not hold the limiter for ever.
    s.envelope_left = std::isfinite(env_l) ? env_l : 0.0f;
    s.envelope_right = std::isfinite(env_r) ? env_r : 0.0f;
    s.gain = std::isfinite(gain) ? gain : 1.0f;
}

}  // namespace Limiter

namespace EnvFollower {

// An unconnected input reads the silent buffer, so the envelope decays.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.attack, *node);
    bindModInput(s.release, *node);
    const float att = timeCoefficient(std::max(heldEffectiveValue(s.attack, 0), 0.0001f));
    const float rel = timeCoefficient(std::max(heldEffectiveValue(s.release, 0), 0.0001f));
    const AudioBuffer& in = audioIn(*node, 0);
    float* out = controlOut(*node, 0);
    float env = s.envelope;
    for (size_t i = 0; i < block_size; ++i) {
        env = followPeak(env, std::fabs((in.left[i] + in.right[i]) * 0.5f), att, rel);
        out[i] = env;
    }
    s.envelope = std::isfinite(env) ? env : 0.0f;
}

}  // namespace EnvFollower

}  // namespace vt
