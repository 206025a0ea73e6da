#include "nodes/audio/synths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/block_ops.h"
#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/frequency.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/param_frames.h"
#include "nodes/common/random.h"

namespace vt {

namespace {

// ---- The resonator voice ------------------------------------------------------

// Partial ratios, gains and decay factors of the eight modes of one sound.
struct ModeTable {
    float ratio[kModes];
    float gain[kModes];
    float decay[kModes];
};

constexpr ModeTable kMaterials[] = {
    {{1, 4, 9.2f, 16.5f, 25.7f, 37, 50, 65},
     {1, 0.5f, 0.25f, 0.12f, 0.06f, 0.03f, 0.015f, 0.008f},
     {1, 0.6f, 0.35f, 0.2f, 0.12f, 0.08f, 0.05f, 0.03f}},
    {{1, 4, 10, 20, 34, 52, 74, 100},
     {1, 0.6f, 0.35f, 0.2f, 0.12f, 0.07f, 0.04f, 0.02f},
     {1, 0.85f, 0.7f, 0.55f, 0.4f, 0.3f, 0.2f, 0.15f}},
    {{1, 3, 6.3f, 10.4f, 15.8f, 22, 30, 39},
     {1, 0.7f, 0.45f, 0.25f, 0.15f, 0.08f, 0.04f, 0.02f},
     {1, 0.5f, 0.3f, 0.18f, 0.1f, 0.06f, 0.04f, 0.02f}},
    {{1, 2.76f, 5.4f, 8.93f, 13.3f, 18.7f, 25, 32},
     {1, 0.65f, 0.4f, 0.3f, 0.2f, 0.12f, 0.07f, 0.04f},
     {1, 0.9f, 0.8f, 0.65f, 0.5f, 0.38f, 0.28f, 0.2f}},
    {{1, 2, 3, 4.2f, 5.4f, 6.8f, 8.5f, 10.2f},
     {1, 0.8f, 0.6f, 0.45f, 0.35f, 0.25f, 0.15f, 0.1f},
     {1, 0.95f, 0.85f, 0.75f, 0.6f, 0.5f, 0.4f, 0.3f}},
    {{1, 3, 4.5f, 6.2f, 8.1f, 10.5f, 13.2f, 16},
     {1, 0.7f, 0.55f, 0.4f, 0.28f, 0.18f, 0.1f, 0.06f},
     {1, 0.7f, 0.55f, 0.4f, 0.3f, 0.2f, 0.14f, 0.1f}},
};

// The electric piano's models: the modes and, beside them, the strike length
// and the tremolo rate.
struct PianoModel {
    ModeTable modes;
    float strike_ms;
    float tremolo_hz;
};

constexpr PianoModel kPianoModels[] = {
    {{{1, 2, 3, 4, 5, 6, 7, 8},
      {1, 0.55f, 0.28f, 0.22f, 0.1f, 0.05f, 0.025f, 0.012f},
      {1, 0.75f, 0.45f, 0.3f, 0.18f, 0.1f, 0.06f, 0.04f}},
     2.0f, 4.8f},
    {{{1, 2, 3, 4, 5, 6, 7, 8},
      {1, 0.65f, 0.42f, 0.32f, 0.18f, 0.1f, 0.06f, 0.03f},
      {1, 0.82f, 0.58f, 0.38f, 0.22f, 0.14f, 0.09f, 0.05f}},
     1.5f, 5.2f},
    {{{1, 2, 3, 4, 5, 6, 7, 8},
      {1, 0.35f, 0.5f, 0.15f, 0.3f, 0.08f, 0.12f, 0.04f},
      {1, 0.55f, 0.42f, 0.28f, 0.18f, 0.11f, 0.07f, 0.04f}},
     1.0f, 5.8f},
    {{{1, 2, 3, 4, 5, 6, 7, 8},
      {1, 0.75f, 0.48f, 0.38f, 0.28f, 0.18f, 0.11f, 0.07f},
      {1, 0.68f, 0.52f, 0.42f, 0.32f, 0.22f, 0.16f, 0.1f}},
     1.2f, 4.5f},
};

// A stored option number held to a table of `count` entries.
size_t optionIndex(int32_t v, size_t count) { return static_cast<size_t>(std::clamp<int32_t>(v, 0, int32_t(count) - 1)); }

// A strike length in samples from its length as a float: whole samples, at
// least 1 (also for a length that is not a number).
uint32_t strikeSamples(float samples) {
    if (!(samples >= 2.0f)) return 1;
    return static_cast<uint32_t>(std::min(samples, 1.0e9f));
}

// A mode rings at about 1 / frequency times the strike that drives it, so a
// low note's fundamental would ring tens of times louder than a high one's
// and drive the output far past full scale. Modes below this frequency take
// the strike in proportion to their frequency and ring no louder than a mode
// here; modes at or above it take it whole, as they always have.
constexpr float kStrikeFloorHz = 1046.5f;  // C6

// Tunes one mode from rest: frequency f in Hz, decay time constant in
// seconds, input gain. Modes at or above 0.49 of the sample rate are silenced
// rather than aliased.
void tuneMode(ResonatorMode& m, float f, float decay_time, float gain, float sr) {
    m.y1 = 0;
    m.y2 = 0;
    if (f < 0.49f * sr) {
        const float r = std::exp(-1.0f / (decay_time * sr));
        m.r2 = r * r;
        m.c = 2.0f * r * std::cos(kTwoPi * f / sr);
        m.gain = f < kStrikeFloorHz ? gain * (f / kStrikeFloorHz) : gain;
    } else {
        m.r2 = 0;
        m.c = 0;
        m.gain = 0;
    }
}

// The strike, set at note-on.
void startStrike(ModalVoice& v, uint32_t length, float amp) {
    v.elapsed = 0;
    v.release_gain = 1;
    v.exc_pos = 0;
    v.exc_length = length;
    v.exc_amp = amp;
}

struct ModalRun {
    float release_factor;  // per frame after the note-off
    float t_max;           // seconds before the silence test may free a held voice
    float sr;
};

// One frame of a sounding voice, added to (l, r). The voice frees itself when
// its release has faded, or when it has rung past t_max, its strike is over
// and every mode has gone quiet; it then adds nothing.
inline void renderModalFrame(ModalVoice& v, const ModalRun& run, float& l, float& r) {
    float x = 0;
    if (v.exc_pos < v.exc_length) {
        const float u = GlobalRandom::fraction();
        const float fall = 1.0f - float(v.exc_pos) / float(v.exc_length);
        x = (2.0f * u - 1.0f) * (fall * fall) * v.exc_amp;
        ++v.exc_pos;
    }
    float s = 0;
    for (ResonatorMode& m : v.modes) {
        if (m.gain == 0.0f) continue;
        const float y = (m.c * m.y1 - m.r2 * m.y2) + m.gain * x;
        m.y2 = m.y1;
        m.y1 = y;
        s += y;
    }
    if (v.released) {
        v.release_gain *= run.release_factor;
        if (v.release_gain < 0.001f) {
            v.active = 0;
            return;
        }
    }
    ++v.elapsed;
    if (float(v.elapsed) / run.sr > run.t_max && v.exc_pos >= v.exc_length) {
        float loudest = 0;
        for (const ResonatorMode& m : v.modes) loudest = std::max(loudest, std::fabs(m.y1));
        if (loudest < 0.0001f) {
            v.active = 0;
            return;
        }
    }
    const float note = float(v.note);
    const float out = s * v.velocity * v.release_gain * (0.15f + note * 0.0066929134f);
    // A fixed place per note: the right side is a quarter lower at note 64.
    const float p = 0.5f + 0.005f * (note - 64.0f);
    l += out * std::min(1.0f, 1.0f - (p - 0.5f) * 0.5f);
    r += out * std::min(1.0f, p * 0.5f + 0.5f);
}

// A note-off: the voice rings out.
void releaseModalVoice(ModalVoice& v) { v.released = 1; }

// Every sounding note let go, as its note-off would.
void releaseModalVoices(std::array<ModalVoice, kSynthVoices>& voices) {
    for (ModalVoice& v : voices)
        if (v.active == 1) releaseModalVoice(v);
}

// Renders the voices of a resonator instrument over one block, handling the
// note events at their frames, and hands each frame's stereo sum to `frame`.
template <class State, class NoteOn, class Frame>
void runModalVoices(NoteCursor& notes, State& s, const ModalRun& run, NoteOn&& on_note_on, Frame&& frame) {
    const auto note_off = releaseModalVoice;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        walkNoteEvents(notes, i, s.voices, s.note_counter, on_note_on, note_off);
        float l = 0, r = 0;
        for (ModalVoice& v : s.voices)
            if (v.active == 1) renderModalFrame(v, run, l, r);
        frame(i, l, r);
    }
}

void pauseModalVoices(std::array<ModalVoice, kSynthVoices>& voices) {
    for (ModalVoice& v : voices) {
        v.active = 0;
        v.released = 0;
    }
}

// A knob read once per block at frame 0, held to its range.
float blockValue(ModParam& p, const Node& node) {
    bindModInput(p, node);
    return heldEffectiveValue(p, 0);
}

}  // namespace

// ---- ModalSynth -------------------------------------------------------------------

namespace ModalSynth {

// The knobs are read once per block; they reach a sounding note only through
// the silence time (Decay). Everything else is fixed at its note-on.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const float d = blockValue(s.decay, *node);
    const float b = blockValue(s.brightness, *node);
    const float h = blockValue(s.hardness, *node);
    const float inharm = blockValue(s.inharm, *node);
    const ModeTable& table = kMaterials[optionIndex(s.material, std::size(kMaterials))];
    const float sr = sample_rate;
    const float stretch = 1.0f + 0.15f * inharm;                    // exponent on the partial ratios
    const float strike_s = ((1.0f - h) * 4.5f + 0.5f) * 0.001f;  // 5 ms soft .. 0.5 ms hard
    const float strike_amp = 0.15f + 0.15f * h;
    const float bright = std::sqrt(2.0f * b);

    AudioBuffer& out = audioOut(*node, 0);
    NoteCursor notes = noteEventsOf(*node, 0);
    if (!notes.pending() && !anyActive(s.voices)) {
        clearAudio(out);
        return;
    }
    const auto note_on = [&](ModalVoice& v, uint8_t velocity) {
        v.velocity = float(velocity) / 127.0f;
        startStrike(v, strikeSamples(strike_s * sr), strike_amp);
        const float f0 = noteFrequency(float(v.note));
        tuneMode(v.modes[0], f0, d, 1.0f, sr);
        for (size_t k = 1; k < kModes; ++k) {
            const float gain = table.gain[k] * (1.0f + 0.15f * float(k) * b) * bright;
            tuneMode(v.modes[k], std::pow(table.ratio[k], stretch) * f0, table.decay[k] * d, gain, sr);
        }
    };
    float* l = out.left.data();
    float* r = out.right.data();
    runModalVoices(notes, s, ModalRun{0.9997f, 3.0f * d, sr}, note_on, [&](size_t i, float sl, float sr_) {
        l[i] = 0.05f * sl;
        r[i] = 0.05f * sr_;
    });
}

void pause(Node* node) { pauseModalVoices(node->stateAs<State>().voices); }

void endNotes(Node* node) { releaseModalVoices(node->stateAs<State>().voices); }

}  // namespace ModalSynth

// ---- ElectricPiano ------------------------------------------------------------------

namespace ElectricPiano {

// Each note is a resonator voice shaped by its key (shorter strike, shorter
// decay and brighter towards the top) and a velocity curve; the sum passes a
// soft drive and a stereo tremolo whose sides run a quarter cycle apart.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const float d = blockValue(s.decay, *node);
    const float tone = blockValue(s.tone, *node);
    const float tremolo = blockValue(s.tremolo, *node);
    const float vel_curve = blockValue(s.vel_curve, *node);
    const float drive = blockValue(s.drive, *node);
    const PianoModel& model = kPianoModels[optionIndex(s.model, std::size(kPianoModels))];
    const float sr = sample_rate;
    const float exponent = 0.3f + 2.7f * vel_curve;
    const float depth = 0.5f * tremolo;
    const float tremolo_step = model.tremolo_hz / sr;
    const bool driven = drive > 0.01f;
    const float drive_gain = 1.0f + 7.0f * drive;
    const float makeup = 1.0f + 2.0f * drive;

    AudioBuffer& out = audioOut(*node, 0);
    float* l = out.left.data();
    float* r = out.right.data();
    const size_t n = block_size;
    // The tremolo runs on with or without voices.
    float phase = std::isfinite(s.tremolo_phase) ? s.tremolo_phase : 0.0f;
    const auto advance = [&] {
        phase += tremolo_step;
        if (phase >= 1.0f) phase -= 1.0f;
    };
    NoteCursor notes = noteEventsOf(*node, 0);
    if (!notes.pending() && !anyActive(s.voices)) {
        clearAudio(out);
        for (size_t i = 0; i < n; ++i) advance();
        s.tremolo_phase = phase;
        return;
    }
    const auto note_on = [&](ModalVoice& v, uint8_t velocity) {
        const float vel = float(velocity) / 127.0f;
        const float note = float(v.note);
        v.velocity = std::pow(vel, exponent);
        const float key = std::clamp((note - 36.0f) / 60.0f, 0.0f, 1.0f);
        startStrike(v, strikeSamples((1.0f - 0.4f * key) * model.strike_ms * 0.001f * sr), 0.1f + 0.15f * v.velocity);
        const float decay = d * (1.4f - 0.8f * key);
        const float f0 = noteFrequency(note);
        tuneMode(v.modes[0], f0, decay, 1.0f, sr);
        const float bright = std::clamp(tone + 0.3f * key, 0.0f, 1.0f);
        const float strength = 0.4f + 0.6f * vel;
        const float root = std::sqrt(2.0f * bright);
        for (size_t k = 1; k < kModes; ++k) {
            const float gain = model.modes.gain[k] * (1.0f + 0.12f * float(k) * bright) * root * strength;
            tuneMode(v.modes[k], model.modes.ratio[k] * f0, model.modes.decay[k] * decay, gain, sr);
        }
    };
    runModalVoices(notes, s, ModalRun{0.9995f, 3.0f * d, sr}, note_on, [&](size_t i, float yl, float yr) {
        float tl = 0, tr = 0;
        if (depth != 0.0f) {
            const float theta = 2.0f * 3.1415927f * phase;
            tl = depth * (1.0f + std::sin(theta));
            tr = depth * (1.0f + std::cos(theta));
        }
        advance();
        if (driven) {
            yl = std::tanh(drive_gain * yl) / drive_gain * makeup;
            yr = std::tanh(drive_gain * yr) / drive_gain * makeup;
        }
        l[i] = (1.0f - tl) * yl * 0.06f;
        r[i] = (1.0f - tr) * yr * 0.06f;
    });
    s.tremolo_phase = phase;
}

void pause(Node* node) {
    auto& s = node->stateAs<State>();
    pauseModalVoices(s.voices);
    s.tremolo_phase = 0;
}

void endNotes(Node* node) { releaseModalVoices(node->stateAs<State>().voices); }

}  // namespace ElectricPiano

// ---- PolySynth ------------------------------------------------------------------------

namespace PolySynth {

namespace {

// A note-off: both envelopes go to their release.
void releaseVoice(Voice& v) {
    releaseIfSounding(v.amp_envelope);
    releaseIfSounding(v.filter_envelope);
}

// Start phases of the unison copies (oscillator 1, oscillator 2).
constexpr float kStartPhases[kCopies][2] = {{0, 0}, {0.17f, 0.31f}, {0.34f, 0.62f}, {0.51f, 0.93f}};

// What the knobs give for one block. Only cutoff and resonance can be
// modulated; every other knob is read once per block.
struct Block {
    int32_t w1, w2;
    BiquadKind kind;
    int32_t uni_raw;  // unclamped, for the note-ons
    size_t copies;
    float unison_pos[kCopies];
    float unison_norm;
    float mix, fm4, shape, env_amount, spread, volume;
    float osc2_ratio;  // 2^(octaves of oscillator 2's offset)
    AdsrFrame amp, filt;
    float sr, dt;
};

// Per voice, fixed over a run of frames without note events.
struct VoiceRun {
    float inc1[kCopies], inc2[kCopies];
    float gain_l[kCopies], gain_r[kCopies];
};

VoiceRun voiceRun(const Voice& v, const Block& k) {
    VoiceRun run{};
    const float f1 = v.hz;
    const float f2 = f1 * k.osc2_ratio;
    for (size_t c = 0; c < k.copies; ++c) {
        const UnisonVoice& u = v.copies[c];
        const float g = u.ratio;
        run.inc1[c] = g * f1 / k.sr;
        run.inc2[c] = g * f2 / k.sr;
        // A product that is not a number gives a silent side.
        run.gain_l[c] = std::max(0.0f, 1.0f - u.pan * k.spread) * 0.707f;
        run.gain_r[c] = std::max(0.0f, 1.0f + u.pan * k.spread) * 0.707f;
    }
    return run;
}

void noteOn(Voice& v, uint8_t velocity, const Block& k) {
    v.velocity = float(velocity) / 127.0f;
    v.hz = noteFrequency(float(v.note));
    restartAttack(v.amp_envelope);
    restartAttack(v.filter_envelope);
    v.left = {};
    v.right = {};
    for (size_t c = 0; c < kCopies; ++c) {
        const bool set = k.uni_raw > 0 && (c < 2 || (c == 2 && k.uni_raw >= 2) || (c == 3 && k.copies == 4));
        UnisonVoice& u = v.copies[c];
        if (!set) {
            u = {};
            continue;
        }
        u.pan = k.unison_pos[c];
        u.cents = k.unison_pos[c] * k.spread * 50.0f;
        u.ratio = std::exp2(u.cents / 1200.0f);
        u.phase1 = kStartPhases[c][0];
        u.phase2 = kStartPhases[c][1];
    }
}

// The filter's design for cutoff fc and resonance q, kept in the voice while
// they stay (during sustain, and whenever the filter envelope rests).
const BiquadCoefficients& voiceDesign(Voice& v, float fc, float q, const Block& k) {
    if (fc != v.designed_cutoff || q != v.designed_res || k.kind != v.designed_kind || k.sr != v.designed_rate) {
        const BiquadAngle a = biquadAngle(fc);
        v.design = designBiquad(k.kind, a.c, alphaFromQ(a, q));
        v.designed_cutoff = fc;
        v.designed_res = q;
        v.designed_kind = k.kind;
        v.designed_rate = k.sr;
    }
    return v.design;
}

// Whether both sides of every unison copy have the same gain.
bool sameSides(const VoiceRun& run, const Block& k) {
    bool same = true;
    for (size_t c = 0; c < k.copies; ++c) same = same && run.gain_l[c] == run.gain_r[c];
    return same;
}

// The voice's unison copies over `end` frames summed per side in copy order
// (sum_r only when the sides' gains differ), before the filter.
template <int W1, int W2>
void renderSource(Voice& v, const Block& k, const VoiceRun& run, size_t end, float* sum_l, float* sum_r) {
    const bool same_sides = sameSides(run, k);
    std::fill_n(sum_l, end, 0.0f);
    if (!same_sides) std::fill_n(sum_r, end, 0.0f);
    for (size_t c = 0; c < k.copies; ++c) {
        UnisonVoice& u = v.copies[c];
        const float inc1 = run.inc1[c], inc2 = run.inc2[c];
        float p1[kMaxBlockSize], p2[kMaxBlockSize], s1[kMaxBlockSize], s2[kMaxBlockSize], x[kMaxBlockSize];
        blockPhasePair(u.phase1, inc1, p1, u.phase2, inc2, p2, end);
        waveBlock<W1>(p1, inc1, s1, end);
        // Without FM (and with finite steps) the modulated phase is the phase.
        if (!(k.fm4 == 0.0f && std::isfinite(inc1) && std::isfinite(inc2)))
            for (size_t i = 0; i < end; ++i) p2[i] = wrapPhase(p2[i] + k.fm4 * s1[i] * inc2);
        waveBlock<W2>(p2, inc2, s2, end);
        for (size_t i = 0; i < end; ++i) x[i] = s2[i] * k.mix + s1[i] * (1.0f - k.mix);
        if (k.shape >= 0.001f) {
            for (size_t i = 0; i < end; ++i) {
                const float y = x[i] * (1.0f + 10.0f * k.shape);
                x[i] = y / (std::fabs(y) + 1.0f);
            }
        }
        const float gl = run.gain_l[c], gr = run.gain_r[c];
        for (size_t i = 0; i < end; ++i) sum_l[i] += x[i] * gl;
        if (!same_sides)
            for (size_t i = 0; i < end; ++i) sum_r[i] += x[i] * gr;
    }
}

// The filter's cutoff for a knob reading `base` and a filter envelope level.
float filterCutoff(float base, float fe, const Block& k) {
    const float max_fc = 0.49f * k.sr;
    float fc = base + 2.0f * k.env_amount * fe * base;
    fc = std::max(std::min(fc, 20000.0f), 20.0f);
    return std::max(std::min(fc, max_fc), 20.0f);
}

// Frames [from, to) of one voice added into (acc_l, acc_r), with the
// oscillators on waveforms W1 and W2. The voice frees itself in the frame its
// amplitude envelope ends. The envelopes run first, then each unison copy's
// oscillators over the frames, then the filter: every value is computed in
// the order of a loop that takes one frame at a time through all of them.
template <int W1, int W2>
void renderVoice(Voice& v, const Block& k, const ParamFrames& cutoff, const ParamFrames& res, size_t from,
                 size_t to, float* acc_l, float* acc_r) {
    const VoiceRun run = voiceRun(v, k);
    const size_t n = to - from;
    float amp[kMaxBlockSize], fe[kMaxBlockSize];
    // A held note in sustain keeps both levels over the run.
    const bool held =
        v.amp_envelope.stage == EnvelopeStage::Sustain && v.filter_envelope.stage == EnvelopeStage::Sustain;
    size_t end = n;
    if (held) {
        holdSustain(v.amp_envelope, k.amp.sustain, k.dt, n);
        holdSustain(v.filter_envelope, k.filt.sustain, k.dt, n);
        std::fill_n(amp, n, k.amp.sustain);
        std::fill_n(fe, n, k.filt.sustain);
    } else {
        for (size_t i = 0; i < n; ++i) {
            amp[i] = adsrLinearStep(v.amp_envelope, k.amp, k.dt);
            fe[i] = adsrLinearStep(v.filter_envelope, k.filt, k.dt);
            if (v.amp_envelope.stage == EnvelopeStage::Idle) {
                end = i;
                break;
            }
        }
    }

    // The copies summed per side in copy order; sides with the same gains
    // are summed once.
    float sum_l[kMaxBlockSize], sum_r[kMaxBlockSize];
    const bool same_sides = sameSides(run, k);
    renderSource<W1, W2>(v, k, run, end, sum_l, sum_r);

    // The filter: one side when both sides and their memories are equal; one
    // design for the run when nothing moves the cutoff.
    const bool one_side = same_sides && std::memcmp(&v.left, &v.right, sizeof v.left) == 0;
    float in_l[kMaxBlockSize], in_r[kMaxBlockSize], yl[kMaxBlockSize], yr[kMaxBlockSize];
    for (size_t i = 0; i < end; ++i) in_l[i] = sum_l[i] * k.unison_norm;
    if (!one_side) {
        const float* side = same_sides ? sum_l : sum_r;
        for (size_t i = 0; i < end; ++i) in_r[i] = side[i] * k.unison_norm;
    }
    const auto cutoffAt = [&](size_t i) { return filterCutoff(cutoff[from + i], fe[i], k); };
    if (end > 0 && held && !cutoff.modulated() && !res.modulated()) {
        const BiquadCoefficients design = voiceDesign(v, cutoffAt(0), res[from], k);
        runBiquad(design, v.left, in_l, yl, end);
        if (!one_side) runBiquad(design, v.right, in_r, yr, end);
    } else {
        for (size_t i = 0; i < end; ++i) {
            const BiquadCoefficients& design = voiceDesign(v, cutoffAt(i), res[from + i], k);
            yl[i] = biquadStep(design, v.left, in_l[i]);
            if (!one_side) yr[i] = biquadStep(design, v.right, in_r[i]);
        }
    }
    if (one_side) v.right = v.left;
    const float* right = one_side ? yl : yr;
    for (size_t i = 0; i < end; ++i) acc_l[from + i] += yl[i] * v.velocity * amp[i];
    for (size_t i = 0; i < end; ++i) acc_r[from + i] += right[i] * v.velocity * amp[i];
    if (end < n) v.active = 0;
}

using RenderVoice = void (*)(Voice&, const Block&, const ParamFrames&, const ParamFrames&, size_t, size_t, float*,
                             float*);

// The voice renderer for the block's two waveforms, picked once per block.
RenderVoice voiceRenderer(int32_t w1, int32_t w2) {
    RenderVoice r = nullptr;
    withWaveform(w1, [&](auto a) {
        withWaveform(w2, [&](auto b) { r = &renderVoice<decltype(a)::value, decltype(b)::value>; });
    });
    return r;
}

// Whether a voice can take the shared held-note path: both envelopes in
// sustain, one filter design for the run, and both sides equal.
bool heldOneSide(const Voice& v, const VoiceRun& run, const Block& k) {
    return v.amp_envelope.stage == EnvelopeStage::Sustain && v.filter_envelope.stage == EnvelopeStage::Sustain &&
           sameSides(run, k) && std::memcmp(&v.left, &v.right, sizeof v.left) == 0;
}

// ---- Held voices in lanes ----------------------------------------------------

// The held voices of a run, one voice per lane of an eight-float vector, so
// that the phase and filter recursions of all of them advance together.
static_assert(kSynthVoices == 8, "one held voice per lane of a FrameOct");
using Lanes = FrameOct;

// Every function below that takes or gives a vector is inlined whole into
// renderHeldLanes: a call between its two builds would not agree on how
// vectors are passed (the build turns GCC's -Wpsabi note on it off for this
// file, as no such call is made).

// A lane-by-lane comparison's result, and whether it holds in any lane (the
// halves, then the quarters, then the eighths folded together).
using LaneMask = int32_t __attribute__((vector_size(32)));
[[gnu::always_inline]] inline bool anyLane(LaneMask m) {
    using Four = int32_t __attribute__((vector_size(16)));
    const Four a = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    const Four b = a | __builtin_shufflevector(a, a, 2, 3, 2, 3);
    return (b[0] | b[1]) != 0;
}

// The rounding of the saw's and square's edges, stepCorrection lane by lane:
// the one division a lane needs, the rise's form before the wrap and the
// fall's after it. Most frames have no lane near an edge and skip it.
[[gnu::always_inline]] inline Lanes edgeLanes(Lanes p, Lanes d) {
    const LaneMask rising = p < d;
    if (!anyLane(rising | (p > 1.0f - d))) return Lanes{};
    const Lanes t = (rising ? p : p - 1.0f) / d;
    const Lanes h = 0.5f * t * t;
    const Lanes c = (rising ? h - t : h + t) + 0.5f;
    const Lanes none{};
    return rising ? c : (p > 1.0f - d ? c : none);
}

// wave<W> lane by lane, for phases in [0, 1).
template <int W>
[[gnu::always_inline]] inline Lanes waveLanes(Lanes p, Lanes d) {
    if constexpr (W == kSine) {
        Lanes y;
        for (int j = 0; j < 8; ++j) y[j] = wave<kSine>(p[j], d[j]);
        return y;
    } else if constexpr (W == kSquare) {
        // The phase half a cycle on: q - floor(q), with q below 1.5.
        Lanes q = p + 0.5f;
        q = q >= 1.0f ? q - 1.0f : q;
        const Lanes up = {1, 1, 1, 1, 1, 1, 1, 1}, down = -up;
        return ((p < 0.5f ? up : down) - edgeLanes(p, d)) + edgeLanes(q, d);
    } else if constexpr (W == kSaw) {
        return (2.0f * p - 1.0f) - edgeLanes(p, d);
    } else {
        return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    }
}

// What the lanes carry through a run: per unison copy the phases before the
// next frame, their steps and the copy's gain; the filter's coefficients and
// memory; the voice's velocity and its envelopes' time in sustain. Lanes
// without a voice have silent gains and coefficients.
struct HeldLanes {
    Lanes phase1[kCopies], phase2[kCopies], inc1[kCopies], inc2[kCopies], gain[kCopies];
    Lanes a1, a2, b0, b1, b2, x1, x2, y1, y2;
    Lanes velocity, amp_elapsed, filt_elapsed;
    bool plain;  // every phase and step in [0, 1): the wrap is one subtraction
};

// Lanes picked from a (0..7) and b (8..15).
template <int... I>
[[gnu::always_inline]] inline Lanes pickLanes(Lanes a, Lanes b) {
    return __builtin_shufflevector(a, b, I...);
}

// y[f][j] summed over the first `lanes` lanes in lane order into l[f] and
// r[f], f < 8: the eight frames turned so that each lane is one vector
// (pairs of frames, then pairs of pairs, then halves).
[[gnu::always_inline]] inline void sumEightFrames(const Lanes* y, size_t lanes, float* l, float* r) {
    Lanes t[8], u[8];
    for (int f = 0; f < 8; f += 2) {
        t[f] = pickLanes<0, 8, 1, 9, 4, 12, 5, 13>(y[f], y[f + 1]);
        t[f + 1] = pickLanes<2, 10, 3, 11, 6, 14, 7, 15>(y[f], y[f + 1]);
    }
    for (int f = 0; f < 8; f += 4)
        for (int g = 0; g < 2; ++g) {
            u[f + 2 * g] = pickLanes<0, 1, 8, 9, 4, 5, 12, 13>(t[f + g], t[f + g + 2]);
            u[f + 2 * g + 1] = pickLanes<2, 3, 10, 11, 6, 7, 14, 15>(t[f + g], t[f + g + 2]);
        }
    Lanes voice[8];
    for (int j = 0; j < 4; ++j) {
        voice[j] = pickLanes<0, 1, 2, 3, 8, 9, 10, 11>(u[j], u[j + 4]);
        voice[j + 4] = pickLanes<4, 5, 6, 7, 12, 13, 14, 15>(u[j], u[j + 4]);
    }
    Lanes sum{};
    for (size_t j = 0; j < lanes; ++j) sum += voice[j];
    *reinterpret_cast<Lanes*>(l) = sum;
    *reinterpret_cast<Lanes*>(r) = sum;
}

// The phases of both oscillators before each of n frames, each moving by
// its step a frame, the two recursions side by side: one subtraction while
// every phase and step lie in [0, 1) (as blockPhasePair), wrapPhase lane by
// lane otherwise.
[[gnu::always_inline]] inline void phaseLanes(Lanes& phase1, Lanes step1, Lanes& phase2, Lanes step2, bool plain,
                                              Lanes* out1, Lanes* out2, size_t n) {
    Lanes p = phase1, q = phase2;
    if (plain) {
        for (size_t i = 0; i < n; ++i) {
            out1[i] = p;
            out2[i] = q;
            p = stepPhase(p, step1);
            q = stepPhase(q, step2);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            out1[i] = p;
            out2[i] = q;
            const Lanes next_p = p + step1, next_q = q + step2;
            for (int j = 0; j < 8; ++j) {
                p[j] = wrapPhase(next_p[j]);
                q[j] = wrapPhase(next_q[j]);
            }
        }
    }
    phase1 = p;
    phase2 = q;
}

template <int W>
[[gnu::always_inline]] inline void waveLanesRun(const Lanes* p, Lanes d, Lanes* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = waveLanes<W>(p[i], d);
}

// Waveform w over n frames of phases, the waveform picked once.
[[gnu::always_inline]] inline void waveLanesBlock(int32_t w, const Lanes* p, Lanes d, Lanes* out, size_t n) {
    switch (w) {
        case kSquare: return waveLanesRun<kSquare>(p, d, out, n);
        case kSaw: return waveLanesRun<kSaw>(p, d, out, n);
        case kTriangle: return waveLanesRun<kTriangle>(p, d, out, n);
        default: return waveLanesRun<kSine>(p, d, out, n);
    }
}

// Waveform w at one frame.
[[gnu::always_inline]] inline Lanes waveLanesOf(int32_t w, Lanes p, Lanes d) {
    switch (w) {
        case kSquare: return waveLanes<kSquare>(p, d);
        case kSaw: return waveLanes<kSaw>(p, d);
        case kTriangle: return waveLanes<kTriangle>(p, d);
        default: return waveLanes<kSine>(p, d);
    }
}

// The frames a pass of renderHeldLanes takes, so its vectors stay small.
inline constexpr size_t kLaneChunk = 64;

// The two oscillators mixed and shaped (renderSource's arithmetic).
struct LaneMix {
    float mix, rest, drive;
    bool shaped;
};
[[gnu::always_inline]] inline Lanes mixLanes(Lanes s1, Lanes s2, const LaneMix& k) {
    Lanes x = s2 * k.mix + s1 * k.rest;
    if (k.shaped) {
        const Lanes y = x * k.drive;
        Lanes magnitude;
        for (int j = 0; j < 8; ++j) magnitude[j] = std::fabs(y[j]);
        x = y / (magnitude + 1.0f);
    }
    return x;
}

// The filter, copied out of HeldLanes so its recursion stays in registers.
struct LaneFilter {
    Lanes a1, a2, b0, b1, b2, x1, x2, y1, y2;
};
[[gnu::always_inline]] inline Lanes filterLanes(LaneFilter& f, Lanes sum, const Block& k) {
    const Lanes in = sum * k.unison_norm;
    const Lanes y = biquadSum(f.b0, f.b1, f.b2, f.a1, f.a2, in, f.x1, f.x2, f.y1, f.y2);
    f.x2 = f.x1;
    f.x1 = in;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

// out[i] summed over the first `lanes` lanes in lane order into l[i] and
// r[i], i < m.
[[gnu::always_inline]] inline void sumLanes(const Lanes* out, size_t m, size_t lanes, float* l, float* r) {
    size_t i = 0;
    for (; i + 8 <= m; i += 8) sumEightFrames(out + i, lanes, l + i, r + i);
    for (; i < m; ++i) {
        float total = 0;
        for (size_t j = 0; j < lanes; ++j) total += out[i][j];
        l[i] = total;
        r[i] = total;
    }
}

// The common held case, one copy with plain phases and no FM, in one loop:
// both phase recursions and the filter's advance side by side, and the
// waveforms' arithmetic fills the time they wait.
[[gnu::always_inline]] inline void oneCopyLanes(HeldLanes& h, LaneFilter& f, const Block& k, const LaneMix& mix,
                                                size_t lanes, size_t n, float* l, float* r) {
    const Lanes inc1 = h.inc1[0], inc2 = h.inc2[0], gain = h.gain[0], level = h.velocity;
    Lanes p = h.phase1[0], q = h.phase2[0];
    for (size_t from = 0; from < n; from += 8) {
        const size_t m = std::min<size_t>(8, n - from);
        Lanes out[8];
        for (size_t i = 0; i < m; ++i) {
            const Lanes s1 = waveLanesOf(k.w1, p, inc1), s2 = waveLanesOf(k.w2, q, inc2);
            p = stepPhase(p, inc1);
            q = stepPhase(q, inc2);
            const Lanes y = filterLanes(f, Lanes{} + mixLanes(s1, s2, mix) * gain, k);
            out[i] = y * level * k.amp.sustain;
        }
        sumLanes(out, m, lanes, l + from, r + from);
    }
    h.phase1[0] = p;
    h.phase2[0] = q;
}

// n frames of the held voices written to (l, r): each lane takes renderVoice's
// arithmetic for its voice in the same order (the copies' oscillators over
// the frames, summed in copy order, then the filter), and the voices are
// summed in lane order from zero, as they are added into a block's fresh
// frames.
VT_WIDE_LOOPS void renderHeldLanes(HeldLanes& h, const Block& k, size_t lanes, size_t n, float* l, float* r) {
    const bool fm = k.fm4 != 0.0f;
    const LaneMix mix = {k.mix, 1.0f - k.mix, 1.0f + 10.0f * k.shape, k.shape >= 0.001f};
    LaneFilter f = {h.a1, h.a2, h.b0, h.b1, h.b2, h.x1, h.x2, h.y1, h.y2};
    if (k.copies == 1 && h.plain && !fm) {
        oneCopyLanes(h, f, k, mix, lanes, n, l, r);
    } else {
        for (size_t from = 0; from < n; from += kLaneChunk) {
            const size_t m = std::min(kLaneChunk, n - from);
            Lanes sum[kLaneChunk];
            for (size_t c = 0; c < k.copies; ++c) {
                Lanes p1[kLaneChunk], p2[kLaneChunk], s1[kLaneChunk], s2[kLaneChunk];
                const Lanes inc1 = h.inc1[c], inc2 = h.inc2[c], gain = h.gain[c];
                phaseLanes(h.phase1[c], inc1, h.phase2[c], inc2, h.plain, p1, p2, m);
                waveLanesBlock(k.w1, p1, inc1, s1, m);
                if (fm) {
                    for (size_t i = 0; i < m; ++i) {
                        const Lanes moved = p2[i] + k.fm4 * s1[i] * inc2;
                        for (int j = 0; j < 8; ++j) p2[i][j] = wrapPhase(moved[j]);
                    }
                }
                waveLanesBlock(k.w2, p2, inc2, s2, m);
                for (size_t i = 0; i < m; ++i)
                    sum[i] = (c == 0 ? Lanes{} : sum[i]) + mixLanes(s1[i], s2[i], mix) * gain;
            }
            Lanes out[kLaneChunk];
            for (size_t i = 0; i < m; ++i) out[i] = filterLanes(f, sum[i], k) * h.velocity * k.amp.sustain;
            sumLanes(out, m, lanes, l + from, r + from);
        }
    }
    h.x1 = f.x1;
    h.x2 = f.x2;
    h.y1 = f.y1;
    h.y2 = f.y2;
    // The envelopes hold: holdSustain's steps, lane by lane, apart from the
    // frame loops so that they take no register there.
    Lanes amp_elapsed = h.amp_elapsed, filt_elapsed = h.filt_elapsed;
    for (size_t i = 0; i < n; ++i) {
        amp_elapsed += k.dt;
        filt_elapsed += k.dt;
    }
    h.amp_elapsed = amp_elapsed;
    h.filt_elapsed = filt_elapsed;
}

// Frames [from, to) of held voices, each one-sided with a fixed design (as
// heldOneSide says), written into the segment's fresh frames of (acc_l,
// acc_r): the samples renderVoice would add, voice by voice. False, with
// nothing rendered, when a step is not a finite number (renderVoice alone
// takes those).
bool renderHeldVoices(Voice* const* voices, const VoiceRun* runs, size_t count, const Block& k,
                      const ParamFrames& cutoff, const ParamFrames& res, size_t from, size_t to, float* acc_l,
                      float* acc_r) {
    // Only what the block uses is set: the copies past k.copies stay unread.
    HeldLanes h;
    const Lanes zero{};
    for (size_t c = 0; c < k.copies; ++c) {
        h.phase1[c] = h.phase2[c] = h.gain[c] = zero;
        h.inc1[c] = h.inc2[c] = zero + 0.25f;  // silent lanes take a harmless step
    }
    h.a1 = h.a2 = h.b0 = h.b1 = h.b2 = h.x1 = h.x2 = h.y1 = h.y2 = zero;
    h.velocity = h.amp_elapsed = h.filt_elapsed = zero;
    h.plain = true;
    for (size_t j = 0; j < count; ++j) {
        const Voice& v = *voices[j];
        const VoiceRun& run = runs[j];
        for (size_t c = 0; c < k.copies; ++c) {
            const float inc1 = run.inc1[c], inc2 = run.inc2[c];
            if (!std::isfinite(inc1) || !std::isfinite(inc2)) return false;
            const float p1 = v.copies[c].phase1, p2 = v.copies[c].phase2;
            h.plain = h.plain && p1 >= 0.0f && p1 < 1.0f && inc1 >= 0.0f && inc1 < 1.0f && p2 >= 0.0f &&
                      p2 < 1.0f && inc2 >= 0.0f && inc2 < 1.0f;
            h.phase1[c][j] = p1;
            h.phase2[c][j] = p2;
            h.inc1[c][j] = inc1;
            h.inc2[c][j] = inc2;
            h.gain[c][j] = run.gain_l[c];
        }
    }
    for (size_t j = 0; j < count; ++j) {
        Voice& v = *voices[j];
        const BiquadCoefficients& d = voiceDesign(v, filterCutoff(cutoff[from], k.filt.sustain, k), res[from], k);
        h.a1[j] = d.a1;
        h.a2[j] = d.a2;
        h.b0[j] = d.b0;
        h.b1[j] = d.b1;
        h.b2[j] = d.b2;
        h.x1[j] = v.left.x1;
        h.x2[j] = v.left.x2;
        h.y1[j] = v.left.y1;
        h.y2[j] = v.left.y2;
        h.velocity[j] = v.velocity;
        h.amp_elapsed[j] = v.amp_envelope.elapsed;
        h.filt_elapsed[j] = v.filter_envelope.elapsed;
    }
    renderHeldLanes(h, k, count, to - from, acc_l + from, acc_r + from);
    for (size_t j = 0; j < count; ++j) {
        Voice& v = *voices[j];
        for (size_t c = 0; c < k.copies; ++c) {
            v.copies[c].phase1 = h.phase1[c][j];
            v.copies[c].phase2 = h.phase2[c][j];
        }
        v.left = {h.x1[j], h.x2[j], h.y1[j], h.y2[j]};
        v.right = v.left;
        v.amp_envelope.elapsed = h.amp_elapsed[j];
        v.amp_envelope.current_level = k.amp.sustain;
        v.filter_envelope.elapsed = h.filt_elapsed[j];
        v.filter_envelope.current_level = k.filt.sustain;
    }
    return true;
}

Block blockSettings(State& s) {
    Block k{};
    k.w1 = std::clamp<int32_t>(s.osc1_waveform, 0, 3);
    k.w2 = std::clamp<int32_t>(s.osc2_waveform, 0, 3);
    k.kind = static_cast<BiquadKind>(std::clamp<int32_t>(s.filter_type, 0, 2));
    k.uni_raw = s.unison_voices;
    const int32_t u = std::clamp<int32_t>(s.unison_voices, 0, 3);
    k.copies = size_t(u) + 1;
    for (size_t c = 0; c < kCopies; ++c) k.unison_pos[c] = u > 0 ? float(c) / float(u) * 2.0f - 1.0f : 0.0f;
    k.unison_norm = 1.0f / std::sqrt(float(k.copies));
    k.mix = heldValue(s.osc_mix);
    k.fm4 = 4.0f * heldValue(s.fm_amount);
    k.shape = heldValue(s.waveshape);
    k.env_amount = heldValue(s.filter_env);
    k.spread = heldValue(s.unison_spread);
    k.volume = heldValue(s.master_vol);
    // Oscillator 2's offset: a continuous -24..+24 semitones plus -100..+100 cents.
    const float semis = (heldValue(s.osc2_detune) - 0.5f) * 48.0f;
    const float fine = (heldValue(s.osc2_fine) - 0.5f) * 200.0f;
    k.osc2_ratio = std::exp2((semis * 100.0f + fine) / 1200.0f);
    k.amp = {stageTime(heldValue(s.amp_attack)), stageTime(heldValue(s.amp_decay)), heldValue(s.amp_sustain),
             stageTime(heldValue(s.amp_release))};
    k.filt = {stageTime(heldValue(s.filt_attack)), stageTime(heldValue(s.filt_decay)), heldValue(s.filt_sustain),
              stageTime(heldValue(s.filt_release))};
    k.sr = sample_rate;
    k.dt = 1.0f / k.sr;
    return k;
}

}  // namespace

// The voices render one after another over each run of frames between note
// events, summed in voice order, so the output is that of a frame-by-frame
// loop over the voices.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.filter_cutoff, *node);
    bindModInput(s.filter_res, *node);
    AudioBuffer& out = audioOut(*node, 0);
    NoteCursor notes = noteEventsOf(*node, 0);
    if (!notes.pending() && !anyActive(s.voices)) {
        // Silent: only the modulated knobs' readings are kept up to date.
        effectiveValue(s.filter_cutoff, 0);
        effectiveValue(s.filter_res, 0);
        clearAudio(out);
        return;
    }
    const Block k = blockSettings(s);
    const size_t n = block_size;
    ParamFrames cutoff, res;
    cutoff.bind(s.filter_cutoff, n, [&](float x) { return heldToRange(s.filter_cutoff, x); });
    res.bind(s.filter_res, n, [&](float x) { return heldToRange(s.filter_res, x); });

    float* l = out.left.data();
    float* r = out.right.data();
    std::fill_n(l, n, 0.0f);
    std::fill_n(r, n, 0.0f);
    const auto note_on = [&](Voice& v, uint8_t velocity) { noteOn(v, velocity, k); };
    const auto note_off = releaseVoice;
    const RenderVoice render = voiceRenderer(k.w1, k.w2);
    const bool fixed_filter = !cutoff.modulated() && !res.modulated();
    for (size_t from = 0; from < n;) {
        walkNoteEvents(notes, from, s.voices, s.note_counter, note_on, note_off);
        const size_t to = quietUntil(notes, from, n);
        // Held notes render together, a voice per lane, when every sounding
        // voice is held; otherwise each voice renders alone.
        Voice* held[kSynthVoices];
        VoiceRun runs[kSynthVoices];
        size_t count = 0;
        bool all_held = fixed_filter;
        for (Voice& v : s.voices)
            if (v.active == 1) {
                held[count] = &v;
                if (all_held) {
                    runs[count] = voiceRun(v, k);
                    all_held = heldOneSide(v, runs[count], k);
                }
                ++count;
            }
        const bool shared =
            all_held && count > 1 && to > from && renderHeldVoices(held, runs, count, k, cutoff, res, from, to, l, r);
        if (!shared)
            for (size_t j = 0; j < count; ++j) render(*held[j], k, cutoff, res, from, to, l, r);
        from = to;
    }
    for (size_t i = 0; i < n; ++i) l[i] *= k.volume;
    for (size_t i = 0; i < n; ++i) r[i] *= k.volume;
}

void pause(Node* node) {
    for (Voice& v : node->stateAs<State>().voices) {
        v.amp_envelope = {};
        v.filter_envelope = {};
        v.left = {};
        v.right = {};
        v.active = 0;
    }
}

void endNotes(Node* node) {
    for (Voice& v : node->stateAs<State>().voices)
        if (v.active == 1) releaseVoice(v);
}

}  // namespace PolySynth

}  // namespace vt
