#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/error.h"
#include "engine/memory.h"

namespace vt {

// The global transport as signals, refilled at the start of every block:
// 1-ms clock pulses at the global tempo, a one-block reset, the root pitch.
inline std::span<uint8_t> globalClockBuffer;
inline std::span<uint8_t> globalResetBuffer;
inline std::span<int16_t> globalPitchBuffer;

struct GlobalBuffers {
    Allocator allocator{};
    bool initialised = false;
    std::span<uint8_t> clock_storage;
    std::span<uint8_t> reset_storage;
    std::span<int16_t> pitch_storage;
};
GlobalBuffers& globalBuffers();

// Clock period lengths in beats, by the top bar's division index ("1/1" ..
// "1/16T").
constexpr int kClockDivisionCount = 13;
extern const float ClockDivisions[kClockDivisionCount];
extern const char* const ClockDivisionLabels[kClockDivisionCount];

inline std::atomic<int32_t> clockDivisionIndex{4};
inline std::atomic<bool> transportResetRequest{false};
// Audio thread only (and a new project, under the edit lock). The phase is
// kept in double frames so it keeps counting on very long periods.
inline double globalClockPhase = 0;
inline bool previousResetRequest = false;

Error allocGlobalBuffers();
Error allocGlobalBuffers(Allocator alloc);
void freeGlobalBuffers();

// Audio thread: fills the three buffers for the next block.
void fillGlobalBuffers();

}  // namespace vt
