#pragma once
#include <cstdint>
#include <vector>

#include "engine/error.h"
#include "engine/node.h"

namespace vt {

// A port as the node's panel shows it.
struct GUIPort {
    char name[16] = {};
    float position = 0;  // along its side, in grid cells
    PortSide side = PortSide::Left;
    uint8_t index = 0;   // among the node's inputs or outputs
    bool is_output = false;
    bool visible = true;
    PortKind kind = PortKind::Empty;
};

// A node's panel: its box on the canvas (grid cells; one cell is 10 canvas
// units) and what it shows.
struct NodeGUI {
    NodeId node_id = 0;
    uint16_t subpatch_id = 0;
    int32_t grid_x = 0;
    int32_t grid_y = 0;
    uint8_t width = 5;
    uint8_t height = 5;
    std::vector<GUIPort> ports;
};

// Copies each panel port's kind from the node's matching port.
void copyPortKinds(NodeGUI& gui, const Node& node);

// Builds a node's panel at a grid position through the type's panel setup,
// then copies each panel port's kind from the node's matching port.
Result<NodeGUI> dispatchSetupGUI(const Node& node, int32_t grid_x, int32_t grid_y);

}  // namespace vt
