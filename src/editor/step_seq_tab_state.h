#pragma once
// The Step Seq tab's own fields. The sequence it shows and the player whose
// position it draws are the canvas frame's step-sequence target
// (SignalViews::step_sequence); these are the editing state around them.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vt {

enum class StepDragKind : uint8_t {
    None = 0,
    Velocity = 1,     // Shift+drag on a step
    Length = 3,       // a row's length handle
    AllLengths = 4,   // the ruler's handle
    Randomness = 5,   // the Vel or Time slider
    Paint = 6,        // left (on) or right (off) drag over steps
};

struct StepSeqTabState {
    std::optional<size_t> selected_channel;
    size_t drag_channel = 0;  // during a paint drag: the channel last painted
    size_t drag_step = 0;     // the step whose velocity is dragged
    size_t paint_step = 0;    // the step last painted
    float row_offset = 0;     // px the rows are moved down by the wheel, >= 0
    float drag_start_y = 0;
    float slider_x = 0;       // the dragged randomness slider's track
    float slider_width = 0;
    StepDragKind drag_kind = StepDragKind::None;
    uint8_t drag_start_velocity = 0;
    bool slider_timing = false;  // the drag sets timing_rand, else velocity_rand
    bool paint_on = false;       // the paint drag turns steps on (left button), else off
    bool list_open = false;      // the sequence list under the name box
    uint32_t list_first = 0;     // its top row, when it is cut and scrolls
};

}  // namespace vt
