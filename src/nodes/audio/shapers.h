#pragma once
// Memoryless distortion: the four-curve waveshaper, the wavefolder and the
// clipper, each blended with the dry input.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

inline constexpr PortDesc kShaperPorts[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
// The taller boxes carry their audio ports higher up.
inline constexpr PortDesc kTallShaperPorts[] = {audioInPort("In", 3), audioOutPort("Out", 3)};

namespace Waveshaper {
// Stored as a plain number; any other value shapes as Soft.
enum Mode : int32_t { kSoft = 0, kHard = 1, kFold = 2, kCrush = 3 };
inline constexpr const char* kModeNames[] = {"Soft", "Hard", "Fold", "Crush"};
struct State {
    ModParam drive = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam mix = ModParam::make(1, 0, 1, 1);
    int32_t mode = kSoft;
};
inline constexpr FieldDesc fields[] = {field<&State::drive>("drive"), field<&State::mode>("mode"),
                                       field<&State::mix>("mix")};
inline constexpr ParamDesc knobs[] = {
    knob("drive", {1, 1, 2, 2}, "Drive").modulated(2),
    dropdown("mode", kModeNames, {4, 1, 3, 2}, "Mode"),
    knob("mix", {8, 1, 2, 2}, "Mix").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Waveshaper, "Distortion and waveshaping with multiple modes", kShaperPorts, fields,
                    knobs, {.process = process});
}  // namespace Waveshaper

namespace Wavefolder {
struct State {
    ModParam drive = ModParam::make(1, 1, 10, 1);
    ModParam bias = ModParam::make(0, -1, 1, 0);
    ModParam symmetry = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam mix = ModParam::make(1, 0, 1, 1);
};
inline constexpr FieldDesc fields[] = {field<&State::drive>("drive"), field<&State::bias>("bias"),
                                       field<&State::symmetry>("symmetry"), field<&State::mix>("mix")};
inline constexpr ParamDesc knobs[] = {
    knob("drive", {1, 1, 2, 2}, "Drive").modulated(0),
    knob("bias", {4, 1, 2, 2}, "Bias").modulated(1),
    knob("symmetry", {1, 5, 2, 2}, "Sym").modulated(2),
    knob("mix", {4, 5, 2, 2}, "Mix").modulated(4),  // 3 is the audio input's
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Wavefolder, "Triangle-wave folder with drive, bias, and symmetry", kTallShaperPorts, fields,
                    knobs, {.process = process});
}  // namespace Wavefolder

namespace Clipper {
// Stored as a plain number; any other value clips softly.
enum Mode : int32_t { kSoft = 0, kHard = 1 };
inline constexpr const char* kModeNames[] = {"Soft", "Hard"};
struct State {
    ModParam drive = ModParam::make(1, 1, 20, 1);
    ModParam threshold = ModParam::make(1, 0.01f, 1, 1);
    ModParam mix = ModParam::make(1, 0, 1, 1);
    int32_t mode = kSoft;
};
inline constexpr FieldDesc fields[] = {field<&State::drive>("drive"), field<&State::threshold>("threshold"),
                                       field<&State::mode>("mode"), field<&State::mix>("mix")};
inline constexpr ParamDesc knobs[] = {
    knob("drive", {1, 1, 2, 2}, "Drive").modulated(0),
    knob("threshold", {4, 1, 2, 2}, "Thresh").modulated(1),
    dropdown("mode", kModeNames, {1, 5, 2, 2}, "Mode"),
    knob("mix", {4, 5, 2, 2}, "Mix").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Clipper, "Soft and hard clipping with adjustable threshold", kTallShaperPorts, fields,
                    knobs, {.process = process});
}  // namespace Clipper

// The shared curves.
// Rational soft saturation: close to tanh for small u, 1 at u = 3, unbounded
// beyond.
inline float softSaturate(float u) { return u * (u * u + 27.0f) / (9.0f * u * u + 27.0f); }
// Triangle wave of period 4 and amplitude 1; fold(v) = v - 1 on [0, 2].
float triangleFold(float v);

}  // namespace vt
