#pragma once
// The decimated XY traces that the simulation nodes and the phase scope keep
// for their panels: up to three rings of 256 points. The node pushes points on
// the audio thread and publishes each trace's write position with release; the
// panel reads a trace with readTrail (see capture_ring.h).
#include <cstddef>
#include <cstdint>
#include <span>

#include "nodes/common/capture_ring.h"
#include "nodes/common/params.h"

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
        relaxedStore(points[2 * trace][w], x);
        relaxedStore(points[2 * trace + 1][w], y);
        if (t.count < kPoints) relaxedStore(t.count, t.count + 1);
        storeRelease(t.write, uint64_t{(w + 1) % kPoints});
    }
    // Forgets a trace's points; the array keeps them but they no longer count.
    void clear(size_t trace) {
        relaxedStore(traces[trace].count, uint64_t{0});
        storeRelease(traces[trace].write, uint64_t{0});
    }
};

// GUI thread: trace `trace`'s points, oldest first, into x and y; answers how
// many were copied (at most 256 and at most the room in x and y).
inline size_t readTrail(const TrailBuffer& b, size_t trace, std::span<float> x, std::span<float> y) {
    if (trace >= TrailBuffer::kTraces) return 0;
    const TrailBuffer::Trace& t = b.traces[trace];
    const uint64_t pos = loadAcquire(t.write);
    const uint64_t count = relaxedLoad(t.count);
    const size_t n = copyOldestFirst(b.points[2 * trace], count, pos, x);
    return std::min(n, copyOldestFirst(b.points[2 * trace + 1], count, pos, y));
}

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
