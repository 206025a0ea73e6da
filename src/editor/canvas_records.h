#pragma once
// The canvas gesture records the editor keeps between frames: the port and
// cable hit records, the cable being pulled, the selection being dragged and
// the rubber band.
#include <cstdint>
#include <map>

#include "engine/node.h"

namespace vt {

// A port under the mouse; with hit clear the other fields mean nothing.
struct PortHit {
    NodeId node = 0;
    uint8_t port = 0;
    bool is_output = false;
    PortKind kind = PortKind::Empty;
    bool hit = false;
};

// A cable under the mouse, with the kind of its source port.
struct CableHit {
    NodeId source = 0;
    NodeId target = 0;
    uint8_t source_port = 0;
    uint8_t target_port = 0;
    PortKind kind = PortKind::Empty;
    bool hit = false;
};

// The cable being pulled from a port. In click mode (Shift held at the press)
// the cable stays on the mouse after the release and every Shift-click on a
// port connects it.
struct CableDrag {
    PortHit source;
    bool active = false;
    bool click_mode = false;
};

struct GridPos {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GridPos&) const = default;
};

// The selection being dragged: where each box started, the anchor box under
// the mouse and the grab offset between the mouse cell and the anchor.
struct NodeMove {
    std::map<NodeId, GridPos> start;
    GridPos grab;
    NodeId anchor = 0;
    bool anchor_valid = false;
    bool moving = false;
};

// The selection rectangle in world units (minimum corner and size).
struct RubberBand {
    float start_x = 0, start_y = 0;
    bool start_valid = false;
    float x = 0, y = 0, w = 0, h = 0;
    bool valid = false;
};

}  // namespace vt
