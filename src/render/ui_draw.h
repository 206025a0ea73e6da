#pragma once
// Helpers shared by the screen widgets, the text field, the inspector's
// displays and the subpatch rows: the UI palette, shapes and texts given in
// UI space (window pixels, y up) and pushed in draw space, each culled when
// it lies wholly outside the window, and the hit test of a box.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "render/draw_list.h"
#include "render/glyph_cache.h"

namespace vt {

namespace palette {
constexpr Rgba8 kText{235, 219, 178, 255};
constexpr Rgba8 kAccent{254, 128, 25, 255};
constexpr Rgba8 kMuted{168, 153, 132, 255};
constexpr Rgba8 kPanel{50, 48, 47, 255};
constexpr Rgba8 kBorder{80, 73, 69, 255};
constexpr Rgba8 kDark{40, 40, 40, 255};
}  // namespace palette

// The layer index most screen widgets draw at (layer 70).
constexpr uint32_t kWidgetLayer = 3;

// True when a draw-space rectangle lies wholly outside the window (edges
// touching it still count as inside).
bool offWindow(float x, float y, float w, float h);

// Closed-interval hit test of the pointer against a UI-space box.
bool pointerIn(float x, float y, float w, float h);

// Shapes by their UI-space bottom-left corner (or centre for circles).
void uiFilledRect(float x, float y, float w, float h, Rgba8 color, uint32_t layer_index);
void uiRectOutline(float x, float y, float w, float h, float thickness, Rgba8 color,
                   uint32_t layer_index);
void uiFilledRoundRect(float x, float y, float w, float h, float radius, Rgba8 color,
                       uint32_t layer_index);
void uiRoundRectOutline(float x, float y, float w, float h, float radius, float thickness,
                        Rgba8 color, uint32_t layer_index);
void uiFilledCircle(float cx, float cy, float radius, Rgba8 color, uint32_t layer_index);
void uiCircleOutline(float cx, float cy, float radius, float thickness, Rgba8 color,
                     uint32_t layer_index);
// A line between two draw-space points, pushed when its bounding box grown
// by half its thickness meets the window.
void pushVisibleLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
                     uint32_t layer_index);
// A line between two UI-space points, culled by its bounding box grown by
// half its thickness.
void uiLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
            uint32_t layer_index);

// drawText for a string view.
inline void uiText(std::string_view text, float x, float y, float size, Rgba8 color,
                   uint32_t layer_index) {
    drawText(text.data(), text.size(), x, y, size, color, layer_index);
}
inline TextSize measure(std::string_view text, uint32_t size) {
    return measureText(text.data(), text.size(), size);
}
// The longest start of `text` no wider than max_w at `size`, never cutting a
// character in two (the empty start always fits).
std::string_view fittingPrefix(std::string_view text, uint32_t size, float max_w);
// A text centred in a UI-space box: x = bx + (bw - w)/2, y = by + (bh - h)/2 - 1.
void uiTextCentred(std::string_view text, uint32_t size, float bx, float by, float bw, float bh,
                   Rgba8 color, uint32_t layer_index);
// A text whose right end is at `right`.
void uiTextRightAligned(std::string_view text, uint32_t size, float right, float y, Rgba8 color,
                        uint32_t layer_index);

// snprintf into a caller's buffer: the text, or `fallback` when it (with its
// terminating 0) does not fit.
template <class... Args>
std::string_view formatOr(std::span<char> buffer, std::string_view fallback, const char* format,
                          Args... args);

}  // namespace vt

#include <cstdio>

namespace vt {
template <class... Args>
std::string_view formatOr(std::span<char> buffer, std::string_view fallback, const char* format,
                          Args... args) {
    const int n = std::snprintf(buffer.data(), buffer.size(), format, args...);
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return fallback;
    return {buffer.data(), static_cast<size_t>(n)};
}
}  // namespace vt
