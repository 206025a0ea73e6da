/*
 * Tests the spectrum, spectrogram and meter analysis of the probe rings. probeOf fills both rings
 * from a function of the slot index, so `write_pos` only picks which slots form the window being
 * read. directDft gives the reference spectrum and bandHolding finds the band a bin falls in.
 * updateSignalViews is the per-frame step, driven with a rising clock, and it runs transforms only
 * for a shown spectrum view. Transforms are counted by comparing spectrumTransformsRun before and
 * after a call, since the counter is never reset.
 */
#include "inspector/signal_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "inspector/inspector_test_support.h"

namespace vt {
namespace {

// In double, so the reference DFT and the test signals carry less rounding than the float code
// under test.
constexpr double kTwoPi = 2 * std::numbers::pi;

// A probe whose rings hold f(slot) everywhere, written at `write_pos`.
std::unique_ptr<SignalProbe> probeOf(const std::function<float(uint32_t)>& f, uint64_t write_pos = 12345) {
    auto p = std::make_unique<SignalProbe>();
    // Left and right hold the same values unless a test edits one ring afterwards.
    for (uint32_t i = 0; i < kProbeRingSize; ++i) p->ring_left[i] = p->ring_right[i] = f(i);
    // The ring's contents depend only on the slot, so this value only decides which slots form the
    // newest window.
    p->write_pos = write_pos;
    return p;
}

// A sine of `amplitude` at the centre of bin `bin` of an n-point transform.
std::unique_ptr<SignalProbe> sineProbe(float amplitude, int bin, int n = 4096) {
    // The ring of 65536 slots is a whole multiple of n (4096 or 2048), so the sine joins up across
    // the wrap. Any n consecutive slots then hold exactly `bin` cycles: bin 100 of 4096 gives 100
    // whole periods.
    return probeOf([=](uint32_t i) {
        return amplitude * static_cast<float>(std::sin(kTwoPi * bin * static_cast<double>(i) / n));
    });
}

// The Hann-windowed direct DFT of the newest n samples of `ring` before `pos`.
std::vector<std::complex<double>> directDft(const float* ring, uint64_t pos, int n) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        // The Hann weight is computed in float over n - 1, so the reference is windowed the same
        // way for every n.
        const double w = 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                                  static_cast<float>(n - 1)));
        // The window ends just before `pos`: with pos 100 and n 4096, i = 0 reads slot 61540 and i
        // = 4095 reads slot 99.
        x[i] = ring[(pos + kProbeRingSize - n + i) % kProbeRingSize] * w;
    }
    // A real input has a mirrored spectrum, so bins 0 to n/2 (2049 for n = 4096) are enough.
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> s = 0;
        // A plain O(n^2) sum of x[i] e^(-2 pi i k i / n), slow but independent of the FFT under
        // test.
        for (int i = 0; i < n; ++i) s += x[i] * std::polar(1.0, -kTwoPi * k * i / n);
        out[k] = s;
    }
    return out;
}

// The highest band of the n-band table that covers `bin`.
size_t bandHolding(size_t n, uint16_t bin) {
    // Adjacent bands share their boundary bin, so scanning from the top makes the higher band win.
    // A bin in no band maps to band 0.
    const std::span<const BandRange> t = spectrogramBands(n);
    for (size_t b = t.size(); b-- > 0;)
        if (t[b].first <= bin && bin < t[b].end) return b;
    return 0;
}

// --- Bands -------------------------------------------------------------------

TEST(SpectrogramBands, BeginAndEndAsTheTablesAreLaidOut) {
    struct Case {
        size_t n;
        std::vector<BandRange> first;
        BandRange last;
    };
    // Ends are exclusive: the last band of every table stops at bin 928. Low bands cover only one
    // or two bins, and in the 96-band table bin 0 lies in both band 0 and band 1.
    const Case cases[] = {
        {96, {{0, 1}, {0, 2}, {1, 2}}, {864, 929}},
        {64, {{0, 2}, {1, 2}}, {833, 929}},
        {20, {{0, 2}, {1, 2}, {1, 3}, {2, 4}}, {657, 929}},
    };
    for (const Case& c : cases) {
        const std::span<const BandRange> t = spectrogramBands(c.n);
        ASSERT_EQ(t.size(), c.n);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(t[i], c.first[i]) << c.n << " bands, band " << i;
        EXPECT_EQ(t.back(), c.last) << c.n << " bands";
        for (size_t i = 0; i < c.n; ++i) {
            EXPECT_LT(t[i].first, t[i].end) << c.n << " bands: band " << i << " is empty";
            if (i + 1 < c.n) {
                // Each band's last bin is the next band's first, so the table leaves no gap
                // between bands.
                EXPECT_EQ(t[i].end - 1, t[i + 1].first) << c.n << " bands, band " << i;
            }
        }
    }
    // Only the band counts that have a table return entries; 32 gets an empty span.
    EXPECT_TRUE(spectrogramBands(32).empty());
}

TEST(SpectrumTransform, MatchesADirectDftAcrossTheRingsEnd) {
    // Three tones and a ramp, read at a position that wraps round the ring.
    const auto probe = probeOf([](uint32_t i) {
        // The 1e-6 t ramp makes slot 65535 and slot 0 differ. Reading at position 100 therefore
        // puts a real discontinuity inside the window.
        const double t = i;
        return static_cast<float>(0.6 * std::sin(0.031 * t) + 0.25 * std::cos(0.77 * t + 0.3) +
                                  0.1 * std::sin(2.9 * t) + 1e-6 * t);
    }, 100);

    // 4096 points: the first frame moves the magnitudes 0.3 of the way from 0.
    std::array<float, 2048> mags{};
    // The 1024 scale follows from the Hann window summing to about n/2 = 2048: a sine of amplitude
    // A lands at A * 2048 / 2 = 1024 A in its bin, so a full-scale sine maps to 1.
    spectrumFft4096(mags, probe->ring_left, probe->write_pos);
    const auto d4096 = directDft(probe->ring_left, 100, 4096);
    float worst = 0;
    for (size_t k = 0; k < 2048; ++k)
        worst = std::max(worst, std::abs(mags[k] / 0.3f - static_cast<float>(std::abs(d4096[k]) / 1024)));
    EXPECT_LT(worst, 1e-3f);

    // 2048 points: the complex bins themselves, on the band scale (1/512).
    auto v = std::make_unique<SignalViews>();
    // This writes complex bins into the spectrogram's spectrum with no smoothing, so they compare
    // straight against the DFT, scaled by 512 for 2048 points.
    spectrumFft2048(v->spectrogram, *probe);
    const auto d2048 = directDft(probe->ring_left, 100, 2048);
    worst = 0;
    for (size_t k = 0; k < v->spectrogram.spectrum.size(); ++k) {
        const std::complex<double> got(v->spectrogram.spectrum[k].real(), v->spectrogram.spectrum[k].imag());
        worst = std::max(worst, static_cast<float>(std::abs(got - d2048[k]) / 512));
    }
    EXPECT_LT(worst, 1e-3f);
}

TEST(SpectrumTransform, AFullScaleSineOnABinSettlesNearOneAndItsBandNear0_9375) {
    const auto probe = sineProbe(1.0f, 100);
    std::array<float, 2048> mags{};
    // Each call closes 0.3 of the remaining gap, so after 60 calls it is 0.7^60, about 5e-10, and
    // the magnitudes have settled.
    for (int i = 0; i < 60; ++i) spectrumFft4096(mags, probe->ring_left, probe->write_pos);
    EXPECT_NEAR(mags[100], 1.0f, 0.02f);
    // A bin-centred tone under a Hann window puts half its height into each neighbouring bin.
    EXPECT_NEAR(mags[99], 0.5f, 0.02f);  // the Hann window's neighbours
    EXPECT_LT(mags[300], 1e-3f);

    // Bin 50 of the 2048-point transform (about 1077 Hz) in every style.
    const auto probe2048 = sineProbe(1.0f, 50, 2048);
    auto v = std::make_unique<SignalViews>();
    // The views step only works on a valid selection, so one is made for an arbitrary node id.
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    SpectrogramTab& s = v->spectrogram;
    double now = 1;
    // Each style fills its own band array, and all three are checked after the loop. Values from
    // earlier styles must still be there when the later styles run.
    for (uint8_t style : {0, 1, 2}) {
        s.style = style;
        for (int i = 0; i < 120; ++i) updateSignalViews(*v, InspectorTab::Spectrogram, *probe2048, now += 1.0 / 60);
    }
    // A full-scale sine's band value is expected at 15/16 in all three tables.
    EXPECT_NEAR(s.heat_values[bandHolding(96, 50)], 0.9375f, 0.005f);
    EXPECT_NEAR(s.values_64[bandHolding(64, 50)], 0.9375f, 0.005f);
    EXPECT_NEAR(s.values_20[bandHolding(20, 50)], 0.9375f, 0.005f);
}

// --- Meter -------------------------------------------------------------------

TEST(LevelMeter, SilenceFallsByTheFrameAndTheHeldPeakWaitsSixtyFrames) {
    // Alternating +-0.5 has RMS and peak both 0.5, which is 20 log10 0.5, about -6.02 dB.
    const auto loud = probeOf([](uint32_t i) { return i % 2 ? 0.5f : -0.5f; });  // -6.02 dB, RMS and peak alike
    const auto silent = probeOf([](uint32_t) { return 0.0f; });
    StereoMeter m;
    for (int i = 0; i < 40; ++i) updateLevelMeter(m, *loud, loud->write_pos, PortKind::Audio);
    const float top = 20 * std::log10(0.5f);
    ASSERT_NEAR(m.left.level, top, 1e-3f);
    ASSERT_EQ(m.left.held_peak, m.left.peak);

    float level = m.left.level, peak = m.left.peak;
    const float held = m.left.held_peak;
    for (int frame = 1; frame <= 400; ++frame) {
        updateLevelMeter(m, *silent, silent->write_pos, PortKind::Audio);
        // The reference model under silence: the level moves 12% of the way to the -60 floor each
        // frame, and the peak drops 0.3 dB a frame down to -60.
        level += (-60 - level) * 0.12f;
        peak = std::max(peak - 0.3f, -60.0f);
        for (const LevelMeterChannel* c : {&m.left, &m.right}) {
            ASSERT_NEAR(c->level, level, 1e-3f) << "frame " << frame;
            ASSERT_NEAR(c->peak, peak, 1e-3f) << "frame " << frame;
            // Held for 60 frames, then the same fall as the peak.
            const float expected_hold = frame <= 60 ? held : std::max(held - 0.3f * static_cast<float>(frame - 60), -60.0f);
            ASSERT_NEAR(c->held_peak, expected_hold, 1e-3f) << "frame " << frame;
            ASSERT_GE(c->level, -60.0f);
            ASSERT_GE(c->held_peak, -60.0f);
        }
    }
    EXPECT_EQ(m.left.peak, -60.0f);
    EXPECT_EQ(m.left.held_peak, -60.0f);
}

TEST(LevelMeter, ASignalAboveSixDbfsReadsSixOnEveryField) {
    // Four is about +12 dBFS; the meter clamps level, peak and held peak to +6. Control signals
    // are metered like Audio.
    const auto hot = probeOf([](uint32_t i) { return i % 2 ? 4.0f : -4.0f; });  // +12 dBFS
    StereoMeter m;
    for (int i = 0; i < 60; ++i) updateLevelMeter(m, *hot, hot->write_pos, PortKind::Control);
    for (const LevelMeterChannel* c : {&m.left, &m.right}) {
        EXPECT_NEAR(c->level, 6.0f, 1e-3f);
        EXPECT_EQ(c->peak, 6.0f);
        EXPECT_EQ(c->held_peak, 6.0f);
    }
}

TEST(LevelMeter, GatesIntegersAndNotesLeaveItAsItIs) {
    const auto hot = probeOf([](uint32_t i) { return i % 2 ? 0.8f : -0.8f; });
    for (PortKind k : {PortKind::Gate, PortKind::Integer, PortKind::Note}) {
        StereoMeter m;
        m.left.level = -20;
        m.right.hold_counter = 7;
        // Gate, Integer and Note leave the meter untouched: the hand-set fields survive and the
        // peak stays at its -60 default.
        updateLevelMeter(m, *hot, hot->write_pos, k);
        EXPECT_EQ(m.left.level, -20) << static_cast<int>(k);
        EXPECT_EQ(m.right.hold_counter, 7u) << static_cast<int>(k);
        EXPECT_EQ(m.left.peak, -60) << static_cast<int>(k);
    }
}

TEST(LevelMeter, ReadsTheNewest2048SamplesRoundTheRingsEnd) {
    // Full scale only in the 2,048 slots before position 100: 63,588 ... 99.
    const auto p = probeOf([](uint32_t i) { return (i < 100 || i >= kProbeRingSize - 1948) ? 1.0f : 0.0f; }, 100);
    p->ring_right[99] = 0.0f;  // the right ring misses its newest full-scale sample only
    // The oldest slot of that window is also zeroed, so the right channel differs at both ends.
    p->ring_right[kProbeRingSize - 1948] = 0.0f;
    struct Case {
        uint64_t position;
        float left_peak;
    };
    // Position 99 still reads full-scale slots, giving 0 dB. Position 4096 reads slots 2048 to
    // 4095, which are all zero, so the peak sits at the -60 floor.
    for (const Case c : {Case{100, 0.0f}, Case{99, 0.0f}, Case{2048 + 100 + 1948, -60.0f}}) {
        StereoMeter m;
        updateLevelMeter(m, *p, c.position, PortKind::Audio);
        EXPECT_EQ(m.left.peak, c.left_peak) << "position " << c.position;
    }
    StereoMeter m;
    updateLevelMeter(m, *p, 100, PortKind::Audio);
    EXPECT_GT(m.left.level, m.right.level);  // every sample of the window counts, both ends too
}

// --- Selection and the per-frame step ------------------------------------------

TEST(SignalSelectionChange, ZeroesTheDataButKeepsTheMeters) {
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 3, 0, true, PortKind::Audio);
    v->scope.meter.left.level = -12;
    v->scope.view_position = 99;
    v->spectrum.meter.right.held_peak = -3;
    v->spectrum.magnitudes_left[5] = 1;
    v->spectrum.magnitudes_right[5] = 1;
    v->spectrogram.values_20[2] = 1;
    v->spectrogram.history_64[79][3] = 1;
    v->spectrogram.heat_image[400] = 200;
    v->spectrogram.heat_columns_changed = 0;
    v->spectrogram.row_time_64 = 4;

    // The same node, port and direction count as the shown signal even with a different kind, so
    // the stored kind stays Audio.
    selectSignal(*v, 3, 0, true, PortKind::Control);  // the port already shown: nothing changes
    EXPECT_EQ(v->spectrum.magnitudes_left[5], 1);
    EXPECT_EQ(v->scope.view_position, 99u);
    EXPECT_EQ(v->spectrum.selection.kind, PortKind::Audio);

    // Turning to the input side makes a new signal. Views and data are cleared, but meters and
    // row_time_64 are kept, and all three selections take the new kind.
    selectSignal(*v, 3, 0, false, PortKind::Gate);  // the input of that index: another signal
    EXPECT_EQ(v->scope.view_position, 0u);
    EXPECT_EQ(v->scope.meter.left.level, -12);
    EXPECT_EQ(v->spectrum.meter.right.held_peak, -3);
    EXPECT_EQ(v->spectrum.magnitudes_left[5], 0);
    EXPECT_EQ(v->spectrum.magnitudes_right[5], 0);
    EXPECT_EQ(v->spectrogram.values_20[2], 0);
    EXPECT_EQ(v->spectrogram.history_64[79][3], 0);
    EXPECT_EQ(v->spectrogram.heat_image[400], 0);
    // Every column is marked changed so the cleared heat image is uploaded in full.
    EXPECT_EQ(v->spectrogram.heat_columns_changed, kSpectrogramColumns);  // the whole image goes up again
    EXPECT_EQ(v->spectrogram.row_time_64, 4);
    for (const SignalSelection* s : {&v->scope.selection, &v->spectrum.selection, &v->spectrogram.selection}) {
        EXPECT_TRUE(s->valid);
        EXPECT_EQ(s->kind, PortKind::Gate);
        EXPECT_FALSE(s->is_output);
    }
}

TEST(SignalViewsStep, TransformsRunOnlyForTheShownSpectrumViewAndAnalysableKinds) {
    const auto probe = sineProbe(0.5f, 40);
    struct Case {
        InspectorTab tab;
        PortKind kind;
        bool frozen;
        uint64_t transforms;
    };
    const Case cases[] = {
        {InspectorTab::Spectrum, PortKind::Audio, false, 1},
        {InspectorTab::Spectrum, PortKind::Control, false, 1},
        {InspectorTab::Spectrum, PortKind::Gate, false, 1},
        {InspectorTab::Spectrum, PortKind::Integer, false, 0},
        {InspectorTab::Spectrum, PortKind::Note, false, 0},
        {InspectorTab::Spectrum, PortKind::Audio, true, 0},
        {InspectorTab::Spectrogram, PortKind::Audio, false, 1},
        {InspectorTab::Spectrogram, PortKind::Integer, false, 0},
        {InspectorTab::Spectrogram, PortKind::Audio, true, 0},
        {InspectorTab::Scope, PortKind::Audio, false, 0},
        {InspectorTab::Parameters, PortKind::Audio, false, 0},
        {InspectorTab::Performance, PortKind::Audio, false, 0},
    };
    for (const Case& c : cases) {
        auto v = std::make_unique<SignalViews>();
        selectSignal(*v, 1, 0, true, c.kind);
        // Freezing both views stops every transform, whichever tab is shown.
        v->spectrum.frozen = v->spectrogram.frozen = c.frozen;
        const uint64_t before = spectrumTransformsRun();
        updateSignalViews(*v, c.tab, *probe, 1.0);
        EXPECT_EQ(spectrumTransformsRun() - before, c.transforms)
            << "tab " << static_cast<int>(c.tab) << " kind " << static_cast<int>(c.kind) << " frozen " << c.frozen;
        // The spectrogram's transform does not touch the Spectrum magnitudes: bin 40 only rises
        // when the Spectrum tab ran.
        EXPECT_EQ(v->spectrum.magnitudes_left[40] > 0, c.tab == InspectorTab::Spectrum && c.transforms > 0);
    }
}

TEST(SignalViewsStep, StereoAddsTheRightTransformForAudioOnly) {
    const auto probe = sineProbe(0.5f, 40);
    for (PortKind k : {PortKind::Audio, PortKind::Control}) {
        auto v = std::make_unique<SignalViews>();
        selectSignal(*v, 1, 0, true, k);
        v->spectrum.stereo = true;
        const uint64_t before = spectrumTransformsRun();
        updateSignalViews(*v, InspectorTab::Spectrum, *probe, 1.0);
        // Stereo adds the right channel's transform only for Audio; a Control signal stays at one
        // transform even with the flag set.
        EXPECT_EQ(spectrumTransformsRun() - before, k == PortKind::Audio ? 2u : 1u);
        EXPECT_EQ(v->spectrum.magnitudes_right[40] > 0, k == PortKind::Audio);
        EXPECT_EQ(v->spectrum.position, probe->write_pos);
    }
}

TEST(SignalViewsStep, HistoryRowsAreGatedByTheClock) {
    const auto probe = sineProbe(0.5f, 40);  // bin 20 of the 2048-point transform
    const size_t b20 = bandHolding(20, 20), b64 = bandHolding(64, 20);
    // Each step: the clock, and whether a row is appended then.
    struct Step {
        double now;
        bool appended;
    };
    struct Case {
        uint8_t style;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {2, {{1.0, true}, {1.02, false}, {1.033, false}, {1.0334, true}, {1.05, false}, {1.07, true}}},  // 1/30 s
        {1, {{1.0, true}, {1.03, false}, {1.0499, false}, {1.05, true}, {1.09, false}, {1.101, true}}},     // 0.05 s
        {3, {{1.0, true}, {1.049, false}, {1.051, true}}},
    };
    for (const Case& c : cases) {
        auto v = std::make_unique<SignalViews>();
        selectSignal(*v, 1, 0, true, PortKind::Audio);
        SpectrogramTab& s = v->spectrogram;
        s.style = c.style;
        int rows = 0;
        for (const Step& st : c.steps) {
            // Band values are smoothed towards the sine every frame, so they rise on each step
            // whether or not a row is appended.
            const float before = c.style == 2 ? s.values_20[b20] : s.values_64[b64];
            updateSignalViews(*v, InspectorTab::Spectrogram, *probe, st.now);
            const float after = c.style == 2 ? s.values_20[b20] : s.values_64[b64];
            EXPECT_GT(after, before) << "the band values move every frame";
            rows += st.appended;
            // Rows that entered so far are the newest ones; the one before them is empty.
            const size_t last = c.style == 2 ? s.history_20.size() - 1 : s.history_64.size() - 1;
            const float newest = c.style == 2 ? s.history_20[last][b20] : s.history_64[last][b64];
            // The history starts zeroed, so the row just before the appended ones must still be
            // empty.
            const float before_rows = c.style == 2 ? s.history_20[last - rows][b20] : s.history_64[last - rows][b64];
            EXPECT_GT(newest, 0) << "style " << int(c.style) << " at " << st.now;
            EXPECT_EQ(before_rows, 0) << "style " << int(c.style) << " at " << st.now << ": " << rows << " rows";
            if (st.appended) {
                // An appended row copies the band values of that frame.
                EXPECT_EQ(newest, after) << "style " << int(c.style) << " at " << st.now;
            }
        }
    }
}

TEST(SignalViewsStep, RidgesAndRingsShareOneHistory) {
    const auto probe = sineProbe(0.5f, 40);
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    SpectrogramTab& s = v->spectrogram;
    s.style = 1;
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.0);
    s.style = 3;
    // Style 3 at 0.1 s later appends to the same 64-band history that style 1 wrote at 1.0. Row 78
    // is style 1's row and row 79 is this one.
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.1);
    const size_t b = bandHolding(64, 20);
    EXPECT_GT(s.history_64[78][b], 0);
    // The newer row is larger because the smoothed band value kept rising between the two frames.
    EXPECT_GT(s.history_64[79][b], s.history_64[78][b]);
    EXPECT_EQ(s.values_20[bandHolding(20, 20)], 0);  // Lines was not shown
}

TEST(SignalViewsStep, TheHeatMapScrollsByItsRingIndex) {
    const auto probe = sineProbe(1.0f, 50, 2048);
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    SpectrogramTab& s = v->spectrogram;
    s.style = 0;
    s.heat_columns_changed = 0;
    // The heat map is a ring of columns: heat_column is the next one to write, and it wraps from
    // 511 back to 0.
    s.heat_column = 510;
    for (int i = 0; i < 3; ++i) updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.0 + i);
    EXPECT_EQ(s.heat_column, 1);  // 510, 511, then 0 were written
    EXPECT_EQ(s.heat_columns_changed, 3);
    // The sine's band: its pixels in the three columns grow as the value rises.
    const size_t band = bandHolding(96, 50);
    // The image is laid out band by band, each band a row of kSpectrogramColumns RGBA pixels. This
    // reads the red byte of the sine's band in one column.
    auto red = [&](size_t column) { return s.heat_image[(band * kSpectrogramColumns + column) * 4]; };
    EXPECT_GT(red(510), 0);
    EXPECT_GT(red(511), red(510));
    EXPECT_GT(red(0), red(511));
    EXPECT_EQ(red(1), 0);
}

TEST(HeatColours, RunFromTransparentBlackToOpaqueOrange) {
    struct Case {
        uint8_t n;
        std::array<uint8_t, 4> rgba;
    };
    // In each case alpha equals the red channel, so weak values fade towards transparent as well
    // as dark.
    for (const Case& c : {Case{0, {0, 0, 0, 0}}, Case{255, {255, 145, 59, 255}}, Case{128, {64, 36, 14, 64}},
                          Case{16, {1, 0, 0, 1}}})
        EXPECT_EQ(heatColour(c.n), c.rgba) << int(c.n);
}

// The canvas frame runs the step only for the shown tab of an open panel.
using SignalViewsInTheFrame = test::InspectorFixture;

TEST_F(SignalViewsInTheFrame, NoTransformRunsWhileNeitherSpectrumViewIsShown) {
    const NodeId gain = add(NodeType::Gain, 20, 10);
    selectSignal(e.signal_views, gain, 0, true, PortKind::Audio);
    struct Case {
        bool open;
        InspectorTab tab;
        uint64_t per_frame;
    };
    const Case cases[] = {
        {false, InspectorTab::Spectrum, 0}, {false, InspectorTab::Spectrogram, 0},
        {true, InspectorTab::Scope, 0},     {true, InspectorTab::Parameters, 0},
        {true, InspectorTab::Spectrum, 1},  {true, InspectorTab::Spectrogram, 1},
    };
    for (const Case& c : cases) {
        // Only an open panel showing Spectrum or Spectrogram should run one transform a frame;
        // each case runs three frames.
        in().open = c.open;
        in().selected_tab = c.tab;
        const uint64_t before = spectrumTransformsRun();
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(spectrumTransformsRun() - before, 3 * c.per_frame)
            << "open " << c.open << " tab " << static_cast<int>(c.tab);
    }
}

}  // namespace
}  // namespace vt
