/*
 * Turns UI-space shapes, lines and texts (window pixels, y up) into draw-list pushes in draw space
 * (y down), and drops each one that lies wholly outside the window. Each rectangle flips its
 * bottom-left corner by dy = window height - y - h. For example, a 20-high box at y = 0 in a
 * 600-high window is pushed at dy = 580. Circles flip only their centre. offWindow tests in draw
 * space, while pointerIn tests the pointer in UI space. The text helpers place a text by its
 * measured size, and fittingPrefix finds by halving the longest start of a text that fits a width.
 */
#include "render/ui_draw.h"

#include <algorithm>
#include <cmath>

#include "render/ui_input.h"

namespace vt {

namespace {
float winW() { return static_cast<float>(window_width); }
float winH() { return static_cast<float>(window_height); }
}  // namespace

bool offWindow(float x, float y, float w, float h) {
    // The comparisons are strict, so a rectangle whose edge lies exactly on a window edge, such as
    // x + w == 0, is still pushed.
    return x + w < 0.0f || x > winW() || y + h < 0.0f || y > winH();
}

bool pointerIn(float x, float y, float w, float h) {
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    return mx >= x && mx <= x + w && my >= y && my <= y + h;
}

void uiFilledRect(float x, float y, float w, float h, Rgba8 color, uint32_t layer_index) {
    const float dy = winH() - y - h;
    if (!offWindow(x, dy, w, h)) pushFilledRect(x, dy, w, h, color, layer_index);
}

void uiRectOutline(float x, float y, float w, float h, float thickness, Rgba8 color,
                   uint32_t layer_index) {
    const float dy = winH() - y - h;
    if (!offWindow(x, dy, w, h)) pushRectOutline(x, dy, w, h, thickness, color, layer_index);
}

void uiFilledRoundRect(float x, float y, float w, float h, float radius, Rgba8 color,
                       uint32_t layer_index) {
    const float dy = winH() - y - h;
    if (!offWindow(x, dy, w, h)) pushFilledRoundRect(x, dy, w, h, radius, color, layer_index);
}

void uiRoundRectOutline(float x, float y, float w, float h, float radius, float thickness,
                        Rgba8 color, uint32_t layer_index) {
    const float dy = winH() - y - h;
    if (!offWindow(x, dy, w, h))
        pushRoundRectOutline(x, dy, w, h, radius, thickness, color, layer_index);
}

void uiFilledCircle(float cx, float cy, float radius, Rgba8 color, uint32_t layer_index) {
    const float dy = winH() - cy;
    // The circle's bounding square is what gets culled, so a circle just off a window corner may
    // be pushed even though none of it shows.
    if (!offWindow(cx - radius, dy - radius, 2 * radius, 2 * radius))
        pushFilledCircle(cx, dy, radius, color, layer_index);
}

void uiCircleOutline(float cx, float cy, float radius, float thickness, Rgba8 color,
                     uint32_t layer_index) {
    const float dy = winH() - cy;
    if (!offWindow(cx - radius, dy - radius, 2 * radius, 2 * radius))
        pushCircleOutline(cx, dy, radius, thickness, color, layer_index);
}

void pushVisibleLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
                     uint32_t layer_index) {
    // g grows the box by half the thickness on every side, so a horizontal line just outside the
    // window (a zero-height box) is still pushed when its stroke reaches in.
    const float g = thickness * 0.5f;
    if (offWindow(std::min(x1, x2) - g, std::min(y1, y2) - g, std::abs(x2 - x1) + 2 * g,
                  std::abs(y2 - y1) + 2 * g))
        return;
    pushLine(x1, y1, x2, y2, thickness, color, layer_index);
}

void uiLine(float x1, float y1, float x2, float y2, float thickness, Rgba8 color,
            uint32_t layer_index) {
    // Only the y coordinates flip; both ends keep their x.
    pushVisibleLine(x1, winH() - y1, x2, winH() - y2, thickness, color, layer_index);
}

std::string_view fittingPrefix(std::string_view text, uint32_t size, float max_w) {
    // Only starts that end between characters as measureText decodes the
    // whole text are tried: one cut inside a character, or after a malformed
    // byte that a step back over continuation bytes would misread, decodes
    // into other glyphs, even wider ones. Over these starts the width grows
    // with the length, so halving finds the longest that fits.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Decodes from the text's start, one character at a time, and returns the last character
    // boundary at or before byte `at`; a character that straddles `at` is left out.
    const auto characterStart = [&](size_t at) {
        size_t end = 0;
        uint32_t codepoint = 0;
        while (end < at) {
            const size_t next = end + decodeUtf8(bytes + end, text.size() - end, &codepoint);
            if (next > at) break;
            end = next;
        }
        return end;
    };
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // mid rounds up so that lo = mid always moves. With lo = 3 and hi = 4, mid is 4; rounding
        // down would give 3, and a fit would loop forever.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(text.substr(0, characterStart(mid)), size).width <= max_w) lo = mid;
        else hi = mid - 1;
    }
    return text.substr(0, characterStart(lo));
}

void uiTextCentred(std::string_view text, uint32_t size, float bx, float by, float bw, float bh,
                   Rgba8 color, uint32_t layer_index) {
    const TextSize m = measure(text, size);
    uiText(text, bx + (bw - m.width) / 2, by + (bh - m.height) / 2 - 1, static_cast<float>(size),
           color, layer_index);
}

void uiTextRightAligned(std::string_view text, uint32_t size, float right, float y, Rgba8 color,
                        uint32_t layer_index) {
    uiText(text, right - measure(text, size).width, y, static_cast<float>(size), color,
           layer_index);
}

}  // namespace vt
