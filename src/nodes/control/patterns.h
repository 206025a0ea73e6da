#pragma once
// Euclidean, Shift Register, Weighted Random and Note Looper: types that make
// or keep patterns — evenly spread hits, snapshots of a list, a weighted
// choice of values, a recorded note stream played in a loop.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"

namespace vt {

namespace Euclidean {
constexpr size_t kMaxSteps = 32;
struct State {
    IntModParam steps = IntModParam::make(8, 1, 32, 8);
    IntModParam hits = IntModParam::make(3, 0, 32, 3);
    IntModParam rotation = IntModParam::make(0, 0, 31, 0);
    uint64_t position = 0;
    int32_t cached_steps = -1;  // what `pattern` was last built from
    int32_t cached_hits = -1;
    int32_t cached_rotation = -1;
    uint8_t prev_clock = 0;
    std::array<uint8_t, kMaxSteps> pattern{};
};
inline constexpr PortDesc ports[] = {
    inPort("Clk", 0, PortKind::Gate, PortRole::GateClock),
    inPort("Rst", 2, PortKind::Gate, PortRole::Reset),
    outPort("Out", 1, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {
    field<&State::steps>("steps"),
    field<&State::hits>("hits"),
    field<&State::rotation>("rotation"),
};
inline constexpr ParamDesc knobs[] = {
    intKnob("steps", {1, 1, 2, 2}, "Steps").modulated(1),
    intKnob("hits", {4, 1, 2, 2}, "Hits").modulated(3),
    intKnob("rotation", {7, 1, 2, 2}, "Rot").modulated(5),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Euclidean, "Euclidean rhythm generator — distributes hits evenly across steps", ports,
                    fields, knobs, {.process = process});
}  // namespace Euclidean

namespace ShiftReg {
constexpr size_t kStages = 8;
// The lanes of a list as sampled: which element buffers it named.
struct ListSnapshot {
    std::array<uint64_t, kListLanes> lanes{};
    uint8_t count = 0;
};
struct State {
    IntModParam num_steps = IntModParam::make(2, 1, 8, 1);
    std::array<ListSnapshot, kStages> snapshots{};
    int32_t position = 0;
    uint8_t prev_up = 0;
    uint8_t prev_down = 0;
    uint8_t prev_rand = 0;
    uint8_t prev_reset = 0;
    uint8_t prev_smpl = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Up", 0, PortKind::Gate, PortRole::GateClock),
    inPort("Down", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Rand", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 3, PortKind::Gate, PortRole::Reset),
    inPort("Smpl", 4, PortKind::Gate, PortRole::GateClock),
    inPort("Input", 6, PortKind::Generic),
    outPort("", 0, PortKind::Generic), outPort("", 1, PortKind::Generic), outPort("", 2, PortKind::Generic),
    outPort("", 3, PortKind::Generic), outPort("", 4, PortKind::Generic), outPort("", 5, PortKind::Generic),
    outPort("", 6, PortKind::Generic), outPort("", 7, PortKind::Generic),
};
inline constexpr FieldDesc fields[] = {field<&State::num_steps>("num_steps")};
inline constexpr ParamDesc knobs[] = {intKnob("num_steps", {1.5f, 1, 2, 2}, "Steps").modulated(7)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ShiftReg, "Shift register that cycles list snapshots through multiple outputs on each clock", ports,
    fields, knobs, {.process = process});
}  // namespace ShiftReg

namespace RandIntSeq {
constexpr size_t kChoices = 12;
constexpr std::array<IntModParam, kChoices> valuesByIndex() {
    std::array<IntModParam, kChoices> v{};
    for (size_t k = 0; k < kChoices; ++k) {
        const auto x = static_cast<int32_t>(k);
        v[k] = IntModParam::make(x, 0, 127, x);
    }
    return v;
}
constexpr std::array<ModParam, kChoices> equalWeights() {
    std::array<ModParam, kChoices> w{};
    for (ModParam& p : w) p = ModParam::make(1, 0, 1, 1);
    return w;
}
struct State {
    std::array<ModParam, kChoices> probabilities = equalWeights();  // the weights, 0..1
    std::array<IntModParam, kChoices> values = valuesByIndex();
    int16_t current_value = 0;
    uint8_t prev_clock = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 3, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 3, PortKind::Integer),
};
inline constexpr FieldDesc fields[] = {
    field<&State::probabilities>("probabilities"),
    field<&State::values>("values"),
};
// A weight fader over each value's knob; neither is an inspector row.
inline constexpr auto knobs = [] {
    std::array<ParamDesc, 2 * kChoices> k{};
    for (uint16_t i = 0; i < kChoices; ++i) {
        const float x = 1.6f * i;
        k[i] = fader("probabilities", {1 + x, 1, 1, 3.5f}, "", kFaderShowLabel | kFaderVertical).ofElement(i).unbound();
        k[kChoices + i] = intKnob("values", {0.8f + x, 6, 1.2f, 1.2f}).ofElement(i).unbound();
    }
    return k;
}();
void process(Node* node);
// Holds every weight to 0..1 before its fader shows it (a file may hold any number).
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RandIntSeq, "Outputs a weighted random integer value on each clock trigger", ports,
                    fields, knobs, {.process = process, .setup_gui = setupGUI});
}  // namespace RandIntSeq

namespace NoteLooper {
constexpr size_t kMaxEvents = 1024;
inline constexpr const char* kModeNames[] = {"Overdub", "Replace"};
// Bit 0 recording, bit 1 playing.
enum LooperState : uint8_t { Idle = 0, Recording = 1, Playing = 2, Overdubbing = 3 };
// A recorded event: frames from the loop's start, then the event's bytes
// after its frame offset (kind, note, and the two payload bytes).
struct LoopEvent {
    uint64_t time = 0;
    uint8_t flags = 0;
    uint8_t note = 0;
    uint8_t byte4 = 0;
    uint8_t byte5 = 0;
};
struct State {
    IntModParam mode = IntModParam::make(0, 0, 1, 0);  // 0 "Overdub", 1 "Replace"
    std::array<LoopEvent, kMaxEvents> events{};
    uint64_t loop_length = 0;  // frames; 0: no loop
    uint64_t record_pos = 0;   // frames recorded in the first pass
    uint64_t play_pos = 0;
    uint32_t event_count = 0;
    uint8_t looper_state = Idle;
    uint8_t prev_rec = 0;
    uint8_t prev_play = 0;
    uint8_t prev_clear = 0;
    uint8_t prev_sync = 0;
    uint8_t rec_pending = 0;
    uint8_t play_pending = 0;
    uint8_t clear_pending = 0;
    bool rec_lamp = false;  // the panel's lamps "Rec", "Play" and "Loop"
    bool play_lamp = false;
    bool has_loop = false;
    std::array<uint8_t, 128> sounding_notes{};  // 1 when the last event played back for the note was a note-on
};
inline constexpr PortDesc ports[] = {
    inPort("Notes In", 1, PortKind::Note),
    inPort("Rec", 3, PortKind::Gate, PortRole::GateClock),
    inPort("Play", 4, PortKind::Gate, PortRole::GateClock),
    inPort("Clear", 5, PortKind::Gate, PortRole::GateClock),
    inPort("Sync", 6, PortKind::Gate, PortRole::GateClock),
    outPort("Notes Out", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {field<&State::mode>("mode")};
inline constexpr ParamDesc knobs[] = {dropdown("mode", kModeNames, {1.5f, 1, 5, 2}, "Mode").unbound()};
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(view<&State::rec_lamp>(WidgetKind::Led, ValueTag::Bool, {1.5f, 5, 1, 1}, "Rec"),
                        ledColor<255, 60, 60>),
             0),
    placedAt(configured(view<&State::play_lamp>(WidgetKind::Led, ValueTag::Bool, {3.5f, 5, 1, 1}, "Play"),
                        ledColor<60, 255, 60>),
             1),
    placedAt(configured(view<&State::has_loop>(WidgetKind::Led, ValueTag::Bool, {5.5f, 5, 1, 1}, "Loop"),
                        ledColor<60, 120, 255>),
             2),
};
void process(Node* node);
void pause(Node* node);
void endNotes(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::NoteLooper, "Records note events and plays them back in a loop", ports, fields, knobs,
                    {.process = process, .pause = pause, .end_notes = endNotes})
        .withPanel(panel);
}  // namespace NoteLooper

}  // namespace vt
