/*
 * Describes the three delay node types as NodeTypeSpecs: saved fields, knobs, ports, run-time
 * state, and the setup, process and release hooks. Delay and DelaySynced keep the same run-time
 * members, so one echo routine serves both. They differ only in where the target delay comes from:
 * a knob in seconds, or the tempo times a note division. Setup takes the rings out of memory
 * before process runs, and release gives that memory back.
 */
#pragma once
// Delay, Delay (Synced) and Delay Line: echoes and plain delays over long
// rings taken when the node is made.
#include <cstdint>

#include "nodes/common/delay_ring.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/sample_memory.h"

namespace vt {

// The delay time follows its target through a one-pole glide of this factor
// per frame, so time changes do not click.
constexpr float kDelayGlide = 0.9999f;

namespace Delay {
// 5 s at 192 kHz per channel.
constexpr uint64_t kRingLength = 960000;
struct State {
    // Each frame turns this into a target in samples as seconds × sample_rate. The default 0.5 s
    // is 24000 samples at 48 kHz.
    ModParam delay_time = ModParam::make(0.5f, 0.01f, 5.0f, 0.5f);  // seconds
    ModParam feedback = ModParam::make(0.3f, 0, 0.99f, 0.3f);
    // The output is tap × mix + input × (1 − mix), so 0 passes only the input and 1 only the echo.
    ModParam mix = ModParam::make(0.5f, 0, 1, 0.5f);
    // The loop clamps this to 0..1 and uses kDelayGlide when it is not a number. At 1 the delay
    // freezes where it is; at 0 it jumps straight to each target.
    float smoothing_factor = kDelayGlide;
    // Run time: the rings and the glided delays in samples.
    SampleMemory memory{};
    DelayRing left{}, right{};
    // Glided delays in samples, carried from block to block. Setup starts them at half a second; a
    // non-finite value restarts from the block's first target.
    float current_left = 0, current_right = 0;
    // After each block, these hold the last frame's target.
    float target_left = 0, target_right = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {
    field<&State::delay_time>("delay_time"),
    field<&State::feedback>("feedback"),
    field<&State::mix>("mix"),
    field<&State::smoothing_factor>("smoothing_factor"),
};
inline constexpr ParamDesc knobs[] = {
    knob("delay_time", {1, 1, 2, 2}, "Time").modulated(0),
    knob("feedback", {4, 1, 2, 2}, "Fdbk").modulated(2),
    knob("mix", {7, 1, 2, 2}, "Mix").modulated(3),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Delay, "Stereo delay effect with time, feedback, and mix controls", ports, fields,
                    knobs, {.process = process, .release = release, .setup = setup});
}  // namespace Delay

namespace DelaySynced {
// A whole note at 120 BPM is 4 × 0.5 s = 2 s, which is 96000 samples at 48 kHz.
constexpr uint64_t kRingLength = Delay::kRingLength;
// These are in the same order as divisionBeats' table. Dotted entries are 1.5 times the plain
// length and triplets two thirds of it.
inline constexpr const char* kDivisionNames[] = {
    "Whole",      "Half",         "HalfDotted",     "HalfTriplet", "Quarter",         "QuarterDotted",   "QuarterTriplet",
    "Eighth",     "EighthDotted", "EighthTriplet",  "Sixteenth",   "SixteenthDotted", "SixteenthTriplet",
};
// The dropdown's labels, index for index with the names above.
inline constexpr const char* kDivisionTexts[] = {"1/1", "1/2", "1/2.", "1/2T", "1/4",  "1/4.", "1/4T",
                                                 "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T"};
// Index of Quarter, which is one beat long.
constexpr int32_t kQuarter = 4;
// Each division's length in beats.
float divisionBeats(int32_t division);
struct State {
    // An index into the division tables; divisionBeats clamps it to 0..12.
    int32_t division = kQuarter;
    ModParam feedback = ModParam::make(0.3f, 0, 0.99f, 0.3f);
    ModParam mix = ModParam::make(0.5f, 0, 1, 0.5f);
    float smoothing_factor = kDelayGlide;
    SampleMemory memory{};
    DelayRing left{}, right{};
    float current_left = 0, current_right = 0;
    // When the tempo is not a positive number, process reuses the stored target, so the delay
    // stays where it was.
    float target_left = 0, target_right = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 2), audioOutPort("Out", 2)};
inline constexpr FieldDesc fields[] = {
    enumField<&State::division>("division", kDivisionNames),
    field<&State::feedback>("feedback"),
    field<&State::mix>("mix"),
    field<&State::smoothing_factor>("smoothing_factor"),
};
inline constexpr ParamDesc knobs[] = {
    dropdown("division", kDivisionTexts, {1, 4, 5, 1.5f}),
    knob("feedback", {1, 1, 2, 2}, "Fdbk").modulated(0),
    knob("mix", {4, 1, 2, 2}, "Mix").modulated(1),
};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::DelaySynced, "Tempo-synced stereo delay effect with musical timing divisions", ports, fields, knobs,
    {.process = process, .release = release, .setup = setup});
}  // namespace DelaySynced

namespace DelayLine {
// 2 s at 192 kHz; the second ring carries the right channel of Audio.
constexpr uint64_t kRingLength = 384000;
struct State {
    // Turned into samples frame by frame with no glide, so a knob move changes the tap at once.
    ModParam delay_time = ModParam::make(0.25f, 0.001f, 2.0f, 0.25f, 2);  // seconds
    SampleMemory memory{};
    // Gate and Control signals go through first; Audio uses first for left and second for right.
    DelayRing first{}, second{};
};
// Generic on both sides: the input's kind picks the path through process and what the output
// carries.
inline constexpr PortDesc ports[] = {inPort("In", 1, PortKind::Generic), outPort("Out", 1, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {field<&State::delay_time>("delay_time")};
inline constexpr ParamDesc knobs[] = {knob("delay_time", {1.5f, 1, 2, 2}, "Time").modulated(0)};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void release(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::DelayLine, "Simple delay line that works with audio, control, and gate signals", ports,
                    fields, knobs, {.process = process, .release = release, .setup = setup});
}  // namespace DelayLine

}  // namespace vt
