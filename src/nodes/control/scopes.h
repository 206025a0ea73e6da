#pragma once
// Scope and Phase Scope: capture a signal into rings inside the node's state
// for the panel's views to draw.
//
// The audio thread writes the rings and then publishes the write position
// with a release store; the views read them through readScope and readTrail,
// which load the position with acquire and copy the ring oldest first
// (capture_ring.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/globals.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/trail.h"

namespace vt {

namespace Scope {
constexpr size_t kRingSize = 2048;
enum DisplayMode : uint8_t { AudioMode = 0, ControlMode = 1, GateMode = 2 };
struct State {
    ModParam time_scale = ModParam::make(1, 0.001f, 5, 1, 3);
    uint64_t count = 0;        // valid samples in the ring
    uint64_t write_pos = 0;    // the slot the next sample goes to
    uint64_t draw_stride = 4;  // samples the view advances per drawn dot: 4 for audio, 8 otherwise
    std::array<float, kRingSize> ring{};
    std::array<float, kMaxBlockSize> conversion{};  // a gate or integer block as floats
    uint8_t mode = AudioMode;
};
inline constexpr PortDesc ports[] = {inPort("Signal", 3, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {field<&State::time_scale>("time_scale")};
inline constexpr ParamDesc knobs[] = {knob("time_scale", {16, 3, 2, 2}, "Speed").unbound()};
void process(Node* node);
// The view's configuration: the time scale and signal mode when the panel is built.
void configureView(WidgetConfig& c, void* state);
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(stateView(WidgetKind::ScopeView, ValueTag::ScopeData, {1, 1, 14, 6}, "Scope"), configureView),
             0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Scope, "Oscilloscope visualization for any signal type",
                                                     ports, fields, knobs, {.process = process})
                                         .withPanel(panel);
}  // namespace Scope

namespace PhaseScope {
constexpr uint64_t kDecimation = 16;  // one frame in 16 is captured
// Trace 1 holds the left samples as x and the right as y; the other two stay empty.
struct State {
    TrailBuffer trail{};
    uint64_t decimation = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 4)};
void process(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::trail>(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, 8, 8}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::PhaseScope, "XY phase scope display for stereo audio signals", ports, {}, {},
                    {.process = process})
        .withPanel(panel);
}  // namespace PhaseScope

// What a view reads of a capture: the samples copied oldest first.
struct ScopeView {
    size_t count = 0;
    uint64_t draw_stride = 4;
    uint8_t mode = 0;
};
// GUI thread: copies the capture into out, oldest sample first (from slot 0
// while the ring fills, from the write position once it is full); at most
// out.size() samples, the oldest of them.
ScopeView readScope(const Scope::State& s, std::span<float> out);

}  // namespace vt
