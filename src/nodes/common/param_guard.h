#pragma once
// Knob values as a block loop may use them. A patch may hold "nan" or an
// infinity for a knob and a modulation input may carry one; a node that used
// such a value would write NaN, or keep it in its running state for good. A
// value that is not finite falls back to the knob's default.
#include <cmath>
#include <cstddef>

#include "nodes/common/params.h"

namespace vt {

// The unmodulated value, or the default when the value is not finite.
inline float steadyValue(const ModParam& p) {
    if (std::isfinite(p.value)) return p.value;
    return std::isfinite(p.default_value) ? p.default_value : 0.0f;
}

// effectiveValues, with every frame that comes out non-finite (a non-finite
// value, range or modulation sample) replaced by steadyValue.
inline void finiteValues(ModParam& p, float* out, size_t n) {
    if (!p.mod_active) {
        for (size_t i = 0; i < n; ++i) out[i] = steadyValue(p);
        return;
    }
    effectiveValues(p, out, n);
    const float fallback = steadyValue(p);
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(out[i])) out[i] = fallback;
    if (n) p.last_effective = out[0];
}

}  // namespace vt
