#pragma once
// An editor over a graph of its own, driven frame by frame with scripted
// input snapshots (keys, buttons, cursor, wheel) and fake clocks: no window.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "editor/canvas_frame.h"
#include "editor/canvas_input.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "engine/commands.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "panels/node_gui.h"
#include "render/render_test_support.h"

namespace vt::test {

// What one scripted frame holds down.
struct Frame {
    std::vector<int> keys = {};
    bool left = false;
    bool right = false;
    bool middle = false;
    float scroll = 0;
};

struct CanvasFixture : RenderFixture {
    WiredGraph wg;
    EditorState e;
    double now = 10.0;
    int64_t clock_ns = 5'000'000'000;

    void SetUp() override {
        RenderFixture::SetUp();
        input_snapshot = {};
        ui_input = {};
        typed_ring = {};
        focused_text_field = nullptr;
        active_slider = nullptr;
        last_frame_time = 0;
        e.graph = &wg.g();
        e.sidebar_collapsed = true;  // the canvas starts at x = 35
        resetCanvasView();
        allocGlobalBuffers(wg.arena.allocator());
        initEditHistory(e);
        initEditorServices(e);
    }
    void TearDown() override {
        freeUndoHistory();
        freeGlobalBuffers();
        RenderFixture::TearDown();
    }

    // The engine's side of one block: it takes the queued commands and
    // answers; the next frame drains the answers.
    void engine() {
        testing::internal::CaptureStderr();
        drainGraphCommands(wg.g());
        testing::internal::GetCapturedStderr();
    }
    bool inGraph(NodeId s, uint8_t sp, NodeId t, uint8_t tp) {
        const ConnList* l = findList(wg.g().outgoing, s, sp);
        return l && std::find(l->begin(), l->end(), ConnectionEnd{t, tp}) != l->end();
    }

    NodeId add(NodeType t, int32_t x, int32_t y, uint16_t subpatch = 0) {
        const NodeId id = wg.add(t);
        auto gui = dispatchSetupGUI(wg.node(id), x, y);
        EXPECT_TRUE(gui.has_value());
        gui->subpatch_id = subpatch;
        e.gui_nodes[id] = *gui;
        return id;
    }
    NodeGUI& gui(NodeId id) { return e.gui_nodes.at(id); }

    // The world point of a port's cable anchor.
    CanvasPoint port(NodeId id, uint8_t index, bool is_output) {
        const GUIPort* p = findGuiPort(gui(id), index, is_output);
        EXPECT_NE(p, nullptr);
        const PortAnchor a = portAnchor(gui(id), *p);
        return {a.x, a.y};
    }

    // Puts the cursor (window pixels, y down) over a world point.
    void pointAt(float wx, float wy) {
        input_snapshot.cursor_x = (wx + canvas_pan_x) * canvas_zoom;
        input_snapshot.cursor_y = window_height - (wy + canvas_pan_y) * canvas_zoom;
    }
    void pointAtUi(float ux, float uy) {
        input_snapshot.cursor_x = ux;
        input_snapshot.cursor_y = window_height - uy;
    }

    // One frame of the editor with these keys and buttons held.
    void frame(const Frame& f = Frame{}) {
        InputSnapshot& s = input_snapshot;
        std::copy(std::begin(s.key_down), std::end(s.key_down), s.key_down_prev);
        std::copy(std::begin(s.mouse_down), std::end(s.mouse_down), s.mouse_down_prev);
        std::fill(std::begin(s.key_down), std::end(s.key_down), 0);
        for (int k : f.keys) s.key_down[k] = 1;
        for (int k = 0; k < 512; ++k)
            if (!s.key_down[k]) s.key_latch[k] = s.key_typed[k] = 0;
        // A press is typed too, as the window types it.
        for (int k : f.keys)
            if (!s.key_down_prev[k]) s.key_typed[k] = pushTypedKey(k);
        s.mouse_down[0] = f.left;
        s.mouse_down[1] = f.right;
        s.mouse_down[2] = f.middle;
        for (int b = 0; b < 3; ++b)
            if (!s.mouse_down[b]) s.mouse_latch[b] = 0;
        s.frame_scroll = f.scroll;
        now += 1.0 / 60.0;
        clock_ns += 16'666'667;
        resetDrawList();
        canvasFrameAt(e, now, clock_ns);
    }
    // One frame as the frame loop runs it over what `fake_window` delivered:
    // the snapshot from its queue, the editor's pass and its drawing, then
    // the frame's end for the typed stream.
    FakeWindow fake_window;
    void windowFrame() {
        fake_window.poll();
        now += 1.0 / 60.0;
        clock_ns += 16'666'667;
        resetDrawList();
        canvasFrameAt(e, now, clock_ns);
        panelsFrame(e);
        endTypedFrame(keyboardTaken(e));
    }
    // A left press and release at window pixel (x, y), y down, each in
    // frames of their own.
    void windowClick(double x, double y) {
        FakeWindow::pointer_y = y;
        fake_window.deliver(true, 0, true, clock_ns, x);
        windowFrame();
        fake_window.deliver(true, 0, false, clock_ns, x);
        windowFrame();
    }
    // A key struck with Ctrl held, then everything released.
    void ctrlStroke(int key) {
        frame({.keys = {kKeyLeftControl}});
        frame({.keys = {kKeyLeftControl, key}});
        frame({.keys = {kKeyLeftControl}});
    }
    // A press at one world point, a drag to another, a release there.
    void drag(CanvasPoint from, CanvasPoint to, const std::vector<int>& keys = {}) {
        pointAt(from.x, from.y);
        frame({.keys = keys});
        frame({.keys = keys, .left = true});
        pointAt(to.x, to.y);
        frame({.keys = keys, .left = true});
        frame({.keys = keys});
    }
};

}  // namespace vt::test
