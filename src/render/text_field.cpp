#include "render/text_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/text_edit.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr Rgba8 kFieldFill{40, 40, 40, 255};

// The field that had the keyboard at the last endTextFieldFrame (compared,
// never read through), and whether the field with the keyboard was drawn since.
const TextFieldState* focus_at_frame_end = nullptr;
bool focused_field_drawn = false;

// The box as one unit: both parts or neither.
void drawBox(float x, float y, float w, float h, bool focused, uint32_t layer_index) {
    if (offWindow(x, static_cast<float>(window_height) - y - h, w, h)) return;
    uiFilledRoundRect(x, y, w, h, 4, kFieldFill, layer_index);
    uiRoundRectOutline(x, y, w, h, 4, 1, focused ? palette::kAccent : palette::kBorder,
                       layer_index);
}

}  // namespace

TextFieldResult textField(TextFieldState& s, float x, float y, float w, float h,
                          uint32_t layer_index) {
    // A length loaded from elsewhere may not fit: keep it (and the caret)
    // inside the storage before any byte moves.
    const uint64_t limit = s.capacity > 0 ? s.capacity - 1 : 0;
    uint64_t& len = *s.len;
    len = std::min(len, limit);
    s.caret = std::min(s.caret, len);

    const bool focused = focused_text_field == &s;
    if (focused) focused_field_drawn = true;
    drawBox(x, y, w, h, focused, layer_index);
    // A text wider than the box is cut to it; a caret past the cut stands at
    // the cut's end.
    const std::string_view shown = fittingPrefix({s.buffer, len}, 14, w - 16);
    if (!shown.empty()) {
        const float a = measure("A", 14).height;
        uiText(shown, x + 8, y + (h - a) / 2 - 2, 14, palette::kText, layer_index);
    }
    if (focused) {
        s.caret_timer += ui_input.frame_dt;
        float p = std::fmod(s.caret_timer, 1.0f);
        if (p < 0) p += 1.0f;
        if (p < 0.5f) {
            const float cx = x + 8 + measure(shown.substr(0, s.caret), 14).width;
            uiLine(cx, y + 5, cx, y + h - 5, 2, palette::kAccent, layer_index);
        }
    }

    if (ui_input.click) {
        if (pointerIn(x, y, w, h)) {
            focused_text_field = &s;
            s.caret_timer = 0;
            takeClick();
        } else if (focused) {
            focused_text_field = nullptr;
        }
    }
    if (!focused) return {};

    // What was typed, in the order it was typed: a burst that came between
    // two frames is applied exactly as it would be in frames of its own.
    TextFieldResult r;
    Typed t{};
    while (popTyped(&t)) {
        // Escape lets go, keeping what was typed before it: the owner is
        // told of every change the field shows.
        if (t.key == kKeyEscape) {
            focused_text_field = nullptr;
            return {false, r.changed, true};
        }
        if (t.key == kKeyEnter) return {true, r.changed};
        const uint64_t len_before = len;
        if (applyEditKey(t.key, s.buffer, len, s.caret)) {
            r.changed |= len != len_before;
            continue;
        }
        if (t.key == 0 && t.codepoint == 0) break;  // the rest waits for the next frame
        if (t.key != 0 || t.codepoint >= 128) continue;
        r.changed = true;
        if (len >= limit) continue;  // full: dropped
        insertTextByte(s.buffer, len, s.caret, static_cast<char>(t.codepoint));
    }
    return r;
}

void endTextFieldFrame() {
    if (focused_text_field && focused_text_field == focus_at_frame_end && !focused_field_drawn)
        focused_text_field = nullptr;
    focus_at_frame_end = focused_text_field;
    focused_field_drawn = false;
}

}  // namespace vt
