#pragma once
// Gate and trigger idioms. Gates are bytes 0 and 1; any non-zero byte reads
// as high. The level of the last frame of a block is kept in the node's state
// and carried into the next block, so an edge across the boundary counts once.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/globals.h"

namespace vt {

constexpr bool gateHigh(uint8_t g) { return g != 0; }

// True when `now` is high after a low `prev`. Updates prev to now.
constexpr bool risingEdge(uint8_t& prev, uint8_t now) {
    const bool edge = gateHigh(now) && !gateHigh(prev);
    prev = now;
    return edge;
}

// True when `now` is low after a high `prev`. Updates prev to now.
constexpr bool fallingEdge(uint8_t& prev, uint8_t now) {
    const bool edge = !gateHigh(now) && gateHigh(prev);
    prev = now;
    return edge;
}

// Whether any frame of a gate block is high.
inline bool anyHigh(const uint8_t* gate, size_t frames) {
    return std::any_of(gate, gate + frames, [](uint8_t g) { return g != 0; });
}

// Frames of a 1-ms trigger pulse counted down frame by frame.
inline uint32_t triggerPulseFrames() {
    return std::max<uint32_t>(1, static_cast<uint32_t>(sample_rate / 1000.0f));
}

}  // namespace vt
