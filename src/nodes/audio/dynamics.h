/*
 * Declares the Limiter's and the EnvFollower's saved knobs and the state that process carries
 * between blocks. Each block turns the attack and release times in seconds into one-pole
 * coefficients. The envelopes, and the limiter's gain, live in these members from one block to the
 * next.
 */
#pragma once
// Level followers: the zero-latency limiter and the envelope follower.
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace Limiter {
struct State {
    // Above this level, the gain aims at threshold ÷ peak. A peak of 1.8 against 0.9 aims at 0.5.
    ModParam threshold = ModParam::make(0.9f, 0.05f, 1, 0.9f);
    ModParam attack = ModParam::make(0.01f, 0.001f, 0.1f, 0.01f, 3);  // seconds
    ModParam release = ModParam::make(0.1f, 0.01f, 1, 0.1f, 3);       // seconds
    ModParam makeup_gain = ModParam::make(1, 0, 4, 1);
    // Per-channel peak envelopes; a non-finite one goes back to 0.
    float envelope_left = 0;
    float envelope_right = 0;
    // 1 leaves the signal unchanged; a non-finite gain goes back to 1.
    float gain = 1;
    // Process stores each block's coefficients here, but the loop runs on its own local copies.
    float attack_coef = 0;
    float release_coef = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 3), audioOutPort("Out", 3)};
inline constexpr FieldDesc fields[] = {
    field<&State::threshold>("threshold"),
    field<&State::attack>("attack"),
    field<&State::release>("release"),
    field<&State::makeup_gain>("makeup_gain"),
};
inline constexpr ParamDesc knobs[] = {
    knob("threshold", {1, 5, 2, 2}, "Thresh").modulated(0),
    knob("attack", {1, 1, 2, 2}, "Atk").modulated(1),
    knob("release", {4, 1, 2, 2}, "Rel").modulated(4),
    knob("makeup_gain", {4, 5, 2, 2}, "Gain").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Limiter, "Zero-latency stereo limiter", ports, fields,
                                                     knobs, {.process = process});
}  // namespace Limiter

namespace EnvFollower {
struct State {
    ModParam attack = ModParam::make(0.01f, 0.001f, 0.5f, 0.01f);  // seconds
    ModParam release = ModParam::make(0.1f, 0.001f, 2, 0.1f);      // seconds
    // Follows the magnitude of the left and right average; a non-finite value goes back to 0.
    float envelope = 0;
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), outPort("Env", 1, PortKind::Control, PortRole::Control)};
inline constexpr FieldDesc fields[] = {field<&State::attack>("attack"), field<&State::release>("release")};
inline constexpr ParamDesc knobs[] = {
    knob("attack", {1, 1, 2, 2}, "Atk").modulated(2),
    knob("release", {4, 1, 2, 2}, "Rel").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::EnvFollower, "Extracts amplitude envelope from audio signal", ports, fields, knobs,
                    {.process = process});
}  // namespace EnvFollower

}  // namespace vt
