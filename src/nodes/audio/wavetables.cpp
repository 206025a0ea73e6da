#include "nodes/audio/wavetables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/frequency.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace wavetable {

namespace {

// One pass of y[j] = x[j-1]/4 + x[j]/2 + x[j+1]/4 around the cycle.
void blurPass(const float* x, float* y) {
    y[0] = 0.25f * x[kSize - 1] + 0.5f * x[0] + 0.25f * x[1];
    for (size_t j = 1; j + 1 < kSize; ++j) y[j] = 0.25f * x[j - 1] + 0.5f * x[j] + 0.25f * x[j + 1];
    y[kSize - 1] = 0.25f * x[kSize - 2] + 0.5f * x[kSize - 1] + 0.25f * x[0];
}

}  // namespace

void buildLevels(const Points& points, float smoothing, Levels& levels) {
    // Points to -1..1; a point that is not a finite number sits on the zero
    // line so that it cannot fill the tables with NaN.
    float q[kPoints];
    for (size_t k = 0; k < kPoints; ++k) q[k] = std::isfinite(points[k]) ? (points[k] - 0.5f) * 2.0f : 0.0f;
    float base[kSize];
    for (size_t i = 0; i < kSize; ++i) {
        const float x = static_cast<float>(i) * (1.0f / kSize) * kPoints;
        const size_t k = static_cast<size_t>(x);
        const float t = x - static_cast<float>(k);
        base[i] = (1.0f - t) * q[k % kPoints] + t * q[(k + 1) % kPoints];
    }
    // The knob's range holds the one-pole passes stable; a stored value outside
    // it (or NaN) is held to it.
    const float s = smoothing > 0.0f ? std::min(smoothing, 0.99f) : 0.0f;
    float* level0 = levels[0];
    if (s > 0.001f) {
        // Forward and backward one-pole passes, averaged; neither wraps.
        float fw[kSize], bw[kSize];
        fw[0] = base[0];
        for (size_t i = 1; i < kSize; ++i) fw[i] = base[i] * (1.0f - s) + fw[i - 1] * s;
        bw[kSize - 1] = base[kSize - 1];
        for (size_t i = kSize - 1; i-- > 0;) bw[i] = base[i] * (1.0f - s) + bw[i + 1] * s;
        for (size_t i = 0; i < kSize; ++i) level0[i] = (fw[i] + bw[i]) * 0.5f;
    } else {
        std::copy_n(base, kSize, level0);
    }
    float scratch[kSize];
    for (size_t L = 0; L + 1 < kLevels; ++L) {
        // 2^(L+1) passes, an even count: the result lands back in the level.
        float* level = levels[L + 1];
        std::copy_n(levels[L], kSize, level);
        for (size_t pass = 0; pass < (size_t{1} << (L + 1)); pass += 2) {
            blurPass(level, scratch);
            blurPass(scratch, level);
        }
    }
}

bool takeChange(float& built, float now) {
    if (std::bit_cast<uint32_t>(built) == std::bit_cast<uint32_t>(now)) return false;
    built = now;
    return true;
}

namespace {

// Which two levels a frequency reads and how they blend: up to 86 Hz level 0,
// one level further per octave, level 6 alone from 5504 Hz.
struct LevelBlend {
    size_t level;
    float weight;  // of level + 1
};
inline LevelBlend levelFor(float hz) {
    float s = hz > 86.0f ? std::log2(hz / 86.0f) : 0.0f;
    s = s < 6.0f ? s : 6.0f;  // NaN-free: hz is finite and positive here
    s = s > 0.0f ? s : 0.0f;
    const float w = std::floor(s);
    return {static_cast<size_t>(w), s - w};
}

// Where a phase in [0, 1) falls in a table: two neighbours and the weight of
// the second.
struct TablePos {
    size_t i0, i1;
    float t;
};
inline TablePos tablePos(float phase) {
    const float x = phase * static_cast<float>(kSize);
    const float fl = std::floor(x);
    const size_t i = static_cast<size_t>(fl) & (kSize - 1);
    return {i, (i + 1) & (kSize - 1), x - fl};
}
inline float read(const float* table, TablePos p) { return table[p.i0] * (1.0f - p.t) + table[p.i1] * p.t; }

}  // namespace

}  // namespace wavetable

using namespace wavetable;

namespace WavetableOsc {

namespace {
bool takeChanges(State& s) {
    bool changed = false;
    for (size_t k = 0; k < kPoints; ++k) changed |= takeChange(s.built_points[k], s.control_points[k]);
    changed |= takeChange(s.built_smoothing, s.smoothing.value);
    return changed;
}
}  // namespace

Error setup(Node& node, CreateContext&) {
    State& s = node.stateAs<State>();
    takeChanges(s);
    buildLevels(s.control_points, s.smoothing.value, s.tables);
    return Error::None;
}

// The sample is read at the phase before the frame's step.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    repairNonFinite(s.smoothing);
    if (takeChanges(s)) buildLevels(s.control_points, s.smoothing.value, s.tables);
    const size_t n = block_size;
    float hz[kMaxBlockSize];
    frequencies(*node, 0, hz, n);
    const float inv_sr = 1.0f / sample_rate;
    AudioBuffer& out = audioOut(*node, 0);
    float* y = out.left.data();
    float phase = s.phase;
    float last_hz = hz[0];
    LevelBlend lv = levelFor(last_hz);
    for (size_t i = 0; i < n; ++i) {
        if (hz[i] != last_hz) {
            last_hz = hz[i];
            lv = levelFor(last_hz);
        }
        const TablePos p = tablePos(phase);
        const float a = read(s.tables[lv.level], p);
        const float b = read(s.tables[lv.level + 1], p);
        y[i] = 0.5f * ((1.0f - lv.weight) * a + lv.weight * b);
        phase = wrapPhase(phase + hz[i] * inv_sr);
    }
    s.phase = phase;
    std::copy_n(y, n, out.right.data());
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    s.step_view = s.control_points;
    return Error::None;
}

}  // namespace WavetableOsc

namespace WavetableMorphOsc {

namespace {

bool takeChanges(State& s) {
    bool changed = false;
    for (size_t f = 0; f < kFrames; ++f)
        for (size_t k = 0; k < kPoints; ++k) changed |= takeChange(s.built_frames[f][k], s.frames[f][k]);
    changed |= takeChange(s.built_smoothing, s.smoothing.value);
    return changed;
}

void buildAll(State& s) {
    for (size_t f = 0; f < kFrames; ++f) buildLevels(s.frames[f], s.smoothing.value, s.tables[f]);
}

size_t clampedFrame(int32_t f) { return static_cast<size_t>(std::clamp<int32_t>(f, 0, kFrames - 1)); }

}  // namespace

Error setup(Node& node, CreateContext&) {
    State& s = node.stateAs<State>();
    takeChanges(s);
    buildAll(s);
    return Error::None;
}

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.wt_position, s.detune, s.smoothing);
    if (takeChanges(s)) buildAll(s);

    const size_t n = block_size;
    const int32_t stored_unison = s.unison.value;
    const size_t copies = static_cast<size_t>(std::clamp<int32_t>(stored_unison, 1, kMaxUnison));
    const bool spread = stored_unison >= 2;
    const int32_t semi = std::clamp(s.semi.value, -24, 24);
    const float transpose = semi != 0 ? std::exp2(static_cast<float>(semi) / 12.0f) : 1.0f;
    const float inv_sr = 1.0f / sample_rate;

    float hz[kMaxBlockSize], pos[kMaxBlockSize], det[kMaxBlockSize];
    frequencies(*node, 0, hz, n);
    if (semi != 0)
        for (size_t i = 0; i < n; ++i) hz[i] *= transpose;
    effectiveValues(s.wt_position, pos, n);
    effectiveValues(s.detune, det, n);

    // Each copy's pitch ratio 2^(cents / 1200), recomputed only when the
    // detune moves.
    float ratio[kMaxUnison];
    float last_det = det[0];
    auto spreadCopies = [&](float d) {
        for (size_t j = 0; j < copies; ++j) {
            const float cents =
                spread ? (static_cast<float>(j) / static_cast<float>(copies - 1) - 0.5f) * d : 0.0f;
            ratio[j] = std::exp2(cents / 1200.0f);
        }
    };
    spreadCopies(last_det);

    AudioBuffer& out = audioOut(*node, 0);
    float* y = out.left.data();
    const float scale = 0.5f / static_cast<float>(copies);
    float last_hz = hz[0];
    LevelBlend lv = levelFor(last_hz);
    for (size_t i = 0; i < n; ++i) {
        if (det[i] != last_det) {
            last_det = det[i];
            spreadCopies(last_det);
        }
        if (hz[i] != last_hz) {
            last_hz = hz[i];
            lv = levelFor(last_hz);
        }
        // Position 0..1 across the four frames; a NaN position plays frame 0.
        const float p = pos[i] >= 0.0f ? std::min(pos[i], 1.0f) * 3.0f : 0.0f;
        const float fa = std::floor(p);
        const size_t a = std::min<size_t>(static_cast<size_t>(fa), kFrames - 1);
        const size_t b = std::min<size_t>(a, kFrames - 2) + 1;
        const float u = p - fa;
        const float* a0 = s.tables[a][lv.level];
        const float* a1 = s.tables[a][lv.level + 1];
        const float* b0 = s.tables[b][lv.level];
        const float* b1 = s.tables[b][lv.level + 1];
        const float v = lv.weight;
        float sum = 0.0f;
        for (size_t j = 0; j < copies; ++j) {
            const TablePos tp = tablePos(s.phases[j]);
            const float sa = read(a0, tp) * (1.0f - v) + read(a1, tp) * v;
            const float sb = read(b0, tp) * (1.0f - v) + read(b1, tp) * v;
            sum += sa * (1.0f - u) + sb * u;
            s.phases[j] = wrapPhase(s.phases[j] + ratio[j] * hz[i] * inv_sr);
        }
        y[i] = sum * scale;
    }
    std::copy_n(y, n, out.right.data());
}

// On the GUI thread. Presets write the frames only; the audio thread sees the
// change at its next block and rebuilds its tables itself. The first call
// adopts the preset the node already has, so frames loaded with a patch (or
// drawn after a preset was chosen) are not replaced by that preset again.
Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    s.edit_view = s.frames[clampedFrame(s.edit_frame)];
    s.shown_edit_frame = s.edit_frame;
    return Error::None;
}

void guiPorts(NodeGUI*, Node* node) {
    State& s = node->stateAs<State>();
    if (!s.gui_seen) {
        s.gui_seen = true;
        s.shown_preset = s.preset;
        s.shown_edit_frame = s.edit_frame;
        s.edit_view = s.frames[clampedFrame(s.edit_frame)];
        return;
    }
    if (s.edit_frame != s.shown_edit_frame) {
        s.shown_edit_frame = s.edit_frame;
        s.edit_view = s.frames[clampedFrame(s.edit_frame)];
    }
    if (s.preset != s.shown_preset) {
        s.shown_preset = s.preset;
        loadPreset(s.frames, s.preset);
        s.edit_view = s.frames[clampedFrame(s.edit_frame)];
    }
}

namespace {

constexpr Points kFormant[kFrames] = {
    {0.5f, 1, 1, 0.9728f, 0.9025f, 0.5613f, 0.6135f, 1, 0.85f, 0.3645f, 0.1186f, 0, 0, 0.1637f, 0.5759f, 0.4611f},
    {0.5f, 0.9988f, 0.8889f, 1, 0.55f, 1, 0.8889f, 0.9988f, 0.5f, 0.0012f, 0.1111f, 0, 0.45f, 0, 0.1111f, 0.0012f},
    {0.5f, 1, 1, 1, 1, 0.7791f, 0.4536f, 0.3085f, 0.5f, 0.6915f, 0.5464f, 0.2209f, 0, 0, 0, 0},
    {0.5f, 0.8413f, 0.8536f, 0.8119f, 1, 1, 0.8536f, 0.5413f, 0.5f, 0.4587f, 0.1464f, 0, 0, 0.1881f, 0.1464f,
     0.1587f},
};
constexpr Points kHarmonics1 = {0.5f,    0.7848f, 0.8935f, 0.8136f, 0.6818f, 0.6208f, 0.6208f, 0.5919f,
                                0.5f,    0.4081f, 0.3792f, 0.3792f, 0.3182f, 0.1864f, 0.1065f, 0.2152f};

template <class F>
Points pointsOf(F&& f) {
    Points p{};
    for (size_t k = 0; k < kPoints; ++k) p[k] = f(static_cast<int>(k));
    return p;
}

// The first n harmonics of a saw-like sum, scaled by `norm` into 0..1.
Points harmonicSum(int n, float norm) {
    return pointsOf([&](int k) {
        float sum = 0.0f;
        for (int h = 1; h <= n; ++h)
            sum += std::sin(static_cast<float>(h) * 6.2831855f * static_cast<float>(k) / 16.0f) /
                   static_cast<float>(h);
        return std::clamp(0.5f * (1.0f + sum / norm), 0.0f, 1.0f);
    });
}

Points pulse(int high) {
    return pointsOf([=](int k) { return k < high ? 1.0f : 0.0f; });
}

}  // namespace

void loadPreset(Frames& frames, int32_t preset) {
    switch (preset) {
        case 1:
            frames = {kSineCycle,
                      pointsOf([](int k) { return k <= 8 ? k / 8.0f : (16 - k) / 8.0f; }),
                      pointsOf([](int k) { return k / 16.0f; }),
                      pulse(8)};
            break;
        case 2: frames = {pulse(8), pulse(4), pulse(2), pulse(1)}; break;
        case 3: frames = {kFormant[0], kFormant[1], kFormant[2], kFormant[3]}; break;
        case 4: frames = {kSineCycle, kHarmonics1, harmonicSum(6, 2.45f), harmonicSum(12, 3.1032107f)}; break;
        default: break;
    }
}

}  // namespace WavetableMorphOsc

}  // namespace vt
