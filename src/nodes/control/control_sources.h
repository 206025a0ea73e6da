/*
 * Each node type below pairs a State struct, which its process function keeps between blocks, with
 * tables of ports, saved fields and panel knobs, and nodeType binds these to process in one spec.
 * The fields name the State members that are saved; the knobs refer to those same field names. The
 * process bodies read and write only their own State plus the node's buffers, so per-node memory
 * such as phase, last output or last input lives entirely in these structs.
 */
#pragma once
// Sources and shapers of control signals: the LFO, three shapers (slew,
// interpolation, slope), the rectifier and sample-and-hold that work on Audio
// or Control alike, and the four manual sources set from their panels.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace LFO {
// process clamps the stored waveform to the range Sine..SampleHold, so the order here matters:
// Sine must stay first and SampleHold last.
enum Waveform : int32_t { Sine, Square, Saw, Triangle, SampleHold };
// Saved names and panel labels are indexed by the enum value, so both lists must keep the enum's
// order.
inline constexpr const char* kWaveformNames[] = {"Sine", "Square", "Saw", "Triangle", "SampleHold"};
inline constexpr const char* kWaveformOptions[] = {"Sine", "Square", "Saw", "Triangle", "S&H"};
// Every LFO starts its sample-and-hold generator here, so every new node
// gives the same sequence.
inline constexpr uint64_t kSeed[4] = {0x38F1DC39D1906B6Full, 0xDFE4142236DD9517ull, 0x30C0356884C4F31Full,
                                      0x3E293305663E57F9ull};
struct State {
    // Advanced only when SampleHold draws a new value, which happens at each phase wrap and at a
    // cycle's first frame.
    uint64_t rng[4] = {kSeed[0], kSeed[1], kSeed[2], kSeed[3]};
    ModParam frequency = ModParam::make(1, 0.0001f, 10, 1, 2);  // Hz
    ModParam amplitude = ModParam::make(1, 0, 1, 1);
    int32_t waveform = Sine;
    // Each frame adds frequency / sample_rate before the value is read; for example, 1 Hz at 48
    // kHz adds about 0.0000208. A non-finite result restarts the phase at 0.
    float phase = 0;  // [0, 1)
    // Carried across blocks so a held level survives until the next wrap.
    float held = 0;   // the sample-and-hold value
    // Passed to risingEdge for the Sync input; a rising edge there resets the phase to 0.
    uint8_t prev_sync = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Sync", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 2, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    enumField<&State::waveform>("waveform", kWaveformNames),
    field<&State::frequency>("frequency"),
    field<&State::amplitude>("amplitude"),
};
inline constexpr ParamDesc knobs[] = {
    knob("frequency", {1, 1, 2, 2}, "Rate").modulated(1),
    knob("amplitude", {4, 1, 2, 2}, "Amt").modulated(3),
    dropdown("waveform", kWaveformOptions, {1, 4, 5, 1.5f}),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::LFO, "Low-frequency oscillator for modulating parameters", ports, fields, knobs, {.process = process});

// The generator's next value as a float uniform in [0, 1).
float nextUniform(uint64_t (&rng)[4]);
}  // namespace LFO

namespace SlewLimiter {
struct State {
    // Sets a time constant of 2000^k ms. For example, 0.5 gives about 44.7 ms, and values at or
    // below 0.001 pass the input straight through.
    ModParam knob_value = ModParam::make(0.5f, 0, 1, 0.5f);
    // The follower's last output, carried between blocks. It is reset to 0 when the input is
    // unconnected or the result is not finite.
    float output = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("In", 1, PortKind::Control, PortRole::Control),
    outPort("Out", 1, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {field<&State::knob_value>("knob_value")};
inline constexpr ParamDesc knobs[] = {knob("knob_value", {1.5f, 1, 2, 2}).modulated(0)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::SlewLimiter, "Smooths signal transitions by limiting the rate of change", ports, fields,
                    knobs, {.process = process});
}  // namespace SlewLimiter

namespace Interpolate {
// Each value selects a step template; any stored value outside these four falls back to Linear.
enum Mode : int32_t { Linear, Smooth, Exponential, Asymptotic };
inline constexpr const char* kModeNames[] = {"Linear", "Smooth", "Exponential", "Asymptotic"};
struct State {
    // The step size is 0.001^rate. The top value 2 gives a step of 1e-6, 0.5 gives about 0.0316,
    // and the bottom value 0.001 gives about 0.993.
    ModParam rate = ModParam::make(0.5f, 0.001f, 2, 0.5f);
    int32_t mode = Linear;
    float output = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("In", 1, PortKind::Control, PortRole::Control),
    outPort("Out", 1, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {enumField<&State::mode>("mode", kModeNames), field<&State::rate>("rate")};
inline constexpr ParamDesc knobs[] = {
    knob("rate", {1, 1, 2, 2}, "Rate").modulated(0),
    dropdown("mode", kModeNames, {4, 1, 3, 2}),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Interpolate, "Interpolates between control values using different modes", ports,
                    fields, knobs, {.process = process});
}  // namespace Interpolate

namespace Derivative {
struct State {
    // The input's last frame from the previous block. A new node compares against 0, so an input
    // of 1 at frame 0 outputs sample_rate.
    float previous = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Control, PortRole::Control),
    outPort("Out", 0, PortKind::Control, PortRole::Control),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Derivative, "Outputs the rate of change of a control signal", ports, {}, {}, {.process = process});
}  // namespace Derivative

namespace RectifierFW {
enum Mode : int32_t { Full, Half };  // every value but Half works as Full
inline constexpr const char* kModeNames[] = {"Full", "Half"};
// In Half, negative values become 0 but NaN is passed through unchanged; Full takes the absolute
// value.
struct State {
    int32_t mode = Full;
};
inline constexpr PortDesc ports[] = {inPort("In", 1, PortKind::Generic), outPort("Out", 1, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {enumField<&State::mode>("mode", kModeNames)};
inline constexpr ParamDesc knobs[] = {dropdown("mode", kModeNames, {1, 1, 3, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RectifierFW, "Full-wave or half-wave rectifier for audio and control signals", ports,
                    fields, knobs, {.process = process});
}  // namespace RectifierFW

namespace SampleAndHold {
struct State {
    // The signal's value at the last frame where the trigger was high; audio stores its left
    // channel only.
    float held = 0;
};
// process reads the Signal port as input index 1 to choose between audio and control, so this
// order must be kept.
inline constexpr PortDesc ports[] = {
    inPort("Trigger", 0, PortKind::Gate, PortRole::GateClock),
    inPort("Signal", 1, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::SampleAndHold, "Captures and holds the input value on each clock trigger", ports, {},
                    {}, {.process = process});
}  // namespace SampleAndHold

namespace ControlConstant {
struct State {
    // Filled over the whole block as its steady value; no modulation input is bound.
    ModParam value = ModParam::make(0, 0, 1, 0);
};
inline constexpr PortDesc ports[] = {outPort("Out", 1, PortKind::Control, PortRole::Control)};
inline constexpr FieldDesc fields[] = {field<&State::value>("value")};
inline constexpr ParamDesc knobs[] = {knob("value", {1.5f, 1, 2, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ControlConstant, "Outputs a constant control signal value", ports, fields, knobs, {.process = process});
}  // namespace ControlConstant

namespace ToggleSwitch {
struct State {
    // Written as 1 or 0 across the whole block.
    BoolParam state = BoolParam::make(false);
};
inline constexpr PortDesc ports[] = {outPort("Output", 1, PortKind::Gate, PortRole::GateClock)};
inline constexpr FieldDesc fields[] = {field<&State::state>("state")};
inline constexpr ParamDesc knobs[] = {toggle("state", {1, 1, 3, 1.5f})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ToggleSwitch, "Toggle switch that outputs a constant on or off gate", ports, fields,
                    knobs, {.process = process});
}  // namespace ToggleSwitch

namespace Trigger {
// The panel's button holds `state` on for a moment after a click; the node
// fires once per off-to-on change.
struct State {
    BoolParam state = BoolParam::make(false);
    // The on-level seen in the previous block; the gate fires only when this is 0 and state is on.
    uint8_t prev_state = 0;
};
inline constexpr PortDesc ports[] = {outPort("Gate", 1, PortKind::Gate, PortRole::GateClock)};
inline constexpr FieldDesc fields[] = {field<&State::state>("state")};
inline constexpr ParamDesc knobs[] = {triggerButton("state", {1, 1, 3, 1.5f})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Trigger, "Manual trigger button that outputs a single gate pulse", ports, fields, knobs,
                    {.process = process});
}  // namespace Trigger

namespace Integer {
struct State {
    // Each integer entry is filled with this value after saturate16.
    IntModParam value = IntModParam::make(0, -127, 127, 0);
};
inline constexpr PortDesc ports[] = {outPort("Out", 1, PortKind::Integer)};
inline constexpr FieldDesc fields[] = {field<&State::value>("value")};
inline constexpr ParamDesc knobs[] = {intKnob("value", {1.5f, 1, 2, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Integer, "Integer knob output from -12 to 12", ports,
                                                     fields, knobs, {.process = process});
}  // namespace Integer

}  // namespace vt
