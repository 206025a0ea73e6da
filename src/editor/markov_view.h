#pragma once
// The Markov tab's own view state. The chain it shows and the MarkovChain
// node it follows are the canvas frame's `SignalViews::chain` target; this
// record holds the rest: the view of the chain canvas, the selection inside
// the chain, the drag in progress and the walkers as drawn.
#include <cstdint>
#include <optional>

namespace vt {

enum class ChainGrid : uint8_t { Square = 0, Hex = 1 };
enum class ChainDrag : uint8_t { None = 0, MoveState = 1, LinkStates = 2, Pan = 3, RootPitch = 4 };

// One walker of the followed node as the tab draws it. The first six fields
// are copied from the node each frame; the position belongs to the view.
struct WalkerView {
    float move_elapsed = 0;  // clock pulses into the current move
    float move_time = 0;     // pulses the move takes
    float draw_x = 0, draw_y = 0;  // chain units
    bool active = false;
    std::optional<uint8_t> state;           // the state it stands on or moves to
    std::optional<uint8_t> previous_state;  // the state it moves from
    bool moving = false;
    bool visible = false;
    bool placed = false;
};

struct MarkovEditorState {
    float pan_x = 0, pan_y = 0;  // chain point at the canvas's left and upper edges
    float zoom = 50;             // pixels per chain unit, 15-200
    float grab_dx = 0, grab_dy = 0;
    float pan_start_x = 0, pan_start_y = 0;
    float pan_start_mouse_x = 0, pan_start_mouse_y = 0;
    float pitch_drag_start_y = 0;
    WalkerView walker_views[8] = {};
    std::optional<uint16_t> selected_edge;
    int16_t pitch_drag_start = 0;
    ChainGrid grid = ChainGrid::Square;
    bool snap = true;
    std::optional<uint8_t> selected_state;
    ChainDrag drag = ChainDrag::None;
    std::optional<uint8_t> link_source;
    bool chain_list_open = false;
    bool chord_list_open = false;
    uint8_t walker_count = 0;
    // The chain the selection above belongs to: when the shown chain changes
    // or goes away, the selection is dropped.
    uint64_t shown_slot = 0;
    bool shown = false;
};

}  // namespace vt
