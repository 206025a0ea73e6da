/*
 * Turns canvas-space shapes into draw-space commands: each point goes through canvasToDraw, sizes
 * are multiplied by canvas_zoom, and the result is tested with offWindow before anything is
 * pushed. Rectangles and labels take the caller's layer, cable segments go to layer index 0 and
 * arrow heads to kWidgetLayer.
 */
#include "render/canvas_draw.h"

#include <algorithm>
#include <cmath>

#include "render/ui_draw.h"

namespace vt {

namespace {

constexpr uint32_t kCableLayer = 0;

}  // namespace

void drawCanvasRoundedRect(float cx, float cy, float w, float h, float radius, Rgba8 color,
                           uint32_t layer_index) {
    // p is the bottom-left corner in draw space; with y down, the top edge lies dh above it, at
    // p.y - dh.
    const CanvasPoint p = canvasToDraw(cx, cy);
    const float dw = w * canvas_zoom, dh = h * canvas_zoom;
    if (offWindow(p.x, p.y - dh, dw, dh)) return;
    pushFilledRoundRect(p.x, p.y - dh, dw, dh, radius * canvas_zoom, color, layer_index);
}

void drawCanvasRoundedRectOutline(float cx, float cy, float w, float h, float radius,
                                  float thickness, Rgba8 color, uint32_t layer_index) {
    const CanvasPoint p = canvasToDraw(cx, cy);
    const float dw = w * canvas_zoom, dh = h * canvas_zoom;
    if (offWindow(p.x, p.y - dh, dw, dh)) return;
    // When zoomed out the line keeps its unscaled thickness; when zoomed in it grows with the
    // zoom.
    pushRoundRectOutline(p.x, p.y - dh, dw, dh, radius * canvas_zoom,
                         std::max(thickness * canvas_zoom, thickness), color, layer_index);
}

void drawCanvasLabel(const char* text, size_t length, float cx, float cy, float size, Rgba8 color,
                     uint32_t layer_index) {
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    const float x = std::round((cx + canvas_pan_x) * canvas_zoom);
    // Top of the line box in draw space: the box is 1.15 × size tall above cy, and the height is
    // flipped against the window height. Positions are rounded to whole pixels.
    const float y = std::round(H - (cy + canvas_pan_y + 1.15f * size) * canvas_zoom);
    const uint32_t s = static_cast<uint32_t>(std::max(size, 1.0f));
    const float sf = static_cast<float>(s);
    // Culling assumes 0.6 × size per byte for the width and 1.5 × size for the height, at zoom 1.
    if (x + static_cast<float>(length) * sf * 0.6f < 0 || x > W) return;
    if (y + 1.5f * sf < 0 || y > H) return;
    pushTextCommand(text, length, x, y, s, kTextCanvas, color, layer_index);
}

void drawCanvasCable(CanvasPoint p0, CanvasPoint p1, CanvasPoint p2, CanvasPoint p3,
                     float thickness, Rgba8 color) {
    const CanvasPoint P0 = canvasToDraw(p0.x, p0.y), P1 = canvasToDraw(p1.x, p1.y);
    const CanvasPoint P2 = canvasToDraw(p2.x, p2.y), P3 = canvasToDraw(p3.x, p3.y);
    const float t = std::max(thickness * canvas_zoom, thickness);

    const float x0 = std::min({P0.x, P1.x, P2.x, P3.x}), x1 = std::max({P0.x, P1.x, P2.x, P3.x});
    const float y0 = std::min({P0.y, P1.y, P2.y, P3.y}), y1 = std::max({P0.y, P1.y, P2.y, P3.y});
    // The curve lies inside its control points' hull: when that box (grown
    // by the line's half width) misses the window, so does every segment.
    const float g = t * 0.5f;
    if (offWindow(x0 - g, y0 - g, x1 - x0 + 2 * g, y1 - y0 + 2 * g)) return;

    const float d = std::hypot(x1 - x0, y1 - y0);
    // One segment per 10 px of the box's diagonal, clamped to 16-128: a 300 × 400 px box (diagonal
    // 500) gives 50 segments.
    const int n = static_cast<int>(std::clamp(std::floor(d * 0.1f), 16.0f, 128.0f));
    CanvasPoint prev = P0;
    for (int i = 1; i <= n; ++i) {
        const float s = static_cast<float>(i) / static_cast<float>(n), u = 1 - s;
        // Cubic Bernstein weights at s; they sum to 1, and each segment starts where the last one
        // ended, so the run has no gaps.
        const float a = u * u * u, b = 3 * u * u * s, c = 3 * u * s * s, e = s * s * s;
        const CanvasPoint B{a * P0.x + b * P1.x + c * P2.x + e * P3.x,
                            a * P0.y + b * P1.y + c * P2.y + e * P3.y};
        pushVisibleLine(prev.x, prev.y, B.x, B.y, t, color, kCableLayer);
        prev = B;
    }
}

void drawArrow(float x, float y, float toward_x, float toward_y, Rgba8 color) {
    const float dx = toward_x - x, dy = toward_y - y;
    const float len = std::hypot(dx, dy);
    if (len < 1) return;
    const float nx = dx / len, ny = dy / len;
    const float H = static_cast<float>(window_height);
        for (const float side : {1.0f, -1.0f}) {
        // Each barb end lies 6 px back along the direction and 6 px to one side; pointing right
        // from (x, y) gives (x-6, y-6) and (x-6, y+6).
        const float ex = x - 6 * nx + side * 6 * ny, ey = y - 6 * ny - side * 6 * nx;
        // y is flipped from UI space into draw space.
        pushVisibleLine(x, H - y, ex, H - ey, 1.5f, color, kWidgetLayer);
    }
}

}  // namespace vt
