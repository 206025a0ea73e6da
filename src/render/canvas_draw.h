#pragma once
// Drawing in canvas space (canvas units, y up) with the current pan and zoom:
// node-panel rectangles and labels, the cables between ports, and the arrow
// heads of the Markov-chain editor (UI space). Everything wholly outside the
// window is culled before it costs a command.
#include <cstddef>
#include <cstdint>

#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt {

// A filled rounded rectangle whose bottom-left corner is (cx, cy).
void drawCanvasRoundedRect(float cx, float cy, float w, float h, float radius, Rgba8 color,
                           uint32_t layer_index);
// Its outline; the line never gets thinner than `thickness` when zoomed out.
void drawCanvasRoundedRectOutline(float cx, float cy, float w, float h, float radius,
                                  float thickness, Rgba8 color, uint32_t layer_index);
// A text whose line box has its bottom-left at (cx, cy); size is the pixel
// size at zoom 1 (the flush scales it by the zoom).
void drawCanvasLabel(const char* text, size_t length, float cx, float cy, float size, Rgba8 color,
                     uint32_t layer_index);
// A cubic Bezier cable from p0 to p3 as a run of 16-128 line commands (one
// per 10 px of its on-screen extent) at layer 10.
void drawCanvasCable(CanvasPoint p0, CanvasPoint p1, CanvasPoint p2, CanvasPoint p3,
                     float thickness, Rgba8 color);
// An open arrow head with its point at (x, y), pointing in the direction
// from (x, y) towards (toward_x, toward_y); UI space. Nothing when the two
// points are less than 1 px apart.
void drawArrow(float x, float y, float toward_x, float toward_y, Rgba8 color);

}  // namespace vt
