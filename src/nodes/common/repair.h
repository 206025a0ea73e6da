#pragma once
// Knob values that are not numbers. A patch may carry a NaN or infinite knob
// value; the panel cannot drag a knob away from NaN, so a process that reads
// such a value puts the knob back at its default instead of producing NaN for
// good. Called once per block, before the knobs are read.
#include <cmath>

#include "nodes/common/params.h"

namespace vt {

inline void repairNonFinite(ModParam& p) {
    if (!std::isfinite(p.value)) p.value = p.default_value;
}

template <class... P>
void repairNonFinite(ModParam& first, P&... rest) {
    repairNonFinite(first);
    (repairNonFinite(rest), ...);
}

// What a process does with its knobs at the start of a block: repair each
// value, then bind each modulation input.
template <class... P>
void prepareKnobs(const Node& node, P&... knobs) {
    (repairNonFinite(knobs), ...);
    (bindModInput(knobs, node), ...);
}

// v held to lo..hi; NaN goes to lo.
constexpr float clampOrLow(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
constexpr double clampOrLow(double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; }

}  // namespace vt
