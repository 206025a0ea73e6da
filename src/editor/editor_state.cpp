#include "editor/editor_state.h"

#include "engine/node_create.h"
#include "nodes/audio/io.h"

namespace vt {

EditorState& editorState() {
    static EditorState e;
    return e;
}

Error addDefaultOutputNode(EditorState& editor, Graph& g) {
    auto id = takeNodeId(g);
    if (!id) return id.error();
    CreateFn create = nodeCreateFn(NodeType::AudioOutput);
    if (!create) return Error::UnsupportedType;
    auto node = create(*id, g.allocator, &g.pool);
    if (!node) return node.error();
    if (Error e = attachOutputBuffers(*node, g.pool); !ok(e)) return e;
    storeNode(g, *node);
    auto gui = dispatchSetupGUI(g.node_slots[*id], 36, 12);
    if (!gui) return gui.error();
    gui->subpatch_id = 0;
    editor.gui_nodes[*id] = *gui;
    return Error::None;
}

void canvasFrame(EditorState& editor) {
    Graph& g = *editor.graph;
    while (g.reply_ring->pop()) {
    }
    advanceChannelClaimFrames();
    for (auto& [id, gui] : editor.gui_nodes) {
        Node& node = g.node_slots[id];
        if (node.id == 0) continue;
        if (node.gui_ports) node.gui_ports(&gui, &node);
        if (node.flags & kPortsChanged) {
            for (GUIPort& p : gui.ports) {
                const std::span<Port> ports = p.is_output ? node.outputs : node.inputs;
                if (p.index < ports.size()) p.kind = ports[p.index].portKind();
            }
            node.flags &= static_cast<uint8_t>(~kPortsChanged);
        }
    }
}

void panelsFrame(EditorState&) {}

}  // namespace vt
