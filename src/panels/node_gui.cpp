#include "panels/node_gui.h"

namespace vt {

void copyPortKinds(NodeGUI& gui, const Node& node) {
    for (GUIPort& p : gui.ports) {
        const std::span<Port> ports = p.is_output ? node.outputs : node.inputs;
        if (p.index < ports.size()) p.kind = ports[p.index].kind;
    }
}

Result<NodeGUI> dispatchSetupGUI(const Node& node, int32_t grid_x, int32_t grid_y) {
    NodeGUI gui;
    gui.node_id = node.id;
    gui.grid_x = grid_x;
    gui.grid_y = grid_y;
    gui.subpatch_id = 0;
    gui.width = 5;
    gui.height = 5;
    copyPortKinds(gui, node);
    return gui;
}

}  // namespace vt
