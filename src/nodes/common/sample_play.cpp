/*
 * Works on whole decoded samples and a node's fixed text records. It finds a zero crossing of
 * channel 0 near a position, reduces channel 0 to the peak overview the waveform view draws, and
 * copies a path or its last component into zero-padded buffers.
 */
#include "nodes/common/sample_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vt {

float snapToZeroCrossing(const Sample& s, uint64_t frames, float x) {
    if (frames == 0) return 0;
    const uint64_t last = frames - 1;
    // Negative and NaN positions snap from frame 0.
    const uint64_t v = x > 0.0f ? (x >= static_cast<float>(last) ? last : static_cast<uint64_t>(x)) : 0;
    // The search window runs up to 256 frames either side of v, held to the sample: v = 100 in
    // 1000 frames gives 0 to 356.
    const uint64_t lo = v < 256 ? 0 : v - 256;
    const uint64_t hi = std::min(v + 256, last);
    const uint64_t c = s.channels;
    // 257 lies beyond any distance in the window, so the first crossing found is taken; the strict
    // comparison keeps the lower frame on a tie.
    uint64_t best = 257;
    uint64_t result = v;
    for (uint64_t k = lo; k < hi; ++k) {
        if ((k + 1) * c >= s.len) break;
        const float a = s.data[k * c];
        const float b = s.data[(k + 1) * c];
        const uint64_t distance = v > k ? v - k : k - v;
        if (a * b <= 0.0f && distance < best) {
            best = distance;
            result = std::fabs(b) >= std::fabs(a) ? k : k + 1;
        }
    }
    return static_cast<float>(result);
}

uint64_t computeOverview(const Sample& s, float (&points)[kOverviewPoints]) {
    std::fill(std::begin(points), std::end(points), 0.0f);
    if (s.len == 0 || s.channels == 0 || s.len < s.channels) return 0;
    const uint64_t frames = s.len / s.channels;
    const uint64_t n = std::min<uint64_t>(frames, kOverviewPoints);
    // With 640 frames, step is 10 and point j takes the peak of frames 10j to 10j+9; under 64
    // frames each point is one frame.
    const float step = static_cast<float>(frames) / static_cast<float>(n);
    for (uint64_t j = 0; j < n; ++j) {
        const auto from = static_cast<uint64_t>(static_cast<float>(j) * step);
        const uint64_t to = std::min(static_cast<uint64_t>(static_cast<float>(j + 1) * step), frames);
        float peak = 0;
        for (uint64_t f = from; f < to; ++f) peak = std::max(peak, std::fabs(s.data[f * s.channels]));
        points[j] = std::clamp(peak, 0.0f, 1.0f);
    }
    return n;
}

Error storePath(char (&buffer)[kSamplePathBytes], uint64_t& length, std::string_view path) {
    if (path.size() > kSamplePathBytes) return Error::Overflow;
    std::memset(buffer, 0, sizeof(buffer));
    std::memcpy(buffer, path.data(), path.size());
    length = path.size();
    return Error::None;
}

uint64_t storeDisplayName(std::string_view path, char* out, size_t capacity, size_t max_len) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, std::min(max_len, capacity));
    std::memset(out, 0, capacity);
    std::memcpy(out, name.data(), name.size());
    return name.size();
}

}  // namespace vt
