#pragma once
// What every widget drawer shares: the panel palette, and shapes given in
// canvas units (y up) pushed in draw space with the current pan and zoom.
// Radii scale with the zoom; thicknesses are pixels. A shape whose draw-space
// box lies wholly outside the window is not pushed; one touching its edge is.
#include <cstdint>

#include "nodes/common/node_gui.h"
#include "render/draw_list.h"

namespace vt {

namespace panel_colors {
inline constexpr Rgba8 kAccent{254, 128, 25, 255};
inline constexpr Rgba8 kText{235, 219, 178, 255};
inline constexpr Rgba8 kMuted{168, 153, 132, 255};
inline constexpr Rgba8 kBorder{80, 73, 69, 255};
inline constexpr Rgba8 kDark{40, 40, 40, 255};
}  // namespace panel_colors

inline Rgba8 toRgba8(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// The stored layer value of a layer index: index * 20 + 10 (30 is index 1).
// Drawers name layers by index.

// A line between two canvas points; the pixel thickness is
// max(thickness * zoom, thickness). Its box, widened by half the thickness,
// decides the culling.
void drawLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color, uint32_t layer_index);

// Rectangles by their bottom-left corner (cx, cy) and size in canvas units.
void drawCanvasRect(float cx, float cy, float w, float h, Rgba8 color, uint32_t layer_index);
// Circles by their centre and radius in canvas units; outline thickness in pixels.
void drawCanvasCircle(float cx, float cy, float r, Rgba8 color, uint32_t layer_index);
void drawCanvasCircleOutline(float cx, float cy, float r, float thickness_px, Rgba8 color,
                             uint32_t layer_index);

// The pointer in grid cells.
struct CellPoint {
    float x, y;
};
CellPoint pointerCell();
// The hit test of every widget: edges included.
inline bool inside(CellPoint p, const CellRect& r) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

}  // namespace vt
