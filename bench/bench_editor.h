#pragma once
// An editor over a bench graph, set up the way start-up sets up the
// program's: the sidebar collapsed (the canvas starts at x = 35), the edit
// history and the editor's services in place, the start view.
#include <memory>
#include <optional>

#include "bench/bench_graph.h"
#include "editor/canvas_frame.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "engine/node_create.h"
#include "panels/node_gui.h"

namespace vt::bench {

struct BenchEditor {
    BenchGraph bg;
    std::unique_ptr<EditorState> editor = std::make_unique<EditorState>();

    explicit BenchEditor(size_t frames) : bg(frames) {
        EditorState& e = *editor;
        e.graph = bg.g.get();
        e.sidebar_collapsed = true;
        initEditHistory(e);
        initEditorServices(e);
        resetCanvasView();
    }
    ~BenchEditor() { freeUndoHistory(); }

    // A box of type `type` on the canvas at grid cell (x, y); nothing when the
    // graph has no room.
    std::optional<NodeId> place(NodeType type, int32_t x, int32_t y) {
        EditorState& e = *editor;
        auto id = takeNodeId(*e.graph);
        if (!id) return std::nullopt;
        auto node = instantiateNode(type, *id, e.graph->allocator, &e.graph->pool);
        if (!node) return std::nullopt;
        insertNode(*e.graph, *node);
        auto gui = dispatchSetupGUI(e.graph->node_slots[*id], x, y);
        if (!gui) return std::nullopt;
        e.gui_nodes[*id] = *gui;
        return *id;
    }
    std::optional<NodeId> placeGain(int32_t x, int32_t y) { return place(NodeType::Gain, x, y); }
    BenchEditor(const BenchEditor&) = delete;
    BenchEditor& operator=(const BenchEditor&) = delete;
};

}  // namespace vt::bench
