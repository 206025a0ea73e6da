#pragma once
#include <cstdint>
#include <string_view>

#include "engine/memory.h"

namespace vt {

// A decoded audio file: interleaved 32-bit float frames at the file's own
// rate. Owned by the node that loaded it; freed with freeSample.
struct Sample {
    float* data = nullptr;  // none when len is 0
    uint64_t len = 0;       // floats: frames x channels
    uint32_t channels = 0;
    uint32_t sample_rate = 0;  // Hz, as stored in the file
};

// What the Granular node keeps: the same content by value, with the data
// taken from the node's own allocator.
struct GranularSample {
    float* data = nullptr;
    uint64_t len = 0;
    uint64_t capacity = 0;  // floats allocated; equals len
    uint32_t channels = 1;
    uint32_t sample_rate = 0;
    bool loaded = false;
};

// Decodes a WAV file into a new Sample from the process allocator; logs the
// outcome. An empty path gives none without a word. A file whose chunks do
// not fit within it is refused before any decoder reads it, and the decoding
// runs off the calling thread: one that takes longer than kDecodeDeadline
// counts as unreadable.
Sample* loadSample(std::string_view path);

// As loadSample, without any log line.
Sample* loadSampleQuiet(std::string_view path);

// Decodes a WAV file into memory from `alloc`. When nothing loads, the result
// is empty with 1 channel at the engine's sample rate, not loaded.
GranularSample loadSampleForGranular(Allocator& alloc, std::string_view path);

void freeSample(Sample* s);

// "Failed to allocate null-terminated path for <path>"
void logSamplePathAllocFailed(std::string_view path);
// "Failed to load sample file: <path>"
void logSampleLoadFailed(std::string_view path);

}  // namespace vt
