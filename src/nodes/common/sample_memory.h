#pragma once
// Sample memory a node takes once, when it is made, and gives back in its
// release hook: the long delay lines and reverb tanks that would make the
// state record itself huge. The memory remembers the allocator it came from,
// because the release hook is given the node alone.
#include <cstddef>
#include <cstdint>

#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node_description.h"

namespace vt {

struct SampleMemory {
    float* data = nullptr;
    uint64_t count = 0;
    Allocator from{};
};

// Takes `count` zeroed floats. Nothing is taken when it fails.
inline Error takeSamples(SampleMemory& m, CreateContext& ctx, size_t count) {
    float* p = ctx.alloc.make<float>(count, true);
    if (!p) return Error::OutOfMemory;
    m = SampleMemory{p, count, ctx.alloc};
    return Error::None;
}

inline void giveBack(SampleMemory& m) {
    m.from.release(m.data, m.count * sizeof(float));
    m = SampleMemory{};
}

// Hands out consecutive pieces of a taken block.
struct SampleCarver {
    float* next;
    float* take(size_t count) {
        float* p = next;
        next += count;
        return p;
    }
};

}  // namespace vt
