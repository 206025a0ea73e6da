#pragma once
// Knob values as a process may use them. A value can reach a node unchecked
// (a patch file, a panel, a modulation input carrying NaN or infinities):
// it is held to the knob's range, and a value that is not a number falls back
// to the knob's default. In-range values pass unchanged.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "nodes/common/params.h"

namespace vt {

inline float heldToRange(const ModParam& p, float v) {
    return std::isnan(v) ? p.default_value : std::clamp(v, p.min, p.max);
}

// The knob's set value.
inline float heldValue(const ModParam& p) { return heldToRange(p, p.value); }

// The effective value at frame i (frame 0 records last_effective).
inline float heldEffectiveValue(ModParam& p, size_t i) { return heldToRange(p, effectiveValue(p, i)); }

// The effective values of a block.
inline void heldEffectiveValues(ModParam& p, float* out, size_t n) {
    if (!p.mod_active) {
        std::fill_n(out, n, heldValue(p));
        return;
    }
    effectiveValues(p, out, n);
    for (size_t i = 0; i < n; ++i) out[i] = heldToRange(p, out[i]);
}

}  // namespace vt
