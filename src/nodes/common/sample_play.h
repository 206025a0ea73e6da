#pragma once
// What the sample-playing node types share: reading a Sample at a fractional
// frame, snapping a point to the nearest zero crossing, the peak overview the
// waveform views show, and the file path and display name they keep.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/error.h"
#include "nodes/common/sample.h"

namespace vt {

// The longest path a node keeps; longer paths are refused, never cut to
// another file's name.
constexpr size_t kSamplePathBytes = 256;
constexpr size_t kOverviewPoints = 64;

// The record a node's waveform view reads and writes: the overview, where the
// two markers live and the name it shows. `drag` is the marker being dragged
// (0 none, 1 start, 2 end). `placeholder` is shown while the name is empty;
// it is the panel's text, never written into the node's name.
struct WaveformView {
    uint64_t overview_len = 0;
    float* start = nullptr;
    float* end = nullptr;
    char* name = nullptr;
    uint64_t* name_len = nullptr;
    float overview[kOverviewPoints] = {};
    uint8_t drag = 0;
    const char* placeholder = nullptr;
};

// The text a waveform view shows: the name up to its zero byte (at most
// `capacity` bytes), or the placeholder while the name is empty.
inline std::string_view shownName(const WaveformView& v, size_t capacity) {
    if (v.name && v.name_len && *v.name_len != 0) return {v.name, strnlen(v.name, capacity)};
    return v.placeholder ? std::string_view(v.placeholder) : std::string_view();
}

// Frames of a sample: its floats over its channels (0 for no channels).
inline uint64_t sampleFrames(const Sample& s) { return s.channels ? s.len / s.channels : 0; }

// The stereo value at frame position `pos`, linearly interpolated towards the
// next frame where there is one. One channel feeds both sides; of more, the
// first two play. Before the first frame, past the last or at NaN: silence.
inline void readStereo(const Sample& s, uint64_t frames, float pos, float& left, float& right) {
    left = right = 0;
    if (!(pos >= 0.0f) || !(pos < static_cast<float>(frames))) return;
    const auto k = static_cast<uint64_t>(pos);
    if (k >= frames) return;
    const float t = pos - static_cast<float>(k);
    const float* d = s.data;
    const uint64_t len = s.len;
    if (s.channels == 1) {
        float x = d[k];
        if (k + 1 < len) x += (d[k + 1] - d[k]) * t;
        left = right = x;
        return;
    }
    const uint64_t c = s.channels;
    const uint64_t at = c * k;
    left = d[at];
    right = d[at + 1];
    if (at + c < len) left += (d[at + c] - d[at]) * t;
    if (at + c + 1 < len) right += (d[at + c + 1] - d[at + 1]) * t;
}

// The frame nearest to frame position x (held to the sample) where channel 0
// crosses zero, within 256 frames; of the two frames around a crossing, the
// one nearer to zero. x itself (truncated) when there is no crossing.
float snapToZeroCrossing(const Sample& s, uint64_t frames, float x);

// The peak overview of channel 0: up to 64 points in [0, 1]. Answers the
// number of points (0 for an empty sample).
uint64_t computeOverview(const Sample& s, float (&points)[kOverviewPoints]);

// Copies `path` into a node's path record. A path longer than the record is
// refused with Overflow and leaves the record as it was.
Error storePath(char (&buffer)[kSamplePathBytes], uint64_t& length, std::string_view path);

// The path a node keeps, or none when its length does not fit the record.
inline std::string_view storedPath(const char (&buffer)[kSamplePathBytes], uint64_t length) {
    return length <= kSamplePathBytes ? std::string_view(buffer, length) : std::string_view();
}

// Writes the path's last component (after its last slash or backslash; the
// whole path when it has neither), cut to `max_len` bytes, into `out` of
// `capacity` bytes, zeroing the rest. Answers the length written.
uint64_t storeDisplayName(std::string_view path, char* out, size_t capacity, size_t max_len);

}  // namespace vt
