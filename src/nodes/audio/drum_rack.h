#pragma once
// Drum Rack: sixteen pads of one-shot samples, pad k answering the note
// base_note + k.
#include <array>
#include <cstdint>
#include <string_view>

#include "nodes/common/hand_over.h"
#include "nodes/common/node_description.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/sample.h"
#include "nodes/common/sample_play.h"

namespace vt {

namespace DrumRack {
constexpr size_t kPads = 16;
constexpr size_t kVoices = 16;
constexpr size_t kPadNameBytes = 32;
constexpr size_t kSelectedNameBytes = 64;
constexpr int32_t kHighestBase = 112;  // so the 16 pads stay within MIDI notes 0-127

struct DrumPad {
    uint64_t sample_path_len = 0;
    uint64_t display_name_len = 0;
    float start_point = 0;  // fractions of the sample
    float end_point = 1;
    float pitch = 1;  // sample frames per output frame
    float volume = 1;
    char sample_path[kSamplePathBytes] = {};
    char display_name[kPadNameBytes] = {};
};
inline constexpr FieldDesc kPadFields[] = {
    textField<&DrumPad::sample_path, &DrumPad::sample_path_len>("sample_path"),
    textField<&DrumPad::display_name, &DrumPad::display_name_len>("display_name"),
    field<&DrumPad::start_point>("start_point"),
    field<&DrumPad::end_point>("end_point"),
    field<&DrumPad::pitch>("pitch"),
    field<&DrumPad::volume>("volume"),
};

struct DrumVoice {
    float position = 0;  // frames into the sample
    float end = 0;       // frame where it stops
    float gain = 0;      // velocity / 127
    uint8_t active = 0;
    uint8_t pad = 0;
};

// What the pad grid reads: the names, the selected pad, the flashes and the
// base note.
struct PadGridView {
    const char (*names)[kPadNameBytes] = nullptr;
    const uint64_t* name_lens = nullptr;
    int32_t* selected = nullptr;
    const float* flash = nullptr;
    const int32_t* base_note = nullptr;
};

struct State {
    IntModParam base_note = IntModParam::make(60, 0, kHighestBase, 60);
    std::array<DrumPad, kPads> pads{};
    std::array<HandOver<Sample>, kPads> samples{};
    // Panel views (GUI thread, but for the flash levels the audio thread writes).
    uint64_t name_lens[kPads] = {};
    PadGridView grid{};
    uint64_t overview_lens[kPads] = {};
    WaveformView wave{};  // the selected pad's
    uint64_t selected_name_len = 0;
    DrumVoice voices[kVoices] = {};
    float flash[kPads] = {};  // 1 on a hit, decaying by x 0.9 a block
    int32_t selected_pad = 0;
    int32_t last_selected_pad = -1;
    float overviews[kPads][kOverviewPoints] = {};
    char names[kPads][kPadNameBytes] = {};
    char selected_name[kSelectedNameBytes] = {};
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 11, PortKind::Note),
    audioOutPort("Out", 11),
};
inline constexpr FieldDesc fields[] = {
    field<&State::base_note>("base_note"),
    recordsField<&State::pads>("pads", kPadFields),
};
// The base note has no widget; the inspector lists it.
inline constexpr ParamDesc knobs[] = {unshownParam("base_note", "Base Note")};

// A knob on pad 0's member M, which the panel hook moves to the selected pad.
template <float DrumPad::*M>
constexpr PanelWidgetDesc padKnob(const char* label, float x, void (*configure)(WidgetConfig&, void*)) {
    PanelWidgetDesc d = plainWidget(WidgetKind::Knob, {x, 15, 2.5f, 2.5f}, label);
    d.tag = static_cast<uint8_t>(ValueTag::Float);
    d.at = [](void* s) -> void* { return &(static_cast<State*>(s)->pads[0].*M); };
    d.configure = configure;
    return d;
}
void process(Node* node);
void pause(Node* node);
void release(Node* node);
void restore(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
Error setup(Node& node, CreateContext& ctx);
// Widgets 3-6 are the selected pad's knobs; their ranges are the pad's own.
inline constexpr PanelWidgetDesc panel[] = {
    view<&State::grid>(WidgetKind::DrumPads, ValueTag::PadData, {0.5f, 0.5f, 12, 10}),
    view<&State::wave>(WidgetKind::WaveformView, ValueTag::SampleData, {0.5f, 11, 12, 3.5f}),
    padKnob<&DrumPad::start_point>("Start", 0.5f, [](WidgetConfig& c, void*) { c.knob.show_value = false; }),
    padKnob<&DrumPad::end_point>("End", 3.5f,
                                 [](WidgetConfig& c, void*) { c.knob = {0, 1, 1, 0, false, 1, false}; }),
    padKnob<&DrumPad::pitch>("Pitch", 6.5f,
                             [](WidgetConfig& c, void*) { c.knob = {0.25f, 4, 1, 0, false, 1, false}; }),
    padKnob<&DrumPad::volume>("Vol", 9.5f, [](WidgetConfig& c, void*) { c.knob = {0, 2, 1, 0, false, 1, false}; }),
};
constexpr uint8_t kFirstPadKnob = 2;
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::DrumRack, "16-pad sample player triggered by MIDI notes", ports, fields, knobs,
    {.process = process, .pause = pause, .release = release, .gui_ports = guiPorts, .restore = restore,
     .setup = setup}).withPanel(panel);

// GUI thread: loads a WAV file onto pad `pad` (0-15); it plays from the next
// block. The pad's region resets to the whole sample.
// Errors: Overflow for a path longer than the pad keeps or a pad out of range
// (nothing changes), ReadFailed when the file does not load.
Error loadPad(Node& node, size_t pad, std::string_view path);
}  // namespace DrumRack

}  // namespace vt
