/*
 * Tests the pass that routes one frame's pointer to panel widgets: which box takes a press when
 * two panels overlap, what ends a drag, and that an open dropdown is closed when its panel is
 * rebuilt or removed. The fixture owns a graph, a map of panels keyed by node id and a
 * PanelContext that points at both. Each frame is driven by setting the global ui_input and
 * calling dispatchWidgetInput. The drag and popup state that lasts across frames lives in ctx
 * (active_widget, open_popup), so the order of frames inside each test is what is being tested.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/test_support.h"
#include "nodes/common/params.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/ui_input.h"

namespace vt {
namespace {

// Two Gain boxes on top of each other; their knobs cover cells (11, 11)-(13, 13).
struct Dispatch : ::testing::Test {
    test::WiredGraph wg;
    std::map<NodeId, NodeGUI> panels;
    PanelContext ctx;
    NodeId first = 0, second = 0;

    void SetUp() override {
        ui_input = {};
        ctx.graph = &wg.g();
        ctx.panels = &panels;
        first = wg.add(NodeType::Gain);
        second = wg.add(NodeType::Gain);
        // Both panels are set up at the same spot, so their widgets overlap exactly; the
        // dereference relies on a Gain always having a panel.
        for (NodeId id : {first, second}) panels[id] = *dispatchSetupGUI(wg.node(id), 10, 10);
    }
    // Positions are given in cells and multiplied by 10 before they reach ui_input, so cell 12
    // becomes world coordinate 120.
    void frame(float cx, float cy, bool press, bool down, bool release = false) {
        ui_input.mouse_world_x = cx * 10;
        ui_input.mouse_world_y = cy * 10;
        ui_input.click = press;
        ui_input.left_down = press || down;
        ui_input.left_released = release;
        dispatchWidgetInput(ctx);
    }
};

// std::map visits node ids in ascending order, and the Gain added first is the one expected to win
// the overlap.
TEST_F(Dispatch, APressGoesToTheFirstBoxInMapOrder) {
    frame(12, 12, true, true);
    ASSERT_TRUE(ctx.active_widget);
    EXPECT_EQ(ctx.active_widget->node, first);
    // The dispatch clears ui_input.click once a widget takes the press, so nothing else handles
    // the same click.
    EXPECT_FALSE(ui_input.click) << "the press was taken";
}

TEST_F(Dispatch, ADragEndsOnReleaseAndWithItsBox) {
    frame(12, 12, true, true);
    ASSERT_TRUE(ctx.active_widget);
    // The button is released one cell lower; the release alone ends the drag, wherever the pointer
    // is.
    frame(12, 13, false, false, true);
    EXPECT_FALSE(ctx.active_widget) << "a left release ends the drag";

    frame(12, 12, true, true);
    ASSERT_TRUE(ctx.active_widget);
    // The button is still held in the next frame, so it is the change of subpatch that ends the
    // drag, not a release.
    ctx.current_subpatch = 3;  // the view moves elsewhere
    frame(12, 13, false, true);
    EXPECT_FALSE(ctx.active_widget);

    ctx.current_subpatch = 0;
    frame(12, 12, true, true);
    ASSERT_TRUE(ctx.active_widget);
    panels.erase(first);  // the box goes away mid-drag
    frame(12, 13, false, true);
    EXPECT_FALSE(ctx.active_widget);
}

TEST_F(Dispatch, BoxesAwayFromThePointerAreLeftAlone) {
    // A knob far from the pointer sees no press even when click is set.
    auto* level = panels[first].widgets[0].value.as<ModParam>();
    const float before = level->value;
    // Cell (100, 100) is world (1000, 1000), well outside both knobs. The press and the held drag
    // that follow must leave the value untouched.
    frame(100, 100, true, true);
    frame(100, 110, false, true);
    EXPECT_FALSE(ctx.active_widget);
    EXPECT_EQ(level->value, before);
}

// An open list belongs to its panel: rebuilding or removing the panel closes
// the capture, so the next list can open.
TEST_F(Dispatch, AnOpenListIsForgottenWhenItsPanelIsRebuiltOrRemoved) {
    const NodeId lfo = wg.add(NodeType::LFO);
    panels.clear();
    panels[lfo] = *dispatchSetupGUI(wg.node(lfo), 10, 10);
    size_t list = 0;
    while (list < panels[lfo].widgets.size() && panels[lfo].widgets[list].kind != WidgetKind::Dropdown) ++list;
    ASSERT_LT(list, panels[lfo].widgets.size()) << "the LFO has a waveform dropdown";
    const CellRect r = absoluteRect(panels[lfo], panels[lfo].widgets[list]);
    for (int way = 0; way < 2; ++way) {
        // A press and a release at the centre of the dropdown open its popup; open_popup is
        // checked only after the release.
        frame(r.x + r.w / 2, r.y + r.h / 2, true, true);
        frame(r.x + r.w / 2, r.y + r.h / 2, false, false, true);
        ASSERT_NE(ctx.open_popup, nullptr) << way;
        if (way == 0) panels[lfo] = *dispatchSetupGUI(wg.node(lfo), 10, 10);
        else panels.erase(lfo);
        // An idle frame lets the dispatch notice that the panel holding the popup was replaced or
        // erased.
        frame(0, 0, false, false);
        EXPECT_EQ(ctx.open_popup, nullptr) << way;
    }
}

}  // namespace
}  // namespace vt
