#pragma once
// Building a node's panel from its type's description.
#include <cstdint>

#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "nodes/common/node_gui.h"

namespace vt {

// Copies each panel port's kind from the node's matching port; a port whose
// index lies outside the node's ports keeps its own kind.
void copyPortKinds(NodeGUI& gui, const Node& node);

// Builds a node's panel with its box's bottom-left corner at grid cell (x, y):
// the knobs and panel widgets of the type's description (a panel widget at
// the place its row names, the knobs around it in order), its declared ports
// and one hidden modulation port per modulated knob, one inspector row per
// listed parameter keyed by its label (its key when unlabelled), then the
// type's own panel hook. Every list is taken from
// `gui_arena` at its final length; a failed allocation gives OutOfMemory and
// no panel. The panel's subpatch is 0: the caller sets it.
Result<NodeGUI> dispatchSetupGUI(Allocator& gui_arena, Node& node, int32_t x, int32_t y);
// The same over the process's GUI arena.
Result<NodeGUI> dispatchSetupGUI(Node& node, int32_t x, int32_t y);

// Derives the panel's bindings from its parameter widgets (knobs, integer
// knobs, faders, toggles over a parameter), keyed by their labels, each with
// the first port linked to its widget. No parameter widget: nothing changes.
Error bindingsFromWidgets(Allocator& gui_arena, NodeGUI& gui);

// A widget's absolute rectangle in cells.
inline CellRect absoluteRect(const NodeGUI& gui, const Widget& w) {
    return {static_cast<float>(gui.x) + w.rect.x, static_cast<float>(gui.y) + w.rect.y, w.rect.w, w.rect.h};
}

}  // namespace vt
