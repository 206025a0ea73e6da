#pragma once
#include <cstddef>

namespace vt {

// Four floats at any float-aligned address, allowed to alias plain floats.
typedef float FrameQuad __attribute__((vector_size(16), aligned(4), may_alias));

// out[i] = op(i) for i < n, eight frames at a time: the build's -O2 vectorizes
// a loop only when it sees a fixed trip count and no overlap, which a plain
// loop over a block of any length between two buffers never shows it. Each
// group of eight is built as two vector values and stored straight to `out`
// (a scratch array in between cost a store and a load per group). Each frame
// gets the same arithmetic as in the plain loop, so the results are the same
// bit for bit. `op` may read out[i] (as an accumulation does): each group of
// eight is read whole before it is written.
template <class Op>
inline void eachFrame(float* out, size_t n, Op op) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const FrameQuad a = {op(i), op(i + 1), op(i + 2), op(i + 3)};
        const FrameQuad b = {op(i + 4), op(i + 5), op(i + 6), op(i + 7)};
        *reinterpret_cast<FrameQuad*>(out + i) = a;
        *reinterpret_cast<FrameQuad*>(out + i + 4) = b;
    }
    for (; i < n; ++i) out[i] = op(i);
}

}  // namespace vt
