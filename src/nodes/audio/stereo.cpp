#include "nodes/audio/stereo.h"

#include <algorithm>

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

void copyChannel(float* out, const float* in) { std::copy_n(in, block_size, out); }
void clearChannel(float* out) { std::fill_n(out, block_size, 0.0f); }

}  // namespace

namespace StereoMerge {

void process(Node* node) {
    AudioBuffer& out = audioOut(*node, 0);
    if (inputConnected(*node, 0))
        copyChannel(out.left.data(), audioIn(*node, 0).left.data());
    else
        clearChannel(out.left.data());
    if (inputConnected(*node, 1))
        copyChannel(out.right.data(), audioIn(*node, 1).right.data());
    else
        clearChannel(out.right.data());
}

}  // namespace StereoMerge

namespace StereoSplit {

void process(Node* node) {
    AudioBuffer& l = audioOut(*node, 0);
    AudioBuffer& r = audioOut(*node, 1);
    if (!inputConnected(*node, 0)) {
        clearAudio(l);
        clearAudio(r);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    copyChannel(l.left.data(), in.left.data());
    copyChannel(l.right.data(), in.left.data());
    copyChannel(r.left.data(), in.right.data());
    copyChannel(r.right.data(), in.right.data());
}

}  // namespace StereoSplit

namespace MSEncode {

void process(Node* node) {
    AudioBuffer& mid = audioOut(*node, 0);
    AudioBuffer& side = audioOut(*node, 1);
    if (!inputConnected(*node, 0)) {
        clearAudio(mid);
        clearAudio(side);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    for (size_t i = 0; i < block_size; ++i) {
        const float m = (in.left[i] + in.right[i]) * 0.5f;
        const float s = (in.left[i] - in.right[i]) * 0.5f;
        mid.left[i] = m;
        mid.right[i] = m;
        side.left[i] = s;
        side.right[i] = s;
    }
}

}  // namespace MSEncode

namespace MSDecode {

// Only the left channel of each input is used. An unconnected input reads the
// silent buffer, so the sum and difference cover the one-sided cases too.
void process(Node* node) {
    AudioBuffer& out = audioOut(*node, 0);
    const float* m = audioIn(*node, 0).left.data();
    const float* s = audioIn(*node, 1).left.data();
    for (size_t i = 0; i < block_size; ++i) {
        out.left[i] = m[i] + s[i];
        out.right[i] = m[i] - s[i];
    }
}

}  // namespace MSDecode

namespace StereoWidener {

namespace {
// Delay in whole samples, kept inside the ring at very high sample rates.
size_t delaySamples(float delay_ms, float width) {
    const float n = delay_ms * width * 0.001f * sample_rate;
    if (!(n > 0)) return 0;  // NaN too
    return n >= static_cast<float>(kRing - 1) ? kRing - 1 : static_cast<size_t>(n);
}
}  // namespace

// The right channel goes through the ring, delayed by delay x width ms; the
// left passes. Each sample is written before it is read, so a delay of 0
// passes the right channel unchanged.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.delay, *node);
    bindModInput(s.width, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    const size_t frames = block_size;
    const bool modulated = s.delay.mod_active || s.width.mod_active;
    float d[kMaxBlockSize], w[kMaxBlockSize];
    if (modulated) {
        effectiveValues(s.delay, d, frames);
        effectiveValues(s.width, w, frames);
    }
    const size_t fixed = delaySamples(s.delay.value, s.width.value);
    size_t pos = s.write_pos % kRing;
    for (size_t i = 0; i < frames; ++i) {
        const size_t n = modulated ? delaySamples(d[i], w[i]) : fixed;
        s.ring[pos] = in.right[i];
        out.right[i] = s.ring[pos >= n ? pos - n : pos + kRing - n];
        pos = pos + 1 == kRing ? 0 : pos + 1;
    }
    s.write_pos = pos;
    copyChannel(out.left.data(), in.left.data());
}

}  // namespace StereoWidener

}  // namespace vt
