#pragma once
// The decimated XY traces that the simulation nodes keep for their panels (and
// the phase scope draws): up to three rings of 256 points, one point pushed
// every 256 frames. The panel reads them from the node state without a lock.
#include <cstddef>
#include <cstdint>

namespace vt {

struct TrailBuffer {
    static constexpr size_t kPoints = 256;
    static constexpr size_t kTraces = 3;
    struct Trace {
        uint64_t count = 0;  // points held, 0..256
        uint64_t write = 0;  // where the next point goes, 0..255
    };
    Trace traces[kTraces] = {};
    // x of trace 1, y of trace 1, x of trace 2, ... y of trace 3.
    float points[2 * kTraces][kPoints] = {};
    bool show[kTraces] = {true, true, true};

    void push(size_t trace, float x, float y) {
        Trace& t = traces[trace];
        const size_t w = t.write % kPoints;
        points[2 * trace][w] = x;
        points[2 * trace + 1][w] = y;
        t.write = (w + 1) % kPoints;
        if (t.count < kPoints) ++t.count;
    }
    // Forgets a trace's points; the array keeps them but they no longer count.
    void clear(size_t trace) { traces[trace] = {}; }
};

// Counts frames between trail pushes: true on every 256th call.
inline bool trailTick(uint32_t& tick) {
    if (tick >= 255) {
        tick = 0;
        return true;
    }
    ++tick;
    return false;
}

}  // namespace vt
