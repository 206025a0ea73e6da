#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vt {

// Process-wide values. block_size and sample_rate are fixed once the audio
// stream has opened; the others are written by the GUI and read by the audio
// thread, so they are atomic.
inline size_t block_size = 256;       // frames per engine block, 64-1024
inline float sample_rate = 44100.0f;
inline std::atomic<float> master_gain{0.8f};
inline std::atomic<float> globalBpm{120.0f};         // 1-400
inline std::atomic<int32_t> globalRootPitch{60};     // 0-127

constexpr size_t kMaxBlockSize = 1024;

// Sets the global tempo, clamped to 1-400 BPM; a non-finite tempo is refused.
inline bool setGlobalBpm(float bpm) {
    if (!std::isfinite(bpm)) return false;
    globalBpm.store(std::clamp(bpm, 1.0f, 400.0f), std::memory_order_relaxed);
    return true;
}

}  // namespace vt
