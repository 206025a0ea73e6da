#pragma once
// A circular sample memory read at a fractional delay: the echo lines of the
// delays, chorus and flanger. The samples live elsewhere (taken when the node
// is made); the ring is a view with its write position.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "nodes/common/knob_values.h"
#include "nodes/common/sample_memory.h"

namespace vt {

struct DelayRing {
    float* samples = nullptr;
    uint64_t length = 0;
    uint64_t write_pos = 0;

    // The write position as a block starts, inside the ring whatever the
    // state holds.
    uint64_t startPos() const { return write_pos < length ? write_pos : 0; }

    // The value `delay` samples back from write position w, read before the
    // frame's own sample is written and interpolated between the two
    // neighbouring samples. A delay of n returns the value written n frames
    // earlier; one below 1 reads towards the slot about to be overwritten.
    // Delays beyond the ring read its oldest sample; a delay that is not a
    // number reads as 0.
    float tap(uint64_t w, float delay) const {
        const float d = clampOrLow(delay, 0.0f, static_cast<float>(length - 1));
        const auto k = static_cast<uint64_t>(d);
        const float f = d - static_cast<float>(k);
        const uint64_t k1 = k + 1 < length ? k + 1 : length - 1;
        const float x0 = samples[w >= k ? w - k : w + length - k];
        const float x1 = samples[w >= k1 ? w - k1 : w + length - k1];
        return x0 + (x1 - x0) * f;
    }

    // Stores x at w and moves w on.
    void write(uint64_t& w, float x) {
        samples[w] = x;
        w = w + 1 == length ? 0 : w + 1;
    }
};

// Takes one block of memory for `rings` rings of `length` samples each and
// lays them out, write positions at 0.
inline Error takeRings(SampleMemory& memory, CreateContext& ctx, uint64_t length,
                       std::initializer_list<DelayRing*> rings) {
    if (Error e = takeSamples(memory, ctx, length * rings.size()); !ok(e)) return e;
    SampleCarver carve{memory.data};
    for (DelayRing* r : rings) *r = DelayRing{carve.take(length), length, 0};
    return Error::None;
}

// x, or 0 when it is not finite: what goes into a memory that feeds back, so
// one bad input sample cannot circulate for ever.
inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace vt
