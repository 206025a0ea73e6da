#pragma once
// A toggle driven by a gate: each rising edge flips it before the frame is
// taken (the flip-flop and the A/B switches).
#include <cstddef>
#include <cstdint>

#include "nodes/common/edges.h"

namespace vt {

// Writes the toggle's level (0 or 1) for each of n frames; `state` and `prev`
// carry the toggle and the gate's last level into the next block.
inline void toggleOnEdges(bool& state, uint8_t& prev, const uint8_t* gate, uint8_t* out, size_t n) {
    bool s = state;
    uint8_t p = prev;
    for (size_t i = 0; i < n; ++i) {
        if (risingEdge(p, gate[i])) s = !s;
        out[i] = s ? 1 : 0;
    }
    state = s;
    prev = p;
}

}  // namespace vt
