#pragma once
// Runs one node over many blocks with an input given frame by frame, for
// behaviours that take longer than a block to show.
#include <cmath>
#include <functional>
#include <vector>

#include "nodes/audio/node_rig.h"

namespace vt::test {

using Signal = std::function<float(size_t frame)>;

inline Signal constant(float v) {
    return [v](size_t) { return v; };
}
inline Signal impulse() {
    return [](size_t i) { return i == 0 ? 1.0f : 0.0f; };
}
inline Signal sine(float hz, float rate) {
    return [=](size_t i) { return std::sin(6.2831855f * hz * float(i) / rate); };
}

struct Frames {
    std::vector<float> left, right;
};

// Feeds input 0 and collects output 0 (both channels of an Audio output, the
// left only of a Control output) for `frames` frames from `first`.
inline Frames runFrames(NodeRig& rig, size_t frames, const Signal& left, const Signal& right = {},
                        size_t first = 0) {
    AudioBuffer& in = rig.node.inputs[0].connection_count ? rig.pool().audio(rig.node.inputs[0].buffer)
                                                          : rig.feedAudio(0, 0.0f, 0.0f);
    const bool audio = rig.node.outputs[0].kind == PortKind::Audio;
    Frames out;
    for (size_t base = 0; base < frames; base += block_size) {
        for (size_t i = 0; i < block_size; ++i) {
            in.left[i] = left(first + base + i);
            in.right[i] = right ? right(first + base + i) : in.left[i];
        }
        rig.run();
        for (size_t i = 0; i < block_size && base + i < frames; ++i) {
            if (audio) {
                out.left.push_back(rig.out().left[i]);
                out.right.push_back(rig.out().right[i]);
            } else {
                out.left.push_back(rig.controlOut(rig.node, 0)[i]);
            }
        }
    }
    return out;
}

// The peak magnitude of the last `span` values.
inline float tailPeak(const std::vector<float>& v, size_t span) {
    float p = 0;
    for (size_t i = v.size() - span; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

// Sets the sample rate for one test and puts the old one back.
struct SampleRateScope {
    float saved = sample_rate;
    explicit SampleRateScope(float rate) { sample_rate = rate; }
    ~SampleRateScope() { sample_rate = saved; }
};

}  // namespace vt::test
