/*
 * Two sample-playing nodes share one file path: on the GUI thread, loadFile stores the path and
 * display name, loads the file, draws its waveform overview and publishes the sample through a
 * HandOver. The audio thread's process takes it at the start of its next block and resets its
 * playback state. restore, run after a patch load while the audio thread is held off, installs the
 * saved file at once. Sampler plays between a start and an end point on each gate rise, with four
 * loop modes. Granular starts short windowed grains from a fixed pool at a set density and sums
 * them.
 */
#include "nodes/audio/samplers.h"

#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/param_frames.h"
#include "nodes/common/random.h"

namespace vt {

namespace {

// A plain function, so it can be passed as the deleter to every HandOver call here.
void freeOne(Sample* s) { freeSample(s); }

// Zeroes the whole overview array as well as its length, so no stale waveform is drawn.
void emptyOverview(WaveformView& v) {
    v.overview_len = 0;
    std::fill(std::begin(v.overview), std::end(v.overview), 0.0f);
}

// Points a waveform view at the node's own fields and empties its overview.
void resetView(WaveformView& v, float* start, float* end, char* name, uint64_t* name_len) {
    v.start = start;
    v.end = end;
    v.name = name;
    v.name_len = name_len;
    emptyOverview(v);
    v.drag = 0;
}

// The file fields every sample-playing state shares, set for a new path.
template <class S>
Error takePath(S& s, std::string_view path) {
    // A path that does not fit returns storePath's error before the display name changes.
    if (Error e = storePath(s.sample_path, s.sample_path_len, path); !ok(e)) return e;
    // At most kDisplayNameBytes - 1 bytes are stored, which leaves room for the terminating zero.
    s.display_name_len = storeDisplayName(path, s.display_name, kDisplayNameBytes, kDisplayNameBytes - 1);
    return Error::None;
}

// After a patch load (the audio thread held off): loads the saved path with
// `load` straight into play, and names an unnamed file after its path.
// Answers the sample, or none.
template <class S, class Load>
Sample* restoreFile(S& s, Load load) {
    Sample* smp = nullptr;
    if (s.sample_path_len != 0) {
        smp = load(storedPath(s.sample_path, s.sample_path_len));
        if (smp) {
            // Installed as current at once rather than published, since no block runs while
            // restore holds the audio thread off.
            installDirectly(s.sample, smp, freeOne);
            s.view.overview_len = computeOverview(*smp, s.view.overview);
        }
    }
    // A saved file that no longer loads still gets a name from its path, so the box names what is
    // missing.
    if (s.display_name_len == 0)
        s.display_name_len = storeDisplayName(storedPath(s.sample_path, s.sample_path_len), s.display_name,
                                              kDisplayNameBytes, kDisplayNameBytes - 1);
    return smp;
}

// GUI thread: a file given to the node, loaded with `load` and published for
// the audio thread's next block.
template <class S, class Load>
Error loadInto(S& s, std::string_view path, Load load) {
    // Checked before anything changes, so the old path, name and sample stay as they were.
    if (path.size() > kSamplePathBytes) return Error::Overflow;
    // Retired samples are collected here on the GUI thread with freeOne, before a new one is
    // published.
    collectRetired(s.sample, freeOne);
    // The path and display name change even when the load below fails.
    takePath(s, path);
    Sample* smp = load(path);
    if (!smp) {
        // The box shows the new name; it must not draw the old sample under it.
        emptyOverview(s.view);
        return Error::ReadFailed;
    }
    // The overview is filled before publish, so the panel matches the sample the audio thread will
    // take.
    s.view.overview_len = computeOverview(*smp, s.view.overview);
    publish(s.sample, smp, freeOne);
    return Error::None;
}

}  // namespace

// ---- Sampler -------------------------------------------------------------------

namespace Sampler {

namespace {

void pointView(State& s) {
    resetView(s.view, &s.start_point.value, &s.end_point.value, s.display_name, &s.display_name_len);
}

// Moves a point to the nearest zero crossing when the sample has room for one.
float snapped(const Sample& smp, uint64_t frames, float x) {
    // With zero or one frame the point is returned unchanged.
    return frames > 1 ? snapToZeroCrossing(smp, frames, x) : x;
}

}  // namespace

Error setup(Node& node, CreateContext&) {
    pointView(node.stateAs<State>());
    return Error::None;
}

void release(Node* node) { releaseAll(node->stateAs<State>().sample, freeOne); }

void restore(Node* node) {
    State& s = node->stateAs<State>();
    pointView(s);
    // sample_loaded becomes true only when the saved file loads again.
    if (restoreFile(s, loadSample)) s.sample_loaded = true;
}

Error loadFile(Node& node, std::string_view path) {
    State& s = node.stateAs<State>();
    const Error e = loadInto(s, path, loadSample);
    // Overflow leaves the points and flag untouched. Any other result resets the points to the
    // whole sample, 0 to 1, even when the read failed.
    if (e == Error::Overflow) return e;
    s.start_point.value = 0;
    s.end_point.value = 1;
    s.sample_loaded = ok(e);
    return e;
}

void process(Node* node) {
    State& s = node->stateAs<State>();
    prepareKnobs(*node, s.start_point, s.end_point, s.pitch);
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    // A new sample stops playback and rewinds, so a position inside the old sample is never used
    // on the new one. gate_was_high is kept, so a gate held across the swap waits for its next
    // rise.
    if (takePending(s.sample)) {
        s.playing = false;
        s.position = 0;
        s.forward = true;
    }
    const Sample* smp = s.sample.current;
    // With no sample or no trigger input the output stays silent and no state advances.
    if (!smp || !inputConnected(*node, 0)) return;
    const uint64_t frames = sampleFrames(*smp);
    const float frames_f = static_cast<float>(frames);
    const size_t n = block_size;
    ParamFrames start, end, rate;
    start.bind(s.start_point, n, [&](float x) { return heldToRange(s.start_point, x); });
    end.bind(s.end_point, n, [&](float x) { return heldToRange(s.end_point, x); });
    rate.bind(s.pitch, n, [&](float x) { return heldToRange(s.pitch, x); });
    // A loop_mode outside the enum plays as Off.
    const int32_t mode = s.loop_mode >= Off && s.loop_mode <= PingPong ? s.loop_mode : Off;
    const uint8_t* gate = gateIn(*node, 0);
    float* left = out.left.data();
    float* right = out.right.data();
    // The state is worked on in locals and written back after the loop.
    float pos = s.position, lo = s.loop_start, hi = s.loop_end;
    bool playing = s.playing, was_high = s.gate_was_high, forward = s.forward;
    for (size_t i = 0; i < n; ++i) {
        const bool high = gate[i] != 0;
        if (high && !was_high) {
            // A rise starts over from the start point; a held gate does not.
            forward = mode != Reverse;
            playing = true;
            // The points are fractions of the sample. For example, a start of 0.25 on 48000 frames
            // gives frame 12000 before snapping.
            const float a = start[i] * frames_f, b = end[i] * frames_f;
            lo = snapped(*smp, frames, a);
            hi = snapped(*smp, frames, b);
            // Reverse starts one frame below hi but never below lo. With lo 100 and hi 100.5, pos
            // is max(100, 99.5) = 100.
            pos = mode == Reverse ? std::max(lo, hi - 1.0f) : lo;
        }
        was_high = high;
        const float span = hi - lo;
        // lo and hi change only on a rise. An end at or before the start, or NaN, therefore stays
        // silent until the next rise.
        if (!(span > 0)) {
            playing = false;
            continue;
        }
        if (!playing) continue;
        // A position outside the loop gives silence for that frame, but it still advances.
        if (pos >= lo && pos < hi) readStereo(*smp, frames, pos, left[i], right[i]);
        const float r = rate[i];
        switch (mode) {
            case Off:
                pos += r;
                if (pos >= hi) playing = false;
                break;
            case Forward:
                pos += r;
                // With lo 0, hi 100 and pos 103, the wrap gives 0 + fmod(3, 100) = 3.
                if (pos >= hi) pos = lo + std::fmod(pos - hi, span);
                break;
            case Reverse:
                pos -= r;
                // With lo 0, hi 100 and pos -2, the wrap gives 100 - 2 = 98.
                if (pos < lo) pos = hi - std::fmod(lo - pos, span);
                break;
            default:
                if (forward) {
                    pos += r;
                    if (pos >= hi) {
                        // The position reflects off hi: with hi 100 and pos 102 it becomes 98 and
                        // turns back.
                        pos = 2 * hi - pos;
                        forward = false;
                    }
                } else {
                    pos -= r;
                    if (pos < lo) {
                        // The position reflects off lo the same way: with lo 0 and pos -3 it
                        // becomes 3.
                        pos = 2 * lo - pos;
                        forward = true;
                    }
                }
                break;
        }
    }
    s.position = pos;
    s.loop_start = lo;
    s.loop_end = hi;
    s.playing = playing;
    s.gate_was_high = was_high;
    s.forward = forward;
}

}  // namespace Sampler

// ---- Granular ------------------------------------------------------------------

namespace Granular {

namespace {

void pointView(State& s) {
    // The region markers only feed the view; grain positions come from the knobs and inputs.
    resetView(s.view, &s.region_start, &s.region_end, s.display_name, &s.display_name_len);
}

// Loads through the granular loader (its own log lines) into a Sample record
// that can be handed to the audio thread.
Sample* loadForGranular(std::string_view path) {
    GranularSample g = loadSampleForGranular(processAllocator(), path);
    if (!g.loaded) return nullptr;
    Sample* s = processAllocator().make<Sample>();
    // If the record cannot be allocated, the data just read is released with its full capacity so
    // it is not left unowned.
    if (!s) {
        processAllocator().release(g.data, g.capacity * sizeof(float));
        return nullptr;
    }
    *s = Sample{g.data, g.len, g.channels, g.sample_rate};
    return s;
}

}  // namespace

Error setup(Node& node, CreateContext&) {
    pointView(node.stateAs<State>());
    return Error::None;
}

void release(Node* node) { releaseAll(node->stateAs<State>().sample, freeOne); }

void restore(Node* node) {
    State& s = node->stateAs<State>();
    pointView(s);
    // The grains stop only when the saved file loads again.
    if (restoreFile(s, loadForGranular))
        for (Grain& g : s.grains) g.active = false;
}

Error loadFile(Node& node, std::string_view path) { return loadInto(node.stateAs<State>(), path, loadForGranular); }

void process(Node* node) {
    State& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    // A new sample stops every grain, so none keeps a read position taken from the old one.
    if (takePending(s.sample))
        for (Grain& g : s.grains) g.active = false;
    const Sample* smp = s.sample.current;
    if (!smp) return;
    const uint64_t frames = sampleFrames(*smp);
    // Grain starts are p * last_frame. On 1000 frames, p = 0.5 starts at 499.5.
    const float last_frame = frames > 0 ? static_cast<float>(frames - 1) : 0.0f;
    const float frames_f = static_cast<float>(frames);

    // The knobs as the panel set them; a value from outside their range (or
    // not a number) is held to it, so a pan stays within the law's domain.
    const float size_ms = heldValue(s.grain_size);
    const float density = heldValue(s.grain_density);
    const float position = heldValue(s.position);
    const float position_jitter = heldValue(s.position_jitter);
    const float pitch = heldValue(s.pitch);
    const float pitch_jitter = heldValue(s.pitch_jitter);
    const float spray = heldValue(s.spray);
    // spawn_timer counts down in seconds, one dt per frame.
    const float dt = 1.0f / sample_rate;
    const float frames_per_ms = sample_rate / 1000.0f;

    // An unconnected input gives a null pointer, and the knob value is used alone.
    const uint8_t* freeze = inputConnected(*node, 0) ? gateIn(*node, 0) : nullptr;
    const float* pos_in = inputConnected(*node, 1) ? controlIn(*node, 1) : nullptr;
    const float* size_in = inputConnected(*node, 2) ? controlIn(*node, 2) : nullptr;
    const float* dens_in = inputConnected(*node, 3) ? controlIn(*node, 3) : nullptr;
    const float* pitch_in = inputConnected(*node, 4) ? controlIn(*node, 4) : nullptr;
    float* left = out.left.data();
    float* right = out.right.data();
    constexpr float kTwoPi = 6.2831855f;

    for (size_t i = 0; i < block_size; ++i) {
        // Only a gate value of exactly 1 freezes. The spawn timer then holds while the existing
        // grains play on.
        if (!freeze || freeze[i] != 1) {
            s.spawn_timer -= dt;
            // The input scales density by octaves. Density 10 with input 1 gives 20 grains a
            // second.
            const float d = dens_in ? density * std::exp2(dens_in[i]) : density;
            if (s.spawn_timer <= 0 && d > 0) {
                // The timer is reset to one period rather than added to, so at most one grain
                // starts per frame.
                s.spawn_timer = 1.0f / d;
                Grain* slot = nullptr;
                for (Grain& g : s.grains)
                    if (!g.active) {
                        slot = &g;
                        break;
                    }
                // With all kGrains slots busy no grain starts, yet the timer was reset, so the
                // next try waits a full period.
                if (slot) {
                    // The position input moves the start by 0.1 per unit, held to 0..1.
                    float p = pos_in ? clampOrLow(position + 0.1f * pos_in[i], 0, 1) : position;
                    p = clampOrLow(p + position_jitter * (GlobalRandom::fraction() - 0.5f), 0, 1);
                    const float size = size_in ? size_ms * std::exp2(size_in[i]) : size_ms;
                    const float g_pitch = pitch_in ? pitch * std::exp2(pitch_in[i]) : pitch;
                    // Length in frames: 100 ms at 48000 Hz gives 4800.
                    const float length = size * frames_per_ms;
                    const float rate = g_pitch + (GlobalRandom::fraction() - 0.5f) * pitch_jitter;
                    // The pan lies within ±spray/2, so at most ±0.5 when spray is held to 0..1.
                    const float pan = (GlobalRandom::fraction() - 0.5f) * spray;
                    // A grain that could never end is not started.
                    if (std::isfinite(length) && std::isfinite(rate)) {
                        Grain& g = *slot;
                        g.active = true;
                        g.read_pos = g.start_pos = p * last_frame;
                        g.age = 0;
                        g.length = length;
                        g.rate = rate;
                        g.gain = 1;
                        g.pan = pan;
                        // Equal-power pan law: a pan of 0 gives sqrt(0.5), about 0.707, on each
                        // side.
                        g.gain_left = g.gain * std::sqrt((1 - pan) * 0.5f);
                        g.gain_right = g.gain * std::sqrt((1 + pan) * 0.5f);
                    }
                }
            }
        }
        float sum_l = 0, sum_r = 0;
        for (Grain& g : s.grains) {
            if (!g.active) continue;
            // A grain ends once it reads past the last frame or outlives its length.
            if (g.read_pos >= frames_f || g.age >= g.length) {
                g.active = false;
                continue;
            }
            // A raised-cosine window: 0 at age 0, 1 at half the length, and back toward 0 at the
            // end.
            const float w = (1 - std::cos(kTwoPi * g.age / g.length)) * 0.5f;
            float l, r;
            readStereo(*smp, frames, g.read_pos, l, r);
            g.read_pos += g.rate;
            g.age += 1;
            sum_l += g.gain_left * l * w;
            sum_r += g.gain_right * r * w;
        }
        // tanh of half the sum keeps many overlapping grains within -1..1.
        left[i] = std::tanh(0.5f * sum_l);
        right[i] = std::tanh(0.5f * sum_r);
    }
}

}  // namespace Granular

}  // namespace vt
