#pragma once
// The Scope tab's arithmetic, apart from its drawing so tests can call it:
// the time-scale table and its label, the window of probe samples a trace
// shows (with the zero-crossing trigger) and the wheel's step.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/node_types.h"

namespace vt {

// Factors by time-scale index; the trace shows 2 x factor samples per pixel
// column, so index 4 (factor 1) gives two.
inline constexpr std::array<float, 11> kScopeTimeScales = {1.0f / 16, 1.0f / 8, 0.25f, 0.5f, 1, 2,
                                                            4,         8,        16,    32,   64};
inline constexpr uint64_t kScopeLastTimeScale = kScopeTimeScales.size() - 1;

// The samples a trace shows: `span` of them, starting `back` samples before
// the view position, one point per `step` samples, `points` points.
struct ScopeWindow {
    int32_t span = 0, back = 0, step = 1, points = 0;
    bool operator==(const ScopeWindow&) const = default;
};

// The newest `span` samples before `position`, or with `sync` (ignored for
// Integer signals) the span that starts at the latest rising zero crossing of
// `left_ring` leaving a whole span after it, when one lies within the search
// limit. `plot_width` is in pixels.
ScopeWindow scopeWindow(float plot_width, uint64_t time_scale, bool sync, PortKind kind,
                        const float* left_ring, uint64_t position);

// "0.06x", "0.13x", "0.25x", "0.50x", "1x" ... "64x".
std::string_view scopeTimeScaleLabel(std::span<char, 8> buffer, uint64_t time_scale);

// One wheel value over the tab: positive steps the time scale up, negative
// down, within the table; the value is taken (set to 0) either way.
void scopeWheel(uint64_t& time_scale, float& wheel);

}  // namespace vt
