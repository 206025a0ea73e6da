#pragma once
// Sampler and Granular: playing a WAV file loaded into the node, once or
// looping between two points, or as a texture of short grains.
#include <cstdint>
#include <string_view>

#include "nodes/common/hand_over.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/params.h"
#include "nodes/common/sample.h"
#include "nodes/common/sample_play.h"

namespace vt {

// A display name of up to 63 bytes with its zero.
constexpr size_t kDisplayNameBytes = 64;

namespace Sampler {
enum LoopMode : int32_t { Off = 0, Forward = 1, Reverse = 2, PingPong = 3 };
inline constexpr const char* kLoopModeNames[] = {"Off", "Forward", "Reverse", "PingPong"};

struct State {
    HandOver<Sample> sample{};
    uint64_t sample_path_len = 0;
    uint64_t display_name_len = 0;
    ModParam pitch = ModParam::make(1, 0.25f, 4, 1);
    ModParam start_point = ModParam::make(0, 0, 1, 0);
    ModParam end_point = ModParam::make(1, 0, 1, 1);
    int32_t loop_mode = Off;
    char sample_path[kSamplePathBytes] = {};
    char display_name[kDisplayNameBytes] = {};
    WaveformView view{};
    float position = 0;  // frames
    float loop_start = 0;
    float loop_end = 0;
    bool sample_loaded = false;
    bool playing = false;
    bool gate_was_high = false;
    bool forward = true;  // direction of ping-pong playback
};
inline constexpr PortDesc ports[] = {
    inPort("Trig", 5, PortKind::Gate, PortRole::GateClock),
    audioOutPort("Out", 5),
};
inline constexpr FieldDesc fields[] = {
    field<&State::sample_path>("sample_path"),
    field<&State::sample_path_len>("sample_path_len"),
    field<&State::display_name>("display_name"),
    field<&State::display_name_len>("display_name_len"),
    field<&State::pitch>("pitch"),
    field<&State::start_point>("start_point"),
    field<&State::end_point>("end_point"),
    enumField<&State::loop_mode>("loop_mode", kLoopModeNames),
};
// Inputs 1-3: "Start Mod", "End Mod", "Pitch Mod".
inline constexpr ParamDesc knobs[] = {
    knob("start_point", {1, 6.5f, 2, 2}, "Start").modulated(2),
    knob("end_point", {4, 6.5f, 2, 2}, "End").modulated(3),
    knob("pitch", {7, 6.5f, 2, 2}, "Pitch").modulated(4),
    dropdown("loop_mode", kLoopModeNames, {9.5f, 7, 4, 1}, "Loop"),
};
void process(Node* node);
void release(Node* node);
void restore(Node* node);
Error setup(Node& node, CreateContext& ctx);
// An empty name shows as "No Sample" without becoming the node's name.
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(view<&State::view>(WidgetKind::WaveformView, ValueTag::SampleData, {1, 1, 13, 4}),
                        [](WidgetConfig&, void* s) { static_cast<State*>(s)->view.placeholder = "No Sample"; }),
             0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Sampler, "Audio sampler that plays back WAV files", ports, fields, knobs,
    {.process = process, .release = release, .restore = restore, .setup = setup}).withPanel(panel);

// GUI thread: loads a WAV file into the node (a file dropped on it). The
// node keeps playing what it had until the next block after the load.
// Errors: Overflow for a path longer than the node keeps (nothing changes),
// ReadFailed when the file does not load (the node then has no new sample).
Error loadFile(Node& node, std::string_view path);
}  // namespace Sampler

namespace Granular {
constexpr size_t kGrains = 64;

struct Grain {
    float read_pos = 0;  // frames
    float start_pos = 0;
    float age = 0;  // frames played
    float length = 0;
    float rate = 0;  // frames per output frame
    float gain = 1;
    float pan = 0;
    bool active = false;
    // The pan law's two gains, worked out when the grain starts.
    float gain_left = 0;
    float gain_right = 0;
};

struct State {
    HandOver<Sample> sample{};
    uint64_t sample_path_len = 0;
    uint64_t display_name_len = 0;
    ModParam grain_size = ModParam::make(100, 1, 500, 100);  // milliseconds
    ModParam grain_density = ModParam::make(10, 0.1f, 100, 10);  // grains per second
    ModParam position = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam position_jitter = ModParam::make(0.1f, 0, 1, 0.1f);
    ModParam pitch = ModParam::make(1, 0.25f, 4, 1);
    ModParam pitch_jitter = ModParam::make(0, 0, 1, 0);
    ModParam spray = ModParam::make(0.5f, 0, 1, 0.5f);
    char sample_path[kSamplePathBytes] = {};
    char display_name[kDisplayNameBytes] = {};
    WaveformView view{};
    Grain grains[kGrains] = {};
    float spawn_timer = 0;  // seconds
    // Markers on the panel's waveform view; the grains do not use them.
    float region_start = 0;
    float region_end = 1;
};
inline constexpr PortDesc ports[] = {
    inPort("Freeze", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Pos", 4, PortKind::Control, PortRole::Control),
    inPort("Size", 6, PortKind::Control, PortRole::Control),
    inPort("Dens", 8, PortKind::Control, PortRole::Control),
    inPort("Pitch", 10, PortKind::Control, PortRole::Control),
    audioOutPort("Out", 6),
};
inline constexpr FieldDesc fields[] = {
    field<&State::sample_path>("sample_path"),
    field<&State::sample_path_len>("sample_path_len"),
    field<&State::display_name>("display_name"),
    field<&State::display_name_len>("display_name_len"),
    field<&State::grain_size>("grain_size"),
    field<&State::grain_density>("grain_density"),
    field<&State::position>("position"),
    field<&State::position_jitter>("position_jitter"),
    field<&State::pitch>("pitch"),
    field<&State::pitch_jitter>("pitch_jitter"),
    field<&State::spray>("spray"),
};
void process(Node* node);
void release(Node* node);
void restore(Node* node);
Error setup(Node& node, CreateContext& ctx);
// The node reads its "Pos", "Size", "Dens" and "Pitch" inputs itself: the
// knobs have no modulation ports and no inspector rows.
inline constexpr ParamDesc knobs[] = {
    knob("grain_size", {1, 1, 2, 2}, "Size").unbound(),
    knob("grain_density", {4, 1, 2, 2}, "Density").unbound(),
    knob("position", {1, 5, 2, 2}, "Pos").unbound(),
    knob("position_jitter", {4, 5, 2, 2}, "Jitter").unbound(),
    knob("pitch", {1, 9, 2, 2}, "Pitch").unbound(),
    knob("spray", {4, 9, 2, 2}, "Spray").unbound(),
};
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(view<&State::view>(WidgetKind::WaveformView, ValueTag::SampleData, {0.5f, 12, 6, 3}),
                        [](WidgetConfig&, void* s) { static_cast<State*>(s)->view.placeholder = "No Sample"; }),
             0),
};
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Granular, "Granular synthesizer that creates textures from audio samples", ports, fields, knobs,
    {.process = process, .release = release, .restore = restore, .setup = setup}).withPanel(panel);

// GUI thread: loads a WAV file into the node; the grains of the old sample
// stop at the next block. Errors as Sampler::loadFile.
Error loadFile(Node& node, std::string_view path);
}  // namespace Granular

}  // namespace vt
