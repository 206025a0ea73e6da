#pragma once
// Filters and equalisers: the four biquad filters, the comb and allpass
// filters, and the three- and eight-band equalisers.
#include <array>
#include <cstdint>

#include "nodes/common/biquad.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// What a biquad filter keeps between blocks: one history per channel and the
// coefficient set of the most recent frame.
struct BiquadFilterMemory {
    BiquadHistory left{};
    BiquadHistory right{};
    BiquadCoefficients coefficients{};
    // What the coefficients were designed from, so steady knobs skip the design.
    float designed_freq = -1, designed_shape = -1, designed_rate = -1;
};

inline constexpr PortDesc kFilterPorts[] = {audioInPort("In", 1), audioOutPort("Out", 1)};

// Lowpass and highpass share their knobs: cutoff (Hz) and resonance (Q).
struct CutoffFilterState {
    ModParam cutoff = ModParam::make(1000, 20, 20000, 1000, 4);
    ModParam resonance = ModParam::make(0.707f, 0.1f, 10, 0.707f);
    BiquadFilterMemory memory{};
};
inline constexpr FieldDesc kCutoffFilterFields[] = {field<&CutoffFilterState::cutoff>("cutoff"),
                                                    field<&CutoffFilterState::resonance>("resonance")};
inline constexpr ParamDesc kCutoffFilterKnobs[] = {
    knob("cutoff", {1, 1, 2, 2}, "Cutoff").modulated(0),
    knob("resonance", {4, 1, 2, 2}, "Res").modulated(2),
};

// Bandpass and notch share theirs: centre frequency (Hz) and width (octaves).
struct BandFilterState {
    ModParam center_freq = ModParam::make(1000, 1, 15000, 1000, 4);
    ModParam bandwidth = ModParam::make(1, 0.1f, 4, 1);
    BiquadFilterMemory memory{};
};
inline constexpr FieldDesc kBandFilterFields[] = {field<&BandFilterState::center_freq>("center_freq"),
                                                  field<&BandFilterState::bandwidth>("bandwidth")};
inline constexpr ParamDesc kBandFilterKnobs[] = {
    knob("center_freq", {1, 1, 2, 2}, "Frequency").modulated(0),
    knob("bandwidth", {4, 1, 2, 2}, "Width").modulated(2),
};

namespace LowpassFilter {
using State = CutoffFilterState;
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::LowpassFilter, "Stereo lowpass filter", kFilterPorts, kCutoffFilterFields,
                    kCutoffFilterKnobs, {.process = process});
}  // namespace LowpassFilter

namespace HighpassFilter {
using State = CutoffFilterState;
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::HighpassFilter, "Stereo highpass filter", kFilterPorts, kCutoffFilterFields,
                    kCutoffFilterKnobs, {.process = process});
}  // namespace HighpassFilter

namespace BandpassFilter {
using State = BandFilterState;
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::BandpassFilter, "Stereo bandpass filter", kFilterPorts, kBandFilterFields,
                    kBandFilterKnobs, {.process = process});
}  // namespace BandpassFilter

namespace BandrejectFilter {
using State = BandFilterState;
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::BandrejectFilter, "Stereo bandreject (notch) filter", kFilterPorts, kBandFilterFields,
                    kBandFilterKnobs, {.process = process});
}  // namespace BandrejectFilter

// ---- Comb and allpass -----------------------------------------------------------
// A short delay of at most 511 samples whatever the sample rate, with a gain
// around it. Both knobs glide towards their targets frame by frame.

constexpr size_t kShortRing = 512;

struct ShortRing {
    uint64_t write_pos = 0;
    float samples[kShortRing] = {};
};

namespace CombFilter {
struct State {
    // Starts at 10 ms; a reset takes it to 4 ms.
    ModParam delay_ms = ModParam::make(10, 0.1f, 12, 4, 2);
    ModParam feedback = ModParam::make(0.7f, 0, 0.99f, 0.7f);
    float smoothed_gain = 0.7f;
    float smoothed_delay_ms = 10;
    ShortRing left{};
    ShortRing right{};
};
inline constexpr FieldDesc fields[] = {field<&State::delay_ms>("delay_ms"), field<&State::feedback>("feedback")};
inline constexpr ParamDesc knobs[] = {
    knob("delay_ms", {1, 1, 2, 2}, "Delay").modulated(0),
    knob("feedback", {4, 1, 2, 2}, "Feedback").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::CombFilter, "Stereo comb filter", kFilterPorts,
                                                     fields, knobs, {.process = process});
}  // namespace CombFilter

namespace AllpassFilter {
struct State {
    ModParam delay_ms = ModParam::make(4, 0.1f, 12, 4, 2);
    ModParam gain = ModParam::make(0.7f, -0.99f, 0.99f, 0.7f);
    float smoothed_gain = 0.7f;
    float smoothed_delay_ms = 4;
    ShortRing left{};
    ShortRing right{};
};
inline constexpr FieldDesc fields[] = {field<&State::delay_ms>("delay_ms"), field<&State::gain>("gain")};
inline constexpr ParamDesc knobs[] = {
    knob("delay_ms", {1, 1, 2, 2}, "Delay").modulated(0),
    knob("gain", {4, 1, 2, 2}, "Gain").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::AllpassFilter, "Stereo allpass filter", kFilterPorts,
                                                     fields, knobs, {.process = process});
}  // namespace AllpassFilter

// ---- Equalisers -----------------------------------------------------------------

namespace EQ3 {
// Sections in the order low-mid lowpass, low-mid highpass, mid-high lowpass,
// mid-high highpass.
constexpr size_t kSections = 4;
struct State {
    ModParam low_gain = ModParam::make(1, 0, 4, 1);
    ModParam mid_gain = ModParam::make(1, 0, 4, 1);
    ModParam high_gain = ModParam::make(1, 0, 4, 1);
    ModParam low_mid_crossover = ModParam::make(250, 80, 1000, 250, 3);
    ModParam mid_high_crossover = ModParam::make(2500, 1000, 10000, 2500, 3);
    BiquadHistory left[kSections] = {};
    BiquadHistory right[kSections] = {};
    BiquadCoefficients sections[kSections] = {};
};
inline constexpr FieldDesc fields[] = {
    field<&State::low_gain>("low_gain"),
    field<&State::mid_gain>("mid_gain"),
    field<&State::high_gain>("high_gain"),
    field<&State::low_mid_crossover>("low_mid_crossover"),
    field<&State::mid_high_crossover>("mid_high_crossover"),
};
// Three vertical gain faders over two horizontal crossover faders.
inline constexpr ParamDesc knobs[] = {
    fader("low_gain", {1, 2, 1.5f, 4}, "Low", kFaderShowLabel | kFaderVertical).modulated(0),
    fader("mid_gain", {3.25f, 2, 1.5f, 4}, "Mid", kFaderShowLabel | kFaderVertical).modulated(2),
    fader("high_gain", {5.5f, 2, 1.5f, 4}, "High", kFaderShowLabel | kFaderVertical).modulated(4),
    fader("low_mid_crossover", {1, 1, 2.75f, 0.5f}, "Lo/Mid", 0).modulated(5),
    fader("mid_high_crossover", {4.25f, 1, 2.75f, 0.5f}, "Mid/Hi", 0).modulated(6),
};
inline constexpr PortDesc ports[] = {audioInPort("In", 3), audioOutPort("Out", 3)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::EQ3, "Three-band stereo equalizer", ports,
                                                     fields, knobs, {.process = process});
}  // namespace EQ3

namespace EQ8 {
constexpr size_t kBands = 8;
struct State {
    std::array<ModParam, kBands> band_gains = [] {
        std::array<ModParam, kBands> a{};
        a.fill(ModParam::make(1, 0, 2, 1));
        return a;
    }();
    BiquadHistory left[kBands] = {};
    BiquadHistory right[kBands] = {};
    BiquadCoefficients bands[kBands] = {};
};
inline constexpr FieldDesc fields[] = {field<&State::band_gains>("band_gains")};
// One vertical fader per band, not modulatable and not listed by the inspector.
inline constexpr ParamDesc knobs[] = {
    fader("band_gains", {1, 1, 0.8f, 4}, "80", kFaderVertical).ofElement(0).unbound(),
    fader("band_gains", {2, 1, 0.8f, 4}, "160", kFaderVertical).ofElement(1).unbound(),
    fader("band_gains", {3, 1, 0.8f, 4}, "320", kFaderVertical).ofElement(2).unbound(),
    fader("band_gains", {4, 1, 0.8f, 4}, "640", kFaderVertical).ofElement(3).unbound(),
    fader("band_gains", {5, 1, 0.8f, 4}, "1.3k", kFaderVertical).ofElement(4).unbound(),
    fader("band_gains", {6, 1, 0.8f, 4}, "2.6k", kFaderVertical).ofElement(5).unbound(),
    fader("band_gains", {7, 1, 0.8f, 4}, "5.1k", kFaderVertical).ofElement(6).unbound(),
    fader("band_gains", {8, 1, 0.8f, 4}, "10k+", kFaderVertical).ofElement(7).unbound(),
};
inline constexpr PortDesc ports[] = {audioInPort("In", 2), audioOutPort("Out", 2)};
void process(Node* node);
// Designs the eight fixed bands for the sample rate of the moment.
Error setup(Node& node, CreateContext& ctx);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::EQ8, "8-band stereo graphic equalizer", ports,
                                                     fields, knobs, {.process = process, .setup = setup});
}  // namespace EQ8

}  // namespace vt
