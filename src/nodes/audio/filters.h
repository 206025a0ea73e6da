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
    knob("cutoff", {1, 1, 2, 2}, "Cutoff").modulated(2),
    knob("resonance", {4, 1, 2, 2}, "Res").modulated(3),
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
    knob("center_freq", {1, 1, 2, 2}, "Frequency").modulated(2),
    knob("bandwidth", {4, 1, 2, 2}, "Width").modulated(3),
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
    knob("delay_ms", {1, 1, 2, 2}, "Delay").modulated(2),
    knob("feedback", {4, 1, 2, 2}, "Feedback").modulated(3),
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
    knob("delay_ms", {1, 1, 2, 2}, "Delay").modulated(2),
    knob("gain", {4, 1, 2, 2}, "Gain").modulated(3),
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
inline constexpr ParamDesc knobs[] = {
    knob("low_gain", {1, 1, 1, 5}, "Low").modulated(2),
    knob("mid_gain", {2.5f, 1, 1, 5}, "Mid").modulated(3),
    knob("high_gain", {4, 1, 1, 5}, "High").modulated(4),
    knob("low_mid_crossover", {5.5f, 1, 1, 5}, "Lo/Mid").modulated(5),
    knob("mid_high_crossover", {7, 1, 1, 5}, "Mid/Hi").modulated(6),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::EQ3, "Three-band stereo equalizer", kFilterPorts,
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
void process(Node* node);
// Designs the eight fixed bands for the sample rate of the moment.
Error setup(Node& node, CreateContext& ctx);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::EQ8, "8-band stereo graphic equalizer", kFilterPorts,
                                                     fields, {}, {.process = process, .setup = setup});
}  // namespace EQ8

}  // namespace vt
