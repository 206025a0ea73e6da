#pragma once
// A node's panel record, shared by the panels that build and draw it and the
// node types whose gui_ports hook adjusts it every frame.
#include <cstdint>
#include <vector>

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

}  // namespace vt
