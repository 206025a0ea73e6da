#pragma once
// What the scope and phase-scope drawers work out before they push shapes,
// for the views' tests and benchmarks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/draw_list.h"

namespace vt {

// Which captured samples a scope view shows. The newest samples the width
// stands for (four per canvas unit at time scale 1), every `stride`-th one a
// dot: dot i is sample first + i * stride, drawn at i / slots of the width.
// `points` is what is pushed: the dots, or one per pixel column when there
// are more dots than columns.
struct ScopeDots {
    uint64_t first = 0;
    uint64_t stride = 1;
    uint64_t dots = 0;
    uint64_t slots = 0;
    uint64_t points = 0;
};
ScopeDots scopeDots(uint64_t count, uint64_t stride, float time_scale, float width_units, float zoom);

// One trail of a phase scope: `count` points of x and y, oldest first, as dots
// that grow and brighten towards the newest, which is marked once more.
void drawPhaseTrail(std::span<const float> x, std::span<const float> y, size_t count, float X, float Y, float W,
                    float H, Rgba8 oldest, Rgba8 newest);

}  // namespace vt
