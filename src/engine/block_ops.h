#pragma once
#include <cstddef>

// On x86-64 a hot block loop can be built twice, for the baseline and for
// AVX2, the one the processor supports picked when the program loads. AVX2
// alone brings no fused multiply-add, so each frame's arithmetic, and its
// result, is the same in both. The sanitizer builds keep one build of each (the
// loader's choice runs before their run-times start) and so test the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VT_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VT_WIDE_LOOPS
#endif

namespace vt {

// Eight floats at any float-aligned address, allowed to alias plain floats:
// one AVX2 register, or two SSE ones in the baseline build.
typedef float FrameOct __attribute__((vector_size(32), aligned(4), may_alias));

// out[i] = op(i) for i < n, eight frames at a time: the build's -O2 vectorizes
// a loop only when it sees a fixed trip count and no overlap, which a plain
// loop over a block of any length between two buffers never shows it. Each
// group of eight is built as one vector value and stored straight to `out`
// (a scratch array in between cost a store and a load per group). Each frame
// gets the same arithmetic as in the plain loop, so the results are the same
// bit for bit. `op` may read out[i] (as an accumulation does): each group of
// eight is read whole before it is written.
template <class Op>
[[gnu::always_inline]] inline void eachFrame(float* out, size_t n, Op op) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const FrameOct a = {op(i),     op(i + 1), op(i + 2), op(i + 3),
                            op(i + 4), op(i + 5), op(i + 6), op(i + 7)};
        *reinterpret_cast<FrameOct*>(out + i) = a;
    }
    for (; i < n; ++i) out[i] = op(i);
}

}  // namespace vt
