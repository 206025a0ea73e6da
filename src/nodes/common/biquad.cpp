/*
 * Runs blocks through one biquad section, for one channel or for two channels that share
 * coefficients. Each function copies the coefficients and history into locals, steps biquadSum
 * once per sample, shifts the delay line, and writes the history back after the loop, so the next
 * call with the same history continues where this block stopped.
 */
#include "nodes/common/biquad.h"

namespace vt {

// The history lives in locals for the block so the recursion stays in
// registers.
void runBiquad(const BiquadCoefficients& k, BiquadHistory& h, const float* in, float* out, size_t n) {
    const float a1 = k.a1, a2 = k.a2, b0 = k.b0, b1 = k.b1, b2 = k.b2;
    float x1 = h.x1, x2 = h.x2, y1 = h.y1, y2 = h.y2;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = biquadSum(b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        // Older values move first; updating x1 before x2 would lose the previous input.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    // With n of zero the history is written back unchanged.
    h = {x1, x2, y1, y2};
}

void runBiquadStereo(const BiquadCoefficients& k, BiquadHistory& left, BiquadHistory& right, const float* in_l,
                     const float* in_r, float* out_l, float* out_r, size_t n) {
    const float a1 = k.a1, a2 = k.a2, b0 = k.b0, b1 = k.b1, b2 = k.b2;
    float lx1 = left.x1, lx2 = left.x2, ly1 = left.y1, ly2 = left.y2;
    float rx1 = right.x1, rx2 = right.x2, ry1 = right.y1, ry2 = right.y2;
    for (size_t i = 0; i < n; ++i) {
        const float xl = in_l[i], xr = in_r[i];
        const float yl = biquadSum(b0, b1, b2, a1, a2, xl, lx1, lx2, ly1, ly2);
        // Same coefficients, separate histories: the two recursions never mix.
        const float yr = biquadSum(b0, b1, b2, a1, a2, xr, rx1, rx2, ry1, ry2);
        lx2 = lx1;
        lx1 = xl;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = xr;
        ry2 = ry1;
        ry1 = yr;
        out_l[i] = yl;
        out_r[i] = yr;
    }
    left = {lx1, lx2, ly1, ly2};
    right = {rx1, rx2, ry1, ry2};
}

}  // namespace vt
