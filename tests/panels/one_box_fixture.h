#pragma once
// One node box (node 1, at cell (0, 0), 20 x 10 cells) in the process graph
// and a panel map, with frames scripted in cells: the pointer, the left
// button, the keys held and the characters typed. Frames go through
// dispatchWidgetInput as the canvas pass calls it.
#include <map>
#include <vector>

#include "engine/graph.h"
#include "engine/memory.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/render_test_support.h"

namespace vt::test {

// What the button and keys do in a frame.
struct FrameInput {
    bool press = false;  // the left button goes down
    bool down = false;   // it is held
    bool shift = false;
    bool double_click = false;
    std::vector<int> keys;  // keys down this frame
    std::vector<int> repeats;  // held keys the window repeated since the last frame
};

struct OneBoxFixture : WidgetFixture {
    PanelContext ctx;
    std::map<NodeId, NodeGUI> panels;
    std::vector<Widget> widgets;

    void SetUp() override {
        WidgetFixture::SetUp();
        canvas_zoom = 1;
        canvas_pan_x = canvas_pan_y = 0;
        Graph& g = processGraph();
        g.node_slots[1].id = 1;
        g.next_node_id = 2;
        ctx.graph = &g;
        ctx.panels = &panels;
        // The frame before the test ended with no field holding the keyboard.
        endTypedFrame(false);
    }
    void TearDown() override {
        endPanelFrame(ctx);
        frameArena().reset();
        Graph& g = processGraph();
        for (NodeId id = 1; id < 8; ++id) g.node_slots[id] = Node{};
        g.next_node_id = 1;
        WidgetFixture::TearDown();
    }

    // Adds a widget of `kind` at `rect` (cells, relative to the box) and
    // returns its index; call box() once all are added.
    uint8_t add(WidgetKind kind, CellRect rect, WidgetValue value, const char* label = "") {
        Widget w;
        w.kind = kind;
        w.config = defaultConfig(kind);
        w.rect = rect;
        w.value = value;
        w.label = label;
        widgets.push_back(w);
        return static_cast<uint8_t>(widgets.size() - 1);
    }
    void box() {
        NodeGUI gui;
        gui.node_id = 1;
        gui.width = 20;
        gui.height = 10;
        gui.widgets = widgets;
        panels[1] = gui;
    }
    Widget& widget(uint8_t i) { return panels.at(1).widgets[i]; }

    // One frame with the pointer at cell (px, py): the end of the previous
    // frame's panel work, the input update by hand, then the dispatch, and
    // the frame's end for the typed characters, which keeps them only for a
    // focused field.
    void step(float px, float py, const FrameInput& in = {}) {
        endPanelFrame(ctx);
        frameArena().reset();
        const bool was_down = input_snapshot.mouse_down[0];
        frame(0, 0, in.press, in.down);
        // A press is typed too, as the window types it.
        for (int k : in.keys) {
            input_snapshot.key_down[k] = 1;
            if (!input_snapshot.key_down_prev[k]) input_snapshot.key_typed[k] = pushTypedKey(k);
        }
        for (int k : in.repeats) pushTypedRepeat(k);
        ui_input.mouse_world_x = 10 * px;
        ui_input.mouse_world_y = 10 * py;
        ui_input.left_released = was_down && !(in.press || in.down);
        ui_input.double_click = in.double_click;
        ui_input.shift_down = in.shift;
        dispatchWidgetInput(ctx);
        endTypedFrame(ctx.focused_field.has_value());
    }
    // Every widget's drawer, as drawNodePanel calls them.
    void draw() {
        resetDrawList();
        const NodeGUI& gui = panels.at(1);
        for (const Widget& w : gui.widgets) WidgetDrawTable[widgetTableIndex(w.kind)](w, absoluteRect(gui, w), 1.0f);
    }
};

inline WidgetValue textValue(char* buf, uint64_t* len, uint32_t capacity) {
    WidgetValue v;
    v.tag = ValueTag::Text;
    v.text = {buf, len, capacity};
    return v;
}
template <class T>
WidgetValue pointerValue(ValueTag tag, T* p) {
    WidgetValue v;
    v.tag = tag;
    v.ptr = p;
    return v;
}

}  // namespace vt::test
