#pragma once
// Note streams from gates and back: note streams built from a gate with a
// pitch and a velocity (one voice, up to 16 voices, or 16 drum pads), the
// sounding notes and the note-on pulses of a stream as lists, and a stream
// whose note-on velocities are pulled toward a target. Every event these
// types make carries the graph's own channel.
#include <array>
#include <cstddef>
#include <cstdint>

#include "nodes/common/lists.h"
#include "nodes/common/node_description.h"

namespace vt {

// The gate edge memory of one gate-pitch-velocity voice.
struct GateVoice {
    uint8_t prev_gate = 0;
    uint8_t last_note = 0;
    uint8_t sounding = 0;  // last_note was started and not ended since
};

namespace NoteMaker {
struct State {
    GateVoice voice{};
};
inline constexpr PortDesc ports[] = {
    inPort("Gate", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Pitch", 2, PortKind::Integer, PortRole::Pitch),
    inPort("Vel", 0, PortKind::Control, PortRole::Control),
    outPort("Notes", 1, PortKind::Note),
};
void process(Node* node);
void pause(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::NoteMaker, "Creates a note stream from gate, pitch and velocity signals", ports, {},
                    {}, {.process = process, .pause = pause});
}  // namespace NoteMaker

namespace PolyNoteMaker {
constexpr size_t kVoices = 16;
struct State {
    IntModParam voice_count = IntModParam::make(4, 1, 16, 4);
    std::array<GateVoice, kVoices> voices{};
};
// Per voice its gate, pitch and velocity inputs, then the "Notes" output; the
// panel shows the inputs of the voices in use.
constexpr std::array<PortDesc, 3 * kVoices + 1> makePorts() {
    std::array<PortDesc, 3 * kVoices + 1> p{};
    for (size_t j = 0; j < kVoices; ++j) {
        const auto at = static_cast<float>(3 * j);
        PortDesc g = inPort("G", at, PortKind::Gate, PortRole::GateClock);
        PortDesc pitch = inPort("P", at + 1, PortKind::Integer, PortRole::Pitch);
        PortDesc v = inPort("V", at + 2, PortKind::Control, PortRole::Control);
        g.visible = pitch.visible = v.visible = j < 4;
        p[3 * j] = g;
        p[3 * j + 1] = pitch;
        p[3 * j + 2] = v;
    }
    p[3 * kVoices] = outPort("Notes", 5, PortKind::Note);
    return p;
}
inline constexpr auto ports = makePorts();
inline constexpr FieldDesc fields[] = {field<&State::voice_count>("voice_count")};
inline constexpr ParamDesc knobs[] = {intKnob("voice_count", {1.5f, 1, 2, 2}, "Voices").unbound()};
void process(Node* node);
void pause(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
Error setupGui(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::PolyNoteMaker, "Creates a note stream from multiple gate/pitch/velocity voice inputs", ports, fields,
    knobs, {.process = process, .pause = pause, .gui_ports = guiPorts, .setup_gui = setupGui});
}  // namespace PolyNoteMaker

namespace DrumRackGatePack {
constexpr size_t kPads = 16;
constexpr uint8_t kFirstNote = 60;
struct State {
    std::array<uint8_t, kPads> prev_gates{};
};
inline constexpr const char* kPadNames[kPads] = {"C4", "C#4", "D4", "D#4", "E4",  "F4",  "F#4", "G4",
                                                 "G#4", "A4", "A#4", "B4", "C5", "C#5", "D5",  "D#5"};
constexpr std::array<PortDesc, kPads + 1> makePorts() {
    std::array<PortDesc, kPads + 1> p{};
    for (size_t i = 0; i < kPads; ++i)
        p[i] = inPort(kPadNames[i], static_cast<float>(i), PortKind::Gate, PortRole::GateClock);
    p[kPads] = outPort("Notes", 8, PortKind::Note);
    return p;
}
inline constexpr auto ports = makePorts();
void process(Node* node);
void pause(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::DrumRackGatePack, "Convert 16 gate inputs into a note stream for Drum Rack", ports,
                    {}, {}, {.process = process, .pause = pause});
}  // namespace DrumRackGatePack

namespace NotesToPitches {
constexpr size_t kSlots = kListLanes;
struct NoteSlot {
    uint32_t stamp = 0;
    uint8_t note = 0;
    uint8_t channel = 0;
    uint8_t active = 0;
};
struct State {
    ElementBuffers element_buffers{};
    std::array<NoteSlot, kSlots> slots{};
    uint32_t note_counter = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 0, PortKind::Note),
    outPort("Pitches", 0, PortKind::IntegerList),
};
void process(Node* node);
// Also what a lost Notes source does: every held note let go.
void pause(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::NotesToPitches, "Extracts active pitches from a note stream into a pitch list", ports,
                    {}, {}, {.process = process, .pause = pause, .release = release, .end_notes = pause, .setup = setup});
}  // namespace NotesToPitches

namespace NotesToGates {
constexpr size_t kLanes = kListLanes;
struct State {
    ElementBuffers element_buffers{};
    std::array<int32_t, kLanes> pulse_left{};
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 0, PortKind::Note),
    outPort("Gates", 0, PortKind::GateList),
};
void process(Node* node);
void pause(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::NotesToGates, "Outputs a gate pulse per note-on, one gate per voice in order", ports,
                    {}, {}, {.process = process, .pause = pause, .release = release, .setup = setup});
}  // namespace NotesToGates

namespace VelocityNormalizer {
struct State {
    ModParam velocity = ModParam::make(100.0f / 127.0f, 0, 1, 100.0f / 127.0f);
    ModParam amount = ModParam::make(1, 0, 1, 1);
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 1, PortKind::Note),
    outPort("Notes", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {field<&State::velocity>("velocity"), field<&State::amount>("amount")};
inline constexpr ParamDesc knobs[] = {knob("velocity", {1, 1, 2, 2}, "Vel"), knob("amount", {4, 1, 2, 2}, "Amt")};
// The velocity a note-on of velocity v leaves with: moved toward `target`
// (0-127) by `amount`, held to 1..127.
uint8_t normalized(float target, float amount, uint8_t v);
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::VelocityNormalizer, "Normalizes note velocities toward a target value", ports, fields,
                    knobs, {.process = process});
}  // namespace VelocityNormalizer

}  // namespace vt
