/*
 * Draws shapes given in canvas coordinates. Each function converts its points with canvasToDraw
 * and scales sizes by canvas_zoom. When offWindow reports its draw-space box outside the window
 * the shape is skipped, otherwise it is pushed on the given layer. pointerCell converts the
 * pointer to grid cells.
 */
#include "panels/panel_draw.h"

#include <algorithm>

#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

void drawLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color, uint32_t layer_index) {
    const CanvasPoint a = canvasToDraw(x1, y1), b = canvasToDraw(x2, y2);
    // Thickness never drops below its given value: 2 at zoom 0.5 stays 2, at zoom 3 it becomes 6.
    const float t = std::max(thickness * canvas_zoom, thickness);
    const float g = t * 0.5f;
    const float x0 = std::min(a.x, b.x) - g, y0 = std::min(a.y, b.y) - g;
    if (offWindow(x0, y0, std::max(a.x, b.x) + g - x0, std::max(a.y, b.y) + g - y0)) return;
    pushLine(a.x, a.y, b.x, b.y, t, color, layer_index);
}

void drawCanvasRect(float cx, float cy, float w, float h, Rgba8 color, uint32_t layer_index) {
    const CanvasPoint p = canvasToDraw(cx, cy);
    const float dw = w * canvas_zoom, dh = h * canvas_zoom;
    // The canvas bottom-left maps to p, and the box extends dh above it in draw space, so its top
    // edge is at p.y - dh.
    if (offWindow(p.x, p.y - dh, dw, dh)) return;
    pushFilledRect(p.x, p.y - dh, dw, dh, color, layer_index);
}

void drawCanvasCircle(float cx, float cy, float r, Rgba8 color, uint32_t layer_index) {
    const CanvasPoint p = canvasToDraw(cx, cy);
    const float dr = r * canvas_zoom;
    if (offWindow(p.x - dr, p.y - dr, 2 * dr, 2 * dr)) return;
    pushFilledCircle(p.x, p.y, dr, color, layer_index);
}

void drawCanvasCircleOutline(float cx, float cy, float r, float thickness_px, Rgba8 color,
                             uint32_t layer_index) {
    const CanvasPoint p = canvasToDraw(cx, cy);
    const float dr = r * canvas_zoom;
    if (offWindow(p.x - dr, p.y - dr, 2 * dr, 2 * dr)) return;
    pushCircleOutline(p.x, p.y, dr, thickness_px, color, layer_index);
}

// World units are 10 per cell: world x 35 is cell 3.5.
CellPoint pointerCell() { return {ui_input.mouse_world_x / 10.0f, ui_input.mouse_world_y / 10.0f}; }

}  // namespace vt
