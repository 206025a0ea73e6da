#pragma once
// The subpatch boundary (input and output nodes inside a subpatch), the
// container node that stands for a subpatch in its parent, and the controls a
// subpatch exposes on its container.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// ---- Boundary ------------------------------------------------------------------

struct SubpatchPortState {
    float container_grid_pos = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_port_index = 0;
};

// The boundary ports are Generic but not declared so: the kind a connection
// gives them stays after their last connection goes.
inline constexpr PortDesc kBoundaryPorts[] = {
    {.name = "In", .position = 1, .kind = PortKind::Generic},
    {.name = "Out", .position = 1, .is_output = true, .kind = PortKind::Generic, .side = PortSide::Right},
};
inline constexpr FieldDesc kBoundaryFields[] = {
    field<&SubpatchPortState::subpatch_id>("subpatch_id"),
    field<&SubpatchPortState::container_port_index>("container_port_index"),
    field<&SubpatchPortState::container_grid_pos>("container_grid_pos"),
};

namespace SubpatchInput {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<SubpatchPortState>(
    NodeType::SubpatchInput, "Subpatch boundary input", kBoundaryPorts, kBoundaryFields, {}, {.process = process});
}  // namespace SubpatchInput

namespace SubpatchOutput {
inline constexpr NodeTypeSpec spec =
    nodeType<SubpatchPortState>(NodeType::SubpatchOutput, "Subpatch boundary output", kBoundaryPorts,
                                kBoundaryFields, {}, {.process = SubpatchInput::process});
}  // namespace SubpatchOutput

// ---- Container -----------------------------------------------------------------

namespace SubpatchContainer {
struct State {
    uint16_t subpatch_id = 0;
    uint8_t num_inputs = 0;
    uint8_t num_outputs = 0;
    uint8_t num_knobs = 0;
    uint8_t num_mod_controls = 0;
    int8_t override_width = -1;  // negative: the panel decides
    int8_t override_height = -1;
};
inline constexpr FieldDesc fields[] = {
    field<&State::subpatch_id>("subpatch_id"),
    field<&State::num_inputs>("num_inputs"),
    field<&State::num_outputs>("num_outputs"),
    field<&State::num_knobs>("num_knobs"),
    field<&State::num_mod_controls>("num_mod_controls"),
    field<&State::override_width>("override_width"),
    field<&State::override_height>("override_height"),
};
// The box follows the counts: one "In" per input, one "Out" per output and
// one hidden "Mod" per knob-like control, numbered in that order. The "Mod"
// ports are linked to no widget here: the controls are not known until the
// editor's refresh adds their widgets and links each port to its own.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::SubpatchContainer, "Container representing a subpatch",
                                                     {}, fields, {}, {.setup_gui = setupGUI});
}  // namespace SubpatchContainer

// ---- Controls ------------------------------------------------------------------

// A knob or integer knob exposed on the container. The container's widget
// turns the live `knob`, and its value is the one saved as "value", so a save
// needs no block to have run since the turn (none runs while the transport
// is paused). The range and the reset value live in the saved fields; the
// knob takes them up every block.
template <class Knob, class Value, Value kDefault, Value kMin, Value kMax>
struct SubpatchControlState {
    Knob knob{};
    float container_mod_grid_pos = -1;
    Value min = kMin;
    Value max = kMax;
    Value default_value = kDefault;
    float container_x = -1, container_y = -1, container_w = -1, container_h = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_knob_index = 0;
    uint8_t container_mod_port_index = 0;
    bool container_mod_visible = false;
    bool show_label = true;
    char label[16] = {};
    uint8_t label_len = 0;
    bool show_value = true;
};

template <class S>
inline constexpr FieldDesc kControlFields[] = {
    field<&S::subpatch_id>("subpatch_id"),
    field<&S::container_knob_index>("container_knob_index"),
    field<&S::container_mod_port_index>("container_mod_port_index"),
    field<&S::container_mod_grid_pos>("container_mod_grid_pos"),
    field<&S::container_mod_visible>("container_mod_visible"),
    field<&S::knob, &decltype(S::knob)::value>("value"),
    field<&S::min>("min"),
    field<&S::max>("max"),
    field<&S::default_value>("default"),
    field<&S::container_x>("container_x"),
    field<&S::container_y>("container_y"),
    field<&S::container_w>("container_w"),
    field<&S::container_h>("container_h"),
    field<&S::show_label>("show_label"),
    field<&S::label>("label"),
    field<&S::label_len>("label_len"),
    field<&S::show_value>("show_value"),
};

namespace SubpatchKnob {
using State = SubpatchControlState<ModParam, float, 0.5f, 0.0f, 1.0f>;
inline constexpr PortDesc ports[] = {
    inPort("Mod", 1, PortKind::Control, PortRole::Control),
    outPort("Out", 1, PortKind::Control, PortRole::Control),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::SubpatchKnob, "Exposes a knob on the parent container",
                                                     ports, kControlFields<State>, {}, {.process = process});
}  // namespace SubpatchKnob

namespace SubpatchSlider {
inline constexpr NodeTypeSpec spec =
    nodeType<SubpatchKnob::State>(NodeType::SubpatchSlider, "Exposes a slider on the parent container",
                                  SubpatchKnob::ports, kControlFields<SubpatchKnob::State>, {},
                                  {.process = SubpatchKnob::process});
}  // namespace SubpatchSlider

namespace SubpatchIntKnob {
using State = SubpatchControlState<IntModParam, int32_t, 0, -12, 12>;
inline constexpr PortDesc ports[] = {inPort("Mod", 1, PortKind::Integer), outPort("Out", 1, PortKind::Integer)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::SubpatchIntKnob, "Exposes an integer knob on the parent container", ports,
                    kControlFields<State>, {}, {.process = process});
}  // namespace SubpatchIntKnob

// A button or switch exposed on the container.
namespace SubpatchButton {
struct State {
    float container_x = -1, container_y = -1, container_w = -1, container_h = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_knob_index = 0;
    bool value = false;
    bool default_value = false;
    bool show_label = true;
    char label[16] = {};
    uint8_t label_len = 0;
};
inline constexpr PortDesc ports[] = {outPort("Out", 1, PortKind::Gate, PortRole::GateClock)};
inline constexpr FieldDesc fields[] = {
    field<&State::subpatch_id>("subpatch_id"), field<&State::container_knob_index>("container_knob_index"),
    field<&State::value>("value"),             field<&State::default_value>("default"),
    field<&State::container_x>("container_x"), field<&State::container_y>("container_y"),
    field<&State::container_w>("container_w"), field<&State::container_h>("container_h"),
    field<&State::show_label>("show_label"),   field<&State::label>("label"),
    field<&State::label_len>("label_len"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::SubpatchButton, "Exposes a momentary button on the parent container", ports, fields, {},
                    {.process = process});
}  // namespace SubpatchButton

namespace SubpatchSwitch {
inline constexpr NodeTypeSpec spec =
    nodeType<SubpatchButton::State>(NodeType::SubpatchSwitch, "Exposes a switch button on the parent container",
                                    SubpatchButton::ports, SubpatchButton::fields, {},
                                    {.process = SubpatchButton::process});
}  // namespace SubpatchSwitch

// ---- Membership ----------------------------------------------------------------

// The subpatch id a boundary, container or control node keeps in its state
// (for a container: the subpatch it stands for); null for any other node.
inline uint16_t* subpatchIdOf(Node& n) {
    if (!n.state) return nullptr;
    switch (n.node_type) {
    case NodeType::SubpatchInput:
    case NodeType::SubpatchOutput: return &n.stateAs<SubpatchPortState>().subpatch_id;
    case NodeType::SubpatchContainer: return &n.stateAs<SubpatchContainer::State>().subpatch_id;
    case NodeType::SubpatchKnob:
    case NodeType::SubpatchSlider: return &n.stateAs<SubpatchKnob::State>().subpatch_id;
    case NodeType::SubpatchIntKnob: return &n.stateAs<SubpatchIntKnob::State>().subpatch_id;
    case NodeType::SubpatchButton:
    case NodeType::SubpatchSwitch: return &n.stateAs<SubpatchButton::State>().subpatch_id;
    default: return nullptr;
    }
}

// The fields a knob, slider or integer knob keeps for the modulation port it
// has on its container; all null for any other node.
//
// One rule ties a container's modulation port to what it stands for: the
// port whose index is the control's `index` is that control's, and on the
// box it is linked to the control's `widget`. The two numbers differ once a
// button or a switch comes before a knob, since the box has a widget for
// every control but a modulation port only for these three kinds. The
// container's refresh gives both out; containerModPortOn finds the port.
struct ContainerModPort {
    float* grid_pos = nullptr;
    uint8_t* index = nullptr;
    bool* visible = nullptr;
    uint8_t* widget = nullptr;
};
inline ContainerModPort containerModPortOf(const Node& n) {
    auto of = [](auto& s) {
        return ContainerModPort{&s.container_mod_grid_pos, &s.container_mod_port_index, &s.container_mod_visible,
                                &s.container_knob_index};
    };
    if (!n.state) return {};
    switch (n.node_type) {
    case NodeType::SubpatchKnob:
    case NodeType::SubpatchSlider: return of(n.stateAs<SubpatchKnob::State>());
    case NodeType::SubpatchIntKnob: return of(n.stateAs<SubpatchIntKnob::State>());
    default: return {};
    }
}

// The port of a container's box that stands for `control`; null for a node
// without one, or a box that lacks it.
GUIPort* containerModPortOn(NodeGUI& box, const Node& control);

inline bool isSubpatchControl(NodeType t) {
    return t == NodeType::SubpatchKnob || t == NodeType::SubpatchSlider || t == NodeType::SubpatchIntKnob ||
           t == NodeType::SubpatchButton || t == NodeType::SubpatchSwitch;
}

// The nodes a container shows as its ports and widgets.
inline bool showsOnContainer(NodeType t) {
    return t == NodeType::SubpatchInput || t == NodeType::SubpatchOutput || isSubpatchControl(t);
}

}  // namespace vt
