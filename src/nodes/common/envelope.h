#pragma once
// Envelope stages: the stage machines that turn a gate into a 0..1 control
// envelope, one frame at a time. The envelope node types and the synthesizer
// voices share them; the caller handles the gate (beginAttack, beginRelease)
// and then steps the machine with the frame's effective times and levels.
//
// Times are seconds, advanced by 1/sample_rate per frame. Every stage starts
// exactly where the output stood and glides into its own line over a
// crossfade, so stage changes do not click; on the frame of a change the
// output repeats the previous level. A segment's progress p (0..1) can be
// bent by a curve exponent e as p^e (1 is a straight line).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nodes/common/param_frames.h"

namespace vt {

// Stages of the attack-decay-sustain-release machine; the one-shot
// attack-decay machines use the first three.
namespace EnvelopeStage {
enum : uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };
}
// Stages of the attack-hold-release machine.
namespace HoldStage {
enum : uint8_t { Idle = 0, Attack = 1, Hold = 2, Release = 3 };
}

// The run-time of one envelope. Never saved.
struct EnvelopeRun {
    float current_level = 0;  // the output of the last frame
    float elapsed = 0;        // seconds in the current stage
    float start_level = 0;    // the output when the current stage began
    float release_level = 0;  // the output when the release began
    float peak = 1;           // the level the attack rises to
    uint8_t stage = EnvelopeStage::Idle;
};

// The shortest stage time. Times below it, and times that are not numbers
// (which would never end a stage), count as it.
inline constexpr float kMinStageTime = 0.001f;
inline float stageTime(float t) { return atLeast(t, kMinStageTime); }
// A crossfade time: negative or NaN turns the crossfade off.
inline float glideTime(float t) { return atLeast(t, 0.0f); }
// A level from outside: NaN counts as silence and infinities as the ends of
// 0..1, so the output never runs away to infinity or NaN.
inline float envelopeLevel(float v) { return std::isfinite(v) ? v : (v > 0 ? 1.0f : 0.0f); }

// The one-shot curved envelopes and the attack-hold-release envelope glide
// over a fixed time.
inline constexpr float kFixedGlide = 0.05f;

// The exponent of a segment curve c in -1..1: 3^-c, so 1 bends the segment
// fast-then-slow (p^(1/3)) and -1 slow-then-fast (p^3). Curves closer to 0
// than 0.01, and curves that are not numbers, give a straight line.
inline float curveExponent(float c) {
    return std::fabs(c) < 0.01f || std::isnan(c) ? 1.0f : std::pow(3.0f, -c);
}
inline float shapedProgress(float p, float exponent) { return exponent == 1.0f ? p : std::pow(p, exponent); }

// The crossfade factor t / glide, at most 1; a quotient that is not a
// number (a glide of 0 at t = 0) counts as 1.
inline float glideFactor(float t, float glide) {
    const float k = t / glide;
    return k < 1.0f ? k : 1.0f;
}

// ---- Gate handling --------------------------------------------------------

inline void beginAttack(EnvelopeRun& e, float peak) {
    e.stage = EnvelopeStage::Attack;
    e.elapsed = 0;
    e.start_level = e.current_level;
    e.peak = peak;
}
inline void beginRelease(EnvelopeRun& e, uint8_t release_stage = EnvelopeStage::Release) {
    e.release_level = e.current_level;
    e.start_level = e.current_level;
    e.stage = release_stage;
    e.elapsed = 0;
}
inline bool adsrHeld(const EnvelopeRun& e) {
    return e.stage == EnvelopeStage::Attack || e.stage == EnvelopeStage::Decay || e.stage == EnvelopeStage::Sustain;
}
// The gate read as a level: high starts an attack from idle or release, low
// releases a held envelope.
inline void followGateLevel(EnvelopeRun& e, bool high) {
    if (high) {
        if (e.stage == EnvelopeStage::Idle || e.stage == EnvelopeStage::Release) beginAttack(e, 1.0f);
    } else if (adsrHeld(e)) {
        beginRelease(e);
    }
}

// ---- Attack, decay, sustain, release --------------------------------------

// One frame's settings: times and sustain tidied (stageTime, envelopeLevel)
// and the curve exponents (1 for straight segments).
struct AdsrFrame {
    float attack, decay, sustain, release;
    float attack_curve = 1, decay_curve = 1, release_curve = 1;
};

// Advances the machine one frame of dt seconds and answers its output, also
// left in current_level. With `cut_release_end` the end of the release drops
// straight to 0 instead of gliding there.
inline float adsrStep(EnvelopeRun& e, const AdsrFrame& f, float dt, float glide, bool cut_release_end = false) {
    e.elapsed += dt;
    const auto endStage = [&e](uint8_t next) {
        e.stage = next;
        e.elapsed = 0;
        e.start_level = e.current_level;
    };
    switch (e.stage) {
        case EnvelopeStage::Attack:
            if (e.elapsed >= f.attack) endStage(EnvelopeStage::Decay);
            break;
        case EnvelopeStage::Decay:
            if (e.elapsed >= f.decay) endStage(EnvelopeStage::Sustain);
            break;
        case EnvelopeStage::Release:
            if (e.elapsed >= f.release) {
                endStage(EnvelopeStage::Idle);
                if (cut_release_end) e.start_level = 0;
            }
            break;
        default: break;
    }
    const float t = e.elapsed;
    float target = 0;
    switch (e.stage) {
        case EnvelopeStage::Attack: target = shapedProgress(std::min(t / f.attack, 1.0f), f.attack_curve) * e.peak; break;
        case EnvelopeStage::Decay:
            target = (1.0f + (f.sustain - 1.0f) * shapedProgress(std::min(t / f.decay, 1.0f), f.decay_curve)) * e.peak;
            break;
        case EnvelopeStage::Sustain: target = f.sustain * e.peak; break;
        case EnvelopeStage::Release:
            target = (1.0f - shapedProgress(std::min(t / f.release, 1.0f), f.release_curve)) * e.release_level;
            break;
        default: break;
    }
    e.current_level = e.start_level + (target - e.start_level) * glideFactor(t, glide);
    return e.current_level;
}

// The straight attack from 0 to 1 of the glide-free machines; in the frame it
// ends the machine moves to its decay at level 1.
inline float straightAttack(EnvelopeRun& e, float attack) {
    const float p = e.elapsed / attack;
    if (!(p >= 1.0f)) return p;
    e.stage = EnvelopeStage::Decay;
    e.elapsed = 0;
    return 1.0f;
}

// The straight machine of the synthesizer voices: no crossfade, peak 1, each
// stage a line of its own that ends in the frame whose elapsed time reaches
// its length. Sustain follows the level it is given while the note is held.
inline float adsrLinearStep(EnvelopeRun& e, const AdsrFrame& f, float dt) {
    e.elapsed += dt;
    float out = 0;
    switch (e.stage) {
        case EnvelopeStage::Attack: out = straightAttack(e, f.attack); break;
        case EnvelopeStage::Decay: {
            const float r = e.elapsed / f.decay;
            if (r >= 1.0f) {
                e.stage = EnvelopeStage::Sustain;
                e.elapsed = 0;
                out = f.sustain;
            } else {
                out = 1.0f + r * (f.sustain - 1.0f);
            }
            break;
        }
        case EnvelopeStage::Sustain: out = f.sustain; break;
        case EnvelopeStage::Release: {
            const float r = e.elapsed / f.release;
            if (r >= 1.0f) {
                e.stage = EnvelopeStage::Idle;
            } else {
                out = (1.0f - r) * e.release_level;
            }
            break;
        }
        default: break;
    }
    e.current_level = out;
    return out;
}
// adsrLinearStep over `frames` frames of a held sustain: the level stays where
// it is given and only the time in the stage moves.
inline void holdSustain(EnvelopeRun& e, float sustain, float dt, size_t frames) {
    for (size_t i = 0; i < frames; ++i) e.elapsed += dt;
    e.current_level = sustain;
}
// A note-on: from silence into the attack.
inline void restartAttack(EnvelopeRun& e) {
    e = EnvelopeRun{};
    beginAttack(e, 1.0f);
}
// A note-off: a sounding envelope releases from where it stands.
inline void releaseIfSounding(EnvelopeRun& e) {
    if (e.stage != EnvelopeStage::Idle) beginRelease(e);
}

// Where an attack-decay-sustain-release envelope stands, in segment units:
// -1 idle, 0..1 attack, 1..2 decay, 2.5 sustain, 3..4 release.
inline float adsrPlayhead(const EnvelopeRun& e, float attack, float decay, float release) {
    const auto part = [&e](float time) { return std::clamp(e.elapsed / time, 0.0f, 1.0f); };
    switch (e.stage) {
        case EnvelopeStage::Attack: return part(attack);
        case EnvelopeStage::Decay: return 1.0f + part(decay);
        case EnvelopeStage::Sustain: return 2.5f;
        case EnvelopeStage::Release: return 3.0f + part(release);
        default: return -1.0f;
    }
}

// ---- One-shot attack and decay ------------------------------------------

// The straight one-shot: no crossfade, peak 1; a retrigger restarts the
// attack from 0 at once.
inline float adStep(EnvelopeRun& e, float attack, float decay, float dt) {
    e.elapsed += dt;
    float out = 0;
    if (e.stage == EnvelopeStage::Attack) {
        out = straightAttack(e, attack);
    } else if (e.stage == EnvelopeStage::Decay) {
        const float q = e.elapsed / decay;
        if (q >= 1.0f) {
            e.stage = EnvelopeStage::Idle;
        } else {
            out = 1.0f - q;
        }
    }
    e.current_level = out;
    return out;
}

// A segment of the fixed-glide machines: from start_level towards `target`.
inline float glideTowards(EnvelopeRun& e, float target) {
    e.current_level = e.start_level + (target - e.start_level) * glideFactor(e.elapsed, kFixedGlide);
    return e.current_level;
}
inline float endInSilence(EnvelopeRun& e, uint8_t idle, float& playhead) {
    e.stage = idle;
    e.current_level = 0;
    e.elapsed = 0;
    playhead = -1.0f;
    return 0.0f;
}
// The attack segment of the fixed-glide machines. When it ends, the frame
// still belongs to it (t = 0, so the output repeats the last level).
inline float curvedAttack(EnvelopeRun& e, float attack, float exponent, uint8_t next, float& playhead) {
    if (e.elapsed >= attack) {
        e.stage = next;
        e.elapsed = 0;
        e.start_level = e.current_level;
    }
    const float p = std::clamp(e.elapsed / attack, 0.0f, 1.0f);
    playhead = p;
    return glideTowards(e, shapedProgress(p, exponent));
}

// The curved one-shot: attack to 1, decay to 0, each gliding from where the
// output stood; the end of the decay drops straight to 0.
inline float adCurvedStep(EnvelopeRun& e, float attack, float decay, float attack_exp, float decay_exp, float dt,
                          float& playhead) {
    e.elapsed += dt;
    switch (e.stage) {
        case EnvelopeStage::Attack: return curvedAttack(e, attack, attack_exp, EnvelopeStage::Decay, playhead);
        case EnvelopeStage::Decay: {
            if (e.elapsed >= decay) return endInSilence(e, EnvelopeStage::Idle, playhead);
            const float q = std::clamp(e.elapsed / decay, 0.0f, 1.0f);
            playhead = 1.0f + q;
            return glideTowards(e, 1.0f - shapedProgress(q, decay_exp));
        }
        default: return endInSilence(e, EnvelopeStage::Idle, playhead);
    }
}

// ---- Attack, hold, release ------------------------------------------------

// The gate read as a level for the attack-hold-release machine.
inline void followGateLevelHold(EnvelopeRun& e, bool high) {
    if (high) {
        if (e.stage == HoldStage::Idle || e.stage == HoldStage::Release) {
            e.start_level = e.current_level;
            e.stage = HoldStage::Attack;
            e.elapsed = 0;
        }
    } else if (e.stage == HoldStage::Attack || e.stage == HoldStage::Hold) {
        beginRelease(e, HoldStage::Release);
    }
}

// Attack to 1, hold at exactly 1 while the gate is high, release to 0; the
// end of the release drops straight to 0.
inline float arStep(EnvelopeRun& e, float attack, float release, float attack_exp, float release_exp, float dt,
                    float& playhead) {
    e.elapsed += dt;
    switch (e.stage) {
        case HoldStage::Attack: return curvedAttack(e, attack, attack_exp, HoldStage::Hold, playhead);
        case HoldStage::Hold:
            e.current_level = 1.0f;
            playhead = 2.5f;
            return 1.0f;
        case HoldStage::Release: {
            if (e.elapsed >= release) return endInSilence(e, HoldStage::Idle, playhead);
            const float q = std::clamp(e.elapsed / release, 0.0f, 1.0f);
            playhead = 3.0f + q;
            return glideTowards(e, (1.0f - shapedProgress(q, release_exp)) * e.release_level);
        }
        default: return endInSilence(e, HoldStage::Idle, playhead);
    }
}

}  // namespace vt
