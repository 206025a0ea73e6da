#pragma once
// An editor over a bench graph, set up the way start-up sets up the
// program's: the sidebar collapsed (the canvas starts at x = 35), the edit
// history and the editor's services in place, the start view.
#include <memory>

#include "bench/bench_graph.h"
#include "editor/canvas_frame.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"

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
    BenchEditor(const BenchEditor&) = delete;
    BenchEditor& operator=(const BenchEditor&) = delete;
};

}  // namespace vt::bench
