#pragma once
// Voice allocation: a note stream turned into the pitch, gate and velocity
// signals that drive synthesizer voices. MonoVoice follows the latest note,
// event by event at its frame; PolyVoice spreads the notes over up to 16
// voices, applying a block's events at the block start.
#include <array>
#include <cstddef>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"

namespace vt {

namespace MonoVoice {
inline constexpr const char* kGateModeNames[] = {"Legato", "Retrig"};
struct State {
    int32_t gate_mode = 0;
    float held_velocity = 0;
    uint8_t held_note = 0;
    bool gate_high = false;
    uint8_t retrigger_countdown = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 1, PortKind::Note),
    outPort("Pitch", 2, PortKind::Integer, PortRole::Pitch),
    outPort("Gate", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Vel", 0, PortKind::Control, PortRole::Control),
};
inline constexpr FieldDesc fields[] = {enumField<&State::gate_mode>("gate_mode", kGateModeNames).outsideWrittenAs(1)};
inline constexpr ParamDesc knobs[] = {dropdown("gate_mode", kGateModeNames, {1, 3, 4, 1.5f})};
void process(Node* node);
// Also what a lost Notes source does: every held note let go.
void pause(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::MonoVoice, "Converts a note stream to gate, pitch and velocity CV signals", ports,
                    fields, knobs, {.process = process, .pause = pause, .end_notes = pause});
}  // namespace MonoVoice

namespace PolyVoice {
constexpr size_t kVoices = 16;
inline constexpr const char* kAllocNames[] = {"Robin", "Oldest", "Lowest"};
struct Slot {
    uint32_t start_order = 0;
    float held_velocity = 0;
    uint8_t held_note = 0;
    uint8_t held_channel = 0;
    bool sounding = false;
};
struct State {
    IntModParam voice_count = IntModParam::make(4, 1, 16, 4);
    IntModParam alloc_method = IntModParam::make(0, 0, 2, 0);
    uint64_t next_voice = 0;
    std::array<Slot, kVoices> slots{};
    uint32_t note_counter = 0;
};
// Input "Notes", then per voice its pitch, gate and velocity outputs; the
// panel shows the outputs of the voices in use.
constexpr std::array<PortDesc, 1 + 3 * kVoices> makePorts() {
    std::array<PortDesc, 1 + 3 * kVoices> p{};
    p[0] = inPort("Notes", 5, PortKind::Note);
    for (size_t i = 0; i < kVoices; ++i) {
        const auto at = static_cast<float>(3 * i);
        const bool shown = i < 4;
        p[1 + 3 * i] = outPort("P", at, PortKind::Integer, PortRole::Pitch, shown);
        p[2 + 3 * i] = outPort("G", at + 1, PortKind::Gate, PortRole::GateClock, shown);
        p[3 + 3 * i] = outPort("V", at + 2, PortKind::Control, PortRole::Control, shown);
    }
    return p;
}
inline constexpr auto ports = makePorts();
inline constexpr FieldDesc fields[] = {field<&State::voice_count>("voice_count"),
                                       field<&State::alloc_method>("alloc_method")};
inline constexpr ParamDesc knobs[] = {intKnob("voice_count", {2.5f, 4, 2, 2}).unbound(),
                                      dropdown("alloc_method", kAllocNames, {1, 1, 5, 2}).unbound()};
// The voices in use: voice_count held to 1..16.
size_t voicesInUse(const State& s);
void process(Node* node);
// Also what a lost Notes source does: every held note let go.
void pause(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
Error setupGui(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::PolyVoice,
                    "Polyphonic voice allocator \xE2\x80\x94 outputs gate, pitch and velocity per voice", ports,
                    fields, knobs,
                    {.process = process, .pause = pause, .gui_ports = guiPorts, .end_notes = pause, .setup_gui = setupGui});
}  // namespace PolyVoice

}  // namespace vt
