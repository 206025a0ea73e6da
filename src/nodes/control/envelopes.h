#pragma once
// Envelope generators: ADSR (held by a gate), AD (a one-shot started by a
// rising trigger), VCAADSR (the ADSR with a built-in stereo amplifier and a
// velocity input), and the curved ADSR2, AD2 and AR, whose segments bend and
// whose parameters the panel edits in one envelope editor. The stage machines
// live in nodes/common/envelope.h.
#include <cstdint>

#include "nodes/common/envelope.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/view_records.h"

namespace vt {

// Stage times in seconds and the sustain level; the lower bounds keep every
// time above zero and the sustain above silence.
constexpr ModParam stageTimeParam(float seconds, float skew = 1) {
    return ModParam::make(seconds, kMinStageTime, 10, seconds, skew);
}
constexpr ModParam sustainParam(float level) { return ModParam::make(level, kMinStageTime, 1, level); }
constexpr ModParam curveParam() { return ModParam::make(0, -1, 1, 0); }

// A parameter edited in the envelope editor rather than by a knob of its own.
constexpr ParamDesc editorParam(const char* key, const char* label) {
    ParamDesc p;
    p.key = key;
    p.label = label;
    return p;
}

namespace ADSR {
struct State {
    ModParam attack_time = stageTimeParam(0.5f);
    ModParam decay_time = stageTimeParam(2.5f);
    ModParam sustain_level = sustainParam(0.8f);
    ModParam release_time = stageTimeParam(2);
    float interpolation_time = 0.05f;  // seconds of crossfade at every stage change
    EnvelopeRun env;
};
inline constexpr PortDesc ports[] = {
    inPort("Gate", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Env", 1, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),   field<&State::decay_time>("decay_time"),
    field<&State::sustain_level>("sustain_level"), field<&State::release_time>("release_time"),
    field<&State::interpolation_time>("interpolation_time"),
};
inline constexpr ParamDesc knobs[] = {
    knob("attack_time", {1, 1, 2, 2}, "A").modulated(0),
    knob("decay_time", {4, 1, 2, 2}, "D").modulated(2),
    knob("sustain_level", {7, 1, 2, 2}, "S").modulated(3),
    knob("release_time", {10, 1, 2, 2}, "R").modulated(4),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ADSR, "ADSR envelope generator with modulatable attack, decay, sustain, and release", ports, fields,
    knobs, {.process = process});
}  // namespace ADSR

namespace AD {
struct State {
    ModParam attack_time = stageTimeParam(0.01f, 2);
    ModParam decay_time = stageTimeParam(0.1f, 2);
    EnvelopeRun env;
    uint8_t prev_gate = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Trig", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Env", 1, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),
    field<&State::decay_time>("decay_time"),
};
inline constexpr ParamDesc knobs[] = {
    knob("attack_time", {1, 1, 2, 2}, "A").modulated(0),
    knob("decay_time", {4, 1, 2, 2}, "D").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::AD, "Attack-Decay envelope generator triggered by gate input", ports, fields, knobs,
    {.process = process});
}  // namespace AD

namespace VCAADSR {
struct State {
    ModParam attack_time = stageTimeParam(0.01f, 2);
    ModParam decay_time = stageTimeParam(0.15f, 2);
    ModParam sustain_level = sustainParam(0.8f);
    ModParam release_time = stageTimeParam(0.2f, 2);
    float interpolation_time = 0.02f;
    EnvelopeRun env;
    uint8_t prev_gate = 0;
};
inline constexpr PortDesc ports[] = {
    audioInPort("In", 1),
    inPort("Gate", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Vel", 0, PortKind::Control, PortRole::Control),
    audioOutPort("Out", 1),
    outPort("Env", 0, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),   field<&State::decay_time>("decay_time"),
    field<&State::sustain_level>("sustain_level"), field<&State::release_time>("release_time"),
    field<&State::interpolation_time>("interpolation_time"),
};
inline constexpr ParamDesc knobs[] = {
    knob("attack_time", {1, 1, 2, 2}, "A").modulated(3),
    knob("decay_time", {4, 1, 2, 2}, "D").modulated(4),
    knob("sustain_level", {7, 1, 2, 2}, "S").modulated(5),
    knob("release_time", {10, 1, 2, 2}, "R").modulated(6),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::VCAADSR, "ADSR envelope with built-in VCA and optional velocity input", ports, fields, knobs,
    {.process = process});
}  // namespace VCAADSR

namespace ADSR2 {
struct State {
    ModParam attack_time = stageTimeParam(0.5f);
    ModParam decay_time = stageTimeParam(2.5f);
    ModParam sustain_level = sustainParam(0.8f);
    ModParam release_time = stageTimeParam(2);
    ModParam attack_curve = curveParam();
    ModParam decay_curve = curveParam();
    ModParam release_curve = curveParam();
    float interpolation_time = 0.05f;
    EnvelopeRun env;
    float playhead = -1;  // where the editor draws the envelope, in segment units
    EnvelopeView envelope_view{};  // the panel's editor, pointed at the fields above
};
inline constexpr PortDesc ports[] = {
    inPort("Gate", 3, PortKind::Gate, PortRole::GateClock),
    outPort("Env", 3, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),
    field<&State::decay_time>("decay_time"),
    field<&State::sustain_level>("sustain_level"),
    field<&State::release_time>("release_time"),
    field<&State::attack_curve>("attack_curve"),
    field<&State::decay_curve>("decay_curve"),
    field<&State::release_curve>("release_curve"),
    field<&State::interpolation_time>("interpolation_time"),
};
inline constexpr ParamDesc knobs[] = {
    editorParam("attack_time", "A").modulated(0),   editorParam("decay_time", "D").modulated(2),
    editorParam("sustain_level", "S").modulated(4), editorParam("release_time", "R").modulated(6),
    editorParam("attack_curve", "A Curve"),         editorParam("decay_curve", "D Curve"),
    editorParam("release_curve", "R Curve"),
};
void process(Node* node);
// Points the envelope editor at the node's parameters and playhead.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::envelope_view>(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, {0.5f, 0.5f, 13, 6.5f}),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::ADSR2, "Visual ADSR envelope with adjustable curves",
                                                     ports, fields, knobs, {.process = process, .setup_gui = setupGUI})
        .withPanel(panel);
}  // namespace ADSR2

namespace AD2 {
struct State {
    ModParam attack_time = stageTimeParam(0.01f);
    ModParam decay_time = stageTimeParam(0.3f);
    ModParam attack_curve = curveParam();
    ModParam decay_curve = curveParam();
    // Stand-ins for the segments an AD lacks, so that the envelope editor can
    // treat every shape as an ADSR. Never saved, never read by processing.
    ModParam fixed_sustain = ModParam::make(0, 0, 1, 0);
    ModParam fixed_release_time = ModParam::make(0, 0, 10, 0);
    ModParam fixed_release_curve = curveParam();
    EnvelopeRun env;
    float playhead = -1;
    uint8_t prev_gate = 0;
    EnvelopeView envelope_view{};
};
inline constexpr PortDesc ports[] = {
    inPort("Trig", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Env", 2, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),
    field<&State::decay_time>("decay_time"),
    field<&State::attack_curve>("attack_curve"),
    field<&State::decay_curve>("decay_curve"),
};
inline constexpr ParamDesc knobs[] = {
    editorParam("attack_time", "A").modulated(0),
    editorParam("decay_time", "D").modulated(4),
    editorParam("attack_curve", "A Curve"),
    editorParam("decay_curve", "D Curve"),
};
void process(Node* node);
// Points the envelope editor at the node's parameters and playhead.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::envelope_view>(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, {0.5f, 0.5f, 11, 5.5f}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::AD2, "One-shot attack-decay envelope with visual curves", ports, fields, knobs,
                    {.process = process, .setup_gui = setupGUI})
        .withPanel(panel);
}  // namespace AD2

namespace AR {
struct State {
    ModParam attack_time = stageTimeParam(0.1f);
    ModParam release_time = stageTimeParam(0.3f);
    ModParam attack_curve = curveParam();
    ModParam release_curve = curveParam();
    // Stand-ins for the segments an AR lacks (see AD2).
    ModParam fixed_decay_time = ModParam::make(0, 0, 10, 0);
    ModParam fixed_sustain = ModParam::make(1, 0, 1, 1);
    ModParam fixed_decay_curve = curveParam();
    EnvelopeRun env;
    float playhead = -1;
    EnvelopeView envelope_view{};
};
inline constexpr PortDesc ports[] = {
    inPort("Gate", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Env", 2, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::attack_time>("attack_time"),
    field<&State::release_time>("release_time"),
    field<&State::attack_curve>("attack_curve"),
    field<&State::release_curve>("release_curve"),
};
inline constexpr ParamDesc knobs[] = {
    editorParam("attack_time", "A").modulated(0),
    editorParam("release_time", "R").modulated(4),
    editorParam("attack_curve", "A Curve"),
    editorParam("release_curve", "R Curve"),
};
void process(Node* node);
// Points the envelope editor at the node's parameters and playhead.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::envelope_view>(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, {0.5f, 0.5f, 11, 5.5f}),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::AR, "Attack-release envelope with gate hold", ports,
                                                     fields, knobs, {.process = process, .setup_gui = setupGUI})
        .withPanel(panel);
}  // namespace AR

}  // namespace vt
