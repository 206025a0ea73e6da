#pragma once
// What the panel view tests share: the recording renderer, a context for the
// handlers, the pointer placed in canvas units, and a panel built for a node.
#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "panels/node_gui.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/render_test_support.h"

namespace vt::test {

struct ViewFixture : RenderFixture {
    PanelContext ctx;
    void SetUp() override {
        RenderFixture::SetUp();
        ui_input = {};
        input_snapshot = {};
        canvas_zoom = 1.0f;
    }
    // One frame's pointer at (x, y) canvas units: `press` is the frame the
    // button went down, `down` holds it, `release` lets it go.
    void pointer(float x, float y, bool press = false, bool down = false, bool release = false) {
        resetDrawList();
        ui_input.mouse_world_x = x;
        ui_input.mouse_world_y = y;
        ui_input.click = press;
        ui_input.left_down = press || down;
        ui_input.left_released = release;
    }
    // Calls the widget's handler as the dispatch pass would.
    void handle(Widget& w, const CellRect& r, NodeId node = 1, uint8_t index = 0) {
        widgetInputTable[widgetTableIndex(w.kind)](ctx, w, r, node, index);
    }
    void draw(const Widget& w, const CellRect& r) {
        WidgetDrawTable[widgetTableIndex(w.kind)](w, r, canvas_zoom);
    }
};

inline Widget viewWidget(WidgetKind kind, ValueTag tag, void* value) {
    Widget w;
    w.kind = kind;
    w.config = defaultConfig(kind);
    w.value.tag = tag;
    w.value.ptr = value;
    return w;
}

// A node of the given type in a graph of its own, and its panel.
struct PanelOf {
    WiredGraph graph;
    NodeId id;
    NodeGUI gui;
    explicit PanelOf(NodeType t) : id(graph.add(t)) {
        auto g = dispatchSetupGUI(graph.arena_alloc(), graph.node(id), 0, 0);
        if (!g) throw std::runtime_error("no panel");
        gui = *g;
    }
    Node& node() { return graph.node(id); }
    template <class S>
    S& state() { return node().stateAs<S>(); }
    // The panel's first widget of a kind.
    const Widget* widget(WidgetKind k) const {
        for (const Widget& w : gui.widgets)
            if (w.kind == k) return &w;
        return nullptr;
    }
};

// Canvas points of draw-space commands at the current zoom and pan 0.
inline float canvasX(float draw_x) { return draw_x / canvas_zoom; }
inline float canvasY(float draw_y) { return (static_cast<float>(window_height) - draw_y) / canvas_zoom; }

}  // namespace vt::test
