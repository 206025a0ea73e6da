/*
 * Declares three oscillator node types. Each one is a namespace that pairs a per-node State with
 * constexpr tables: its ports, the saved fields that name State members, and the panel controls. A
 * NodeTypeSpec then binds these to a process function. Every knob or dropdown refers to a field by
 * its string name, so renaming a field means renaming its control too. AdditiveOsc also registers
 * a GUI setup hook and a panel widget over step_view.
 */
#pragma once
// The phase-accumulator oscillators: FM operator, the four-waveform oscillator
// and the sixteen-partial additive oscillator. Each takes its pitch from a
// "Freq" Control input (440 Hz while unconnected) and writes the same signal
// to both channels of "Out".
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/view_records.h"
#include "nodes/common/waveforms.h"

namespace vt {


// Every oscillator builds its pitch input here, as a Control port with the Frequency role; only
// the panel position differs.
constexpr PortDesc freqInPort(float position) {
    return inPort("Freq", position, PortKind::Control, PortRole::Frequency);
}

namespace FMoscillator {
struct State {
    ModParam fm_index = ModParam::make(1, 0, 20, 1, 2);
    ModParam ratio = ModParam::make(1, 0.25f, 16, 1);
    int32_t waveform = kSine;
    // The accumulated phase lives in State, so it carries over from one process call to the next.
    float phase = 0;
};
// FM In is an audio input, unlike the Control-kind Freq port beside it.
inline constexpr PortDesc ports[] = {freqInPort(1), audioInPort("FM In", 0), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {
    enumField<&State::waveform>("waveform", kOscWaveformNames),
    field<&State::fm_index>("fm_index"),
    field<&State::ratio>("ratio"),
};
// Each control names one of the fields listed just above.
inline constexpr ParamDesc knobs[] = {
    dropdown("waveform", kOscWaveformNames, {5.5f, 1, 3.5f, 2}, "Wave"),
    knob("fm_index", {0.5f, 1, 2, 2}, "Index").modulated(2).modNamed("Idx"),
    knob("ratio", {3, 1, 2, 2}, "Ratio").snapped(0.25f).modulated(3).modNamed("Rat"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::FMoscillator, "FM synthesis operator with waveform selection and ratio control", ports,
                    fields, knobs, {.process = process});
}  // namespace FMoscillator

namespace WaveformOsc {
struct State {
    float phase = 0;
    int32_t waveform = kSine;
};
inline constexpr PortDesc ports[] = {freqInPort(1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {enumField<&State::waveform>("waveform", kOscWaveformNames)};
inline constexpr ParamDesc knobs[] = {dropdown("waveform", kOscWaveformNames, {1, 1, 3, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::WaveformOsc, "Multi-waveform oscillator with sine, square, saw, and triangle modes",
                    ports, fields, knobs, {.process = process});
}  // namespace WaveformOsc

namespace AdditiveOsc {
constexpr size_t kPartials = 16;
struct State {
    ModParam spread = ModParam::make(0, 0, 1, 0);
    // The defaults start near 1/n for partial n, for example 0.5 for the second and 0.25 for the
    // fourth. They fall faster than that at the top, reaching 0.04 for the sixteenth.
    std::array<float, kPartials> harmonic_amplitudes = {1,    0.5f, 0.33f, 0.25f, 0.2f,  0.16f, 0.14f, 0.12f,
                                                        0.11f, 0.1f, 0.09f, 0.08f, 0.07f, 0.06f, 0.05f, 0.04f};
    // Each partial keeps its own phase, and all of them start at 0.
    std::array<float, kPartials> partial_phases = {};
    StepView step_view{};  // the panel's step row over harmonic_amplitudes
};
inline constexpr PortDesc ports[] = {freqInPort(2), audioOutPort("Out", 2)};
inline constexpr FieldDesc fields[] = {
    field<&State::harmonic_amplitudes>("harmonic_amplitudes"),
    field<&State::spread>("spread"),
};
inline constexpr ParamDesc knobs[] = {knob("spread", {10, 2, 2, 2}, "Spread").modulated(1).modNamed("Sprd")};
void process(Node* node);
// Points the step row at the harmonic amplitudes.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::step_view>(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}), 0),
};
// The spec registers setupGUI as the GUI hook, and withPanel attaches the step row.
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::AdditiveOsc, "Additive synthesizer with 16 controllable harmonics", ports, fields,
                    knobs, {.process = process, .setup_gui = setupGUI})
        .withPanel(panel);
}  // namespace AdditiveOsc

}  // namespace vt
