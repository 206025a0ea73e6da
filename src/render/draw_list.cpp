/*
 * Fills the frame's one command list: each pusher builds a zeroed command with its colour and
 * layer, sets its own union member and appends it. A command is dropped when the list already
 * holds kMaxDrawCommands. Text is first copied into the frame's arena and the command keeps only
 * the offset and length, so the caller's buffer need not outlive the call. resetDrawList empties
 * the list, the arena and the frame count; flushFrame empties only the list.
 */
#include "render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/ui_input.h"

namespace vt {

namespace {

DrawCommand makeCommand(DrawKind kind, Rgba8 color, uint32_t layer_index) {
    DrawCommand c;
    // Zeroing first leaves the union's unused bytes and the padding at 0, so no command carries
    // stale bytes.
    std::memset(&c, 0, sizeof c);
    c.kind = kind;
    c.color[0] = color.r;
    c.color[1] = color.g;
    c.color[2] = color.b;
    c.color[3] = color.a;
    // Layer index 2 is stored as 50.
    c.layer = layerValue(layer_index);
    return c;
}

// Builds a command of one kind with its fields and appends it.
template <class Fields>
void pushShape(DrawKind kind, Fields DrawCommand::*member, const Fields& fields, Rgba8 color,
               uint32_t layer_index) {
    DrawCommand c = makeCommand(kind, color, layer_index);
    // member picks the union member that matches kind, such as &DrawCommand::line for
    // DrawKind::Line.
    c.*member = fields;
    appendDrawCommand(c);
}

}  // namespace

void resetDrawList() {
    draw_list.count = 0;
    draw_list.frame_total = 0;
    draw_list.arena_used = 0;
}

void appendDrawCommand(const DrawCommand& command) {
    if (draw_list.count >= kMaxDrawCommands) return;
    draw_list.commands[draw_list.count++] = command;
}

void pushTextCommand(const char* text, size_t length, float x, float y, uint32_t size,
                     uint8_t flags, Rgba8 color, uint32_t layer_index) {
    // Written as length > room rather than used + length > capacity, so the test cannot overflow;
    // a text that does not fit is dropped whole, never cut.
    if (length > kTextArenaBytes - draw_list.arena_used) return;
    const uint64_t offset = draw_list.arena_used;
    // An empty text copies nothing but still appends a command of length 0.
    if (length > 0) std::memcpy(draw_list.text_arena + offset, text, length);
    draw_list.arena_used += length;

    DrawCommand c = makeCommand(DrawKind::Text, color, layer_index);
    c.text = {static_cast<uint32_t>(offset), static_cast<uint32_t>(length), x, y, size, flags};
    appendDrawCommand(c);
}

void drawText(const char* text, size_t length, float x, float y, float size, Rgba8 color,
              uint32_t layer_index) {
    const float W = static_cast<float>(window_width);
    const float H = static_cast<float>(window_height);
    // Held to at least 1 before it becomes an unsigned pixel size.
    const uint32_t s = static_cast<uint32_t>(std::max(size, 1.0f));
    const float X = std::round(x);
    // Line box top in draw space: UI y is flipped and the box is 1.15 × size tall. With H 800, y
    // 100 and size 20 this gives 800 - 100 - 23 = 677.
    const float Y = std::round(H - y - 1.15f * size);
    const float sf = static_cast<float>(s);
    // Rough bounds for culling are 0.6 × size per byte wide and 1.5 × size tall; only a text
    // wholly outside them is skipped.
    if (X + static_cast<float>(length) * sf * 0.6f < 0.0f || X > W) return;
    if (Y + sf * 1.5f < 0.0f || Y > H) return;
    pushTextCommand(text, length, X, Y, s, 0, color, layer_index);
}

void pushFilledRect(float x, float y, float w, float h, Rgba8 color, uint32_t layer_index) {
    pushShape(DrawKind::FilledRect, &DrawCommand::rect, DrawRect{x, y, w, h}, color, layer_index);
}

void pushFilledCircle(float cx, float cy, float radius, Rgba8 color, uint32_t layer_index) {
    pushShape(DrawKind::FilledCircle, &DrawCommand::circle, DrawCircle{cx, cy, radius}, color,
              layer_index);
}

void pushRectOutline(float x, float y, float w, float h, float thickness, Rgba8 color,
                     uint32_t layer_index) {
    pushShape(DrawKind::RectOutline, &DrawCommand::rect_outline,
              DrawRectOutline{x, y, w, h, thickness}, color, layer_index);
}

void pushCircleOutline(float cx, float cy, float radius, float thickness, Rgba8 color,
                       uint32_t layer_index) {
    pushShape(DrawKind::CircleOutline, &DrawCommand::circle_outline,
              DrawCircleOutline{cx, cy, radius, thickness}, color, layer_index);
}

void pushLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
              uint32_t layer_index) {
    pushShape(DrawKind::Line, &DrawCommand::line, DrawLine{x1, y1, x2, y2, thickness}, color,
              layer_index);
}

void pushFilledRoundRect(float x, float y, float w, float h, float radius, Rgba8 color,
                         uint32_t layer_index) {
    pushShape(DrawKind::FilledRoundRect, &DrawCommand::round_rect,
              DrawRoundRect{x, y, w, h, radius}, color, layer_index);
}

void pushRoundRectOutline(float x, float y, float w, float h, float radius, float thickness,
                          Rgba8 color, uint32_t layer_index) {
    pushShape(DrawKind::RoundRectOutline, &DrawCommand::round_rect_outline,
              DrawRoundRectOutline{x, y, w, h, radius, thickness}, color, layer_index);
}

void pushImage(float x, float y, float w, float h, uint32_t texture, Rgba8 color,
               uint32_t layer_index, float u) {
    pushShape(DrawKind::Image, &DrawCommand::image, DrawImage{x, y, w, h, texture, u}, color,
              layer_index);
}

}  // namespace vt
