#pragma once
// The rows of the inspector's Subpatching tab: one per exposed port or
// control of the selected subpatch, showing where it sits along the
// container's edge, with "-" and "+" cells that move it by half a grid cell.
//
// They live beside the other screen widgets because all they need of the
// nodes is the engine's description of each type: the position is found by
// its key in the type's field list, and only a node of a type the row is for
// (SubpatchInput, SubpatchOutput, the subpatch controls) is written.
#include <cstdint>

#include "engine/graph.h"

namespace vt {

// One element of the selected subpatch's control list.
struct SubpatchControlEntry {
    NodeId node = 0;
    uint8_t kind = 0;   // low three bits: 0 Input, 1 Output, 2 Knob, 3 Slider, 4 Button,
                        // 5 Switch, 6 Int Knob
    uint8_t index = 0;  // the port or control number within the container
};

// The position a row shows and edits, in grid cells along the container's
// edge (negative: placed automatically); null when the node is not one of
// the subpatch boundary or control types or its type keeps no position.
float* subpatchControlPosition(Node& node);

// A 16-px high cell at (x, y), w wide, with a centred label. It does not take
// the press; its owner tests the same rectangle.
void drawSubpatchControlCell(const char* label, float x, float y, float w);

struct SubpatchRowResult {
    float next_top = 0;  // the row's bottom: top - 28
    // A press landed on "-" or "+" (and was taken): the caller clears the
    // container's counts (clearContainerCounts), rebuilds its ports and the
    // control list. The list this row came from is stale after that.
    bool cell_pressed = false;
};

// One 28-px row for `entry` below `top`. A removed node draws nothing.
SubpatchRowResult subpatchControlRow(Graph& graph, const SubpatchControlEntry& entry, float x,
                                     float top);

// Zeroes the four port counts of a SubpatchContainer so the next refresh of
// its ports rebuilds its panel; does nothing for any other node or an empty
// slot.
void clearContainerCounts(Graph& graph, NodeId container);

}  // namespace vt
