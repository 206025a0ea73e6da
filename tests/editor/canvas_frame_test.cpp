#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "editor/canvas_test_support.h"
#include "editor/node_placement.h"
#include "editor/subpatch_navigation.h"
#include "nodes/control/subpatch.h"

namespace vt {
namespace {

using test::CanvasFixture;

using CanvasFrameTest = CanvasFixture;

TEST_F(CanvasFrameTest, CtrlEqualsStepsThroughTheZoomLevelsAndStopsAtTheEnds) {
    ASSERT_FLOAT_EQ(canvas_zoom, 2.0f);
    for (int i = 0; i < 5; ++i) ctrlStroke(kKeyEqual);
    EXPECT_FLOAT_EQ(canvas_zoom, 6.0f);
    ctrlStroke(kKeyEqual);
    EXPECT_FLOAT_EQ(canvas_zoom, 8.0f);
    ctrlStroke(kKeyEqual);
    EXPECT_FLOAT_EQ(canvas_zoom, 8.0f);
    for (int i = 0; i < 12; ++i) ctrlStroke(kKeyMinus);
    EXPECT_FLOAT_EQ(canvas_zoom, 0.25f);
    // Held keys are one stroke, and '=' without Ctrl does nothing.
    frame({.keys = {kKeyLeftControl, kKeyEqual}});
    frame({.keys = {kKeyLeftControl, kKeyEqual}});
    frame({.keys = {kKeyEqual}});
    frame({});
    frame({.keys = {kKeyEqual}});
    EXPECT_FLOAT_EQ(canvas_zoom, 0.5f);
}

TEST_F(CanvasFrameTest, WheelZoomKeepsTheWorldPointUnderTheCursor) {
    struct Case {
        float ux, uy, scroll;
    };
    const Case cases[] = {{800, 600, 1}, {1234, 77, 1}, {300, 1100, -1}, {1599, 36, -1}};  // 36: just above the path bar
    for (const Case& c : cases) {
        for (int turn = 0; turn < 3; ++turn) {
            pointAtUi(c.ux, c.uy);
            frame({});
            const float wx = ui_input.mouse_world_x, wy = ui_input.mouse_world_y;
            const float before = canvas_zoom;
            frame({.scroll = c.scroll});
            EXPECT_NE(canvas_zoom, before);
            frame({});
            EXPECT_NEAR(ui_input.mouse_world_x, wx, 1e-4f) << c.ux << "," << c.uy;
            EXPECT_NEAR(ui_input.mouse_world_y, wy, 1e-4f) << c.ux << "," << c.uy;
        }
    }
    // A wheel turned away from the user (a positive scroll offset) zooms in.
    resetCanvasView();
    frame({.scroll = 1});
    EXPECT_FLOAT_EQ(canvas_zoom, 2.5f);
}

TEST_F(CanvasFrameTest, TheWheelOverTheTopBarOrThePathBarDoesNotZoom) {
    const float H = static_cast<float>(window_height);
    const struct {
        const char* where;
        float uy;
    } bars[] = {{"top bar", H - 1}, {"top bar's lower edge", H - 35}, {"path bar", 1}, {"path bar's upper edge", 35}};
    for (const auto& b : bars) {
        for (const float scroll : {1.0f, -1.0f}) {
            pointAtUi(800, b.uy);
            frame({});
            frame({.scroll = scroll});
            EXPECT_FLOAT_EQ(canvas_zoom, 2.0f) << b.where;
        }
    }
    pointAtUi(800, 600);
    frame({.scroll = 1});
    EXPECT_NE(canvas_zoom, 2.0f);
}

// A dropdown standing on the canvas's lower edge (the inspector's bar) opens
// upward, wholly on the canvas; the wheel over its open list scrolls the list
// and leaves the zoom alone.
TEST_F(CanvasFrameTest, ADropdownOnTheCanvasEdgeOpensUpwardAndTheWheelScrollsItsListNotTheView) {
    const NodeId out = add(NodeType::Chord, 40, 0);
    const Widget* found = nullptr;
    for (const Widget& w : gui(out).widgets)
        if (w.kind == WidgetKind::Dropdown) found = &w;
    ASSERT_NE(found, nullptr);
    const CellRect r = absoluteRect(gui(out), *found);
    // The box's lower edge on the collapsed inspector's top (70 px).
    canvas_pan_y = 70 / canvas_zoom - 10 * r.y;
    pointAt(10 * (r.x + r.w / 2), 10 * (r.y + r.h / 2));
    frame({});
    frame({.left = true});
    frame({});
    const Widget& w = *found;
    ASSERT_TRUE(w.config.dropdown.open);
    const OpenList list = openListAt(r, w.config.dropdown.option_count, w.config.dropdown.first_shown);
    EXPECT_TRUE(list.above);
    EXPECT_GE((list.bottom * 10 + canvas_pan_y) * canvas_zoom, 70.0f - 0.01f);
    EXPECT_LE((list.top() * 10 + canvas_pan_y) * canvas_zoom, static_cast<float>(window_height) - 35 + 0.01f);

    frame({.scroll = -1});  // towards the user
    EXPECT_FLOAT_EQ(canvas_zoom, 2.0f);
    EXPECT_TRUE(w.config.dropdown.open);
}

TEST_F(CanvasFrameTest, SpaceTogglesThePauseUnlessATextFieldHasTheKeyboard) {
    auto paused = [&] { return wg.g().paused; };
    wg.g().paused = 0;
    frame({.keys = {kKeySpace}});
    EXPECT_EQ(paused(), 1);
    frame({.keys = {kKeySpace}});  // held: one stroke
    EXPECT_EQ(paused(), 1);
    frame({});
    frame({.keys = {kKeySpace}});
    EXPECT_EQ(paused(), 0);

    TextFieldState field;
    focused_text_field = &field;
    frame({});
    frame({.keys = {kKeySpace}});
    EXPECT_EQ(paused(), 0);
    focused_text_field = nullptr;

    const NodeId gain = add(NodeType::Gain, 10, 10);
    e.panel.focused_field = WidgetRef{gain, 0};
    frame({});
    frame({.keys = {kKeySpace}});
    EXPECT_EQ(paused(), 0);
}

TEST_F(CanvasFrameTest, UndoOnAnEmptyHistoryLogsNothingToUndo) {
    testing::internal::CaptureStderr();
    ctrlStroke(kKeyZ);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: Error undoing: error.NothingToUndo\n"), std::string::npos) << err;
}

TEST_F(CanvasFrameTest, EditsLeaveAPausedTransportPaused) {
    const NodeId in = add(NodeType::AudioInput, 10, 10);
    const NodeId gain = add(NodeType::Gain, 30, 10);
    wg.g().paused = 1;
    drag(port(in, 0, true), port(gain, 0, false));
    ASSERT_EQ(e.connections.size(), 1u);
    // Disconnect at the port, then delete a box.
    const CanvasPoint p = port(gain, 0, false);
    pointAt(p.x, p.y);
    frame({.right = true});
    frame({});
    EXPECT_TRUE(e.connections.empty());
    e.selection.insert(in);
    frame({.keys = {kKeyDelete}});
    frame({});
    EXPECT_FALSE(e.gui_nodes.contains(in));
    EXPECT_EQ(wg.g().paused, 1);
}

TEST_F(CanvasFrameTest, APortIsHitWithin125SquaredWorldUnits) {
    const NodeId gain = add(NodeType::Gain, 30, 10);
    const CanvasPoint p = port(gain, 0, false);  // an input on the left edge
    for (const auto& [dist, hit] : {std::pair{11.0f, true}, std::pair{12.0f, false}}) {
        pointAt(p.x - dist, p.y);
        frame({});
        const PortHit h = hitTestPort(e);
        EXPECT_EQ(h.hit, hit) << dist;
        if (hit) {
            EXPECT_EQ(h.node, gain);
            EXPECT_FALSE(h.is_output);
        }
    }
}

TEST_F(CanvasFrameTest, ABlockedMoveSlidesAlongTheFreeAxis) {
    const NodeId a = add(NodeType::Gain, 10, 10);
    const NodeId wall = add(NodeType::Gain, 10 + gui(a).width + 2, 10);
    const int32_t w = gui(a).width;
    // Grab the box below its knob and pull it right and up, into the wall:
    // x is blocked, y is free.
    const float gx = 10.0f * (10 + w / 2) + 1, gy = 10.0f * 10 + 5;
    pointAt(gx, gy);
    frame({});
    frame({.left = true});
    ASSERT_EQ(e.canvas_mode, CanvasMode::MovingNodes);
    pointAt(gx + 40, gy + 30);
    frame({.left = true});
    EXPECT_EQ(gui(a).x, 10);
    EXPECT_EQ(gui(a).y, 13);
    pointAt(gx + 80, gy + 30);  // further into the wall: the box keeps its place
    frame({.left = true});
    EXPECT_EQ(gui(a).x, 10);
    EXPECT_EQ(gui(a).y, 13);
    pointAt(gx + 10, gy + 30);  // one free cell right: it goes there
    frame({.left = true});
    EXPECT_EQ(gui(a).x, 11);
    EXPECT_EQ(gui(a).y, 13);
    frame({});
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
    EXPECT_EQ(gui(wall).x, 10 + w + 2);
}

TEST_F(CanvasFrameTest, TheBoxesStayWhereTheyWereLastFreeWhenBothAxesAreBlocked) {
    const NodeId a = add(NodeType::Gain, 10, 10);
    const int32_t w = gui(a).width, h = gui(a).height;
    add(NodeType::Gain, 10 + w, 10);  // touching walls on the right and above
    add(NodeType::Gain, 10, 10 + h);
    const float gx = 10.0f * 10 + 1, gy = 10.0f * 10 + 1;
    pointAt(gx, gy);
    frame({});
    frame({.left = true});
    pointAt(gx + 10.0f * w / 2, gy + 10.0f * h / 2);  // diagonally into the other box
    frame({.left = true});
    EXPECT_EQ(gui(a).x, 10);
    EXPECT_EQ(gui(a).y, 10);
}

TEST_F(CanvasFrameTest, TheRubberBandSelectsStrictOverlapsOnly) {
    const NodeId inside = add(NodeType::Gain, 20, 20);
    const NodeId touching = add(NodeType::Gain, 40, 20);
    const NodeId outside = add(NodeType::Gain, 60, 60);
    // From empty canvas below-left of the first box to the left edge of the
    // second, which the band only touches.
    drag({150, 150}, {400, 10.0f * 20 + 5});
    EXPECT_TRUE(e.selection.contains(inside));
    EXPECT_FALSE(e.selection.contains(touching));
    EXPECT_FALSE(e.selection.contains(outside));
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
}

TEST_F(CanvasFrameTest, ARightToLeftCableBendsOutOfItsPorts) {
    const NodeId src = add(NodeType::Gain, 60, 10);
    const NodeId dst = add(NodeType::Gain, 10, 30);
    const GUIPort* sp = findGuiPort(gui(src), 0, true);
    const GUIPort* tp = findGuiPort(gui(dst), 0, false);
    const PortAnchor s = portAnchor(gui(src), *sp), t = portAnchor(gui(dst), *tp);
    ASSERT_GT(s.x, t.x);
    const CableCurve c = cableCurve(s, t);
    const float d = 0.35f * std::hypot(t.x - s.x, t.y - s.y);
    EXPECT_FLOAT_EQ(c.p1.x, s.x + d);
    EXPECT_FLOAT_EQ(c.p1.y, s.y);
    EXPECT_FLOAT_EQ(c.p2.x, t.x - d);
    EXPECT_FLOAT_EQ(c.p2.y, t.y);

    // Drawn from the source, in the Audio colour, below every box.
    e.connections.push_back({src, dst, 0, 0});
    resetDrawList();
    panelsFrame(e);
    const CanvasPoint start = canvasToDraw(s.x, s.y);
    bool found = false;
    for (uint64_t i = 0; i < draw_list.count; ++i) {
        const DrawCommand& cmd = draw_list.commands[i];
        if (cmd.kind != DrawKind::Line) continue;
        if (std::fabs(cmd.line.x1 - start.x) > 0.01f || std::fabs(cmd.line.y1 - start.y) > 0.01f) continue;
        found = true;
        EXPECT_EQ(cmd.color[0], 69);
        EXPECT_EQ(cmd.color[1], 133);
        EXPECT_EQ(cmd.color[2], 136);
        EXPECT_EQ(cmd.color[3], 255);
        EXPECT_EQ(cmd.layer, layerValue(0));
    }
    EXPECT_TRUE(found);
}

TEST_F(CanvasFrameTest, ACableDraggedFromAnInputStartsAtTheMouse) {
    const NodeId gain = add(NodeType::Gain, 40, 10);
    const CanvasPoint p = port(gain, 0, false);
    pointAt(p.x, p.y);
    frame({});
    frame({.left = true});
    ASSERT_EQ(e.canvas_mode, CanvasMode::DraggingCable);
    pointAt(p.x - 100, p.y + 50);
    frame({.left = true});
    resetDrawList();
    panelsFrame(e);
    // The first line of the frame starts at the mouse (the dragged cable
    // comes first).
    ASSERT_GT(draw_list.count, 0u);
    const CanvasPoint m = canvasToDraw(ui_input.mouse_world_x, ui_input.mouse_world_y);
    EXPECT_NEAR(draw_list.commands[0].line.x1, m.x, 0.01f);
    EXPECT_NEAR(draw_list.commands[0].line.y1, m.y, 0.01f);
    frame({});  // released on empty canvas: no cable
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
    EXPECT_TRUE(e.connections.empty());
}

TEST_F(CanvasFrameTest, ACableFromInsideASubpatchIsDrawnAtItsContainer) {
    const NodeId container = add(NodeType::SubpatchContainer, 10, 10);
    wg.node(container).stateAs<SubpatchContainer::State>().subpatch_id = 1;
    wg.node(container).stateAs<SubpatchContainer::State>().num_outputs = 1;
    const NodeId inner = add(NodeType::SubpatchOutput, 10, 10, 1);
    wg.node(inner).stateAs<SubpatchPortState>().subpatch_id = 1;
    const NodeId out = add(NodeType::Gain, 40, 10);
    e.connections.push_back({inner, out, 0, 0});
    // A container panel with one output port, as the container refresh builds it.
    GUIPort ports[] = {{.name = "Out", .position = 2, .side = PortSide::Right, .index = 0, .is_output = true,
                        .kind = PortKind::Audio}};
    gui(container).ports = ports;

    auto cableLines = [&] {
        frame({});
        resetDrawList();
        panelsFrame(e);
        int n = 0;
        for (uint64_t i = 0; i < draw_list.count; ++i) n += draw_list.commands[i].layer == layerValue(0);
        return n;
    };
    EXPECT_GT(cableLines(), 0);
    EXPECT_EQ(e.subpatch_containers.at(1), container);
    e.current_subpatch = 1;  // inside, the other end is not shown
    EXPECT_EQ(cableLines(), 0);
}

TEST_F(CanvasFrameTest, DraggingBetweenPortsConnectsThem) {
    const NodeId in = add(NodeType::AudioInput, 10, 10);
    const NodeId gain = add(NodeType::Gain, 30, 10);
    drag(port(in, 0, true), port(gain, 0, false));
    ASSERT_EQ(e.connections.size(), 1u);
    EXPECT_EQ(e.connections[0].source, in);
    EXPECT_EQ(e.connections[0].target, gain);
    engine();
    frame({});
    EXPECT_TRUE(inGraph(in, 0, gain, 0));
    // Clicking the cable points the inspector's views at its source.
    EXPECT_TRUE(e.signal_views.scope.selection.valid);
    EXPECT_EQ(e.signal_views.spectrum.selection.node, in);
}

TEST_F(CanvasFrameTest, AConverterReplyGetsItsBoxBetweenTheTwoEnds) {
    const NodeId src = add(NodeType::Gain, 10, 10);
    const NodeId dst = add(NodeType::Gain, 50, 20);
    const NodeId conv = wg.add(NodeType::Gain);
    e.connections.push_back({src, dst, 0, 0});
    wg.replies.push(GraphReply::connected(src, dst, conv, 0, 0, true));
    frame({});
    ASSERT_TRUE(e.gui_nodes.contains(conv));
    const GUIPort* sp = findGuiPort(gui(src), 0, true);
    const GUIPort* tp = findGuiPort(gui(dst), 0, false);
    const float sx = 10.0f + gui(src).width, sy = 10 + sp->position - 0.5f;
    const float tx = 50, ty = 20 + tp->position - 0.5f;
    EXPECT_EQ(gui(conv).x, std::lround(0.5f * (sx + tx)));
    EXPECT_EQ(gui(conv).y, std::lround(0.5f * (sy + ty) - 2));
    EXPECT_EQ(e.connections.size(), 2u);
}

// A cable undone before the engine's answer was read: its converter is taken
// out when the answer comes and gets no box.
TEST_F(CanvasFrameTest, AConverterTakenOutOnItsAnswerGetsNoBox) {
    const NodeId lfo = add(NodeType::LFO, 10, 10);
    const NodeId mixer = add(NodeType::Mixer, 50, 20);
    connectPortsFromUi(e, {lfo, 0, true}, {mixer, 0, false});
    ASSERT_EQ(undo(), Error::None);
    engine();
    frame({});
    engine();
    frame({});
    EXPECT_EQ(e.gui_nodes.size(), 2u);
    for (NodeId id = 1; id < nextNodeId(wg.g()); ++id)
        EXPECT_TRUE(wg.node(id).id == 0 || id == lfo || id == mixer) << id;
    EXPECT_TRUE(e.connections.empty());
}

// The patcher's main road, headless: a palette request places a Gain, two
// drags wire Audio Input -> Gain -> Audio Output in the engine, and two undos
// take the cables back out of it.
TEST_F(CanvasFrameTest, PlaceAGainWireItAndUndoTheCables) {
    const NodeId in = add(NodeType::AudioInput, 10, 10);
    const NodeId out = add(NodeType::AudioOutput, 60, 10);
    pointAt(350, 150);
    frame({});
    ASSERT_EQ(addNodeFromSidebar(e, NodeType::Gain), Error::None);
    ASSERT_EQ(e.canvas_mode, CanvasMode::PlacingNode);
    engine();
    frame({});  // the box arrives and follows the mouse
    ASSERT_TRUE(e.placement.has_gui);
    const NodeId gain = e.placement.node_id;
    resetDrawList();
    panelsFrame(e);  // the preview is drawn
    EXPECT_GT(draw_list.count, 0u);
    frame({.left = true});  // set down
    frame({});
    ASSERT_EQ(e.canvas_mode, CanvasMode::Idle);
    ASSERT_TRUE(e.gui_nodes.contains(gain));

    drag(port(in, 0, true), port(gain, 0, false));
    drag(port(gain, 0, true), port(out, 0, false));
    engine();
    frame({});
    EXPECT_TRUE(inGraph(in, 0, gain, 0));
    EXPECT_TRUE(inGraph(gain, 0, out, 0));
    EXPECT_EQ(e.connections.size(), 2u);

    ctrlStroke(kKeyZ);
    ctrlStroke(kKeyZ);
    engine();
    frame({});
    EXPECT_FALSE(inGraph(in, 0, gain, 0));
    EXPECT_FALSE(inGraph(gain, 0, out, 0));
    EXPECT_TRUE(e.connections.empty());
    EXPECT_TRUE(e.gui_nodes.contains(gain));  // the third undo would take the Gain
}

// Ctrl+Z after Ctrl+X takes back the cut, not the cable drawn before it;
// Ctrl+Y cuts again.
TEST_F(CanvasFrameTest, CtrlZAfterCtrlXBringsTheCutNodeBackWithItsCable) {
    const NodeId osc = add(NodeType::WaveformOsc, 10, 10);
    const NodeId gain = add(NodeType::Gain, 40, 10);
    drag(port(osc, 0, true), port(gain, 0, false));
    engine();
    frame({});
    ASSERT_TRUE(inGraph(osc, 0, gain, 0));
    e.selection = {osc};
    ctrlStroke(kKeyX);
    engine();
    frame({});
    EXPECT_EQ(wg.node(osc).id, 0);
    EXPECT_TRUE(e.connections.empty());

    ctrlStroke(kKeyZ);
    engine();
    frame({});
    NodeId back = 0;
    for (const auto& [id, box] : e.gui_nodes)
        if (wg.node(id).node_type == NodeType::WaveformOsc && box.x == 10 && box.y == 10) back = id;
    ASSERT_NE(back, 0);
    EXPECT_TRUE(inGraph(back, 0, gain, 0));
    EXPECT_EQ(e.connections.size(), 1u);

    ctrlStroke(kKeyY);
    engine();
    frame({});
    EXPECT_EQ(wg.node(back).id, 0);
    EXPECT_FALSE(e.gui_nodes.contains(back));
    EXPECT_TRUE(e.gui_nodes.contains(gain));
    EXPECT_TRUE(e.connections.empty());
}

// A container's box shows a widget for every control inside, but a
// modulation port only for the knobs, sliders and integer knobs: a button or
// a switch ahead of a knob puts the two numberings apart. Each knob in turn
// is Ctrl+clicked twice, with every knob's port shown and cabled at the
// start: the first click hides its own port and cuts its own cable, the
// second shows the port again, and no other knob's port or cable changes.
TEST_F(CanvasFrameTest, CtrlClickOnAContainersKnobTogglesThatKnobsPortOnly) {
    using enum NodeType;
    const std::vector<std::vector<NodeType>> orders = {
        {SubpatchKnob, SubpatchKnob},
        {SubpatchButton, SubpatchKnob, SubpatchKnob},
        {SubpatchSwitch, SubpatchKnob, SubpatchKnob},
        {SubpatchKnob, SubpatchButton, SubpatchKnob},
        {SubpatchSwitch, SubpatchButton, SubpatchKnob, SubpatchSlider, SubpatchKnob},
    };
    const NodeId lfo = add(LFO, 10, 60);
    for (size_t c = 0; c < orders.size(); ++c) {
        const uint16_t sub = static_cast<uint16_t>(c + 1);
        SCOPED_TRACE("controls of container " + std::to_string(sub));
        const NodeId container = add(SubpatchContainer, static_cast<int32_t>(10 + 15 * c), 10);
        wg.node(container).stateAs<SubpatchContainer::State>().subpatch_id = sub;
        std::vector<NodeId> controls, knobs;  // knobs: the knob-like controls, each cabled and its port shown
        for (NodeType t : orders[c]) {
            const NodeId id = add(t, 0, 0, sub);
            controls.push_back(id);
            if (const ContainerModPort m = containerModPortOf(wg.node(id)); m.visible) {
                *m.visible = true;
                ASSERT_EQ(wg.connect(lfo, 0, id, 0), Error::None);
                e.connections.push_back({lfo, id, 0, 0});
                knobs.push_back(id);
            }
        }
        refreshContainerPorts(e, sub);
        const NodeGUI& box = gui(container);
        ASSERT_EQ(box.widgets.size(), orders[c].size());

        std::map<NodeId, bool> shown, cabled;
        for (NodeId k : knobs) shown[k] = cabled[k] = true;
        auto expectAsModelled = [&](const char* after) {
            SCOPED_TRACE(after);
            for (NodeId k : knobs) {
                EXPECT_EQ(*containerModPortOf(wg.node(k)).visible, shown[k]) << "flag of knob " << k;
                const auto port = std::find_if(box.ports.begin(), box.ports.end(), [&](const GUIPort& p) {
                    return !p.is_output && p.index == *containerModPortOf(wg.node(k)).index;
                });
                ASSERT_NE(port, box.ports.end());
                EXPECT_EQ(port->visible, shown[k]) << "port of knob " << k;
                const bool listed = std::any_of(e.connections.begin(), e.connections.end(), [&](const Connection& x) {
                    return x.source == lfo && x.target == k && x.source_port == 0 && x.target_port == 0;
                });
                EXPECT_EQ(listed, cabled[k]) << "cable of knob " << k;
                EXPECT_EQ(inGraph(lfo, 0, k, 0), cabled[k]) << "cable of knob " << k;
            }
        };
        // Ctrl+click in the middle of a widget, then the engine's block.
        auto ctrlClick = [&](const Widget& w) {
            const CellRect r = absoluteRect(box, w);
            pointAt((r.x + r.w / 2) * 10, (r.y + r.h / 2) * 10);
            frame({.keys = {kKeyLeftControl}});
            frame({.keys = {kKeyLeftControl}, .left = true});
            frame({.keys = {kKeyLeftControl}});
            frame({});
            engine();
            frame({});
        };
        expectAsModelled("the start");
        for (size_t w = 0; w < orders[c].size(); ++w) {
            if (orders[c][w] != SubpatchKnob) continue;  // only a rotary knob takes Ctrl+click
            const NodeId k = controls[w];
            ASSERT_EQ(box.widgets[w].value.ptr, &wg.node(k).stateAs<SubpatchKnob::State>().knob);
            SCOPED_TRACE("Ctrl+click on widget " + std::to_string(w));
            ctrlClick(box.widgets[w]);
            shown[k] = cabled[k] = false;
            expectAsModelled("the first Ctrl+click");
            ctrlClick(box.widgets[w]);
            shown[k] = true;
            expectAsModelled("the second Ctrl+click");
        }
    }
}

TEST_F(CanvasFrameTest, ARightPressOnAPortUndoesCableByCable) {
    const NodeId src = add(NodeType::Gain, 10, 10);
    NodeId dst[3];
    for (int i = 0; i < 3; ++i) {
        dst[i] = add(NodeType::Gain, 40, 10 + 10 * i);
        ASSERT_EQ(wg.connect(src, 0, dst[i], 0), Error::None);
        e.connections.push_back({src, dst[i], 0, 0});
    }
    e.selection = {dst[0]};
    const CanvasPoint p = port(src, 0, true);
    pointAt(p.x, p.y);
    frame({});
    frame({.right = true});
    frame({});
    engine();
    EXPECT_TRUE(e.connections.empty());
    EXPECT_TRUE(e.selection.empty());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inGraph(src, 0, dst[i], 0));
    for (int undone = 1; undone <= 3; ++undone) {
        ctrlStroke(kKeyZ);
        engine();
        frame({});
        EXPECT_EQ(e.connections.size(), static_cast<size_t>(undone));
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(inGraph(src, 0, dst[i], 0));
}

TEST_F(CanvasFrameTest, AShiftClickOnAnAudioCableInsertsAnAttenuverterAsOneRecord) {
    const NodeId src = add(NodeType::Gain, 10, 10);
    const NodeId dst = add(NodeType::Gain, 40, 10);
    const NodeId other = add(NodeType::Gain, 10, 40);
    e.connections.push_back({src, dst, 0, 0});
    const CanvasPoint a = port(src, 0, true), b = port(dst, 0, false);
    ASSERT_FLOAT_EQ(a.y, b.y);  // a straight cable: its middle is on the line
    const CanvasPoint mid{(a.x + b.x) / 2, a.y};

    // A Gate cable is only picked: off every box the press starts a rubber
    // band and keeps the selection.
    const_cast<GUIPort*>(findGuiPort(gui(src), 0, true))->kind = PortKind::Gate;
    e.selection = {other};
    pointAt(mid.x, mid.y);
    frame({.keys = {kKeyLeftShift}});
    frame({.keys = {kKeyLeftShift}, .left = true});
    EXPECT_EQ(e.canvas_mode, CanvasMode::RubberBand);
    EXPECT_TRUE(e.selection.contains(other));
    EXPECT_TRUE(editHistory().undo_list.empty());
    EXPECT_EQ(e.signal_views.scope.selection.node, src);
    frame({.keys = {kKeyLeftShift}});

    const_cast<GUIPort*>(findGuiPort(gui(src), 0, true))->kind = PortKind::Audio;
    frame({.keys = {kKeyLeftShift}, .left = true});
    frame({});
    ASSERT_EQ(editHistory().undo_list.size(), 1u);
    EXPECT_EQ(editHistory().undo_list[0].kind, EditorActionKind::Group);
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
}

TEST_F(CanvasFrameTest, ArrowKeysAndTheMiddleButtonPan) {
    struct Case {
        int key;
        float dx, dy;
    };
    const float step = (1.0f / 60.0f) * 500.0f / 2.0f;  // a frame at zoom 2
    const Case cases[] = {{kKeyLeft, -step, 0}, {kKeyRight, step, 0}, {kKeyUp, 0, step}, {kKeyDown, 0, -step}};
    for (const Case& c : cases) {
        frame({});
        const float x = canvas_pan_x, y = canvas_pan_y;
        frame({.keys = {c.key}});
        EXPECT_NEAR(canvas_pan_x - x, c.dx, 0.05f) << c.key;
        EXPECT_NEAR(canvas_pan_y - y, c.dy, 0.05f) << c.key;
    }
    pointAtUi(500, 500);
    frame({.middle = true});
    const float x = canvas_pan_x, y = canvas_pan_y;
    pointAtUi(540, 480);
    frame({.middle = true});
    EXPECT_FLOAT_EQ(canvas_pan_x - x, 40.0f / 2.0f);
    EXPECT_FLOAT_EQ(canvas_pan_y - y, -20.0f / 2.0f);
}

// Every kind of drag, made by a slow hand and by quick ones whose edges
// reach one poll (a busy machine's frames come 50-100 ms apart): it ends where
// the pointer was let go, however the press, the moves and the release fall
// into frames. The knob and the fader are over modulated values, which glide
// toward the pointer frame by frame: let go, they are where it aimed.
enum class Hand {
    Slow,                 // a frame after the press, after each move and after the release
    OneBurst,             // the press, the moves and the release in one poll
    PressThenBurst,       // the press in a poll of its own, the rest in the next
    ReleaseWithLastMove,  // the last move and the release in one poll
    // One burst, and a frame before it that read the pointer where the burst
    // leaves it: the window's pointer runs ahead of the edges not yet read.
    PointerAhead,
};

struct QuickDrag {
    const char* what;
    int button;  // 0 left, 2 middle
    // Lays the canvas out; the press and the release points, in world units.
    std::pair<CanvasPoint, CanvasPoint> (*setup)(CanvasFixture&);
    // What the drag left, read back.
    std::string (*outcome)(const CanvasFixture&);
    const char* ended;  // the outcome of the drag let go at its release point
};

std::string boxAt(const CanvasFixture& f, NodeId id) {
    const NodeGUI& g = f.e.gui_nodes.at(id);
    return std::to_string(g.x) + "," + std::to_string(g.y);
}
std::string valueOf(const CanvasFixture& f, NodeId id, size_t widget) {
    const Widget& w = f.e.gui_nodes.at(id).widgets[widget];
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(relaxedLoad(w.value.as<ModParam>()->value)));
    return text;
}
// The middle of a box's widget, in world units.
CanvasPoint widgetMiddle(CanvasFixture& f, NodeId id, size_t widget) {
    const CellRect r = absoluteRect(f.gui(id), f.gui(id).widgets[widget]);
    return {(r.x + r.w / 2) * 10, (r.y + r.h / 2) * 10};
}

const QuickDrag kQuickDrags[] = {
    {"a box by its body", 0,
     [](CanvasFixture& f) {
         const NodeId a = f.add(NodeType::Gain, 10, 10);  // node 1
         const CanvasPoint grab{10.0f * (10 + f.gui(a).width / 2) + 1, 10.0f * 10 + 5};  // below its knob
         return std::pair{grab, CanvasPoint{grab.x + 60, grab.y - 40}};
     },
     [](const CanvasFixture& f) { return boxAt(f, 1); }, "16,6"},
    {"a selection of two boxes", 0,
     [](CanvasFixture& f) {
         const NodeId a = f.add(NodeType::Gain, 10, 10), b = f.add(NodeType::Gain, 30, 10);
         f.e.selection.insert(a);
         f.e.selection.insert(b);
         const CanvasPoint grab{10.0f * (30 + f.gui(b).width / 2) + 1, 10.0f * 10 + 5};
         return std::pair{grab, CanvasPoint{grab.x + 30, grab.y + 50}};
     },
     [](const CanvasFixture& f) { return boxAt(f, 1) + " " + boxAt(f, 2); }, "13,15 33,15"},
    {"a rubber band", 0,
     [](CanvasFixture& f) {
         f.add(NodeType::Gain, 20, 20);
         return std::pair{CanvasPoint{150, 150}, CanvasPoint{10.0f * 20 + 5, 10.0f * 20 + 5}};
     },
     [](const CanvasFixture& f) {
         return std::string(f.e.selection.contains(1) ? "selected" : "not selected") +
                (f.e.canvas_mode == CanvasMode::Idle ? "" : ", still drawing");
     },
     "selected"},
    {"the view, by the middle button", 2,
     [](CanvasFixture&) { return std::pair{CanvasPoint{250, 300}, CanvasPoint{290, 280}}; },
     [](const CanvasFixture&) {
         return std::to_string(static_cast<int>(canvas_pan_x)) + "," + std::to_string(static_cast<int>(canvas_pan_y));
     },
     "40,-20"},
    {"a cable", 0,
     [](CanvasFixture& f) {
         const NodeId in = f.add(NodeType::AudioInput, 10, 10), gain = f.add(NodeType::Gain, 30, 10);
         return std::pair{f.port(in, 0, true), f.port(gain, 0, false)};
     },
     [](const CanvasFixture& f) { return std::to_string(f.e.connections.size()) + " cable"; }, "1 cable"},
    {"a knob", 0,
     [](CanvasFixture& f) {
         const NodeId gain = f.add(NodeType::Gain, 10, 10);
         const CanvasPoint k = widgetMiddle(f, gain, 0);
         // A cell up: a fifth of its travel on from 0.666 (the start is kept in thousandths).
         return std::pair{k, CanvasPoint{k.x + 3, k.y + 10}};
     },
     [](const CanvasFixture& f) { return valueOf(f, 1, 0); }, "1.299"},
    {"a fader", 0,
     [](CanvasFixture& f) {
         const NodeId eq = f.add(NodeType::EQ3, 10, 10);
         const CanvasPoint k = widgetMiddle(f, eq, 0);
         return std::pair{k, CanvasPoint{k.x, k.y + 15}};  // from half its height to seven eighths
     },
     [](const CanvasFixture& f) { return valueOf(f, 1, 0); }, "3.500"},
};

struct QuickDragTest : CanvasFixture, ::testing::WithParamInterface<std::tuple<size_t, Hand>> {
    struct Pixel {
        double x, y;
    };
    // A world point in the window, in the view as it is now: pixels, y down.
    Pixel pixel(CanvasPoint w) const {
        return {(w.x + canvas_pan_x) * canvas_zoom, window_height - (w.y + canvas_pan_y) * canvas_zoom};
    }
    static void pointerTo(Pixel p) {
        test::FakeWindow::pointer_x = p.x;
        test::FakeWindow::pointer_y = p.y;
    }
    void edge(int button, bool down) { fake_window.deliver(true, button, down, clock_ns, test::FakeWindow::pointer_x); }
};

TEST_P(QuickDragTest, EndsWhereThePointerWasLetGo) {
    const auto [index, hand] = GetParam();
    const QuickDrag& c = kQuickDrags[index];
    const auto [from_world, to_world] = c.setup(*this);
    const Pixel from = pixel(from_world), to = pixel(to_world), middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    const std::string before = c.outcome(*this);
    pointerTo(from);
    windowFrame();
    windowFrame();
    if (hand == Hand::PointerAhead) {
        pointerTo(to);
        windowFrame();
        pointerTo(from);
    }
    edge(c.button, true);
    if (hand != Hand::OneBurst && hand != Hand::PointerAhead) windowFrame();
    pointerTo(middle);
    if (hand == Hand::Slow || hand == Hand::ReleaseWithLastMove) windowFrame();
    pointerTo(to);
    if (hand == Hand::Slow) windowFrame();
    edge(c.button, false);
    for (int f = 0; f < 4; ++f) windowFrame();
    EXPECT_NE(before, c.ended) << "the drag must change something";
    EXPECT_EQ(c.outcome(*this), c.ended);
}

std::string quickDragName(const ::testing::TestParamInfo<QuickDragTest::ParamType>& info) {
    static const char* const hands[] = {"Slow", "OneBurst", "PressThenBurst", "ReleaseWithLastMove", "PointerAhead"};
    std::string name = kQuickDrags[std::get<0>(info.param)].what;
    std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
    return name + "_" + hands[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfDrag, QuickDragTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kQuickDrags)),
                                            ::testing::Values(Hand::Slow, Hand::OneBurst, Hand::PressThenBurst,
                                                              Hand::ReleaseWithLastMove, Hand::PointerAhead)),
                         quickDragName);

}  // namespace
}  // namespace vt
