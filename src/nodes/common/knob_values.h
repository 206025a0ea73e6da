#pragma once
// Knob values as a block loop may use them. A value can reach a node unchecked
// (a patch file may hold "nan" or an infinity, a modulation input may carry
// one), and a node that used it would write NaN, or keep it in its running
// state for good. The rule is the same everywhere: a value that is not finite
// falls back to the knob's default. Some types also hold values to the knob's
// range; in-range values always pass unchanged.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "nodes/common/params.h"

namespace vt {

// The unmodulated value, or the default when the value is not finite.
inline float steadyValue(const ModParam& p) {
    const float value = relaxedLoad(p.value);
    if (std::isfinite(value)) return value;
    return std::isfinite(p.default_value) ? p.default_value : 0.0f;
}

// effectiveValues, with every frame that comes out non-finite (a non-finite
// value, range or modulation sample) replaced by steadyValue.
inline void finiteValues(ModParam& p, float* out, size_t n) {
    if (!p.mod_active) {
        std::fill_n(out, n, steadyValue(p));
        return;
    }
    effectiveValues(p, out, n);
    const float fallback = steadyValue(p);
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(out[i])) out[i] = fallback;
    if (n) p.last_effective = out[0];
}

// Puts a knob whose value is not finite back at its default, for the types
// that read p.value directly in their loops. Called once per block, before
// the knobs are read.
inline void repairNonFinite(ModParam& p) {
    const float v = steadyValue(p);
    if (v != relaxedLoad(p.value)) relaxedStore(p.value, v);
}

// What a process does with its knobs at the start of a block: repair each
// value, then bind each modulation input.
template <class... P>
void prepareKnobs(const Node& node, P&... knobs) {
    (repairNonFinite(knobs), ...);
    (bindModInput(knobs, node), ...);
}

// ---- Held to the knob's range ---------------------------------------------------

// v held to the knob's range; NaN falls back to the default.
inline float heldToRange(const ModParam& p, float v) {
    return std::isnan(v) ? p.default_value : std::clamp(v, p.min, p.max);
}

// The knob's set value, held.
inline float heldValue(const ModParam& p) { return heldToRange(p, relaxedLoad(p.value)); }

// The effective value at frame i, held (frame 0 records last_effective).
inline float heldEffectiveValue(ModParam& p, size_t i) { return heldToRange(p, effectiveValue(p, i)); }

// The effective values of a block, held.
inline void heldEffectiveValues(ModParam& p, float* out, size_t n) {
    if (!p.mod_active) {
        std::fill_n(out, n, heldValue(p));
        return;
    }
    effectiveValues(p, out, n);
    for (size_t i = 0; i < n; ++i) out[i] = heldToRange(p, out[i]);
}

// v held to lo..hi; NaN goes to lo.
constexpr float clampOrLow(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
constexpr double clampOrLow(double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; }

}  // namespace vt
