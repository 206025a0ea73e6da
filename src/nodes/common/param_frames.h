#pragma once
// A modulatable knob read frame by frame without filling an array when it is
// not modulated: the block loop indexes the same way in both cases, and an
// unmodulated knob is evaluated once per block.
#include <cmath>
#include <cstddef>

#include "engine/globals.h"
#include "nodes/common/params.h"

namespace vt {

// x, or lo when x is below lo or not a number.
constexpr float atLeast(float x, float lo) { return x >= lo ? x : lo; }

// x, or `fallback` when x is not a number.
inline float orIfNaN(float x, float fallback) { return std::isnan(x) ? fallback : x; }

struct ParamFrames {
    const float* values = &one;
    size_t stride = 0;
    float one = 0;
    float frames[kMaxBlockSize];

    ParamFrames() = default;
    ParamFrames(const ParamFrames&) = delete;
    ParamFrames& operator=(const ParamFrames&) = delete;

    // Evaluates `p` over n frames (bind it first), each value passed through
    // `tidy`, which brings values from outside (NaN, out of range) back into
    // what the block loop can use.
    template <class Tidy>
    void bind(ModParam& p, size_t n, Tidy tidy) {
        if (!p.mod_active) {
            one = tidy(relaxedLoad(p.value));
            values = &one;
            stride = 0;
            return;
        }
        effectiveValues(p, frames, n);
        for (size_t i = 0; i < n; ++i) frames[i] = tidy(frames[i]);
        values = frames;
        stride = 1;
    }
    void bind(ModParam& p, size_t n) {
        bind(p, n, [](float x) { return x; });
    }

    bool modulated() const { return stride != 0; }
    float operator[](size_t i) const { return values[i * stride]; }
};

}  // namespace vt
