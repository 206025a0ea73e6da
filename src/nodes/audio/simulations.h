#pragma once
// Generators that simulate a small system at audio rate and output positions
// as control signals (a chaotic attractor, a double pendulum, three bodies, a
// charged particle, a ball in a stadium), each keeping a trail for its panel;
// and the gravity sequencer, whose falling balls play the pitches of a list.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/trail.h"

namespace vt {

constexpr PortDesc controlOutPort(const char* name, float position) {
    return outPort(name, position, PortKind::Control);
}

namespace GravitySequencer {
constexpr size_t kBalls = 32;
constexpr size_t kMaxPitches = 16;
struct Ball {
    uint64_t last_bounce_block = 0;
    float x = 0;  // 0 (left wall) .. 1 (right wall)
    float y = 0;  // height; the floor is at 0.05
    float vx = 0, vy = 0;  // per block
    uint32_t bounces = 0;
    uint8_t pitch_index = 0;
    bool alive = false;
};
struct State {
    ModParam gravity = ModParam::make(1, 0.1f, 3, 1);
    ModParam bounce_factor = ModParam::make(0.7f, 0.1f, 1, 0.7f);
    ModParam spawn_rate = ModParam::make(1, 0.01f, 10, 1);
    ModParam chaos = ModParam::make(0.2f, 0, 1, 0.2f);
    Ball balls[kBalls] = {};
    uint64_t last_spawn_block = 0;
    uint64_t block_count = 0;
    uint64_t pitch_count = 0;
    int32_t out_pitch = 60;
    int32_t pitches[kMaxPitches] = {};
    bool note_on = false;
    uint8_t prev_clock = 0;  // the clock at frame 0 of the previous block
    bool clock_edge = false;
};
inline constexpr PortDesc ports[] = {
    inPort("Pitches", 1, PortKind::IntegerList),
    inPort("Clock", 3, PortKind::Gate, PortRole::GateClock),
    outPort("Pitch", 2, PortKind::Integer, PortRole::Pitch),
    outPort("Gate", 4, PortKind::Gate),
};
inline constexpr FieldDesc fields[] = {
    field<&State::gravity>("gravity"),
    field<&State::bounce_factor>("bounce_factor"),
    field<&State::spawn_rate>("spawn_rate"),
    field<&State::chaos>("chaos"),
};
inline constexpr ParamDesc knobs[] = {
    knob("gravity", {1, 8, 2, 2}, "Gravity").modulated(5),
    knob("bounce_factor", {4, 8, 2, 2}, "Bounce").modulated(7),
    knob("spawn_rate", {7, 8, 2, 2}, "Rate").modulated(9),
    knob("chaos", {10, 8, 2, 2}, "Chaos").modulated(11),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::GravitySequencer, "Physics-based MIDI sequencer with falling notes", ports, fields,
                    knobs, {.process = process});
}  // namespace GravitySequencer

namespace LorenzLFO {
inline constexpr const char* kAttractorNames[] = {"Lorenz", "Rossler", "Aizawa", "Thomas",
                                                  "Halvorsen", "Sprott", "Chua",   "Duffing"};
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 4);
    ModParam amplitude = ModParam::make(1, 0, 2, 1);
    ModParam param_a = ModParam::make(10, 0.01f, 50, 10);
    ModParam param_b = ModParam::make(28, 0.01f, 50, 28);
    int32_t attractor = 0;
    double x = 0.1, y = 0, z = 0;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
    int32_t applied_attractor = 0;  // whose start values were last applied
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 2), controlOutPort("Y", 4)};
inline constexpr FieldDesc fields[] = {
    enumField<&State::attractor>("attractor", kAttractorNames),
    field<&State::speed>("speed"),
    field<&State::amplitude>("amplitude"),
    field<&State::param_a>("param_a"),
    field<&State::param_b>("param_b"),
};
// The knobs' modulation inputs are the node's four inputs, named as the knobs.
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 13, 2, 2}, "Speed").modulated(2),
    knob("amplitude", {4, 13, 2, 2}, "Amp").modulated(4),
    knob("param_a", {7, 13, 2, 2}, "A").modulated(6),
    knob("param_b", {10, 13, 2, 2}, "B").modulated(8),
    dropdown("attractor", kAttractorNames, {1, 16, 8, 1.5f}),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 3, 14, 7}),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::LorenzLFO, "Chaotic LFO with selectable attractor systems", ports, fields, knobs, {.process = process}).withPanel(panel);
}  // namespace LorenzLFO

namespace DoublePendulum {
struct State {
    ModParam speed = ModParam::make(0.02f, 0.001f, 1, 0.02f, 3);
    ModParam length = ModParam::make(0.5f, 0.1f, 0.9f, 0.5f);
    ModParam mass = ModParam::make(0.5f, 0.01f, 0.99f, 0.5f);
    // Angles from the downward vertical (radians) and angular velocities.
    struct Pendulum {
        double theta1 = 2.5, theta2 = 2.0;
        double omega1 = 0, omega2 = 0;
    } pendulum;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X1", 2), controlOutPort("Y1", 4), controlOutPort("X2", 6),
                                     controlOutPort("Y2", 8)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::length>("length"),
                                       field<&State::mass>("mass")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 14, 2, 2}, "Speed").modulated(2),
    knob("length", {4, 14, 2, 2}, "Length").modulated(4),
    knob("mass", {7, 14, 2, 2}, "Mass").modulated(6),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::DoublePendulum, "Chaotic double pendulum simulation with dual XY traces", ports, fields,
                    knobs, {.process = process}).withPanel(panel);
}  // namespace DoublePendulum

namespace ThreeBody {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    ModParam mass = ModParam::make(1, 0.1f, 3, 1);
    ModParam zoom = ModParam::make(1.5f, 0.5f, 10, 1.5f);
    ModParam boundary = ModParam::make(3, 1, 10, 3);
    // A triangle inscribed in the circle of radius 0.6, total momentum 0.
    struct Bodies {
        double x[3] = {0, -0.52, 0.52};
        double y[3] = {0.6, -0.3, -0.3};
        double vx[3] = {0.5, -0.5, 0};
        double vy[3] = {0.3, 0.3, -0.6};
    } bodies;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X1", 2), controlOutPort("Y1", 4), controlOutPort("X2", 6),
                                     controlOutPort("Y2", 8), controlOutPort("X3", 10), controlOutPort("Y3", 12)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::mass>("mass"),
                                       field<&State::zoom>("zoom"), field<&State::boundary>("boundary")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 14, 2, 2}, "Speed").modulated(2),
    knob("mass", {4, 14, 2, 2}, "Mass").modulated(4),
    knob("zoom", {7, 14, 2, 2}, "Zoom").modulated(6),
    knob("boundary", {10, 14, 2, 2}, "Bound").modulated(8),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 15, 9}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ThreeBody, "Chaotic gravitational three-body simulation with triple traces", ports,
                    fields, knobs, {.process = process}).withPanel(panel);
}  // namespace ThreeBody

namespace MagneticParticle {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    ModParam field = ModParam::make(8, 1, 20, 8);
    ModParam warp = ModParam::make(0.3f, 0, 1, 0.3f);
    struct Particle {
        double x = 0.5, y = 0;
        double vx = 0, vy = 0.3;
    } particle;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 2), controlOutPort("Y", 4)};
inline constexpr FieldDesc fields[] = {vt::field<&State::speed>("speed"), vt::field<&State::field>("field"),
                                       vt::field<&State::warp>("warp")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 14, 2, 2}, "Speed").modulated(2),
    knob("field", {4, 14, 2, 2}, "Field").modulated(4),
    knob("warp", {7, 14, 2, 2}, "Warp").modulated(6),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::MagneticParticle, "Charged particle in a varying magnetic field creating spirograph patterns", ports,
    fields, knobs, {.process = process}).withPanel(panel);
}  // namespace MagneticParticle

namespace BouncingBall {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    ModParam shape = ModParam::make(0.5f, 0, 2, 0.5f);
    ModParam gravity = ModParam::make(0, 0, 1, 0);
    struct Ball {
        double x = 0, y = 0;
        double vx = 0.5403023058681398, vy = 0.8414709848078965;  // cos 1, sin 1
    } ball;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 2), controlOutPort("Y", 4)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::shape>("shape"),
                                       field<&State::gravity>("gravity")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 14, 2, 2}, "Speed").modulated(2),
    knob("shape", {4, 14, 2, 2}, "Shape").modulated(4),
    knob("gravity", {7, 14, 2, 2}, "Gravity").modulated(6),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::BouncingBall, "Billiard ball in a stadium boundary creating geometric patterns", ports, fields, knobs,
    {.process = process}).withPanel(panel);
}  // namespace BouncingBall

}  // namespace vt
