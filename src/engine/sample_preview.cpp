/*
 * Implements the GUI side of the handshake over the one shared preview record. Clearing loaded
 * keeps the audio thread from starting new reads, and mixing shows whether a read is still under
 * way.
 */
#include "engine/sample_preview.h"

#include "engine/graph.h"

namespace vt {

namespace {
constexpr auto kSeqCst = std::memory_order_seq_cst;
}  // namespace

SamplePreview& samplePreview() {
    static SamplePreview p;
    return p;
}

void samplePreviewRetire(SamplePreview& p) {
    // New reads stop once loaded is cleared; the spin then waits out any read that began earlier,
    // after which the GUI alone touches the record.
    flag(p.loaded).store(0, kSeqCst);
    while (flag(p.mixing).load(kSeqCst)) cpuRelax();
}

void samplePreviewPublish(SamplePreview& p) {
    p.position = 0;
    flag(p.playing).store(1, std::memory_order_relaxed);
    // loaded is set last and sequentially consistent, so the reset position and playing flag are
    // in place when the audio thread sees it.
    flag(p.loaded).store(1, kSeqCst);
}

void samplePreviewTogglePlaying(SamplePreview& p) {
    if (!flag(p.loaded).load(kSeqCst)) return;
    samplePreviewRetire(p);
    const bool play = !flag(p.playing).load(std::memory_order_relaxed);
    // Resuming at or past the end rewinds to the first float.
    if (play && p.position >= p.length) p.position = 0;
    flag(p.playing).store(play ? 1 : 0, std::memory_order_relaxed);
    flag(p.loaded).store(1, kSeqCst);
}

void freeSamplePreview(SamplePreview& p) {
    samplePreviewRetire(p);
    if (p.data) p.allocator.release(p.data, p.capacity * sizeof(float));
    const Allocator alloc = p.allocator;
    p.data = nullptr;
    p.capacity = p.length = p.position = 0;
    p.channels = 1;
    p.sample_rate = 44100;
    flag(p.playing).store(0, std::memory_order_relaxed);
    p.allocator = alloc;
}

void freeSamplePreview() { freeSamplePreview(samplePreview()); }

}  // namespace vt
