// The panels of the control node types, written out widget by widget and
// port by port, against what dispatchSetupGUI builds for a new node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/node_description.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/view_records.h"
#include "nodes/control/control_sources.h"
#include "nodes/control/envelopes.h"
#include "nodes/control/midi_nodes.h"
#include "nodes/control/patterns.h"
#include "nodes/control/sequencers.h"
#include "nodes/control/utility.h"
#include "panels/node_gui.h"
#include "panels/widget_values.h"
#include "panels/panel_cases.h"

namespace vt {
namespace {

using namespace panel_cases;

using ControlPanels = PanelCaseTest;

// Starts from exactly what knobW expects for the same label, rect and field, and changes only
// snap_step. HiddenOutputModulationInputsAndSnapping checks that Clock's knob, built with step 1,
// reports snap set and a step of 1.0f.
W snappedKnob(const char* label, CellRect r, const char* field, float step) {
    W w = knobW(label, r, field);
    w.snap_step = step;
    return w;
}
// The braces list the fields in this order: kind, rect, label, field, element, tag. A nullptr
// field marks a widget tied to no named parameter, such as the envelope editors, the scope views
// and MIDICC's Learn toggle. element defaults to 0 and only matters for array fields like "steps".
W widgetW(WidgetKind kind, ValueTag tag, CellRect r, const char* label, const char* field, uint16_t element = 0) {
    return {kind, r, label, field, element, tag};
}
// Text widgets get an empty label and the Text tag. capacity is the size of the text buffer, 32
// for the pickers and 257 for TextNote's field.
W textW(WidgetKind kind, CellRect r, const char* field, uint32_t capacity) {
    W w{kind, r, "", field, 0, ValueTag::Text};
    w.capacity = capacity;
    return w;
}
// The LED gets the Bool tag and element 0, and its colour goes into led_color. The MatrixSequencer
// and NoteLooper cases write their colours out in full.
W ledW(const char* label, CellRect r, const char* field, Rgba color) {
    W w{WidgetKind::Led, r, label, field, 0, ValueTag::Bool};
    w.led_color = color;
    return w;
}
// A modulation input linked to no widget (the envelope editors' stage ports).
P unlinked(const char* name, uint8_t index, float position) { return {name, false, index, position, false, 0}; }

// The single-input, single-output boxes of three rows.
PanelCase inOut(NodeType t, uint8_t width, const char* in_name, const char* out_name) {
    // Gives no widgets and no bindings. The one input and the one output both sit at index 0 and
    // position 0.
    return {t, width, 3, {}, {in(in_name, 0, 0), out(out_name, 0, 0)}, {}};
}

// ---- Clocks, gates, envelopes, LFO, slew and converters -------------------------

std::vector<PanelCase> clockEnvelopeConverterCases() {
    // ADSR and VCAADSR expect the same four knobs, three columns apart at x = 1, 4, 7 and 10, so
    // the list is written once and shared.
    const std::vector<W> adsr_knobs = {knobW("A", {1, 1, 2, 2}, "attack_time"), knobW("D", {4, 1, 2, 2}, "decay_time"),
                                       knobW("S", {7, 1, 2, 2}, "sustain_level"),
                                       knobW("R", {10, 1, 2, 2}, "release_time")};
    // The editor has no field because its value points at the node's envelope_view record, which
    // EnvelopeEditorsUseTheirViewRecords checks. Here it is 13 x 6.5 inset by 0.5 in ADSR2's
    // 14-wide box. small_editor is 11 x 5.5 in the 12-wide AD2 and AR boxes.
    const W adsr2_editor = widgetW(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, {0.5f, 0.5f, 13, 6.5f}, "",
                                   nullptr);
    const W small_editor = widgetW(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, {0.5f, 0.5f, 11, 5.5f}, "",
                                   nullptr);
    // Each case reads as type, width, height, widgets, ports, bindings, the same order inOut uses
    // with a height of 3. In every mod(...) in this file, the second number is the input index;
    // VCAADSR's 3..6 match the mod_input values checked below. The last number equals the 1-based
    // place of the knob it modulates in the widget list, for example 33 for the Sequencer's Steps
    // knob. Clock and ClockMultiplier take "Mod" as a plain in(...) with no binding pair.
    // GateExtend and GateLength differ only in height, 5 against 6. AudioToControl's "R" is
    // written out in full as a hidden output at index 1. In the ADSR2, AD2 and AR cases, stage
    // parameters pair with unlinked ports at positions 0, 2, 4 and 6, while curve parameters bind
    // alone.
    return {
        {NodeType::Clock,
         4,
         5,
         {snappedKnob("", {1, 1, 2, 2}, "bpm", 1)},
         {in("Mod", 0, 1), out("Gate", 0, 2), out("BPM", 1, 0)},
         {{"bpm"}}},
        {NodeType::ClockDivider,
         5,
         5,
         {snappedKnob("", {1.5f, 1, 2, 2}, "division", 0.25f)},
         {in("Clock In", 0, 1), out("Divided Clock", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"division", " Mod"}}},
        {NodeType::ClockMultiplier,
         5,
         5,
         {snappedKnob("", {1.5f, 1, 2, 2}, "multiplier", 0.25f)},
         {in("Clock In", 0, 2), in("Mod", 1, 0), out("Clock Out", 0, 1)},
         {{"multiplier"}}},
        {NodeType::ClockQuantize,
         5,
         4,
         {},
         {in("Trigger In", 0, 1), in("Clock In", 1, 2), out("Quantized", 0, 1)},
         {}},
        {NodeType::GateExtend,
         5,
         5,
         {knobW("", {1.5f, 1, 2, 2}, "duration_ms")},
         {in("Trigger", 0, 2), in("Mod", 1, 0), out("Gate", 0, 1)},
         {{"duration_ms"}}},
        {NodeType::GateLength,
         5,
         6,
         {knobW("", {1.5f, 1, 2, 2}, "duration_ms")},
         {in("Trigger", 0, 2), in("Mod", 1, 0), out("Gate", 0, 1)},
         {{"duration_ms"}}},
        {NodeType::Counter,
         8,
         5,
         {intKnobW("Limit", {1, 1, 2, 2}, "limit"), dropW("", {4, 1, 3, 2}, "direction", {"Up", "Down", "UpDown"})},
         {in("Clock", 0, 1), out("Count", 0, 1), mod("Limit Mod", 1, 2, 1)},
         modBindings({"Limit"})},
        {NodeType::ADSR,
         13,
         5,
         adsr_knobs,
         {in("Gate", 0, 1), out("Env", 0, 1), mod("A Mod", 1, 0, 1), mod("D Mod", 2, 2, 2), mod("S Mod", 3, 3, 3),
          mod("R Mod", 4, 4, 4)},
         modBindings({"A", "D", "S", "R"})},
        {NodeType::AD,
         7,
         5,
         {knobW("A", {1, 1, 2, 2}, "attack_time"), knobW("D", {4, 1, 2, 2}, "decay_time")},
         {in("Trig", 0, 1), out("Env", 0, 1), mod("A Mod", 1, 0, 1), mod("D Mod", 2, 2, 2)},
         modBindings({"A", "D"})},
        {NodeType::LFO,
         7,
         7,
         {knobW("Rate", {1, 1, 2, 2}, "frequency"), knobW("Amt", {4, 1, 2, 2}, "amplitude"),
          dropW("", {1, 4, 5, 1.5f}, "waveform", {"Sine", "Square", "Saw", "Triangle", "S&H"})},
         {in("Sync", 0, 2), out("Out", 0, 2), mod("Rate Mod", 1, 1, 1), mod("Amt Mod", 2, 3, 2)},
         modBindings({"Rate", "Amt"})},
        {NodeType::SlewLimiter,
         5,
         5,
         {knobW("", {1.5f, 1, 2, 2}, "knob_value")},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 0, 1)},
         {{"knob_value", " Mod"}}},
        {NodeType::Interpolate,
         8,
         5,
         {knobW("Rate", {1, 1, 2, 2}, "rate"),
          dropW("", {4, 1, 3, 2}, "mode", {"Linear", "Smooth", "Exponential", "Asymptotic"})},
         {in("In", 0, 1), out("Out", 0, 1), mod("Rate Mod", 1, 0, 1)},
         modBindings({"Rate"})},
        {NodeType::ControlConstant, 5, 5, {knobW("", {1.5f, 1, 2, 2}, "value")}, {out("Out", 0, 1)}, {{"value"}}},
        {NodeType::RectifierFW,
         5,
         5,
         {dropW("", {1, 1, 3, 2}, "mode", {"Full", "Half"})},
         {in("In", 0, 1), out("Out", 0, 1)},
         {}},
        {NodeType::AudioToControl, 6, 3, {}, {in("In", 0, 0), out("L", 0, 0), {"R", true, 1, 0, false, 0}}, {}},
        inOut(NodeType::ControlToAudio, 6, "In", "Out"),
        {NodeType::ControlToInteger,
         6,
         5,
         {snappedKnob("", {2, 1, 2, 2}, "range", 1)},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"range", " Mod"}}},
        {NodeType::Pitch,
         5,
         5,
         {intKnobW("", {1.5f, 1, 2, 2}, "pitch")},
         {out("Pitch Out", 0, 1), mod(" Mod", 0, 1, 1)},
         {{"pitch", " Mod"}}},
        inOut(NodeType::Pitch2Frequency, 6, "Pitch", "Freq"),
        {NodeType::VCAADSR,
         13,
         5,
         adsr_knobs,
         {in("In", 0, 1), in("Gate", 1, 2), in("Vel", 2, 0), out("Out", 0, 1), out("Env", 1, 0),
          mod("A Mod", 3, 3, 1), mod("D Mod", 4, 4, 2), mod("S Mod", 5, 5, 3), mod("R Mod", 6, 6, 4)},
         modBindings({"A", "D", "S", "R"})},
        inOut(NodeType::ChangeDetect, 6, "In", "Trig"),
        inOut(NodeType::GateToControl, 6, "In", "Out"),
        inOut(NodeType::ControlToGate, 6, "In", "Out"),
        inOut(NodeType::Derivative, 5, "In", "Out"),
        {NodeType::ADSR2,
         14,
         9,
         {adsr2_editor},
         {in("Gate", 0, 3), out("Env", 0, 3), unlinked("A Mod", 1, 0), unlinked("D Mod", 2, 2),
          unlinked("S Mod", 3, 4), unlinked("R Mod", 4, 6)},
         {{"A", "A Mod"},
          {"D", "D Mod"},
          {"S", "S Mod"},
          {"R", "R Mod"},
          {"A Curve"},
          {"D Curve"},
          {"R Curve"}}},
        {NodeType::AD2,
         12,
         8,
         {small_editor},
         {in("Trig", 0, 2), out("Env", 0, 2), unlinked("A Mod", 1, 0), unlinked("D Mod", 2, 4)},
         {{"A", "A Mod"}, {"D", "D Mod"}, {"A Curve"}, {"D Curve"}}},
        {NodeType::AR,
         12,
         8,
         {small_editor},
         {in("Gate", 0, 2), out("Env", 0, 2), unlinked("A Mod", 1, 0), unlinked("R Mod", 2, 4)},
         {{"A", "A Mod"}, {"R", "R Mod"}, {"A Curve"}, {"R Curve"}}},
    };
}

// ---- Logic, arithmetic, MIDI, switches, globals, scopes and utilities -----------

std::vector<PanelCase> logicMidiSwitchCases() {
    // Gates and arithmetic nodes share a panel within each group, so their cases come from loops.
    // SharedPanelsAreTheSame checks those groups against their first member.
    std::vector<PanelCase> c;
    // All five gates expect a 4 x 5 box with A at position 2, B at position 0 and Out at position
    // 1. The four arithmetic nodes below have the same ports but a box only 3 wide.
    for (NodeType t : {NodeType::OrGate, NodeType::AndGate, NodeType::XorGate, NodeType::NorGate, NodeType::NandGate})
        c.push_back({t, 4, 5, {}, {in("A", 0, 2), in("B", 1, 0), out("Out", 0, 1)}, {}});
    for (NodeType t : {NodeType::Add, NodeType::Subtract, NodeType::Multiply, NodeType::Divide})
        c.push_back({t, 3, 5, {}, {in("A", 0, 2), in("B", 1, 0), out("Out", 0, 1)}, {}});
    // These three single-port boxes differ only in width: 4, 3 and 5.
    c.push_back(inOut(NodeType::NotGate, 4, "In", "Out"));
    c.push_back(inOut(NodeType::FlipFlop, 3, "In", "Out"));
    c.push_back(inOut(NodeType::Feedback, 5, "In", "Out"));
    // ToggleSwitch and Mute share this BoolParam toggle on "state". Trigger's widget uses the same
    // rect and field but a different kind, and TriggerIsATriggerButton tells the two apart.
    const W toggle = widgetW(WidgetKind::Toggle, ValueTag::BoolParam, {1, 1, 3, 1.5f}, "", "state");
    // These cases are appended after the loop-built ones. MIDICC's third widget, the "Learn"
    // toggle, has the Bool tag and no field, and the case expects no bindings even though the
    // panel has two int knobs. MidiCcLearnArmsTheNode checks that the toggle writes the node's
    // learning flag. GlobalContext has only inputs, and TextNote has no ports at all.
    const std::vector<PanelCase> more = {
        {NodeType::Comparator,
         9,
         5,
         {knobW("Thresh", {6, 1, 2, 2}, "threshold"), dropW("", {1, 1, 4, 2}, "mode", {">", "<", ">=", "<=", "=="})},
         {in("A", 0, 0), in("B", 1, 2), out("Gate", 0, 1), mod("Thresh Mod", 2, 3, 1)},
         modBindings({"Thresh"})},
        {NodeType::RandInt,
         7,
         5,
         {intKnobW("Min", {1, 1, 2, 2}, "min"), intKnobW("Max", {4, 1, 2, 2}, "max")},
         {in("Trig", 0, 1), out("Out", 0, 1), mod("Min Mod", 1, 2, 1), mod("Max Mod", 2, 3, 2)},
         modBindings({"Min", "Max"})},
        {NodeType::MIDIIn,
         13,
         5,
         {intKnobW("Ch", {1, 1, 2, 2}, "channel"),
          textW(WidgetKind::MidiDevicePicker, {4, 1.5f, 8, 1.5f}, "device_name", 32)},
         {out("Notes", 0, 1)},
         {}},
        {NodeType::ToggleSwitch, 5, 5, {toggle}, {out("Output", 0, 1)}, {{"state"}}},
        {NodeType::Trigger,
         5,
         5,
         {widgetW(WidgetKind::TriggerButton, ValueTag::BoolParam, {1, 1, 3, 1.5f}, "", "state")},
         {out("Gate", 0, 1)},
         {{"state"}}},
        {NodeType::Scope,
         19,
         9,
         {widgetW(WidgetKind::ScopeView, ValueTag::ScopeData, {1, 1, 14, 6}, "Scope", nullptr),
          knobW("Speed", {16, 3, 2, 2}, "time_scale")},
         {in("Signal", 0, 3)},
         {}},
        {NodeType::Integer, 5, 5, {intKnobW("", {1.5f, 1, 2, 2}, "value")}, {out("Out", 0, 1)}, {{"value"}}},
        {NodeType::TwoIntoOneABswitch,
         5,
         5,
         {},
         {in("Ctrl", 0, 0), in("A", 1, 1), in("B", 2, 2), out("Out", 0, 1)},
         {}},
        {NodeType::OneIntoTwoABswitch, 5, 5, {}, {in("Ctrl", 0, 0), in("In", 1, 2), out("A", 0, 0), out("B", 1, 2)}, {}},
        {NodeType::SampleAndHold, 5, 4, {}, {in("Trigger", 0, 0), in("Signal", 1, 1), out("Out", 0, 1)}, {}},
        {NodeType::Attenuverter,
         7,
         5,
         {knobW("Amt", {1, 1, 2, 2}, "amount"), knobW("Offset", {4, 1, 2, 2}, "offset")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Amt Mod", 1, 0, 1), mod("Offset Mod", 2, 2, 2)},
         modBindings({"Amt", "Offset"})},
        {NodeType::GlobalClock, 5, 3, {}, {out("Clock", 0, 0)}, {}},
        {NodeType::GlobalClockReset, 5, 3, {}, {out("Reset", 0, 0)}, {}},
        {NodeType::GlobalPitch, 5, 3, {}, {out("Pitch", 0, 0)}, {}},
        {NodeType::Mute, 5, 5, {toggle}, {in("In", 0, 0), out("Out", 0, 1), mod(" Mod", 1, 2, 1)}, {{"state", " Mod"}}},
        {NodeType::Humanizer,
         5,
         5,
         {knobW("", {1.5f, 1, 2, 2}, "amount")},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"amount", " Mod"}}},
        {NodeType::MinMax,
         5,
         5,
         {dropW("", {1, 1, 3, 2}, "mode", {"Min", "Max"})},
         {in("A", 0, 2), in("B", 1, 0), out("Out", 0, 1)},
         {}},
        {NodeType::MIDICC,
         10,
         7,
         {intKnobW("Ch", {1, 1, 2, 2}, "channel"), intKnobW("CC#", {4, 1, 2, 2}, "cc_number"),
          widgetW(WidgetKind::Toggle, ValueTag::Bool, {7, 1.25f, 1.5f, 1.5f}, "Learn", nullptr),
          textW(WidgetKind::MidiDevicePicker, {1, 4, 8, 1.5f}, "device_name", 32)},
         {out("CV", 0, 2)},
         {}},
        {NodeType::PhaseScope,
         10,
         11,
         {widgetW(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 8, 8}, "", nullptr)},
         {in("In", 0, 4)},
         {}},
        // The field's buffer keeps a zero byte after its 256 bytes of text.
        {NodeType::TextNote, 8, 6, {textW(WidgetKind::TextField, {0, 0, 8, 5}, "text", 257)}, {}, {}},
        {NodeType::Attenuator,
         5,
         5,
         {knobW("", {1.5f, 1, 2, 2}, "amount")},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 0, 1)},
         {{"amount", " Mod"}}},
        {NodeType::GlobalContext, 5, 5, {}, {in("BPM", 0, 2), in("Root", 1, 1), in("Reset", 2, 0)}, {}},
        {NodeType::OneIntoTwoGate, 5, 5, {}, {in("Gate", 0, 0), in("In", 1, 2), out("A", 0, 0), out("B", 1, 2)}, {}},
        {NodeType::TwoIntoOneGate,
         5,
         5,
         {},
         {in("Gate", 0, 0), in("A", 1, 1), in("B", 2, 2), out("Out", 0, 1)},
         {}},
    };
    // Appends the hand-written cases after the looped ones, so the gates come first, then
    // arithmetic, then the single-port boxes, then the rest.
    c.insert(c.end(), more.begin(), more.end());
    return c;
}

// ---- Sequencers and rhythm tools ------------------------------------------------

// The looper's mode is an integer parameter the dropdown picks.
W noteLooperMode() { return intDropW("Mode", {1.5f, 1, 5, 2}, "mode", {"Overdub", "Replace"}); }

// Four panels have widgets generated in loops, so they are built first as named cases and then
// placed into the returned list.
std::vector<PanelCase> sequencerRhythmCases() {
    // Widget order matters: 16 step buttons (0-15), then 16 pitch knobs (16-31), then the Steps
    // knob (32). That gives the 33 widgets SequencerStepButtonsFollowThePlayingStep expects and
    // matches the 33 in mod("Steps", ...).
    PanelCase seq{NodeType::Sequencer,
                  29,
                  7,
                  {},
                  {in("Clock", 0, 3), in("Root", 1, 2), in("Reset", 2, 1), out("Gate", 0, 3), out("Pitch", 1, 2),
                   out("Notes", 2, 1), mod("Steps", 3, 4, 33)},
                  {}};
    // Step k sits at x = 3.75 + 1.5k. For k = 15 that is 26.25, and a width of 1 ends at 27.25,
    // inside the 29-wide box. element k ties the button to steps[k].
    for (uint16_t k = 0; k < 16; ++k)
        seq.widgets.push_back(
            widgetW(WidgetKind::SelectButton, ValueTag::BoolParam, {3.75f + 1.5f * k, 4, 1, 1}, "", "steps", k));
    // Knob k is centred at 3.6 + 1.5k + 0.65 = 4.25 + 1.5k, the same centre as the step button
    // below it. The calls to intKnobW here pass no element, so element is set afterwards.
    for (uint16_t k = 0; k < 16; ++k) {
        W w = intKnobW("", {3.6f + 1.5f * k, 2, 1.3f, 1.3f}, "pitches");
        w.element = k;
        seq.widgets.push_back(w);
    }
    // Pushed last so the Steps knob is widget 32 and follows every step widget.
    seq.widgets.push_back(intKnobW("Steps", {1, 2.5f, 2, 2}, "num_steps"));

    // Seven inputs and one output. The 8 x 8 grid below fills the 17 x 19 box.
    PanelCase matrix{NodeType::MatrixSequencer,
                     17,
                     19,
                     {},
                     {in("Left", 0, 10), in("Right", 1, 12), in("Up", 2, 6), in("Down", 3, 8), in("Root", 4, 2),
                      in("HRst", 5, 4), in("VRst", 6, 0), out("Pitch", 0, 9)},
                     {}};
    // x is the outer loop, and each cell adds a knob and then an LED, so a knob is widget 2(8x +
    // y) and its LED the next widget. For the cell at x = 2, y = 5: element 21, rect (5, 11),
    // widgets 42 and 43. These are the numbers MatrixSequencerCellTwoFive checks.
    for (uint16_t x = 0; x < 8; ++x)
        for (uint16_t y = 0; y < 8; ++y) {
            // Cells sit on a two-unit pitch with a one-unit margin. The last column starts at 15
            // and ends at 16.2, inside width 17.
            const CellRect r{2.0f * x + 1, 2.0f * y + 1, 1.2f, 1.2f};
            W knob = intKnobW("", r, "pitches");
            knob.element = static_cast<uint16_t>(8 * x + y);
            matrix.widgets.push_back(knob);
            // The LED shares its knob's rect and has no field. A fresh node is expected to show
            // this colour. MatrixSequencerCellTwoFive shows that the LED takes whatever lamp_color
            // the node holds when the panel is built.
            matrix.widgets.push_back(ledW("", r, nullptr, {254, 128, 25, 255}));
        }

    // The inputs sit at positions 0-4 and 6. The eight outputs and the Steps Mod input are
    // appended after the braces.
    PanelCase shift{NodeType::ShiftReg,
                    5,
                    10,
                    {intKnobW("Steps", {1.5f, 1, 2, 2}, "num_steps")},
                    {in("Up", 0, 0), in("Down", 1, 1), in("Rand", 2, 2), in("Reset", 3, 3), in("Smpl", 4, 4),
                     in("Input", 5, 6)},
                    modBindings({"Steps"})};
    // The eight outputs are unnamed, and output k is at index k and position k.
    for (uint8_t k = 0; k < 8; ++k) shift.ports.push_back(out("", k, k));
    // Steps Mod comes after all outputs: input index 6 at position 7, modulating widget 1, the
    // Steps knob.
    shift.ports.push_back(mod("Steps Mod", 6, 7, 1));

    // The twelve faders come first (widgets 0-11), so widgets[2] is the fader over
    // probabilities[2], as RandIntSeqClampsItsWeights checks. The twelve value knobs follow as
    // widgets 12-23.
    PanelCase rand_int{NodeType::RandIntSeq, 21, 9, {}, {in("Clock", 0, 3), out("Out", 0, 3)}, {}};
    // Fader k is at x = 1 + 1.6k. For k = 11 that is 18.6, ending at 19.6 inside the 21-wide box.
    // The fader is vertical and shows its label.
    for (uint16_t k = 0; k < 12; ++k)
        rand_int.widgets.push_back(
            faderW("", {1 + 1.6f * k, 1, 1, 3.5f}, "probabilities", k, kFaderShowLabel | kFaderVertical));
    // As with the Sequencer's pitch knobs, element is set after intKnobW.
    for (uint16_t k = 0; k < 12; ++k) {
        W w = intKnobW("", {0.8f + 1.6f * k, 6, 1.2f, 1.2f}, "values");
        w.element = k;
        rand_int.widgets.push_back(w);
    }

    // The step editor has no field, and its lower bound step_min is set to -1 only in this case.
    W step_values = widgetW(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}, "", nullptr);
    step_values.step_min = -1;

    // The named pieces take their places in the list beside the literal cases. NoteLooper's three
    // LEDs have no fields and fixed colours, and its mode comes from the integer dropdown above.
    return {
        {NodeType::RandomTrigger,
         6,
         5,
         {knobW("", {1.5f, 1, 2, 2}, "probability")},
         {in("Trigger", 0, 1), out("A", 0, 0), out("B", 1, 2), mod(" Mod", 1, 2, 1)},
         {{"probability", " Mod"}}},
        seq,
        matrix,
        {NodeType::ControlSequencer,
         13,
         7,
         {step_values, intKnobW("Steps", {10, 1, 2, 2}, "num_steps")},
         {in("Clock", 0, 2), in("Reset", 1, 4), out("Out", 0, 2)},
         {}},
        {NodeType::PianoRoll,
         7,
         5,
         {textW(WidgetKind::ClipPicker, {0.5f, 0.5f, 6, 2}, "clip_name", 32)},
         {in("Clock", 0, 1), in("Reset", 1, 0), out("Notes", 0, 1)},
         {}},
        {NodeType::RhythmMutator,
         9,
         5,
         {knobW("Density", {1, 1, 2, 2}, "density"), knobW("Chaos", {5, 1, 2, 2}, "chaos")},
         {in("Trigger In", 0, 0), in("Clock In", 1, 2), out("Out", 0, 2), out("Accent", 1, 0),
          mod("Density Mod", 2, 3, 1), mod("Chaos Mod", 3, 4, 2)},
         modBindings({"Density", "Chaos"})},
        shift,
        {NodeType::RandomClock,
         10,
         5,
         {knobW("Min", {1, 1, 2, 2}, "min_time"), knobW("Max", {4, 1, 2, 2}, "max_time"),
          knobW("Gate", {7, 1, 2, 2}, "gate_length")},
         {out("Out", 0, 1), mod("Min Mod", 0, 1, 1), mod("Max Mod", 1, 2, 2), mod("Gate Mod", 2, 3, 3)},
         modBindings({"Min", "Max", "Gate"})},
        {NodeType::Euclidean,
         10,
         5,
         {intKnobW("Steps", {1, 1, 2, 2}, "steps"), intKnobW("Hits", {4, 1, 2, 2}, "hits"),
          intKnobW("Rot", {7, 1, 2, 2}, "rotation")},
         {in("Clk", 0, 0), in("Rst", 1, 2), out("Out", 0, 1), mod("Steps Mod", 2, 1, 1), mod("Hits Mod", 3, 3, 2),
          mod("Rot Mod", 4, 5, 3)},
         modBindings({"Steps", "Hits", "Rot"})},
        rand_int,
        {NodeType::MarkovChain,
         7,
         5,
         {textW(WidgetKind::ChainPicker, {1, 1, 5, 2}, "chain_name", 32)},
         {in("Clock", 0, 1), in("Reset", 1, 0), out("Out", 0, 1)},
         {}},
        {NodeType::NoteLooper,
         8,
         9,
         {ledW("Rec", {1.5f, 5, 1, 1}, nullptr, {255, 60, 60, 255}),
          ledW("Play", {3.5f, 5, 1, 1}, nullptr, {60, 255, 60, 255}),
          ledW("Loop", {5.5f, 5, 1, 1}, nullptr, {60, 120, 255, 255}),
          noteLooperMode()},
         {in("Notes In", 0, 1), in("Rec", 1, 3), in("Play", 2, 4), in("Clear", 3, 5), in("Sync", 4, 6),
          out("Notes Out", 0, 1)},
         {}},
        {NodeType::StepSequencer,
         7,
         5,
         {textW(WidgetKind::SequencePicker, {0.5f, 0.5f, 6, 2}, "sequence_name", 32)},
         {in("Clock", 0, 1), in("Reset", 1, 0), out("Notes", 0, 1)},
         {}},
    };
}

// Each case gets a freshly made node of its type, and checkPanel compares the expected panel with
// what build returns for that node.
TEST_F(ControlPanels, ClockEnvelopeAndConverterPanelsAreAsWrittenDown) {
    for (const PanelCase& c : clockEnvelopeConverterCases()) {
        Node& n = make(c.type);
        checkPanel(c, n, build(n));
    }
}

TEST_F(ControlPanels, LogicMidiSwitchAndUtilityPanelsAreAsWrittenDown) {
    for (const PanelCase& c : logicMidiSwitchCases()) {
        Node& n = make(c.type);
        checkPanel(c, n, build(n));
    }
}

TEST_F(ControlPanels, SequencerAndRhythmPanelsAreAsWrittenDown) {
    for (const PanelCase& c : sequencerRhythmCases()) {
        Node& n = make(c.type);
        checkPanel(c, n, build(n));
    }
}

// ---- The details each panel must get right ------------------------------------------

// AudioToControl keeps its second output at index 1, hidden; VCAADSR's knobs
// read inputs 3-6, after In, Gate and Vel; Clock's knob moves in whole BPM.
TEST_F(ControlPanels, HiddenOutputModulationInputsAndSnapping) {
    // AudioToControl declares three ports. The third, "R", is the second output (index 1) and is
    // not shown.
    const NodeGUI a2c = build(make(NodeType::AudioToControl));
    ASSERT_EQ(a2c.ports.size(), 3u);
    EXPECT_STREQ(a2c.ports[2].name, "R");
    EXPECT_EQ(a2c.ports[2].index, 1);
    EXPECT_FALSE(a2c.ports[2].visible);

    // The stage parameters are read after build. Inputs 0-2 are In, Gate and Vel, so the four
    // stage inputs are 3-6, seven inputs in all.
    Node& vca = make(NodeType::VCAADSR);
    build(vca);
    const auto& v = vca.stateAs<VCAADSR::State>();
    const ModParam* stages[] = {&v.attack_time, &v.decay_time, &v.sustain_level, &v.release_time};
    for (uint8_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(stages[k]->has_mod_input) << int(k);
        EXPECT_EQ(stages[k]->mod_input, 3 + k) << int(k);
    }
    EXPECT_EQ(vca.inputs.size(), 7u);

    // Clock has one widget, and its knob snaps in steps of exactly 1.0.
    const NodeGUI clock = build(make(NodeType::Clock));
    ASSERT_EQ(clock.widgets.size(), 1u);
    EXPECT_TRUE(clock.widgets[0].config.knob.snap);
    EXPECT_EQ(clock.widgets[0].config.knob.snap_step, 1.0f);
}

// The Trigger's button sends a 0.175 s pulse; it is a TriggerButton, not a Toggle.
TEST_F(ControlPanels, TriggerIsATriggerButton) {
    // Both the widget kind and its config kind must be TriggerButton. The value points at the
    // node's own "state", and the single binding has the Bool type.
    Node& n = make(NodeType::Trigger);
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 1u);
    EXPECT_EQ(gui.widgets[0].kind, WidgetKind::TriggerButton);
    EXPECT_EQ(gui.widgets[0].config.kind, WidgetKind::TriggerButton);
    EXPECT_EQ(gui.widgets[0].value.ptr, &n.stateAs<Trigger::State>().state);
    ASSERT_EQ(gui.bindings.size(), 1u);
    EXPECT_EQ(gui.bindings[0].type, ParamType::Bool);
}

// "Learn" arms the node's learning flag, which the node's first qualifying
// controller message clears (see the MIDI node tests).
TEST_F(ControlPanels, MidiCcLearnArmsTheNode) {
    // Learn is widgets[2], after the Ch and CC# knobs. setWidgetBool writes through the widget's
    // pointer, so the node's learning flag changes with no binding involved; the panel has none.
    Node& n = make(NodeType::MIDICC);
    NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 4u);
    Widget& learn = gui.widgets[2];
    auto& s = n.stateAs<MIDICC::State>();
    ASSERT_EQ(learn.value.ptr, &s.learning);
    EXPECT_FALSE(s.learning);
    setWidgetBool(learn, true);
    EXPECT_TRUE(s.learning);
    EXPECT_TRUE(gui.bindings.empty());
}

// The envelope editors point at the node's parameters, its placeholders for
// the stages a shape lacks, and its playhead.
TEST_F(ControlPanels, EnvelopeEditorsUseTheirViewRecords) {
    {
        // ADSR2's view points at all four stage parameters, all three curves and the playhead.
        Node& n = make(NodeType::ADSR2);
        const NodeGUI gui = build(n);
        auto& s = n.stateAs<ADSR2::State>();
        ASSERT_EQ(gui.widgets[0].value.ptr, &s.envelope_view);
        const EnvelopeView& v = s.envelope_view;
        EXPECT_EQ(v.shape, EnvelopeView::ADSR);
        EXPECT_EQ(v.attack, &s.attack_time);
        EXPECT_EQ(v.decay, &s.decay_time);
        EXPECT_EQ(v.sustain, &s.sustain_level);
        EXPECT_EQ(v.release, &s.release_time);
        EXPECT_EQ(v.attack_curve, &s.attack_curve);
        EXPECT_EQ(v.decay_curve, &s.decay_curve);
        EXPECT_EQ(v.release_curve, &s.release_curve);
        EXPECT_EQ(v.playhead, &s.playhead);
    }
    {
        // AD2 has no sustain or release of its own. The view points at the fixed placeholders
        // instead, and both hold 0.
        Node& n = make(NodeType::AD2);
        const NodeGUI gui = build(n);
        auto& s = n.stateAs<AD2::State>();
        ASSERT_EQ(gui.widgets[0].value.ptr, &s.envelope_view);
        const EnvelopeView& v = s.envelope_view;
        EXPECT_EQ(v.shape, EnvelopeView::AD);
        EXPECT_EQ(v.attack, &s.attack_time);
        EXPECT_EQ(v.decay, &s.decay_time);
        EXPECT_EQ(v.sustain, &s.fixed_sustain);
        EXPECT_EQ(v.release, &s.fixed_release_time);
        EXPECT_EQ(v.release_curve, &s.fixed_release_curve);
        EXPECT_EQ(v.playhead, &s.playhead);
        EXPECT_EQ(v.sustain->value, 0.0f);
        EXPECT_EQ(v.release->value, 0.0f);
    }
    {
        // AR fills the missing decay with fixed placeholders. Its sustain holds 1.0 and its decay
        // time 0.
        Node& n = make(NodeType::AR);
        const NodeGUI gui = build(n);
        auto& s = n.stateAs<AR::State>();
        ASSERT_EQ(gui.widgets[0].value.ptr, &s.envelope_view);
        const EnvelopeView& v = s.envelope_view;
        EXPECT_EQ(v.shape, EnvelopeView::AR);
        EXPECT_EQ(v.attack, &s.attack_time);
        EXPECT_EQ(v.decay, &s.fixed_decay_time);
        EXPECT_EQ(v.sustain, &s.fixed_sustain);
        EXPECT_EQ(v.release, &s.release_time);
        EXPECT_EQ(v.decay_curve, &s.fixed_decay_curve);
        EXPECT_EQ(v.release_curve, &s.release_curve);
        EXPECT_EQ(v.sustain->value, 1.0f);
        EXPECT_EQ(v.decay->value, 0.0f);
    }
}

// A note takes its saved size: 12 x 3 reopens as a 12 x 3 box over a 12 x 2 field.
TEST_F(ControlPanels, TextNoteBoxFollowsItsSavedSize) {
    // The saved size is set before build. The field is always one row shorter than the box: 12 x 3
    // over 12 x 2 here, and 8 x 6 over 8 x 5 in the default case. The field carries pointers back
    // to note_width and note_height.
    Node& n = make(NodeType::TextNote);
    auto& s = n.stateAs<TextNote::State>();
    s.note_width = 12;
    s.note_height = 3;
    const NodeGUI gui = build(n);
    EXPECT_EQ(gui.width, 12);
    EXPECT_EQ(gui.height, 3);
    ASSERT_EQ(gui.widgets.size(), 1u);
    EXPECT_EQ(gui.widgets[0].rect.w, 12.0f);
    EXPECT_EQ(gui.widgets[0].rect.h, 2.0f);
    EXPECT_EQ(gui.widgets[0].config.text_field.resize_width, &s.note_width);
    EXPECT_EQ(gui.widgets[0].config.text_field.resize_height, &s.note_height);
    EXPECT_TRUE(gui.widgets[0].config.text_field.multiline);
}

// Column 2, row 5: knob 43 over pitches[21], its lamp 44 over the cell's lamp
// in the node's colour as the panel finds it.
TEST_F(ControlPanels, MatrixSequencerCellTwoFive) {
    // The lamp colour is changed before build, so the LED's colour must come from the node state
    // and not from a fixed value.
    Node& n = make(NodeType::MatrixSequencer);
    auto& s = n.stateAs<MatrixSequencer::State>();
    s.lamp_color = {10, 20, 30, 255};
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 128u);
    const Widget& knob = gui.widgets[42];
    EXPECT_EQ(knob.kind, WidgetKind::IntKnob);
    EXPECT_FLOAT_EQ(knob.rect.x, 5);
    EXPECT_FLOAT_EQ(knob.rect.y, 11);
    EXPECT_FLOAT_EQ(knob.rect.w, 1.2f);
    EXPECT_FLOAT_EQ(knob.rect.h, 1.2f);
    EXPECT_EQ(knob.value.ptr, &s.pitches[21]);
    const Widget& lamp = gui.widgets[43];
    EXPECT_EQ(lamp.kind, WidgetKind::Led);
    EXPECT_EQ(lamp.value.ptr, &s.cell_lamps[21]);
    EXPECT_EQ(lamp.config.led.color.r, 10);
    EXPECT_EQ(lamp.config.led.color.b, 30);
}

// Stored weights outside 0..1 are clamped when the panel is built; NaN counts fully.
TEST_F(ControlPanels, RandIntSeqClampsItsWeights) {
    // build writes the clamped values back into the node state. 1.5 becomes 1, -0.25 becomes 0,
    // NaN becomes 1, and 0.4 stays as it is.
    Node& n = make(NodeType::RandIntSeq);
    auto& s = n.stateAs<RandIntSeq::State>();
    s.probabilities[0].value = 1.5f;
    s.probabilities[1].value = -0.25f;
    s.probabilities[2].value = std::numeric_limits<float>::quiet_NaN();
    s.probabilities[3].value = 0.4f;
    const NodeGUI gui = build(n);
    EXPECT_EQ(s.probabilities[0].value, 1.0f);
    EXPECT_EQ(s.probabilities[1].value, 0.0f);
    EXPECT_EQ(s.probabilities[2].value, 1.0f);
    EXPECT_EQ(s.probabilities[3].value, 0.4f);
    EXPECT_EQ(gui.widgets[2].value.ptr, &s.probabilities[2]);
}

// Each step button knows its step and the node's step counter, so exactly the
// playing step is lit; "Steps" is modulated through the input "Steps".
TEST_F(ControlPanels, SequencerStepButtonsFollowThePlayingStep) {
    // Each step button carries its number k, a pointer to current_step and a false reset_value.
    // The fourth input, after Clock, Root and Reset, is the one that modulates num_steps.
    Node& n = make(NodeType::Sequencer);
    auto& s = n.stateAs<Sequencer::State>();
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 33u);
    for (uint64_t k = 0; k < 16; ++k) {
        const SelectButtonConfig& c = gui.widgets[k].config.select_button;
        EXPECT_EQ(c.number, k);
        EXPECT_EQ(c.current, &s.current_step);
        EXPECT_FALSE(c.reset_value);
    }
    EXPECT_TRUE(s.num_steps.has_mod_input);
    EXPECT_EQ(s.num_steps.mod_input, 3);
    EXPECT_EQ(n.inputs.size(), 4u);
}

// Types that share a panel get identical ones.
TEST_F(ControlPanels, SharedPanelsAreTheSame) {
    // Only the box size and each port's name and position are compared. These groups have no
    // widgets, and the first member is also compared with itself.
    for (const auto& group : {std::vector<NodeType>{NodeType::OrGate, NodeType::AndGate, NodeType::XorGate,
                                                    NodeType::NorGate, NodeType::NandGate},
                              std::vector<NodeType>{NodeType::Add, NodeType::Subtract, NodeType::Multiply,
                                                    NodeType::Divide}}) {
        const NodeGUI first = build(make(group[0]));
        for (NodeType t : group) {
            const NodeGUI g = build(make(t));
            EXPECT_EQ(g.width, first.width) << nodeTypeName(t);
            EXPECT_EQ(g.height, first.height) << nodeTypeName(t);
            ASSERT_EQ(g.ports.size(), first.ports.size()) << nodeTypeName(t);
            for (size_t i = 0; i < g.ports.size(); ++i) {
                EXPECT_STREQ(g.ports[i].name, first.ports[i].name);
                EXPECT_EQ(g.ports[i].position, first.ports[i].position);
            }
        }
    }
}

}  // namespace
}  // namespace vt
