#include "inspector/scope_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/probe.h"

namespace vt {

namespace {

// The trigger looks back no further than this, and never past twice the span.
constexpr int64_t kSyncLimit = 32768;

// The latest rising zero crossing that leaves a whole span after it, as a
// distance back from `position`; `span` when there is none.
int32_t syncBack(const float* ring, uint64_t position, int32_t span) {
    const int64_t limit = std::min<int64_t>(2 * static_cast<int64_t>(span), kSyncLimit);
    for (int64_t back = span; back < limit; ++back) {
        const uint64_t at = position - static_cast<uint64_t>(back);
        if (ring[(at - 1) % kProbeRingSize] < 0 && ring[at % kProbeRingSize] >= 0) return static_cast<int32_t>(back);
    }
    return span;
}

}  // namespace

ScopeWindow scopeWindow(float plot_width, uint64_t time_scale, bool sync, PortKind kind,
                        const float* left_ring, uint64_t position) {
    ScopeWindow w;
    const float factor = kScopeTimeScales[std::min(time_scale, kScopeLastTimeScale)];
    const float columns_f = std::trunc(std::max(plot_width, 1.0f));
    // Clamped as a float first, so any width converts safely.
    w.span = static_cast<int32_t>(std::clamp(std::trunc(2 * columns_f * factor), 2.0f, 65535.0f));
    const int64_t columns = static_cast<int64_t>(std::min(columns_f, 2e9f));
    w.back = sync && kind != PortKind::Integer ? syncBack(left_ring, position, w.span) : w.span;
    w.step = w.span >= columns ? static_cast<int32_t>(w.span / columns) : 1;
    w.step = std::max(w.step, 1);
    w.points = (w.span + w.step - 1) / w.step;
    return w;
}

std::string_view scopeTimeScaleLabel(std::span<char, 8> buffer, uint64_t time_scale) {
    const uint64_t i = std::min(time_scale, kScopeLastTimeScale);
    const float f = kScopeTimeScales[i];
    int n = 0;
    if (f >= 1) {
        n = std::snprintf(buffer.data(), buffer.size(), "%dx", static_cast<int>(f));
    } else {
        // Hundredths with a 5 in the third decimal going up: 0.125 reads 0.13.
        const int cents = static_cast<int>(std::floor(f * 100 + 0.5f));
        n = std::snprintf(buffer.data(), buffer.size(), "%d.%02dx", cents / 100, cents % 100);
    }
    return {buffer.data(), static_cast<size_t>(std::clamp(n, 0, static_cast<int>(buffer.size()) - 1))};
}

void scopeWheel(uint64_t& time_scale, float& wheel) {
    if (wheel > 0 && time_scale < kScopeLastTimeScale) ++time_scale;
    else if (wheel < 0 && time_scale > 0) --time_scale;
    wheel = 0;
}

}  // namespace vt
