/*
 * Fills a block with a ModParam's effective values; a skewed knob whose modulation input holds
 * constant over the block computes its position only once.
 */
#include "nodes/common/params.h"

#include <algorithm>

namespace vt {

void effectiveValues(ModParam& p, float* out, size_t n) {
    if (n == 0) return;
    const float value = relaxedLoad(p.value);
    if (!p.mod_active) {
        std::fill(out, out + n, value);
        return;
    }
    const float* m = p.pool->control(p.mod_buffer);
    const float range = p.max - p.min;
    const float pos = (value - p.min) / range;
    // Unskewed, the position plus modulation is clamped to [0, 1]: min 0, max 10, value 5 and m
    // 0.25 give 0.75 of the travel, 7.5.
    if (p.skew == 1.0f) {
        for (size_t i = 0; i < n; ++i) out[i] = p.min + range * std::clamp(pos + m[i], 0.0f, 1.0f);
    } else {
        // A skewed position costs two powers; an input that holds still over
        // the block needs them once.
        bool steady = true;
        for (size_t i = 1; i < n; ++i) steady &= m[i] == m[0];
        if (steady) {
            std::fill(out, out + n, p.min + range * modulatedPosition(pos, m[0], p.skew));
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = p.min + range * modulatedPosition(pos, m[i], p.skew);
        }
    }
    // Frame 0's value is published for panels; an unmodulated knob returns earlier and leaves
    // last_effective as it was.
    relaxedStore(p.last_effective, out[0]);
}

}  // namespace vt
