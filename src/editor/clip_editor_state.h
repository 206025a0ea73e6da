#pragma once
// The Piano Roll tab's view and editing state (GUI thread only). Which clip
// it shows, and the PianoRoll node that last picked one, are the canvas
// frame's clip target in SignalViews.
#include <cstdint>

namespace vt {

// What the mouse is doing in the Piano Roll tab; anything but None holds
// the mouse for the tab.
enum class ClipDrag : uint8_t {
    None = 0,
    Move = 1,
    Resize = 2,
    Draw = 3,      // the length of a just-added note follows the mouse
    Velocity = 4,
    HorizontalBar = 5,
    VerticalBar = 6,
    Erase = 7,     // right button held
};

struct ClipEditorState {
    // Indices into the shown clip's notes; -1 none.
    int32_t selected_note = -1;
    int32_t velocity_note = -1;
    float scroll_beats = 0;   // the beat at the grid's left edge, >= 0
    float scroll_pitch = 48;  // the pitch at the grid's bottom edge, 0-120
    float beat_width = 60;    // px per beat, 15-200
    float row_height = 12;    // px per pitch row, 4-30
    float drag_start_beat = 0;
    float drag_origin_start = 0;
    uint8_t drag_origin_pitch = 0;
    uint8_t drag_start_pitch = 0;
    uint8_t snap = 4;  // index into the snap table: "1/8"
    uint8_t new_note_velocity = 100;
    ClipDrag drag = ClipDrag::None;
    bool clip_list_open = false;
    uint32_t clip_list_first = 0;  // the row on top of the open clip list, when it scrolls
};

}  // namespace vt
