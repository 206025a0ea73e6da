#pragma once
// Clocked step sequencers: Sequencer (16 switched steps with pitch offsets;
// gate, pitch and notes out), MatrixSequencer (an 8 x 8 grid of pitch
// offsets walked by four direction gates) and ControlSequencer (16 control
// values). Each starts at step 0 and advances before it plays, so the first
// clock rise plays step 1. Unconnected clock, reset and root inputs follow
// the global buffers.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/view_records.h"

namespace vt {

namespace Sequencer {
constexpr size_t kSteps = 16;
constexpr uint8_t kStepsInput = 3;
struct State {
    std::array<BoolParam, kSteps> steps{};
    std::array<IntModParam, kSteps> pitches = [] {
        std::array<IntModParam, kSteps> a{};
        a.fill(IntModParam::make(0, -24, 24, 0));
        return a;
    }();
    IntModParam num_steps = IntModParam::make(16, 2, 16, 16).withMod(kStepsInput);  // "Steps" adds to it
    uint64_t current_step = 0;
    uint64_t pitch_step = 0;  // the last step that fired, whose pitch "Pitch" holds
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
    uint8_t note_on = 0;  // a note-on went out and its note-off not yet
    uint8_t last_note = 0;
    uint8_t off_pending = 0;  // a note held when the transport paused, ended at the next block
    uint8_t off_note = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 3, PortKind::Gate, PortRole::GateClock),
    inPort("Root", 2, PortKind::Integer, PortRole::Pitch),
    inPort("Reset", 1, PortKind::Gate, PortRole::Reset),
    outPort("Gate", 3, PortKind::Gate, PortRole::GateClock),
    outPort("Pitch", 2, PortKind::Integer, PortRole::Pitch),
    outPort("Notes", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {
    field<&State::steps>("steps"),
    field<&State::pitches>("pitches"),
    field<&State::num_steps>("num_steps"),
};
// The step switches in a row, the pitch knobs below them and "Steps" at the
// left, whose input "Steps" (after Clock, Root and Reset) adds to it. None is
// an inspector row.
inline constexpr auto knobs = [] {
    std::array<ParamDesc, 2 * kSteps + 1> k{};
    for (uint16_t i = 0; i < kSteps; ++i) {
        k[i] = selectButton("steps", {3.75f + 1.5f * i, 4, 1, 1}).ofElement(i).unbound();
        k[kSteps + i] = intKnob("pitches", {3.6f + 1.5f * i, 2, 1.3f, 1.3f}).ofElement(i).unbound();
    }
    k[2 * kSteps] = intKnob("num_steps", {1, 2.5f, 2, 2}, "Steps").modulated(4).modNamed("Steps").unbound();
    return k;
}();
void process(Node* node);
void pause(Node* node);
// Hands the step switches the node's step counter.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Sequencer, "16-step note sequencer with pitch and gate outputs", ports, fields, knobs,
                    {.process = process, .pause = pause, .setup_gui = setupGUI});
}  // namespace Sequencer

namespace MatrixSequencer {
constexpr size_t kSide = 8;
constexpr size_t kCells = kSide * kSide;  // cell (x, y) is x * 8 + y
struct State {
    std::array<IntModParam, kCells> pitches = [] {
        std::array<IntModParam, kCells> a{};
        a.fill(IntModParam::make(0, -24, 24, 0));
        return a;
    }();
    uint64_t current_x = 0;  // column, 0..7
    uint64_t current_y = 0;  // row, 0..7
    uint8_t prev_left = 0, prev_right = 0, prev_up = 0, prev_down = 0, prev_hrst = 0, prev_vrst = 0;
    std::array<bool, kCells> cell_lamps{};  // the current cell's lamp
    std::array<uint8_t, 4> lamp_color = {254, 128, 25, 255};
};
inline constexpr PortDesc ports[] = {
    inPort("Left", 10, PortKind::Gate, PortRole::GateClock),
    inPort("Right", 12, PortKind::Gate, PortRole::GateClock),
    inPort("Up", 6, PortKind::Gate, PortRole::GateClock),
    inPort("Down", 8, PortKind::Gate, PortRole::GateClock),
    inPort("Root", 2, PortKind::Integer, PortRole::Pitch),
    inPort("HRst", 4, PortKind::Gate, PortRole::Reset),
    inPort("VRst", 0, PortKind::Gate, PortRole::Reset),
    outPort("Pitch", 9, PortKind::Integer, PortRole::Pitch),
};
inline constexpr FieldDesc fields[] = {
    field<&State::pitches>("pitches"),
    field<&State::current_x>("current_x").requiredKey(),
    field<&State::current_y>("current_y").requiredKey(),
};
// Column x, row y: the pitch knob of cell 8 x + y with the cell's lamp lying
// on it, knob and lamp in pairs.
constexpr PanelRect cellRect(size_t cell) {
    return {2.0f * static_cast<float>(cell / kSide) + 1, 2.0f * static_cast<float>(cell % kSide) + 1, 1.2f, 1.2f};
}
inline constexpr auto knobs = [] {
    std::array<ParamDesc, kCells> k{};
    for (uint16_t i = 0; i < kCells; ++i) k[i] = intKnob("pitches", cellRect(i)).ofElement(i).unbound();
    return k;
}();
// The lamps take the node's colour as the panel finds it.
void configureLamp(WidgetConfig& c, void* state);
inline constexpr auto panel = [] {
    std::array<PanelWidgetDesc, kCells> p{};
    for (uint8_t i = 0; i < kCells; ++i)
        p[i] = placedAt(configured(viewOfElement<&State::cell_lamps>(WidgetKind::Led, ValueTag::Bool, cellRect(i), i),
                                   configureLamp),
                        static_cast<uint8_t>(2 * i + 1));
    return p;
}();
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::MatrixSequencer, "8x8 matrix sequencer with gravity-based step movement", ports, fields,
                    knobs, {.process = process})
        .withPanel(panel);
}  // namespace MatrixSequencer

namespace ControlSequencer {
constexpr size_t kSteps = 16;
struct State {
    IntModParam num_steps = IntModParam::make(16, 2, 16, 16);
    BoolParam bipolar_range = BoolParam::make(true, true);
    std::array<float, kSteps> values{};  // each -1..1
    StepView step_view{};  // the panel's step row over `values`
    uint64_t current_step = 0;
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 4, PortKind::Gate, PortRole::Reset),
    outPort("Out", 2, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {
    field<&State::values>("values"),
    field<&State::num_steps>("num_steps"),
    field<&State::bipolar_range>("bipolar_range"),
};
inline constexpr ParamDesc knobs[] = {intKnob("num_steps", {10, 1, 2, 2}, "Steps").unbound()};
void process(Node* node);
// Points the step row at the 16 values; it edits all of them in -1..1,
// whatever the node plays.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
void configureSteps(WidgetConfig& c, void* state);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(view<&State::step_view>(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}),
                        configureSteps),
             0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ControlSequencer, "16-step control signal sequencer with switchable range (0-1 or -1 to 1)", ports,
    fields, knobs, {.process = process, .setup_gui = setupGUI}).withPanel(panel);
}  // namespace ControlSequencer

}  // namespace vt
