#pragma once
// Random signals drawn from the shared random source: coloured noise, Perlin
// noise and a clocked random hold.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace Noise {
// The colours by value; any other value plays white noise.
inline constexpr const char* kNoiseTypeNames[] = {"White", "Pink", "Brown"};
struct State {
    int32_t noise_type = 0;
    std::array<float, 7> pink = {};  // the pink filter's memories b0..b6
    float brown = 0;                 // the brown integrator
};
inline constexpr PortDesc ports[] = {audioOutPort("Audio", 0), outPort("Ctrl", 2, PortKind::Control)};
inline constexpr FieldDesc fields[] = {field<&State::noise_type>("noise_type")};
inline constexpr ParamDesc knobs[] = {dropdown("noise_type", kNoiseTypeNames, {1, 1, 3, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Noise, "Noise generator with white, pink, and brown noise types", ports, fields, knobs,
    {.process = process});
}  // namespace Noise

namespace PerlinNoise {
struct State {
    double time = 0;  // position along the noise line
    ModParam speed = ModParam::make(0.2f, 0.01f, 5, 0.2f, 2);  // noise units per second
    ModParam scale = ModParam::make(1, 0.1f, 10, 1);
    ModParam amplitude = ModParam::make(1, 0, 1, 1);
    IntModParam octaves = IntModParam::make(3, 1, 8, 3);
    ModParam persistence = ModParam::make(0.5f, 0.1f, 0.9f, 0.5f);
};
inline constexpr PortDesc ports[] = {outPort("Out", 3, PortKind::Control)};
inline constexpr FieldDesc fields[] = {
    field<&State::speed>("speed"),   field<&State::scale>("scale"),
    field<&State::amplitude>("amplitude"), field<&State::octaves>("octaves"),
    field<&State::persistence>("persistence"),
};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 1, 2, 2}, "Speed").modulated(0),
    knob("scale", {4, 1, 2, 2}, "Scale").modulated(2),
    knob("amplitude", {7, 1, 2, 2}, "Amount").modulated(4),
    intKnob("octaves", {1, 5, 2, 2}, "Octaves"),
    knob("persistence", {4, 5, 2, 2}, "Detail"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::PerlinNoise, "Generates smooth Perlin noise control signals", ports, fields, knobs,
    {.process = process});
}  // namespace PerlinNoise

namespace DiscreteRandom {
struct State {
    float held = 0;
    uint8_t prev_clock = 0;  // the clock's level at the previous frame
};
inline constexpr PortDesc ports[] = {inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
                                     outPort("Out", 1, PortKind::Control)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::DiscreteRandom, "On each clock trigger, outputs and holds a random value from -1 to 1",
                    ports, {}, {}, {.process = process});
}  // namespace DiscreteRandom

}  // namespace vt
