/*
 * Each namespace describes one node type as a set of constant tables joined by its spec. The State
 * struct holds the knob values as ModParams plus the simulation's own variables. The fields table
 * names the State members that are stored, and the knobs table lays out controls that refer to
 * those fields by the same string names. nodeType binds these to the declared process function,
 * and the five simulators add a panel whose phase scope view reads the State's TrailBuffer. A
 * renamed field must be renamed in its knob too, or the knob loses its value.
 */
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

// Only the name and position vary between the simulators' outputs, so the control kind is fixed
// here.
constexpr PortDesc controlOutPort(const char* name, float position) {
    return outPort(name, position, PortKind::Control);
}

namespace GravitySequencer {
// Fixed size of State::balls.
constexpr size_t kBalls = 32;
// Fixed size of State::pitches.
constexpr size_t kMaxPitches = 16;
struct Ball {
    // Compared with State::block_count, which counts blocks, so it is a block number rather than a
    // sample position.
    uint64_t last_bounce_block = 0;
    float x = 0;  // 0 (left wall) .. 1 (right wall)
    float y = 0;  // height; the floor is at 0.05
    float vx = 0, vy = 0;  // per block
    uint32_t bounces = 0;
    uint8_t pitch_index = 0;
    bool alive = false;
};
// Every member has a default, so a freshly made node starts with no live balls, an output pitch of
// 60 and the gate off.
struct State {
    ModParam gravity = ModParam::make(1, 0.1f, 3, 1);
    ModParam bounce_factor = ModParam::make(0.7f, 0.1f, 1, 0.7f);
    ModParam spawn_rate = ModParam::make(1, 0.01f, 10, 1);
    ModParam chaos = ModParam::make(0.2f, 0, 1, 0.2f);
    // Value-initialised, so every Ball starts with alive false and all counters at zero.
    Ball balls[kBalls] = {};
    uint64_t last_spawn_block = 0;
    uint64_t block_count = 0;
    uint64_t pitch_count = 0;
    // Output value before any pitch has been taken from the list.
    int32_t out_pitch = 60;
    int32_t pitches[kMaxPitches] = {};
    bool note_on = false;
    uint8_t prev_clock = 0;  // the clock at frame 0 of the previous block
    bool clock_edge = false;
};
// Pitches arrives as a list of integers and sets what the balls play; the Clock gate carries the
// clock role.
inline constexpr PortDesc ports[] = {
    inPort("Pitches", 2, PortKind::IntegerList),
    inPort("Clock", 4, PortKind::Gate, PortRole::GateClock),
    outPort("Pitch", 2, PortKind::Integer, PortRole::Pitch),
    outPort("Gate", 4, PortKind::Gate),
};
inline constexpr FieldDesc fields[] = {
    field<&State::gravity>("gravity"),
    field<&State::bounce_factor>("bounce_factor"),
    field<&State::spawn_rate>("spawn_rate"),
    field<&State::chaos>("chaos"),
};
// Unlike the simulators, whose modulation numbering starts at 0, these knobs take modulation
// indices 5 to 8.
inline constexpr ParamDesc knobs[] = {
    knob("gravity", {1, 1, 3, 3}, "Gravity").modulated(5),
    knob("bounce_factor", {5, 1, 3, 3}, "Bounce").modulated(6),
    knob("spawn_rate", {9, 1, 3, 3}, "Rate").modulated(7),
    knob("chaos", {1, 6, 3, 3}, "Chaos").modulated(8),
};
void process(Node* node);
// The sequencer is the only type here built without withPanel, so it has no trail view.
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::GravitySequencer, "Physics-based MIDI sequencer with falling notes", ports, fields,
                    knobs, {.process = process});
}  // namespace GravitySequencer

namespace LorenzLFO {
// Both the enum field and the dropdown take this list, so the attractor value is a position in it,
// from 0 for Lorenz to 7 for Duffing.
inline constexpr const char* kAttractorNames[] = {"Lorenz", "Rossler", "Aizawa", "Thomas",
                                                  "Halvorsen", "Sprott", "Chua",   "Duffing"};
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 4);
    ModParam amplitude = ModParam::make(1, 0, 2, 1);
    // Defaults 10 and 28 with the range 0.01 to 50; the panel labels them A and B.
    ModParam param_a = ModParam::make(10, 0.01f, 50, 10);
    ModParam param_b = ModParam::make(28, 0.01f, 50, 28);
    int32_t attractor = 0;
    // Doubles, so error does not build up across the many small steps taken at audio rate.
    double x = 0.1, y = 0, z = 0;
    // Read by the panel's phase scope view, not by the outputs.
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
    int32_t started_attractor = 0;  // whose start point the trajectory last began from
    int32_t applied_attractor = 0;  // whose constants A and B were last given; a load sets it
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 5), controlOutPort("Y", 7)};
// The wrapper makes loading an attractor set applied_attractor as well, so the loaded A and B are
// not replaced by another attractor's constants.
inline constexpr FieldDesc fields[] = {
    // A loaded attractor keeps the A and B saved with it.
    followedOnLoadBy<&State::applied_attractor>(enumField<&State::attractor>("attractor", kAttractorNames)),
    field<&State::speed>("speed"),
    field<&State::amplitude>("amplitude"),
    field<&State::param_a>("param_a"),
    field<&State::param_b>("param_b"),
};
// The knobs' modulation inputs are the node's four inputs, named as the knobs.
inline constexpr ParamDesc knobs[] = {
    dropdown("attractor", kAttractorNames, {1, 1, 14, 1.5f}),
    knob("speed", {0.5f, 11.5f, 3, 3}, "Speed").modulated(0).modNamed("Speed"),
    knob("amplitude", {4.5f, 11.5f, 3, 3}, "Amp").modulated(1).modNamed("Amp"),
    knob("param_a", {8.5f, 11.5f, 3, 3}, "A").modulated(2).modNamed("A"),
    knob("param_b", {12.5f, 11.5f, 3, 3}, "B").modulated(3).modNamed("B"),
};
void process(Node* node);
// The scope sits at y 3, below the dropdown that spans y 1 to 2.5.
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 3, 14, 7}), 1),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::LorenzLFO, "Chaotic LFO with selectable attractor systems", ports, fields, knobs, {.process = process}).withPanel(panel);
}  // namespace LorenzLFO

namespace DoublePendulum {
struct State {
    // Length stays within 0.1 to 0.9 and mass within 0.01 to 0.99; neither range reaches 0 or 1.
    ModParam speed = ModParam::make(0.02f, 0.001f, 1, 0.02f, 3);
    ModParam length = ModParam::make(0.5f, 0.1f, 0.9f, 0.5f);
    ModParam mass = ModParam::make(0.5f, 0.01f, 0.99f, 0.5f);
    // Angles from the downward vertical (radians) and angular velocities.
    struct Pendulum {
        // 2.5 and 2.0 rad are about 143 and 115 degrees from straight down, so both arms start
        // above the horizontal.
        double theta1 = 2.5, theta2 = 2.0;
        // Both arms start at rest, so all motion at first comes from gravity.
        double omega1 = 0, omega2 = 0;
    } pendulum;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
// An X and Y pair for each bob, first bob then second.
inline constexpr PortDesc ports[] = {controlOutPort("X1", 3), controlOutPort("Y1", 5), controlOutPort("X2", 7),
                                     controlOutPort("Y2", 9)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::length>("length"),
                                       field<&State::mass>("mass")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 11.5f, 3, 3}, "Speed").modulated(0).modNamed("Speed"),
    knob("length", {5, 11.5f, 3, 3}, "Length").modulated(1).modNamed("Length"),
    knob("mass", {9, 11.5f, 3, 3}, "Mass").modulated(2).modNamed("Mass"),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}), 0),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::DoublePendulum, "Chaotic double pendulum simulation with dual XY traces", ports, fields,
                    knobs, {.process = process}).withPanel(panel);
}  // namespace DoublePendulum

namespace ThreeBody {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    ModParam mass = ModParam::make(1, 0.1f, 3, 1);
    // Zoom runs from 0.5 to 10 and boundary from 1 to 10.
    ModParam zoom = ModParam::make(1.5f, 0.5f, 10, 1.5f);
    ModParam boundary = ModParam::make(3, 1, 10, 3);
    // A triangle inscribed in the circle of radius 0.6, total momentum 0.
    struct Bodies {
        // Each point lies 0.6 from the origin (0.52² + 0.3² ≈ 0.36), and the coordinates sum to
        // zero on each axis, so the centroid is at the origin.
        double x[3] = {0, -0.52, 0.52};
        double y[3] = {0.6, -0.3, -0.3};
        // Velocities sum to zero on each axis: 0.5 − 0.5 + 0 = 0 and 0.3 + 0.3 − 0.6 = 0. They
        // share the one mass value, so these sums are the total momentum.
        double vx[3] = {0.5, -0.5, 0};
        double vy[3] = {0.3, 0.3, -0.6};
    } bodies;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
// Interleaved X and Y per body at positions 2 to 12, one pair for each body in index order.
inline constexpr PortDesc ports[] = {controlOutPort("X1", 2), controlOutPort("Y1", 4), controlOutPort("X2", 6),
                                     controlOutPort("Y2", 8), controlOutPort("X3", 10), controlOutPort("Y3", 12)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::mass>("mass"),
                                       field<&State::zoom>("zoom"), field<&State::boundary>("boundary")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 11.5f, 3, 3}, "Speed").modulated(0).modNamed("Speed"),
    knob("mass", {5, 11.5f, 3, 3}, "Mass").modulated(1).modNamed("Mass"),
    knob("zoom", {9, 11.5f, 3, 3}, "Zoom").modulated(2).modNamed("Zoom"),
    knob("boundary", {13, 11.5f, 3, 3}, "Bound").modulated(3).modNamed("Bound"),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 15, 9}), 0),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ThreeBody, "Chaotic gravitational three-body simulation with triple traces", ports,
                    fields, knobs, {.process = process}).withPanel(panel);
}  // namespace ThreeBody

namespace MagneticParticle {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    // The magnetic field strength, from 1 to 20 with a default of 8.
    ModParam field = ModParam::make(8, 1, 20, 8);
    ModParam warp = ModParam::make(0.3f, 0, 1, 0.3f);
    struct Particle {
        // Starts at (0.5, 0) moving straight along +y at 0.3, perpendicular to the line back to
        // the origin.
        double x = 0.5, y = 0;
        double vx = 0, vy = 0.3;
    } particle;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 5), controlOutPort("Y", 7)};
inline constexpr FieldDesc fields[] = {vt::field<&State::speed>("speed"), vt::field<&State::field>("field"),
                                       vt::field<&State::warp>("warp")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 11.5f, 3, 3}, "Speed").modulated(0).modNamed("Speed"),
    knob("field", {5, 11.5f, 3, 3}, "Field").modulated(1).modNamed("Field"),
    knob("warp", {9, 11.5f, 3, 3}, "Warp").modulated(2).modNamed("Warp"),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}), 0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::MagneticParticle, "Charged particle in a varying magnetic field creating spirograph patterns", ports,
    fields, knobs, {.process = process}).withPanel(panel);
}  // namespace MagneticParticle

namespace BouncingBall {
struct State {
    ModParam speed = ModParam::make(0.05f, 0.001f, 1, 0.05f, 3);
    // Shape runs from 0 to 2 with a default of 0.5.
    ModParam shape = ModParam::make(0.5f, 0, 2, 0.5f);
    // The default of 0 leaves the ball moving in straight lines between wall hits until gravity is
    // raised.
    ModParam gravity = ModParam::make(0, 0, 1, 0);
    struct Ball {
        double x = 0, y = 0;
        // The speed is cos² 1 + sin² 1 = 1, so the starting direction is one radian from the x
        // axis.
        double vx = 0.5403023058681398, vy = 0.8414709848078965;  // cos 1, sin 1
    } ball;
    TrailBuffer trail{};
    uint32_t trail_tick = 0;
};
inline constexpr PortDesc ports[] = {controlOutPort("X", 5), controlOutPort("Y", 7)};
inline constexpr FieldDesc fields[] = {field<&State::speed>("speed"), field<&State::shape>("shape"),
                                       field<&State::gravity>("gravity")};
inline constexpr ParamDesc knobs[] = {
    knob("speed", {1, 11.5f, 3, 3}, "Speed").modulated(0).modNamed("Speed"),
    knob("shape", {5, 11.5f, 3, 3}, "Shape").modulated(1).modNamed("Shape"),
    knob("gravity", {9, 11.5f, 3, 3}, "Gravity").modulated(2).modNamed("Gravity"),
};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 11, 9}), 0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::BouncingBall, "Billiard ball in a stadium boundary creating geometric patterns", ports, fields, knobs,
    {.process = process}).withPanel(panel);
}  // namespace BouncingBall

}  // namespace vt
