#pragma once
// Reverb (a feedback delay network) and MVerb (a plate reverb with a
// figure-eight tank). Their memories are taken when the node is made.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/sample_memory.h"

namespace vt {

namespace FDNReverb {
constexpr uint32_t kLineLength = 16384;   // each of the 16 network lines
constexpr uint32_t kStageLength = 1024;   // each of the 8 diffusion stages
constexpr uint32_t kPreDelayLength = 16384;
constexpr uint32_t kEarlyLength = 2048;
// Each line and stage is followed by a cache line of padding: they are all
// written at one position every frame, and sixteen lines a power of two apart
// would fall into one cache set and evict each other frame after frame.
constexpr uint32_t kStagger = 16;
constexpr size_t kMemoryFloats =
    16 * (kLineLength + kStagger) + 8 * (kStageLength + kStagger) + 2 * (kPreDelayLength + kStagger) + kEarlyLength;
struct State {
    ModParam size = ModParam::make(0.85f, 0, 1, 0.85f);
    ModParam decay = ModParam::make(0.85f, 0, 0.99f, 0.85f);
    ModParam damping = ModParam::make(0.4f, 0, 0.99f, 0.4f);
    ModParam low_damping = ModParam::make(0.2f, 0, 0.99f, 0.2f);
    ModParam diffusion = ModParam::make(0.88f, 0, 0.99f, 0.88f);
    ModParam early_mix = ModParam::make(0.3f, 0, 1, 0.3f);
    ModParam mod_depth = ModParam::make(0.4f, 0, 1, 0.4f);
    ModParam mod_rate = ModParam::make(0.3f, 0, 5, 0.3f);     // Hz
    ModParam pre_delay = ModParam::make(0.02f, 0, 0.2f, 0.02f);  // seconds
    ModParam width = ModParam::make(1, 0, 1, 1);
    ModParam dry_wet = ModParam::make(0.3f, 0, 1, 0.3f);
    // Run time. Lines 0-7 and stages 0-3 are the left channel's, 8-15 and
    // 4-7 the right's; all lines share one write position, all stages another.
    SampleMemory memory{};
    float* lines[16] = {};
    float* stages[8] = {};
    float* pre_delay_left = nullptr;
    float* pre_delay_right = nullptr;
    float* early = nullptr;
    uint32_t line_pos = 0, stage_pos = 0, pre_delay_pos = 0, early_pos = 0;
    uint32_t line_delay[16] = {};  // each line's delay in samples at the last frame
    uint32_t early_taps[6] = {};   // from the sample rate at create
    float filter_low[16] = {}, filter_high[16] = {};
    float lfo_phase[8] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
};
inline constexpr PortDesc ports[] = {audioInPort("In", 7), audioOutPort("Out", 7)};
inline constexpr FieldDesc fields[] = {
    field<&State::size>("size"),           field<&State::decay>("decay"),
    field<&State::damping>("damping"),     field<&State::low_damping>("low_damping"),
    field<&State::diffusion>("diffusion"), field<&State::early_mix>("early_mix"),
    field<&State::mod_depth>("mod_depth"), field<&State::mod_rate>("mod_rate"),
    field<&State::pre_delay>("pre_delay"), field<&State::width>("width"),
    field<&State::dry_wet>("dry_wet"),
};
inline constexpr ParamDesc knobs[] = {
    knob("size", {1, 1, 2, 2}, "Size").modulated(0),
    knob("decay", {4, 1, 2, 2}, "Decay").modulated(1),
    knob("damping", {7, 1, 2, 2}, "Hi Damp").modulated(2),
    knob("low_damping", {1, 5, 2, 2}, "Lo Damp").modulated(3),
    knob("diffusion", {4, 5, 2, 2}, "Diffuse").modulated(4),
    knob("early_mix", {7, 5, 2, 2}, "Early").modulated(5),
    knob("mod_depth", {1, 9, 2, 2}, "Mod Dep").modulated(6),
    knob("mod_rate", {4, 9, 2, 2}, "Mod Rate").modulated(8),
    knob("pre_delay", {7, 9, 2, 2}, "PreDly").modulated(9),
    knob("width", {1, 13, 2, 2}, "Width").modulated(10),
    knob("dry_wet", {4, 13, 2, 2}, "Mix").modulated(12),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::FDNReverb,
    "Lush Feedback Delay Network (FDN) reverb with 8 delay lines and extensive diffusion", ports, fields, knobs,
    {.process = process, .release = release, .setup = setup});
}  // namespace FDNReverb

namespace MVerb {
// Every line's memory; lengths and taps are fixed sample counts whatever the
// sample rate.
constexpr uint32_t kCapacity = 96000;
constexpr size_t kLineCount = 15;

// A line with its write position and up to six taps that move with it. As an
// allpass it also has a gain.
struct Line {
    float* samples = nullptr;
    uint32_t length = 1;
    uint32_t pos = 0;
    uint32_t taps[6] = {};
    uint32_t tap_count = 0;
    uint32_t used = 0;  // the longest length since the memory was last cleared
    float gain = 0;
};

// A state-variable filter run four times per sample; its low-pass output is
// used.
struct Svf {
    float low = 0, high = 0, band = 0, notch = 0;
    float f = 0;
};

struct State {
    ModParam damping = ModParam::make(0.9f, 0, 1, 0.9f);
    ModParam bandwidth = ModParam::make(0.9f, 0, 1, 0.9f);
    ModParam decay = ModParam::make(0.5f, 0, 0.99f, 0.5f);
    ModParam density = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam size = ModParam::make(1, 0, 1, 1);
    ModParam predelay = ModParam::make(0, 0, 1, 0);
    ModParam early_mix = ModParam::make(1, 0, 1, 1);
    ModParam gain = ModParam::make(1, 0, 1, 1);
    ModParam mix = ModParam::make(1, 0, 1, 1);
    // Run time.
    SampleMemory memory{};
    Line diffusers[4]{};
    Line allpass_left_a{}, allpass_left_b{}, allpass_right_a{}, allpass_right_b{};
    Line pre_delay{};
    Line delay_left_a{}, delay_left_b{}, delay_right_a{}, delay_right_b{};
    Line early_left{}, early_right{};
    uint32_t control_counter = 0;
    Svf bandwidth_left{}, bandwidth_right{}, damping_left{}, damping_right{};
    // Controls eased towards the knobs over about a block.
    float smooth_mix = 0, smooth_early_mix = 0, smooth_bandwidth_hz = 0, smooth_damping_hz = 0;
    float smooth_pre_delay = 0, smooth_decay = 0;
    float cross_left = 0, cross_right = 0;
    float previous_size = 1;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 5), audioOutPort("Out", 5)};
inline constexpr FieldDesc fields[] = {
    field<&State::damping>("damping"),   field<&State::bandwidth>("bandwidth"), field<&State::decay>("decay"),
    field<&State::density>("density"),   field<&State::size>("size"),           field<&State::predelay>("predelay"),
    field<&State::early_mix>("early_mix"), field<&State::gain>("gain"),         field<&State::mix>("mix"),
};
inline constexpr ParamDesc knobs[] = {
    knob("damping", {1, 1, 2, 2}, "Damp").modulated(0),
    knob("bandwidth", {4, 1, 2, 2}, "BW").modulated(1),
    knob("decay", {7, 1, 2, 2}, "Decay").modulated(2),
    knob("density", {1, 5, 2, 2}, "Density").modulated(3),
    knob("size", {4, 5, 2, 2}, "Size").modulated(4),
    knob("predelay", {7, 5, 2, 2}, "PreDly").modulated(6),
    knob("early_mix", {1, 9, 2, 2}, "Early").modulated(7),
    knob("gain", {4, 9, 2, 2}, "Gain").modulated(9),
    knob("mix", {7, 9, 2, 2}, "Mix").modulated(8),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::MVerb, "Stereo plate reverb based on the MVerb algorithm", ports, fields, knobs,
                                                     {.process = process, .release = release, .setup = setup});
}  // namespace MVerb

}  // namespace vt
