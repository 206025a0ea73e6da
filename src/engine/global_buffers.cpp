/*
 * Owns the three transport signals the audio thread rewrites every block. The alloc functions take
 * clock, reset and pitch storage from an allocator and publish it through the global spans, and
 * freeGlobalBuffers gives it back and empties the spans. fillGlobalBuffers writes the root pitch,
 * a pulse train set by the tempo and the clock division, and a reset that is 1 only in the first
 * block after a request. The clock phase and the last request carry over from one block to the
 * next.
 */
#include "engine/global_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/globals.h"

namespace vt {

// Beats per clock period, in the same order as the labels: "1/1" is 4 beats, a dot multiplies by
// 1.5 ("1/2." is 3) and a triplet by 2/3 ("1/4T" is 2/3).
const float ClockDivisions[kClockDivisionCount] = {4.0f, 3.0f, 2.0f, 4.0f / 3.0f, 1.0f, 1.5f, 2.0f / 3.0f,
                                                   0.5f, 0.75f, 1.0f / 3.0f, 0.25f, 0.375f, 1.0f / 6.0f};
const char* const ClockDivisionLabels[kClockDivisionCount] = {"1/1",  "1/2.", "1/2",  "1/2T", "1/4",
                                                              "1/4.", "1/4T", "1/8",  "1/8.", "1/8T",
                                                              "1/16", "1/16.", "1/16T"};

GlobalBuffers& globalBuffers() {
    static GlobalBuffers g;
    return g;
}

Error allocGlobalBuffers() { return allocGlobalBuffers(graphArena().allocator()); }

Error allocGlobalBuffers(Allocator alloc) {
    GlobalBuffers& gb = globalBuffers();
    // Marked before any allocation, so after a failed call freeGlobalBuffers still releases what
    // was made; the spans never filled have null data, which release skips.
    gb.allocator = alloc;
    gb.initialised = true;
    // With block_size 256 this gives 256 clock bytes, 256 reset bytes and 64 pitch values; a
    // block_size under 4 leaves the pitch buffer empty.
    const size_t n = block_size, q = block_size / 4;
    if (n) {
        uint8_t* c = alloc.make<uint8_t>(n, true);
        if (!c) return Error::OutOfMemory;
        gb.clock_storage = {c, n};
        globalClockBuffer = gb.clock_storage;
        uint8_t* r = alloc.make<uint8_t>(n, true);
        if (!r) return Error::OutOfMemory;
        gb.reset_storage = {r, n};
        globalResetBuffer = gb.reset_storage;
    }
    if (q) {
        int16_t* p = alloc.make<int16_t>(q, true);
        if (!p) return Error::OutOfMemory;
        gb.pitch_storage = {p, q};
        globalPitchBuffer = gb.pitch_storage;
    }
    return Error::None;
}

void freeGlobalBuffers() {
    GlobalBuffers& gb = globalBuffers();
    if (!gb.initialised) return;
    gb.allocator.release(gb.clock_storage.data(), gb.clock_storage.size_bytes());
    gb.allocator.release(gb.reset_storage.data(), gb.reset_storage.size_bytes());
    gb.allocator.release(gb.pitch_storage.data(), gb.pitch_storage.size_bytes());
    gb.clock_storage = {};
    gb.reset_storage = {};
    gb.pitch_storage = {};
    // Nothing may read the freed storage through the published spans.
    globalClockBuffer = {};
    globalResetBuffer = {};
    globalPitchBuffer = {};
}

void fillGlobalBuffers() {
    const int16_t root = static_cast<int16_t>(globalRootPitch.load(std::memory_order_relaxed));
    std::fill(globalPitchBuffer.begin(), globalPitchBuffer.end(), root);

    int32_t div = clockDivisionIndex.load(std::memory_order_relaxed);
    // The index is written by another thread, so it is clamped before it indexes the table.
    div = std::clamp(div, 0, kClockDivisionCount - 1);
    const float bpm = globalBpm.load(std::memory_order_relaxed);
    // The period and pulse width are computed in single precision (so
    // "1/16T" at 48 kHz is exactly 4000 frames); the phase counts in double
    // so it never stops advancing on long periods.
    const double period = sample_rate / (bpm / 60.0f) * ClockDivisions[div];
    const double width = sample_rate / 1000.0f;
    double phase = globalClockPhase;
    for (uint8_t& v : globalClockBuffer) {
        v = phase < width ? 1 : 0;
        phase += 1.0;
        // Wrapping to 0 instead of subtracting the period drops any fractional frame, so every
        // pulse starts on a whole frame.
        if (phase >= period) phase = 0.0;
    }
    globalClockPhase = phase;

    const bool request = transportResetRequest.load(std::memory_order_relaxed);
    // The reset is 1 only when the request is new since the last block, and it then fills the
    // whole block.
    const uint8_t reset = (request && !previousResetRequest) ? 1 : 0;
    std::fill(globalResetBuffer.begin(), globalResetBuffer.end(), reset);
    previousResetRequest = request;
    // The request is consumed here, so a later request is seen again as a new rising edge.
    if (request) transportResetRequest.store(false, std::memory_order_relaxed);
}

}  // namespace vt
