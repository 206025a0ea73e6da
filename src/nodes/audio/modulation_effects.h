/*
 * Declares the two effects' node types: their parameters, ports, stored fields and knob layout,
 * with specs that hook setup, process and release. Each State carries its own SampleMemory and a
 * left and right DelayRing. setup must fill the rings from that memory before process reads them,
 * and release returns it. Flanger's mode is an int32_t enum, stored by name and shown with its
 * display text.
 */
#pragma once
// Chorus and Flanger: short delay lines read at positions swept by sine LFOs.
#include <cstdint>

#include "nodes/common/delay_ring.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/sample_memory.h"

namespace vt {

namespace Chorus {
// 100 ms at 192 kHz per channel.
constexpr uint64_t kRingLength = 19200;
// One swept voice: its LFO phase in radians and its fixed offset in cycles.
struct Voice {
    float phase = 0;
    float offset = 0;
};
struct State {
    ModParam rate = ModParam::make(0.3f, 0.1f, 5.0f, 0.3f);  // Hz
    ModParam depth = ModParam::make(0.5f, 0, 1, 0.5f);
    // At 30 ms and depth 1 a voice reads up to 45 ms back, 8640 samples at 192 kHz, inside
    // kRingLength.
    ModParam delay = ModParam::make(8, 1, 30, 8);  // milliseconds
    ModParam feedback = ModParam::make(0.3f, 0, 0.8f, 0.3f);
    ModParam mix = ModParam::make(0.5f, 0, 1, 0.5f);
    // Shifts the right channel's voices by pi times the width; 0 gives both channels the same
    // sweep.
    ModParam stereo_width = ModParam::make(0.7f, 0, 1, 0.7f);
    SampleMemory memory{};
    DelayRing left{}, right{};
    // Both sides start with identical voices; only the width shift sets them apart.
    Voice left_voices[2] = {{0, 0.33333334f}, {0, 0.6666667f}};
    Voice right_voices[2] = {{0, 0.33333334f}, {0, 0.6666667f}};
};
inline constexpr PortDesc ports[] = {audioInPort("In", 3), audioOutPort("Out", 3)};
inline constexpr FieldDesc fields[] = {
    field<&State::rate>("rate"),         field<&State::depth>("depth"), field<&State::delay>("delay"),
    field<&State::feedback>("feedback"), field<&State::mix>("mix"),     field<&State::stereo_width>("stereo_width"),
};
inline constexpr ParamDesc knobs[] = {
    knob("rate", {1, 1, 2, 2}, "Rate").modulated(0),     knob("depth", {4, 1, 2, 2}, "Depth").modulated(1),
    knob("delay", {7, 1, 2, 2}, "Delay").modulated(2),   knob("feedback", {1, 5, 2, 2}, "Fdbk").modulated(4),
    knob("mix", {4, 5, 2, 2}, "Mix").modulated(5),       knob("stereo_width", {7, 5, 2, 2}, "Width").modulated(6),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Chorus, "Multi-voice stereo chorus effect", ports,
                                                     fields, knobs,
                                                     {.process = process, .release = release, .setup = setup});
}  // namespace Chorus

namespace Flanger {
// 20 ms at 192 kHz is the longest read; the ring holds one sample more.
constexpr uint64_t kRingLength = 3841;
// The values index kTypeNames and kTypeTexts, so their order must stay in step with both arrays.
enum Type : int32_t { Classic = 0, Negative = 1, ThroughZero = 2 };
// Names used when the field is stored; the texts below are what the dropdown shows.
inline constexpr const char* kTypeNames[] = {"Classic", "Negative", "Through_Zero"};
inline constexpr const char* kTypeTexts[] = {"Classic", "Negative", "Through-Zero"};
struct State {
    ModParam rate = ModParam::make(0.2f, 0.05f, 10.0f, 0.2f, 2);  // Hz
    ModParam depth = ModParam::make(0.7f, 0, 1, 0.7f);
    // Negative mode flips this sign again, so -0.6 here feeds back +0.6.
    ModParam feedback = ModParam::make(0.6f, -0.95f, 0.95f, 0.6f);
    // With process's cap, the top setting of 10 ms plus a 9.5 ms sweep reads 19.5 ms back, 3744
    // samples at 192 kHz, inside kRingLength.
    ModParam delay_offset = ModParam::make(1, 0.1f, 10, 1);  // milliseconds
    ModParam stereo_width = ModParam::make(0.7f, 0, 1, 0.7f);
    ModParam mix = ModParam::make(0.5f, 0, 1, 0.5f);
    int32_t flanger_type = Classic;
    SampleMemory memory{};
    DelayRing left{}, right{};
    // Kept in 0..1; process restarts any other value at 0.
    float phase = 0;  // cycles
    // The taps of the previous frame, fed back into the lines.
    float last_left = 0, last_right = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 4), audioOutPort("Out", 4)};
inline constexpr FieldDesc fields[] = {
    field<&State::rate>("rate"),
    field<&State::depth>("depth"),
    field<&State::feedback>("feedback"),
    field<&State::delay_offset>("delay_offset"),
    field<&State::stereo_width>("stereo_width"),
    field<&State::mix>("mix"),
    enumField<&State::flanger_type>("flanger_type", kTypeNames),
};
inline constexpr ParamDesc knobs[] = {
    knob("rate", {1, 1, 2, 2}, "Rate").modulated(0),
    knob("depth", {4, 1, 2, 2}, "Depth").modulated(1),
    knob("feedback", {7, 1, 2, 2}, "Fdbk").modulated(2),
    knob("delay_offset", {1, 5, 2, 2}, "Offset").modulated(6),
    knob("stereo_width", {4, 5, 2, 2}, "Width").modulated(3),
    knob("mix", {7, 5, 2, 2}, "Mix").modulated(7),
    dropdown("flanger_type", kTypeTexts, {2, 8, 6, 1.5f}),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Flanger, "Classic stereo flanger effect with LFO modulation and feedback", ports,
                    fields, knobs, {.process = process, .release = release, .setup = setup});
}  // namespace Flanger

}  // namespace vt
