#pragma once
#include <cstddef>
#include <cstdint>

namespace vt {

// Everything on screen is pushed as draw commands in draw space (window
// pixels, origin top-left, y down) during the frame and drawn by flushFrame
// in layer order. Nothing survives a flush.

enum class DrawKind : uint8_t {
    FilledRect = 0,
    Text = 1,
    FilledCircle = 2,
    RectOutline = 3,
    CircleOutline = 4,
    Line = 5,
    FilledRoundRect = 8,
    RoundRectOutline = 9,
    Image = 11,
};

// Colours as pushers receive them.
struct Rgba8 {
    uint8_t r, g, b, a;
};

// Text flag: a canvas text, whose size the flush multiplies by the canvas zoom.
constexpr uint8_t kTextCanvas = 1;

struct DrawRect { float x, y, w, h; };
struct DrawTextRun {
    uint32_t offset;   // start of the copy in the text arena
    uint32_t length;   // bytes
    float x, y;        // top-left corner of the line box
    uint32_t size;     // pixel size
    uint8_t flags;
};
struct DrawCircle { float cx, cy, radius; };
struct DrawRectOutline { float x, y, w, h, thickness; };
struct DrawCircleOutline { float cx, cy, radius, thickness; };
struct DrawLine { float x1, y1, x2, y2, thickness; };
struct DrawRoundRect { float x, y, w, h, radius; };
struct DrawRoundRectOutline { float x, y, w, h, radius, thickness; };
struct DrawImage {
    float x, y, w, h;
    uint32_t texture;  // OpenGL texture name
    float u;           // texture u at the left edge; the image spans u to u + 1
};

struct DrawCommand {
    DrawKind kind;
    float color[4];  // R, G, B, A on 0-255
    float layer;     // the sort key, always index * 20 + 10
    union {
        DrawRect rect;
        DrawTextRun text;
        DrawCircle circle;
        DrawRectOutline rect_outline;
        DrawCircleOutline circle_outline;
        DrawLine line;
        DrawRoundRect round_rect;
        DrawRoundRectOutline round_rect_outline;
        DrawImage image;
    };
};
static_assert(sizeof(DrawCommand) <= 64);

constexpr size_t kMaxDrawCommands = 10000;
constexpr size_t kTextArenaBytes = 65536;

struct DrawList {
    DrawCommand commands[kMaxDrawCommands];  // push order until a flush sorts them
    uint64_t count;                          // 0-10,000
    char text_arena[kTextArenaBytes];        // the frame's text copies
    uint64_t arena_used;                     // 0-65,536
    uint64_t frame_total;                    // commands drawn by earlier flushes this frame
};

// The process's one list (GUI thread only).
inline DrawList draw_list{};

// Layer index to the stored layer value.
inline float layerValue(uint32_t index) { return static_cast<float>(index) * 20.0f + 10.0f; }

// Frame start: empties the list, the frame's statistics and the text arena.
void resetDrawList();

// Commands of the frame so far, for the performance view.
inline uint64_t drawCommandsThisFrame() { return draw_list.frame_total + draw_list.count; }

// The append rule of every pusher: written when the list has room, else
// dropped silently.
void appendDrawCommand(const DrawCommand& command);

// Pushes a text command in draw space at an already rounded position: the
// bytes are copied into the arena (the command is dropped when they do not
// fit), then appended (a full list drops the command; its bytes stay used
// until the frame ends).
void pushTextCommand(const char* text, size_t length, float x, float y, uint32_t size,
                     uint8_t flags, Rgba8 color, uint32_t layer_index);

// Screen text whose line box has its bottom-left corner at (x, y) in UI space
// (window pixels, y up). Culled when certainly outside the window.
void drawText(const char* text, size_t length, float x, float y, float size, Rgba8 color,
              uint32_t layer_index);

// Shape pushers, in draw space.
void pushFilledRect(float x, float y, float w, float h, Rgba8 color, uint32_t layer_index);
void pushFilledCircle(float cx, float cy, float radius, Rgba8 color, uint32_t layer_index);
void pushRectOutline(float x, float y, float w, float h, float thickness, Rgba8 color,
                     uint32_t layer_index);
void pushCircleOutline(float cx, float cy, float radius, float thickness, Rgba8 color,
                       uint32_t layer_index);
void pushLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
              uint32_t layer_index);
void pushFilledRoundRect(float x, float y, float w, float h, float radius, Rgba8 color,
                         uint32_t layer_index);
void pushRoundRectOutline(float x, float y, float w, float h, float radius, float thickness,
                          Rgba8 color, uint32_t layer_index);
void pushImage(float x, float y, float w, float h, uint32_t texture, Rgba8 color,
               uint32_t layer_index, float u = 0);

}  // namespace vt
