#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/node.h"
#include "nodes/common/node_gui.h"

namespace vt {

// Copies each panel port's kind from the node's matching port.
void copyPortKinds(NodeGUI& gui, const Node& node);

// Builds a node's panel at a grid position through the type's panel setup,
// then copies each panel port's kind from the node's matching port.
Result<NodeGUI> dispatchSetupGUI(const Node& node, int32_t grid_x, int32_t grid_y);

}  // namespace vt
