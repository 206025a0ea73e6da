/*
 * Turns the probe rings into what the Scope, Spectrum and Spectrogram tabs show, once per frame
 * through updateSignalViews, which reads the probe's write position with acquire and works only on
 * the visible tab. Scope and Spectrum run a peak and RMS meter over the newest 2048 samples.
 * Spectrum smooths 4096-point magnitudes, while Spectrogram folds a 2048-point transform of the
 * left ring into logarithmic bands that feed either heat-map columns or time-gated row histories.
 * selectSignal resets a view only when its picked port changes, and the FFT plans and band tables
 * are function-local statics built on first call.
 */
#include "inspector/signal_analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vt {

namespace {

// Raised by every RealFft::run of either size and read through spectrumTransformsRun.
uint64_t transforms_run = 0;

// A real-input transform of one size: FFTW's plan with its own aligned input
// and output, made on first use and kept (the GUI thread is the only user).
// The Hann window is built once beside it.
template <int N>
struct RealFft {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    // Hann coefficients 0.5(1 - cos(2πi/(N-1))): zero at both ends, so the block's edges add no
    // step to the spectrum.
    float window[N];

    RealFft() {
        in = fftwf_alloc_real(N);
        out = fftwf_alloc_complex(N / 2 + 1);
        // The plan is bound to `in` and `out`, so each fftwf_execute reads and writes those same
        // buffers; the output holds N/2+1 bins.
        plan = fftwf_plan_dft_r2c_1d(N, in, out, FFTW_ESTIMATE);
        for (int i = 0; i < N; ++i)
            window[i] = 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                                static_cast<float>(N - 1)));
    }
    ~RealFft() {
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(in);
    }

    // Windows the newest N samples before `position` (oldest first) and
    // transforms them.
    void run(const float* ring, uint64_t position) {
        // Adding the ring size before subtracting N keeps `start` from going below zero when
        // position < N; e.g. position 100, N 4096 still indexes the 4096 slots before 100 modulo
        // the ring.
        const uint64_t start = position + kProbeRingSize - N;
        for (int i = 0; i < N; ++i) in[i] = ring[(start + i) % kProbeRingSize] * window[i];
        fftwf_execute(plan);
        ++transforms_run;
    }
};

// Built on the first call and kept until exit, so the plan is made once per size.
RealFft<4096>& fft4096() {
    static RealFft<4096> f;
    return f;
}
RealFft<2048>& fft2048() {
    static RealFft<2048> f;
    return f;
}

// heat_columns_changed set to the full width makes the next drawHeatmap upload every column;
// heat_column and the row times are left as they are.
void clearSpectrogram(SpectrogramTab& t) {
    t.heat_image.fill(0);
    t.heat_columns_changed = kSpectrogramColumns;
    t.heat_values.fill(0);
    t.values_64.fill(0);
    t.values_20.fill(0);
    for (auto& row : t.history_64) row.fill(0);
    for (auto& row : t.history_20) row.fill(0);
}

// Only node, port and direction count; a new kind on the same port does not reset a view.
bool differs(const SignalSelection& s, NodeId node, uint8_t port, bool is_output) {
    return !s.valid || s.node != node || s.port != port || s.is_output != is_output;
}

// Level is the RMS of the newest 2048 samples, summed in double; both readings go through dB
// clamped to -60..+6 and then one-pole smoothing, e.g. level -60 with a new RMS of 0 dB moves to
// -60 + 60 × 0.4 = -36.
void levelChannel(LevelMeterChannel& m, const float* ring, uint64_t position) {
    double sum = 0;
    float peak = 0;
    const uint64_t start = position + kProbeRingSize - 2048;
    for (uint64_t i = 0; i < 2048; ++i) {
        const float v = ring[(start + i) % kProbeRingSize];
        sum += static_cast<double>(v) * v;
        peak = std::max(peak, std::fabs(v));
    }
    auto db = [](float v) {
        // The negated test also catches NaN, so silence or NaN floors at 1e-10, whose -200 dB
        // clamps to -60.
        if (!(v >= 1e-10f)) v = 1e-10f;
        return std::clamp(20.0f * std::log10(v), -60.0f, 6.0f);
    };
    const float r_db = db(static_cast<float>(std::sqrt(sum / 2048.0)));
    const float p_db = db(peak);
    m.level += (r_db - m.level) * (r_db > m.level ? 0.4f : 0.12f);
    // A peak that reaches the shown one renews it: a steady signal holds its
    // reading instead of dipping 0.3 dB every other frame.
    m.peak = p_db >= m.peak ? p_db : std::max(m.peak - 0.3f, -60.0f);
    // A new held peak stays 60 calls, then falls 0.3 dB a call down to -60.
    if (p_db >= m.held_peak) {
        m.held_peak = p_db;
        m.hold_counter = 60;
    } else if (m.hold_counter > 0) {
        --m.hold_counter;
    } else {
        m.held_peak = std::max(m.held_peak - 0.3f, -60.0f);
    }
}

// The band table of N bands over the 2048-point bins, in single precision
// as the bins were laid out: band i runs from 20 * 1000^(i/N) Hz to
// 20 * 1000^((i+1)/N) Hz, at 44,100/2,048 Hz a bin.
template <size_t N>
struct BandTable {
    std::array<BandRange, N> bands;
    BandTable() {
        // One bin is 44,100/2,048 = 21.533203125 Hz; bins clamp to 1023.
        auto bin = [](float hz) { return static_cast<uint16_t>(std::clamp(hz / 21.533203125f, 0.0f, 1023.0f)); };
        for (size_t i = 0; i < N; ++i) {
            // 4.321928 and 9.965784 are log2(20) and log2(1000), so lo = 20 × 1000^(i/N) Hz.
            const float lo = std::exp2(static_cast<float>(i) / N * 9.965784f + 4.321928f);
            const float hi = std::exp2(static_cast<float>(i + 1) / N * 9.965784f + 4.321928f);
            // end is bin(hi) + 1, so every band covers at least one bin and neighbouring low bands
            // can share one; with N = 96, band 0 runs 20 Hz to about 21.5 Hz and gets bin 0 alone.
            bands[i] = {bin(lo), static_cast<uint16_t>(bin(hi) + 1)};
        }
    }
};

template <size_t N>
const std::array<BandRange, N>& bandTable() {
    static const BandTable<N> t;
    return t.bands;
}

template <size_t N>
void updateBands(const SpectrogramTab& t, std::array<float, N>& values, float rise, float fall) {
    const std::array<BandRange, N>& table = bandTable<N>();
    for (size_t b = 0; b < N; ++b) {
        float m = 0;
        // A Hann-windowed full-scale sine on a bin of a 2048-point transform has magnitude about
        // 512, so dividing gives about 1 (0 dB).
        for (uint16_t k = table[b].first; k < table[b].end; ++k) m = std::max(m, std::abs(t.spectrum[k]) / 512.0f);
        if (!(m >= 1e-10f)) m = 1e-10f;  // a NaN sample reads as silence, not as a NaN history
        const float db = std::clamp(20.0f * std::log10(m), -90.0f, 6.0f);
        // Maps -90..+6 dB onto 0..1; e.g. -42 dB gives 48/96 = 0.5.
        const float v = (db + 90.0f) / 96.0f;
        const float a = v > values[b] ? rise : fall;
        values[b] = (1.0f - a) * values[b] + a * v;
    }
}

template <size_t Rows, size_t N>
void appendRow(std::array<std::array<float, N>, Rows>& history, const std::array<float, N>& values,
               double& row_time, double gate, double now) {
    // At most one row per `gate` seconds; row_time takes `now`, not row_time + gate, so late
    // frames push later rows back.
    if (now - row_time < gate) return;
    // Rows shift toward the front: the oldest sits at index 0 and the newest at back().
    std::move(history.begin() + 1, history.end(), history.begin());
    history.back() = values;
    row_time = now;
}

// The newest heat-map column goes into the ring slot after the last one;
// the texture takes it from there.
void addHeatColumn(SpectrogramTab& t) {
    for (uint32_t r = 0; r < kSpectrogramRows; ++r) {
        const float n = std::clamp(t.heat_values[r] * 255.0f, 0.0f, 255.0f);
        const std::array<uint8_t, 4> c = heatColour(static_cast<uint8_t>(n));
        std::memcpy(&t.heat_image[(r * kSpectrogramColumns + t.heat_column) * 4], c.data(), 4);
    }
    t.heat_column = static_cast<uint16_t>((t.heat_column + 1) % kSpectrogramColumns);
    // Saturates at the full width, so drawHeatmap never uploads more than the whole ring.
    t.heat_columns_changed = static_cast<uint16_t>(std::min<uint32_t>(t.heat_columns_changed + 1u, kSpectrogramColumns));
}

// The probe's write position, published by the audio thread with release.
uint64_t probeWritePos(const SignalProbe& probe) {
    // atomic_ref needs a non-const object; acquire pairs with the audio thread's release so
    // samples written before the position are seen.
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(probe.write_pos)).load(std::memory_order_acquire);
}

}  // namespace

// Only these three counts instantiate a table.
std::span<const BandRange> spectrogramBands(size_t n) {
    switch (n) {
    case 96: return bandTable<96>();
    case 64: return bandTable<64>();
    case 20: return bandTable<20>();
    default: return {};
    }
}

std::array<uint8_t, 4> heatColour(uint8_t n) {
    // floor(c * (n/255)^2) in whole numbers, so no entry is off by one.
    const uint32_t q = static_cast<uint32_t>(n) * n;
    // 65025 is 255², so c × q / 65025 is floor(c × (n/255)²) exactly; e.g. n = 128 gives 255 ×
    // 16384 / 65025 = 64. Alpha is scaled too.
    auto scale = [q](uint32_t c) { return static_cast<uint8_t>(c * q / 65025u); };
    return {scale(255), scale(145), scale(59), scale(255)};
}

uint64_t spectrumTransformsRun() { return transforms_run; }

void selectSignal(SignalViews& v, NodeId node, uint8_t port, bool is_output, PortKind kind) {
    // Keeps only the low four bits of the kind.
    const SignalSelection s{node, port, is_output, static_cast<PortKind>(static_cast<uint8_t>(kind) & 15), true};
    // Each view is compared on its own, so re-picking the same port keeps its history and frozen
    // state.
    if (differs(v.scope.selection, node, port, is_output)) {
        v.scope.selection = s;
        v.scope.view_position = 0;
    }
    if (differs(v.spectrum.selection, node, port, is_output)) {
        v.spectrum.selection = s;
        v.spectrum.position = 0;
        v.spectrum.magnitudes_left.fill(0);
        v.spectrum.magnitudes_right.fill(0);
    }
    if (differs(v.spectrogram.selection, node, port, is_output)) {
        v.spectrogram.selection = s;
        clearSpectrogram(v.spectrogram);
    }
}

// Only the selections clear; the data stays until a later selectSignal of a different port resets
// it.
void dropSignal(SignalViews& v) {
    v.scope.selection = {};
    v.spectrum.selection = {};
    v.spectrogram.selection = {};
}

void updateLevelMeter(StereoMeter& meter, const SignalProbe& probe, uint64_t position, PortKind kind) {
    // These kinds leave the meter at its last reading.
    if (kind == PortKind::Gate || kind == PortKind::Integer || kind == PortKind::Note) return;
    levelChannel(meter.left, probe.ring_left, position);
    levelChannel(meter.right, probe.ring_right, position);
}

void spectrumFft4096(std::array<float, 2048>& magnitudes, const float* ring, uint64_t position) {
    RealFft<4096>& f = fft4096();
    f.run(ring, position);
    for (size_t k = 0; k < 2048; ++k) {
        // Hann over 4096 points puts a full-scale sine near 1024, so this scales it to about 1;
        // the Nyquist bin 2048 is not kept.
        const float re = f.out[k][0] / 1024.0f, im = f.out[k][1] / 1024.0f;
        const float mag = std::sqrt(re * re + im * im);
        const float a = mag > magnitudes[k] ? 0.3f : 0.08f;
        magnitudes[k] = (1.0f - a) * magnitudes[k] + a * mag;
    }
}

void spectrumFft2048(SpectrogramTab& tab, const SignalProbe& probe) {
    RealFft<2048>& f = fft2048();
    // Reads the live write position; the freeze check happens in updateSignalViews before this
    // call.
    f.run(probe.ring_left, probeWritePos(probe));
    for (size_t k = 0; k < tab.spectrum.size(); ++k) tab.spectrum[k] = {f.out[k][0], f.out[k][1]};
}

void updateSignalViews(SignalViews& v, InspectorTab tab, const SignalProbe& probe, double now) {
    const uint64_t write_pos = probeWritePos(probe);
    switch (tab) {
    case InspectorTab::Scope: {
        ScopeTab& s = v.scope;
        if (!s.selection.valid) return;
        // A frozen scope keeps its position, and the meter keeps smoothing toward that fixed
        // block's reading.
        if (!s.frozen) s.view_position = write_pos;
        updateLevelMeter(s.meter, probe, s.view_position, s.selection.kind);
        return;
    }
    case InspectorTab::Spectrum: {
        SpectrumTab& s = v.spectrum;
        if (s.frozen || !s.selection.valid || !hasSpectrum(s.selection.kind)) return;
        s.position = write_pos;
        spectrumFft4096(s.magnitudes_left, probe.ring_left, s.position);
        if (s.selection.kind == PortKind::Audio && s.stereo)
            spectrumFft4096(s.magnitudes_right, probe.ring_right, s.position);
        updateLevelMeter(s.meter, probe, s.position, s.selection.kind);
        return;
    }
    case InspectorTab::Spectrogram: {
        SpectrogramTab& s = v.spectrogram;
        if (s.frozen || !s.selection.valid || !hasSpectrum(s.selection.kind)) return;
        spectrumFft2048(s, probe);
        // Style 0 adds one heat column every frame; styles 1 and 3 (Ridges, Rings) share the
        // 64-band history at up to 20 rows a second, style 2 fills the 20-band history at up to
        // 30.
        switch (s.style & 3) {
        case 0:
            updateBands(s, s.heat_values, 0.5f, 0.15f);
            addHeatColumn(s);
            break;
        case 2:
            updateBands(s, s.values_20, 0.4f, 0.1f);
            appendRow(s.history_20, s.values_20, s.row_time_20, 1.0 / 30.0, now);
            break;
        default:
            updateBands(s, s.values_64, 0.4f, 0.1f);
            appendRow(s.history_64, s.values_64, s.row_time_64, 0.05, now);
            break;
        }
        return;
    }
    default: return;
    }
}

}  // namespace vt
