#include "editor/editor_state.h"

#include "engine/node_create.h"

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
}

void panelsFrame(EditorState&) {}

}  // namespace vt
