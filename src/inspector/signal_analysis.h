#pragma once
// The analysis behind the Spectrum and Spectrogram tabs: the windowed
// real-input transforms of the probe rings (FFTW, one plan per size, made on
// first use and kept), the spectrogram's logarithmic band tables and its heat
// colours. The per-frame step that calls them is updateSignalViews
// (editor/signal_views.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "editor/signal_views.h"

namespace vt {

// Frequencies map to bins at this rate whatever the device runs at.
constexpr float kAnalysisRate = 44100.0f;

// Where a frequency lies on the views' logarithmic axis: 20 Hz at 0, 20 kHz
// at 1.
inline float frequencyFraction(float hz) { return (std::log2(hz) - 4.321928f) / 9.965784f; }

// Integer and Note signals have no spectrum.
inline bool hasSpectrum(PortKind k) { return k != PortKind::Integer && k != PortKind::Note; }

// The bins first <= k < end of a 2048-point transform that one spectrogram
// band covers.
struct BandRange {
    uint16_t first = 0;
    uint16_t end = 0;
    bool operator==(const BandRange&) const = default;
};

// The table of n bands (96, 64 or 20; any other n gives an empty table): ten
// octaves from 20 Hz in n equal ratios. Built on first use and kept.
std::span<const BandRange> spectrogramBands(size_t n);

// Entry n of the heat-map colours: (255, 145, 59, 255) scaled by (n/255)^2.
std::array<uint8_t, 4> heatColour(uint8_t n);

// Hann-windowed 4096-point transform of the newest samples of `ring` before
// `position`, smoothed into the 2,048 magnitudes (a full-scale sine on a bin
// reads about 1).
void spectrumFft4096(std::array<float, 2048>& magnitudes, const float* ring, uint64_t position);

// Hann-windowed 2048-point transform of the newest samples of the left ring
// into the spectrogram's bins (unscaled).
void spectrumFft2048(SpectrogramTab& tab, const SignalProbe& probe);

// How many transforms have run in this process.
uint64_t spectrumTransformsRun();

}  // namespace vt
