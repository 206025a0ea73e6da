#pragma once
// The single-line ASCII text field of the editor's screens (the Save As name
// prompt, the subpatch container's name and control labels).
#include <cstdint>

namespace vt {

// Caller-owned state of one field. The owner keeps the text's length; the
// field reads and updates it. The text holds at most capacity - 1 bytes.
struct TextFieldState {
    char* buffer = nullptr;
    uint64_t capacity = 0;
    uint64_t* len = nullptr;
    uint64_t caret = 0;        // byte index, 0 <= caret <= length
    float caret_timer = 0.0f;  // seconds of focus; the caret blinks on it
};

struct TextFieldResult {
    bool submitted = false;  // Enter was pressed
    bool changed = false;    // the text was edited this frame
    bool escaped = false;    // Escape let go of the field (one no shortcut took first)
};

// Draws the box at (x, y), w x h in UI space, with everything at layer
// layer_index and the text cut to the box; takes focus on a press inside it
// and releases it on a press outside (which it leaves for other widgets). While focused it edits with
// Backspace, Delete, Left, Right, Home and End (on the press and on each
// repeat of a held key), inserts the typed characters and reports Enter;
// Escape releases the focus.
TextFieldResult textField(TextFieldState& state, float x, float y, float w, float h,
                          uint32_t layer_index);

// Once a frame, after everything is drawn: a field that had the keyboard at
// the last call and was not drawn since gives it back, so that a field on a
// hidden tab or a closed panel does not keep the keys and the canvas's
// presses. A field given the focus since the last call keeps it until the
// next, as the owner may draw it only from the next frame on.
void endTextFieldFrame();

}  // namespace vt
