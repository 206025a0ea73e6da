#pragma once
// MIDI In and MIDI CC: the note and controller messages of one MIDI input
// device as a note stream and as a control signal. Each node names its device,
// takes a reference to it when the name resolves, reads the device's rings
// with a read counter of its own and gives the reference back on a name
// change and when it is removed.
#include <cstdint>

#include "engine/midi_devices.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"

namespace vt {

// What both MIDI node types keep of their device: the name the user chose
// (written by the GUI thread), the device it resolved to and how far the node
// has read that device's ring.
struct MidiHold {
    MidiDeviceState* device = nullptr;
    uint64_t read = 0;
};

namespace MIDIIn {
struct State {
    uint64_t device_name_len = 0;
    IntModParam channel = IntModParam::make(0, 0, 16, 0);  // 0 takes every channel
    char device_name[32] = {};
    MidiHold hold;
};
inline constexpr PortDesc ports[] = {outPort("Notes", 1, PortKind::Note)};
inline constexpr FieldDesc fields[] = {
    textField<&State::device_name, &State::device_name_len>("device_name"),
    field<&State::channel>("channel"),
};
// Channel and device are edited on the panel only.
inline constexpr ParamDesc knobs[] = {intKnob("channel", {1, 1, 2, 2}, "Ch").unbound()};
inline constexpr PanelWidgetDesc panel[] = {
    textWidget<&State::device_name, &State::device_name_len>(WidgetKind::MidiDevicePicker, {4, 1.5f, 8, 1.5f}),
};
void process(Node* node);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::MIDIIn, "MIDI input node — outputs note events from a MIDI device", ports, fields,
                    knobs, {.process = process, .release = release})
        .withPanel(panel);
}  // namespace MIDIIn

namespace MIDICC {
struct State {
    uint64_t device_name_len = 0;
    IntModParam channel = IntModParam::make(0, 0, 16, 0);
    IntModParam cc_number = IntModParam::make(1, 0, 127, 1);
    char device_name[32] = {};
    MidiHold hold;
    float cc_value = 0;  // the output, 0..1
    bool learning = false;  // armed by the panel, cleared by the first qualifying message
};
inline constexpr PortDesc ports[] = {outPort("CV", 2, PortKind::Control, PortRole::Control)};
inline constexpr FieldDesc fields[] = {
    textField<&State::device_name, &State::device_name_len>("device_name"),
    field<&State::channel>("channel"),
    field<&State::cc_number>("cc_number"),
};
// Channel, controller number and device are edited on the panel only.
inline constexpr ParamDesc knobs[] = {intKnob("channel", {1, 1, 2, 2}, "Ch").unbound(),
                                      intKnob("cc_number", {4, 1, 2, 2}, "CC#").unbound()};
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::learning>(WidgetKind::Toggle, ValueTag::Bool, {7, 1.25f, 1.5f, 1.5f}, "Learn"),
    textWidget<&State::device_name, &State::device_name_len>(WidgetKind::MidiDevicePicker, {1, 4, 8, 1.5f}),
};
void process(Node* node);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::MIDICC, "MIDI CC input — outputs a control signal. Use Learn to auto-assign.",
                    ports, fields, knobs, {.process = process, .release = release})
        .withPanel(panel);
}  // namespace MIDICC

}  // namespace vt
