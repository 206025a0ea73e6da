/*
 * Runs knob and integer-knob input through dispatchWidgetInput one scripted frame at a time, and
 * their drawing through drawKnobWidget, drawIntKnobWidget and WidgetDrawTable. KnobTest gives ctx
 * a graph holding node 1 and a panel map. box() copies the test's widgets and ports into node 1's
 * panel, so they must be set before box() and the values the widgets point at must outlive every
 * step. step() writes one Frame into ui_input and dispatches, and ui_input and ctx.active_widget
 * carry over between steps, so a drag is a press frame, held frames, then a release frame.
 * Positions are canvas units, 10 per cell, and y grows upward.
 */
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/graph.h"
#include "engine/node_types.h"
#include "nodes/common/params.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/render_test_support.h"

namespace vt {
namespace {

using test::pushedOfKind;
using test::pushedTexts;

// One scripted frame of the pointer in canvas units.
struct Frame {
    // Pointer position in canvas units; press marks the first frame of a click and also counts as
    // held.
    float x, y;
    bool press = false, down = false, release = false, double_click = false, shift = false, ctrl = false;
};

// A one-box map with node 1 at the origin, a graph in which node 1 lives,
// and the input pass run frame by frame.
struct KnobTest : test::RenderFixture {
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();
    // Panels keyed by node id; dispatch reaches them through ctx.panels.
    std::map<NodeId, NodeGUI> panels;
    PanelContext ctx;
    // Staging for box(), which copies them into panels[1].
    std::vector<Widget> widgets;
    std::vector<GUIPort> ports;

    void SetUp() override {
        RenderFixture::SetUp();
        // Cleared so no click, held button or drag block from an earlier test leaks in.
        ui_input = {};
        input_snapshot = {};
        // Slot 1 becomes node 1 of type Gain; the ctrl-click tests change its type to check
        // container handling.
        graph->node_slots[1].id = 1;
        graph->node_slots[1].node_type = NodeType::Gain;
        ctx.graph = graph.get();
        ctx.panels = &panels;
    }
    // Puts the widgets and ports in node 1's box.
    void box() {
        NodeGUI g;
        g.node_id = 1;
        g.widgets = widgets;
        g.ports = ports;
        // A copy: later edits to widgets or ports need another box() to reach dispatch.
        panels[1] = g;
    }
    void step(const Frame& f) {
        ui_input.mouse_world_x = f.x;
        ui_input.mouse_world_y = f.y;
        ui_input.click = f.press;
        // A press frame also holds the button.
        ui_input.left_down = f.press || f.down;
        ui_input.left_released = f.release;
        ui_input.double_click = f.double_click;
        ui_input.shift_down = f.shift;
        ui_input.ctrl_down = f.ctrl;
        if (f.release) {  // the input update empties the drag block on a release
            ui_input.drag_start_fraction.reset();
            ui_input.drag_start_pos.reset();
        }
        dispatchWidgetInput(ctx);
    }
    // A press at (x, y), then `frames` frames held with the pointer raised by dy.
    void drag(float x, float y, float dy, bool shift = false, int frames = 1) {
        // The press stays at (x, y); each held frame then sits dy higher, with Shift as given.
        step({x, y, true});
        for (int i = 0; i < frames; ++i) step({x, y + dy, false, true, false, false, shift});
    }
};

// A knob of either kind at cells (1, 1, 2, 2).
Widget knobOfKind(WidgetKind kind, ValueTag tag, void* value) {
    Widget w;
    w.kind = kind;
    // Starts from the kind's default configuration; knob() and intKnob() then replace the kind's
    // own part of it.
    w.config = defaultConfig(kind);
    w.value = {tag, value};
    w.rect = {1, 1, 2, 2};
    return w;
}
// The default is range 0..1, default 0, no step or snap, skew 1 and the last flag true, the same
// slots the float cases fill as {0, 1, 0, step, snap, skew, true}.
Widget knob(ValueTag tag, void* value, KnobConfig cfg = {0, 1, 0, 0, false, 1, true}) {
    Widget w = knobOfKind(WidgetKind::Knob, tag, value);
    w.config.knob = cfg;
    return w;
}
Widget intKnob(ValueTag tag, void* value, IntKnobConfig cfg) {
    Widget w = knobOfKind(WidgetKind::IntKnob, tag, value);
    w.config.int_knob = cfg;
    return w;
}

// The knob of these tests sits at cells (1, 1, 2, 2): its centre is (20, 20).
constexpr float kCx = 20, kCy = 20;

TEST_F(KnobTest, FloatKnobDragFollowsThePointerFromWhereItBegan) {
    struct Case {
        const char* what;
        float value, skew;
        bool snap;
        float step, dy;
        bool shift;
        float expected;
    };
    // Full travel is five cells (50 units), so 10 units add 0.2, or 0.025 with Shift. Snapping
    // rounds to the nearest step: +0.1 gives 0.6, which becomes 0.5, and +0.13 gives 0.63, which
    // becomes 0.75. With Shift, 40 units are +0.1 and stay 0.6 unsnapped. With skew 2, 0.25 starts
    // from its root 0.5, moves to 0.7 and is squared back to 0.49.
    const Case cases[] = {
        {"one cell up is a fifth of the travel", 0.5f, 1, false, 0, 10, false, 0.7f},
        {"Shift moves a fortieth", 0.5f, 1, false, 0, 10, true, 0.525f},
        {"clamped at the top", 0.5f, 1, false, 0, 30, false, 1.0f},
        {"clamped at the bottom", 0.5f, 1, false, 0, -30, false, 0.0f},
        {"snaps down to the nearest step", 0.5f, 1, true, 0.25f, 5, false, 0.5f},
        {"snaps up to the nearest step", 0.5f, 1, true, 0.25f, 6.5f, false, 0.75f},
        {"Shift does not snap", 0.5f, 1, true, 0.25f, 40, true, 0.6f},
        {"a skewed knob starts from the root of its value", 0.25f, 2, false, 0, 10, false, 0.49f},
    };
    for (const Case& c : cases) {
        float value = c.value;
        widgets = {knob(ValueTag::Float, &value, {0, 1, 0, c.step, c.snap, c.skew, true})};
        box();
        // Cleared so each case starts with no widget held.
        ctx.active_widget.reset();
        drag(kCx, kCy, c.dy, c.shift);
        EXPECT_NEAR(value, c.expected, 1e-5) << c.what;
        EXPECT_FALSE(ui_input.left_down) << c.what << ": a drag step keeps the button to itself";
        // The release frame must free the knob.
        step({kCx, kCy + c.dy, false, false, true});
        EXPECT_FALSE(ctx.active_widget) << c.what;
    }
}

TEST_F(KnobTest, ModParamEasesSeventyPercentTowardTheTargetEachFrame) {
    ModParam p = ModParam::make(0, 0, 1, 0);
    widgets = {knob(ValueTag::ModParam, &p)};
    box();
    step({kCx, kCy, true});
    // Each held frame closes 70% of the remaining gap to the target: 0 to 0.7, then 0.91, then
    // 0.973.
    for (const float expected : {0.7f, 0.91f, 0.973f}) {
        step({kCx, kCy + 50, false, true});  // target 1: five cells up
        EXPECT_NEAR(p.value, expected, 1e-5);
    }
}

TEST_F(KnobTest, PressWithoutMovementLeavesTheValue) {
    float value = 0.123456f;
    widgets = {knob(ValueTag::Float, &value)};
    box();
    // Three held frames at the press point: the value must stay bit-identical, and widget 0 of
    // node 1 stays active.
    drag(kCx, kCy, 0, false, 3);
    EXPECT_EQ(value, 0.123456f);
    EXPECT_EQ(ctx.active_widget, (WidgetRef{1, 0}));
}

TEST_F(KnobTest, DragFollowsThePointerOutsideTheBoxUntilRelease) {
    float value = 0;
    widgets = {knob(ValueTag::Float, &value)};
    box();
    step({kCx, kCy, true});
    // 25 units up is half the travel; x 500 lies far outside the box, yet the held knob keeps
    // following.
    step({500, kCy + 25, false, true});  // far right of the box
    EXPECT_NEAR(value, 0.5f, 1e-6);
    step({500, kCy + 25, false, false, true});
    EXPECT_FALSE(ctx.active_widget);
    // After the release, a held pointer drives nothing.
    step({500, kCy + 50, false, true});
    EXPECT_NEAR(value, 0.5f, 1e-6);
}

TEST_F(KnobTest, IntKnobDragTruncatesAndSnapsHalfAwayFromZero) {
    struct Case {
        const char* what;
        int32_t min, max, value;
        bool snap;
        int32_t step;
        float dy;
        bool shift;
        int32_t expected;
    };
    // From the bottom of 0..100 or -100..100, dy units give a raw target of
    // dy * 2 (or dy * 4 - 100).
    const Case cases[] = {
        {"starts from thousandths: 5 of 16 is 312", 0, 16, 5, false, 0, 10, false, 8},
        {"9 truncated", 0, 100, 0, false, 4, 4.875f, false, 9},
        {"9 snaps to 8", 0, 100, 0, true, 4, 4.875f, false, 8},
        {"10 snaps to 12", 0, 100, 0, true, 4, 5.125f, false, 12},
        {"-3 snaps to 0", -100, 100, -100, true, 4, 24.125f, false, 0},
        {"Shift does not snap", 0, 100, 0, true, 4, 39, true, 9},
    };
    // For 0..16, 5 starts from 0.312 and adds 0.2, and 0.512 * 16 = 8.19 truncates to 8. For
    // 0..100, 10.25 truncates to 10, and 10 / 4 = 2.5 rounds away from zero to 3, giving 12; 9.75
    // truncates to 9, and 9 / 4 = 2.25 rounds to 2, giving 8. With Shift, 39 units move an eighth
    // as far, giving 9.75, which truncates to 9 and is not snapped.
    for (const Case& c : cases) {
        int32_t value = c.value;
        widgets = {intKnob(ValueTag::Int, &value, {c.min, c.max, 0, c.step, c.snap, 1, true})};
        box();
        drag(kCx, kCy, c.dy, c.shift);
        EXPECT_EQ(value, c.expected) << c.what;
        // Released at the press point so no drag carries into the next case.
        step({kCx, kCy, false, false, true});
    }

    // The configuration's 0..1 is ignored; the param's own 0..16 gives the same 8 as the first
    // row.
    IntModParam p = IntModParam::make(5, 0, 16, 0);
    widgets = {intKnob(ValueTag::IntModParam, &p, {0, 1, 0, 0, false, 1, true})};
    box();
    drag(kCx, kCy, 10);
    EXPECT_EQ(p.value, 8) << "an IntModParam uses its own range";
}

// 5 of 0..16 starts from 0.312, which truncates to 4: a press that does not
// move must not lower the value.
TEST_F(KnobTest, IntKnobPressWithoutMovementLeavesTheValue) {
    int32_t value = 5;
    widgets = {intKnob(ValueTag::Int, &value, {0, 16, 0, 0, false, 1, true})};
    box();
    drag(kCx, kCy, 0, false, 3);
    EXPECT_EQ(value, 5);
}

// What a knob of either kind refers to, as a float.
float knobValue(const Widget& w) {
    // Reads by tag; any other tag is read as a plain float.
    switch (w.value.tag) {
    case ValueTag::ModParam: return w.value.as<ModParam>()->value;
    case ValueTag::IntModParam: return static_cast<float>(w.value.as<IntModParam>()->value);
    case ValueTag::Int: return static_cast<float>(*w.value.as<int32_t>());
    default: return *w.value.as<float>();
    }
}

TEST_F(KnobTest, DoubleClickRestoresTheDefaultWithoutStartingADrag) {
    float f = 0.5f;
    ModParam mp = ModParam::make(0.5f, 0, 1, 0.25f);
    int32_t i = 7;
    IntModParam ip = IntModParam::make(7, 0, 16, 3);
    // The configuration's default applies to plain values, and each param's own default to
    // ModParam and IntModParam.
    const std::pair<Widget, float> cases[] = {
        {knob(ValueTag::Float, &f, {0, 1, 0.75f, 0, false, 1, true}), 0.75f},
        {knob(ValueTag::ModParam, &mp), 0.25f},  // its own default, not the configuration's
        {intKnob(ValueTag::Int, &i, {0, 16, 2, 0, false, 1, true}), 2},
        {intKnob(ValueTag::IntModParam, &ip, {0, 1, 0, 0, false, 1, true}), 3},
    };
    for (const auto& [w, expected] : cases) {
        widgets = {w};
        box();
        // The sixth Frame flag makes this press a double-click.
        step({kCx, kCy, true, false, false, true});
        EXPECT_EQ(knobValue(w), expected);
        // The double-click consumes both click flags and leaves no widget active.
        EXPECT_FALSE(ctx.active_widget);
        EXPECT_FALSE(ui_input.click);
        EXPECT_FALSE(ui_input.double_click);
        step({kCx, kCy + 20, false, true});
        EXPECT_EQ(knobValue(w), expected) << "no drag follows";
        step({kCx, kCy + 20, false, false, true});
    }
}

// A knob without travel or snapping to a zero step takes the press but no
// drag, never writes a NaN, and points at its minimum.
TEST_F(KnobTest, DegenerateRangesAreInert) {
    float f = 0.5f;
    ModParam flat = ModParam::make(0.5f, 0.5f, 0.5f, 0.5f);
    int32_t i = 5;
    IntModParam flat_int = IntModParam::make(3, 3, 3, 3);
    // A flat float range, a flat ModParam, float snapping with step 0, int snapping with step 0,
    // and a flat IntModParam with skew 2.
    const Widget cases[] = {
        knob(ValueTag::Float, &f, {0.5f, 0.5f, 0.5f, 0, false, 1, true}),
        knob(ValueTag::ModParam, &flat),
        knob(ValueTag::Float, &f, {0, 1, 0, 0, true, 1, true}),
        intKnob(ValueTag::Int, &i, {0, 16, 0, 0, true, 1, true}),
        intKnob(ValueTag::IntModParam, &flat_int, {0, 1, 0, 0, false, 2, true}),
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Widget& w = cases[n];
        widgets = {w};
        box();
        // Read before the drag so any write, NaN included, shows up as a change.
        const float before = knobValue(w);
        drag(kCx, kCy, 20, false, 2);
        EXPECT_FALSE(ctx.active_widget) << n;
        EXPECT_FALSE(ui_input.click) << n << ": the press is still taken";
        EXPECT_EQ(knobValue(w), before) << n;
        step({kCx, kCy, false, false, true});

        resetDrawList();
        // Drawn through the kind's table entry at zoom 2, in the rect absoluteRect gives for this
        // widget in node 1's panel.
        WidgetDrawTable[widgetTableIndex(w.kind)](w, absoluteRect(panels[1], w), 2);
        const auto lines = pushedOfKind(DrawKind::Line);
        ASSERT_EQ(lines.size(), 1u) << n;
        const DrawLine& l = lines[0].line;
        ASSERT_FALSE(std::isnan(l.x2) || std::isnan(l.y2)) << n;
        // Down-left in draw space (y down): 0.7 * r * cos(45 deg) * zoom.
        EXPECT_NEAR(l.x2 - l.x1, -0.7f * 10 * std::sqrt(0.5f) * 2, 1e-3) << n;
        EXPECT_NEAR(l.y2 - l.y1, 0.7f * 10 * std::sqrt(0.5f) * 2, 1e-3) << n;
    }
}

// Records each service call in order so the cases can compare both the calls and their arguments.
struct ServiceLog {
    std::vector<std::pair<NodeId, uint8_t>> disconnects;
    std::vector<std::pair<NodeId, uint8_t>> resolves;
    // What resolve_container_port answers; empty means the container has no inner node for that
    // port.
    std::optional<NodeId> inner;
};

PanelServices loggingServices(ServiceLog& log) {
    PanelServices s;
    // The log travels as ctx, and each callback casts it back.
    s.ctx = &log;
    s.disconnect_mod_port = [](void* c, NodeId node, uint8_t input) {
        static_cast<ServiceLog*>(c)->disconnects.emplace_back(node, input);
    };
    s.resolve_container_port = [](void* c, NodeId node, uint8_t port, bool is_output) -> std::optional<NodeId> {
        // Only input ports are expected to be resolved.
        EXPECT_FALSE(is_output);
        auto* log = static_cast<ServiceLog*>(c);
        log->resolves.emplace_back(node, port);
        return log->inner;
    };
    return s;
}

TEST_F(KnobTest, CtrlClickShowsOrHidesTheModulationPort) {
    using Calls = std::vector<std::pair<NodeId, uint8_t>>;
    struct Case {
        const char* what;
        NodeType type;
        bool visible, with_services;
        std::optional<NodeId> inner;
        Calls disconnects, resolves;
    };
    // Showing a hidden port calls no service. Hiding a shown one first disconnects input 4 of node
    // 1, or on a container resolves that port and disconnects input 0 of the inner node it names.
    // With no inner node, or with no services, the port is only hidden.
    const Case cases[] = {
        {"a hidden port is shown", NodeType::Gain, false, true, {}, {}, {}},
        {"a shown port is emptied then hidden", NodeType::Gain, true, true, {}, {{1, 4}}, {}},
        {"a container's cables end at its inner node", NodeType::SubpatchContainer, true, true, 9, {{9, 0}},
         {{1, 4}}},
        {"a container port without inner node only hides", NodeType::SubpatchContainer, true, true, {}, {},
         {{1, 4}}},
        {"without the editor's services the port is hidden", NodeType::Gain, true, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        float value = 0.5f;
        ServiceLog log;
        log.inner = c.inner;
        // A default PanelServices has no callbacks: the case that only hides.
        ctx.services = c.with_services ? loggingServices(log) : PanelServices{};
        graph->node_slots[1].node_type = c.type;
        widgets = {knob(ValueTag::Float, &value)};
        GUIPort unrelated;
        unrelated.visible = true;
        GUIPort mod;
        mod.index = 4;
        mod.visible = c.visible;
        mod.linked_widget = 0;
        // Both copies of mod are linked to widget 0: only the first flips, and the unrelated port
        // stays shown.
        ports = {unrelated, mod, mod};  // the first linked port is the one
        box();
        // The eighth Frame flag holds Ctrl during the press.
        step({kCx, kCy, true, false, false, false, false, true});
        const std::span<GUIPort> p = panels[1].ports;
        EXPECT_EQ(p[1].visible, !c.visible) << c.what;
        EXPECT_EQ(p[2].visible, c.visible) << c.what;
        EXPECT_TRUE(p[0].visible) << c.what;
        EXPECT_EQ(log.disconnects, c.disconnects) << c.what;
        EXPECT_EQ(log.resolves, c.resolves) << c.what;
        EXPECT_FALSE(ui_input.click) << c.what;
        EXPECT_FALSE(ctx.active_widget) << c.what << ": no drag";
        EXPECT_EQ(value, 0.5f) << c.what;
    }
}

// The knob inside keeps whether its port on the container is shown, so a
// rebuild of the container's box or a load does not undo the click.
TEST_F(KnobTest, CtrlClickOnAContainerPortKeepsTheInnerKnobsFlagInStep) {
    SubpatchKnob::State inner;
    // Starts true; after each click it must match the container port's visibility.
    inner.container_mod_visible = true;
    graph->node_slots[9].id = 9;
    graph->node_slots[9].node_type = NodeType::SubpatchKnob;
    graph->node_slots[9].state = &inner;
    graph->node_slots[1].node_type = NodeType::SubpatchContainer;
    ServiceLog log;
    log.inner = 9;
    ctx.services = loggingServices(log);
    float value = 0.5f;
    widgets = {knob(ValueTag::Float, &value)};
    GUIPort mod;
    mod.index = 4;
    mod.linked_widget = 0;
    ports = {mod};
    box();
    // Each Ctrl-click flips the container port, and the inner knob's container_mod_visible follows
    // it.
    for (const bool shown : {false, true}) {
        step({kCx, kCy, true, false, false, false, false, true});
        step({kCx, kCy, false, false, true});
        EXPECT_EQ(panels[1].ports[0].visible, shown);
        EXPECT_EQ(inner.container_mod_visible, shown);
    }
    // Emptied because the slot points at a local state that ends with this test.
    graph->node_slots[9] = {};
}

TEST_F(KnobTest, CtrlClickWithoutLinkedPortStillTakesThePress) {
    float value = 0.5f;
    widgets = {knob(ValueTag::Float, &value)};
    box();
    // No ports at all: a Ctrl-click still consumes the click and starts no drag.
    step({kCx, kCy, true, false, false, false, false, true});
    EXPECT_FALSE(ui_input.click);
    EXPECT_FALSE(ctx.active_widget);
}

TEST_F(KnobTest, DrawsDiscLabelValueAndPointer) {
    ModParam p = ModParam::make(0.5f, 0, 1, 0);
    Widget w = knob(ValueTag::ModParam, &p);
    w.label = "Cutoff";
    const CellRect rect{1, 1, 2, 2};

    drawKnobWidget(w, rect, 2);
    // The caption, then the value with two decimals.
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Cutoff", "0.50"}));
    ASSERT_EQ(pushedOfKind(DrawKind::FilledCircle).size(), 1u);
    EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle)[0].circle.radius, 20.0f);  // r = 10 units at zoom 2
    DrawLine l = pushedOfKind(DrawKind::Line)[0].line;
    EXPECT_NEAR(l.x2, l.x1, 1e-3) << "straight up in the middle";
    // A pointer length of 14 is 0.7 of the 10-unit radius at zoom 2.
    EXPECT_NEAR(l.y1 - l.y2, 14, 1e-3);

    // Modulated: the pointer shows the effective value, the text the set one.
    p.last_effective = 1.0f;
    resetDrawList();
    drawKnobWidget(w, rect, 2);
    EXPECT_EQ(pushedTexts()[1], "0.50");
    l = pushedOfKind(DrawKind::Line)[0].line;
    EXPECT_NEAR(l.x2 - l.x1, 14 * std::sqrt(0.5f), 1e-3) << "down-right at the maximum";
    EXPECT_NEAR(l.y2 - l.y1, 14 * std::sqrt(0.5f), 1e-3);

    // Without show_value only the caption is written.
    w.config.knob.show_value = false;
    resetDrawList();
    drawKnobWidget(w, rect, 2);
    // With show_value off, the value text is not written at all.
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Cutoff"}));
}

TEST_F(KnobTest, IntKnobDrawsTheIntegerAndItsPointerUnclamped) {
    int32_t value = 20;
    Widget w = intKnob(ValueTag::Int, &value, {0, 16, 0, 0, false, 1, true});
    drawIntKnobWidget(w, {1, 1, 2, 2}, 2);
    // An empty caption, then the integer as stored.
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"", "20"}));
    // 20 of 0..16 is f = 1.25: past the maximum, a = -3pi/4 - 1.875pi.
    const DrawLine l = pushedOfKind(DrawKind::Line)[0].line;
    // The pointer angle starts at -3pi/4 and turns 1.5pi over the range, here by 1.25 of it.
    const float a = -0.75f * 3.14159265f - 1.25f * 1.5f * 3.14159265f;
    EXPECT_NEAR(l.x2 - l.x1, 14 * std::cos(a), 1e-3);
    EXPECT_NEAR(l.y2 - l.y1, -14 * std::sin(a), 1e-3);
}

}  // namespace
}  // namespace vt
