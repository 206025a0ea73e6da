#include "nodes/audio/shapers.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

float triangleFold(float v) {
    float t = std::fmod(v, 4.0f);
    if (v < 0) t = std::fmod(t + 4.0f, 4.0f);
    return t < 2.0f ? t - 1.0f : 3.0f - t;
}

namespace {

float blend(float wet, float dry, float mix) { return mix * wet + dry * (1.0f - mix); }

// Shapes both channels frame by frame with the frame's knob values:
// shape(x, i) gives the wet sample of input x at frame i.
template <class Shape>
void shapeBlock(Node& node, const float* mix, Shape shape) {
    const AudioBuffer& in = audioIn(node, 0);
    AudioBuffer& out = audioOut(node, 0);
    for (size_t i = 0; i < block_size; ++i) {
        out.left[i] = blend(shape(in.left[i], i), in.left[i], mix[i]);
        out.right[i] = blend(shape(in.right[i], i), in.right[i], mix[i]);
    }
}

// Binds every knob and reports whether there is input to shape; without one
// the output is silent.
template <class... P>
bool bindShaper(Node& node, P&... knobs) {
    (bindModInput(knobs, node), ...);
    if (inputConnected(node, 0)) return true;
    clearAudio(audioOut(node, 0));
    return false;
}

}  // namespace

namespace Waveshaper {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!bindShaper(*node, s.drive, s.mix)) return;
    const size_t n = block_size;
    float d[kMaxBlockSize], m[kMaxBlockSize];
    heldEffectiveValues(s.drive, d, n);
    heldEffectiveValues(s.mix, m, n);
    switch (s.mode) {
        case kHard:
            shapeBlock(*node, m, [&](float x, size_t i) { return std::clamp((19.0f * d[i] + 1.0f) * x, -1.0f, 1.0f); });
            break;
        case kFold:
            shapeBlock(*node, m, [&](float x, size_t i) { return triangleFold((7.0f * d[i] + 1.0f) * x + 1.0f); });
            break;
        case kCrush:
            // Quantisation steps from 1/256 to 1/2; crushing does not amplify.
            shapeBlock(*node, m, [&](float x, size_t i) {
                const float q = std::max((1.0f - d[i]) * 256.0f, 2.0f);
                return std::round(x * q) / q;
            });
            break;
        default: shapeBlock(*node, m, [&](float x, size_t i) { return softSaturate((19.0f * d[i] + 1.0f) * x); });
    }
}

}  // namespace Waveshaper

namespace Wavefolder {

// The bias shifts the input before the drive; the symmetry shifts the folding
// point after it.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!bindShaper(*node, s.drive, s.bias, s.symmetry, s.mix)) return;
    const size_t n = block_size;
    float g[kMaxBlockSize], b[kMaxBlockSize], sym[kMaxBlockSize], m[kMaxBlockSize];
    heldEffectiveValues(s.drive, g, n);
    heldEffectiveValues(s.bias, b, n);
    heldEffectiveValues(s.symmetry, sym, n);
    heldEffectiveValues(s.mix, m, n);
    shapeBlock(*node, m, [&](float x, size_t i) {
        return triangleFold(((sym[i] - 0.5f) * 2.0f + g[i] * (x + b[i])) + 1.0f);
    });
}

}  // namespace Wavefolder

namespace Clipper {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!bindShaper(*node, s.drive, s.threshold, s.mix)) return;
    const size_t n = block_size;
    float g[kMaxBlockSize], th[kMaxBlockSize], m[kMaxBlockSize];
    heldEffectiveValues(s.drive, g, n);
    heldEffectiveValues(s.threshold, th, n);
    heldEffectiveValues(s.mix, m, n);
    if (s.mode == kHard)
        shapeBlock(*node, m, [&](float x, size_t i) { return std::clamp(x * g[i], -th[i], th[i]); });
    else
        shapeBlock(*node, m, [&](float x, size_t i) { return softSaturate(x * g[i]) * th[i]; });
}

}  // namespace Clipper

}  // namespace vt
