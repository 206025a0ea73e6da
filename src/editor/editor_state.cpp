/*
 * Owns the process's one editor record and two of its resets: giving a fresh graph its first
 * output node with a panel, and dropping every panel along with the arena memory they used.
 */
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
    auto node = instantiateNode(NodeType::AudioOutput, *id, g.allocator, &g.pool);
    if (!node) return node.error();
    insertNode(g, *node);
    auto gui = dispatchSetupGUI(g.node_slots[*id], 36, 12);
    if (!gui) return gui.error();
    gui->subpatch_id = 0;
    editor.gui_nodes[*id] = *gui;
    return Error::None;
}

void clearPanels(EditorState& editor) {
    editor.gui_nodes.clear();
    resetPanelCaptures(editor.panel);
    guiArena().reset();
}

}  // namespace vt
