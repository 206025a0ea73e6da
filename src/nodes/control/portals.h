#pragma once
#include <cstdint>

#include "engine/node_create.h"
#include "engine/portals.h"
#include "nodes/common/params.h"

namespace vt {

// Portals, the subpatch boundary and controls, Feedback and text notes: node
// types that organise a patch rather than compute.

struct SubpatchPortState {
    float container_grid_pos = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_port_index = 0;
};

struct SubpatchContainerState {
    uint16_t subpatch_id = 0;
    uint8_t num_inputs = 0;
    uint8_t num_outputs = 0;
    uint8_t num_knobs = 0;
    uint8_t num_mod_controls = 0;
    int8_t override_width = -1;
    int8_t override_height = -1;
};

template <class Knob, class Value>
struct SubpatchControlState {
    Knob knob;
    float container_mod_grid_pos = -1;
    Value value;
    Value min;
    Value max;
    Value default_value;
    float container_x = -1, container_y = -1, container_w = -1, container_h = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_knob_index = 0;
    uint8_t container_mod_port_index = 0;
    uint8_t container_mod_visible = 0;
    uint8_t show_label = 1;
    char label[16] = {};
    uint8_t label_len = 0;
    uint8_t show_value = 1;
};

struct SubpatchKnobState : SubpatchControlState<ModParam, float> {
    SubpatchKnobState() {
        knob = ModParam::make(0, 0, 1, 0).withMod(0);
        value = 0.5f;
        min = 0;
        max = 1;
        default_value = 0.5f;
    }
};

struct SubpatchIntKnobState : SubpatchControlState<IntModParam, int32_t> {
    SubpatchIntKnobState() {
        knob = IntModParam::make(0, 0, 1, 0).withMod(0);
        value = 0;
        min = -12;
        max = 12;
        default_value = 0;
    }
};

struct SubpatchButtonState {
    float container_x = -1, container_y = -1, container_w = -1, container_h = -1;
    uint16_t subpatch_id = 0;
    uint8_t container_knob_index = 0;
    uint8_t value = 0;
    uint8_t default_value = 0;
    uint8_t show_label = 1;
    char label[16] = {};
    uint8_t label_len = 0;
};

struct TextNoteState {
    uint64_t text_len = 0;
    int32_t note_width = 8;
    int32_t note_height = 6;
    char text[257] = {};
};

VT_NODE_TYPE(PortalIn)
VT_NODE_TYPE(PortalOut)
VT_NODE_TYPE(SubpatchInput)
VT_NODE_TYPE(SubpatchOutput)
VT_NODE_TYPE(SubpatchContainer)
VT_NODE_TYPE(SubpatchKnob)
VT_NODE_TYPE(SubpatchSlider)
VT_NODE_TYPE(SubpatchButton)
VT_NODE_TYPE(SubpatchSwitch)
VT_NODE_TYPE(SubpatchIntKnob)
VT_NODE_TYPE(Feedback)
VT_NODE_TYPE(TextNote)

namespace SubpatchInput {
void process(Node* node);
}
namespace SubpatchKnob {
void process(Node* node);
}
namespace SubpatchIntKnob {
void process(Node* node);
}
namespace SubpatchButton {
void process(Node* node);
}
namespace Feedback {
void process(Node* node);
}
namespace TextNote {
void guiPorts(NodeGUI* gui, Node* node);
}

}  // namespace vt
