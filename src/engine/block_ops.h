#pragma once
#include <cstddef>

namespace vt {

// out[i] = op(i) for i < n, eight frames at a time: the build's -O2 vectorizes
// a loop only when it sees a fixed trip count and no overlap, which a plain
// loop over a block of any length between two buffers never shows it. Each
// frame gets the same arithmetic as in the plain loop, so the results are the
// same bit for bit. `op` may read out[i] (as an accumulation does): each group
// of eight is read whole before it is written.
template <class Op>
inline void eachFrame(float* out, size_t n, Op op) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        float t[8];
        for (size_t j = 0; j < 8; ++j) t[j] = op(i + j);
        for (size_t j = 0; j < 8; ++j) out[i + j] = t[j];
    }
    for (; i < n; ++i) out[i] = op(i);
}

}  // namespace vt
