#pragma once
// Random rhythm generators, drawing from the shared random source:
// RandomTrigger routes each gate to A or B by a probability, RandomClock fires
// at random intervals, RhythmMutator releases queued triggers on clock beats
// thinned, accented and ratcheted by chance, Humanizer delays each gate by a
// random amount.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace RandomTrigger {
struct State {
    ModParam probability = ModParam::make(50, 0, 100, 50);  // percent of gates that go to A
    uint8_t prev_trigger = 0;
    uint8_t out_a = 0;
    uint8_t out_b = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Trigger", 1, PortKind::Gate, PortRole::GateClock),
    outPort("A", 0, PortKind::Gate, PortRole::GateClock),
    outPort("B", 2, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::probability>("probability")};
inline constexpr ParamDesc knobs[] = {knob("probability", {1.5f, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RandomTrigger, "Bernoulli gate: routes each trigger to A or B based on probability",
                    ports, fields, knobs, {.process = process});
}  // namespace RandomTrigger

namespace RandomClock {
struct State {
    ModParam min_time = ModParam::make(0.1f, 0.01f, 10, 0.1f);  // seconds
    ModParam max_time = ModParam::make(1, 0.01f, 10, 1);
    ModParam gate_length = ModParam::make(0.01f, 0.001f, 0.5f, 0.01f);
    uint32_t countdown = 0;  // frames until the next trigger; drawn when the node is made
    uint32_t gate_remaining = 0;
};
inline constexpr PortDesc ports[] = {outPort("Out", 1, PortKind::Gate, PortRole::GateClock)};
inline constexpr FieldDesc fields[] = {
    field<&State::min_time>("min_time"),
    field<&State::max_time>("max_time"),
    field<&State::gate_length>("gate_length"),
};
inline constexpr ParamDesc knobs[] = {
    knob("min_time", {1, 1, 2, 2}, "Min").modulated(1),
    knob("max_time", {4, 1, 2, 2}, "Max").modulated(2),
    knob("gate_length", {7, 1, 2, 2}, "Gate").modulated(3),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RandomClock, "Generates triggers at random intervals between min and max time", ports,
                    fields, knobs, {.process = process, .setup = setup});
}  // namespace RandomClock

namespace RhythmMutator {
struct State {
    ModParam density = ModParam::make(0.7f, 0, 1, 0.7f);
    ModParam chaos = ModParam::make(0.3f, 0, 1, 0.3f);
    int32_t out_remaining = 0;      // frames the "Out" pulse stays high
    int32_t accent_remaining = 0;   // frames the "Accent" pulse stays high
    int32_t ratchet_countdown = -1;  // frames until a ratchet pulse; -1 none
    int32_t since_clock = 0;        // frames since the last clock rise
    uint32_t clock_period = 22050;  // measured, in frames
    uint16_t pending = 0;           // trigger rises waiting for a clock rise
    uint8_t prev_trigger = 0;
    uint8_t prev_clock = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Trigger In", 0, PortKind::Gate, PortRole::GateClock),
    inPort("Clock In", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Accent", 0, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::density>("density"), field<&State::chaos>("chaos")};
inline constexpr ParamDesc knobs[] = {
    knob("density", {1, 1, 2, 2}, "Density").modulated(3),
    knob("chaos", {5, 1, 2, 2}, "Chaos").modulated(4),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::RhythmMutator, "Mutates trigger patterns with clock-locked density, chaos, accents, and ratchets", ports,
    fields, knobs, {.process = process});
}  // namespace RhythmMutator

namespace Humanizer {
constexpr size_t kLine = 4096;  // frames of delay line
struct State {
    ModParam amount = ModParam::make(0.3f, 0, 1, 0.3f);
    uint64_t write_pos = 0;  // 0..4095
    uint64_t delay = 0;      // frames, drawn at each rise
    std::array<uint8_t, kLine> ring{};
    uint8_t prev_input = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("In", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 1, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::amount>("amount")};
inline constexpr ParamDesc knobs[] = {knob("amount", {1.5f, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Humanizer, "Adds random timing jitter to gate signals for a more human feel", ports,
                    fields, knobs, {.process = process});
}  // namespace Humanizer

}  // namespace vt
