#pragma once
// The wavetable oscillators: one drawn cycle of 16 points (WavetableOsc) and
// four drawn frames morphed by position with unison (WavetableMorphOsc). Each
// drawing is expanded into a 512-sample cycle and seven ever duller copies;
// the oscillator blends the two copies that suit its pitch. The tables are
// rebuilt on the audio thread when the points or the smoothing change.
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "nodes/audio/oscillators.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/view_records.h"

namespace vt {

namespace wavetable {
constexpr size_t kPoints = 16;
constexpr size_t kSize = 512;
constexpr size_t kLevels = 8;
using Points = std::array<float, kPoints>;
using Levels = float[kLevels][kSize];

// One sine cycle between 0 and 1: 0.5 + 0.5 sin(2 pi k / 16) as single
// precision evaluates it.
inline constexpr Points kSineCycle = [] {
    constexpr uint32_t bits[kPoints] = {0x3F000000, 0x3F30FBC6, 0x3F5A827A, 0x3F7641AF, 0x3F800000, 0x3F7641AF,
                                        0x3F5A827A, 0x3F30FBC4, 0x3EFFFFFF, 0x3E9E0876, 0x3E15F616, 0x3D1BE4F8,
                                        0x00000000, 0x3D1BE518, 0x3E15F622, 0x3E9E0876};
    Points p{};
    for (size_t k = 0; k < kPoints; ++k) p[k] = std::bit_cast<float>(bits[k]);
    return p;
}();

// Level 0 from the points (0.5 is the zero line) and the smoothing; level
// L + 1 is level L blurred by 2^(L+1) passes of a circular 1-2-1 filter.
void buildLevels(const Points& points, float smoothing, Levels& levels);

// Whether `built` differs from `now` bit for bit; copies it over when so. A
// NaN that stays put is no change, so it does not rebuild every block.
bool takeChange(float& built, float now);
}  // namespace wavetable

namespace WavetableOsc {
struct State {
    ModParam smoothing = ModParam::make(0.5f, 0, 0.99f, 0.5f);
    wavetable::Points control_points = wavetable::kSineCycle;
    float phase = 0;
    wavetable::Levels tables = {};
    // What the tables were built from; a difference rebuilds them.
    wavetable::Points built_points = {};
    float built_smoothing = -1;
    StepView step_view{};  // the panel's step row over control_points
};
inline constexpr PortDesc ports[] = {freqInPort(2), audioOutPort("Out", 2)};
inline constexpr FieldDesc fields[] = {
    field<&State::control_points>("control_points"),
    field<&State::smoothing>("smoothing"),
};
// The smoothing knob has a modulation port, but the tables follow its stored
// value: a moving smoothing would rebuild them every block.
inline constexpr ParamDesc knobs[] = {knob("smoothing", {10, 2, 2, 2}, "Smooth").modulated(1).modNamed("Smth")};
Error setup(Node& node, CreateContext& ctx);
void process(Node* node);
// Points the step row at the control points.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::step_view>(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}), 0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::WavetableOsc, "Wavetable oscillator with 16-point waveform editor, smoothing, and anti-aliasing", ports,
    fields, knobs, {.process = process, .setup = setup, .setup_gui = setupGUI}).withPanel(panel);
}  // namespace WavetableOsc

namespace WavetableMorphOsc {
constexpr size_t kFrames = 4;
constexpr int32_t kMaxUnison = 8;
using Frames = std::array<wavetable::Points, kFrames>;
inline constexpr const char* kEditFrameNames[] = {"Frame 1", "Frame 2", "Frame 3", "Frame 4"};
inline constexpr const char* kPresetNames[] = {"Custom", "Basic Shapes", "PWM", "Formant", "Harmonics"};

struct State {
    ModParam wt_position = ModParam::make(0, 0, 1, 0);
    IntModParam unison = IntModParam::make(1, 1, kMaxUnison, 1);
    ModParam detune = ModParam::make(10, 0, 100, 10);  // cents
    IntModParam semi = IntModParam::make(0, -24, 24, 0);
    ModParam smoothing = ModParam::make(0.5f, 0, 0.99f, 0.5f);
    Frames frames = {wavetable::kSineCycle, wavetable::kSineCycle, wavetable::kSineCycle, wavetable::kSineCycle};
    int32_t edit_frame = 0;
    int32_t preset = 0;
    // The frame the panel's point editor draws into (GUI thread only).
    StepView edit_view{};
    wavetable::Levels tables[kFrames] = {};
    Frames built_frames = {};
    float built_smoothing = -1;
    float phases[kMaxUnison] = {};
    // What the GUI hook last acted on; `gui_seen` is set by its first call.
    int32_t shown_edit_frame = 0;
    int32_t shown_preset = 0;
    bool gui_seen = false;
};
inline constexpr PortDesc ports[] = {freqInPort(4), audioOutPort("Out", 4)};
inline constexpr FieldDesc fields[] = {
    field<&State::frames>("frames"),         field<&State::wt_position>("wt_position"),
    field<&State::unison>("unison"),         field<&State::detune>("detune"),
    field<&State::semi>("semi"),             field<&State::smoothing>("smoothing"),
    field<&State::edit_frame>("edit_frame"), field<&State::preset>("preset"),
};
// Smoothing has a modulation input ("Smth") but no knob; like WavetableOsc's,
// its modulation reaches nothing.
inline constexpr ParamDesc knobs[] = {
    dropdown("edit_frame", kEditFrameNames, {0.5f, 1, 4.5f, 1.5f}),
    dropdown("preset", kPresetNames, {5.5f, 1, 4, 1.5f}),
    knob("wt_position", {10, 5.5f, 2, 2}, "WT Pos").modulated(6).modNamed("WTPos"),
    intKnob("unison", {13, 5.5f, 2, 2}, "Unison"),
    knob("detune", {10, 2, 2, 2}, "Detune").modulated(2).modNamed("Det"),
    intKnob("semi", {13, 2, 2, 2}, "Semi"),
    unshownParam("smoothing").modulated(5).modNamed("Smth").unbound(),
};
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::edit_view>(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 2.5f, 9, 5}), 0),
};
Error setup(Node& node, CreateContext& ctx);
void process(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
// Points the point editor at the edited frame (the last for a number past it).
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
// Writes preset 1-4's four frames (others change nothing).
void loadPreset(Frames& frames, int32_t preset);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::WavetableMorphOsc, "Wavetable morph oscillator with 4 frames, unison, and presets",
                    ports, fields, knobs, {.process = process, .gui_ports = guiPorts, .setup = setup, .setup_gui = setupGUI})
        .withPanel(panel);
}  // namespace WavetableMorphOsc

}  // namespace vt
