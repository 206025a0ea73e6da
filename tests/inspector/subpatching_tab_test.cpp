#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "inspector/inspector_test_support.h"
#include "nodes/control/subpatch.h"

namespace vt {
namespace {

// The open panel 300 high: the content's top edge at height 300, its left
// edge at x 35; the size buttons lie 38-54 below the top.
struct SubpatchingTab : test::InspectorFixture {
    NodeId container = 0;
    void SetUp() override {
        test::InspectorFixture::SetUp();
        container = add(NodeType::SubpatchContainer, 10, 10);
        e.selection = {container};
        frame({});
    }
    SubpatchContainer::State& state() { return wg.node(container).stateAs<SubpatchContainer::State>(); }
    // Clicks are the drawing pass's: press, draw, release.
    void clickCell(float x) {
        pointAtUi(x, 300 - 46);
        frame({});
        frame({.left = true});
        drawInspectorPanel(e);
        frame({});
    }
};

TEST_F(SubpatchingTab, ASelectedContainerOpensTheTab) {
    EXPECT_TRUE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Subpatching);
    EXPECT_TRUE(e.signal_views.container_shown);
}

TEST_F(SubpatchingTab, SizeButtonsStepTheOverride) {
    struct Case {
        const char* button;
        int8_t before;
        bool has_gui;
        int8_t after;  // negative: automatic
    };
    const Case cases[] = {
        {"W-", -1, true, 6},    // automatic on a 7-cell box
        {"W-", 5, true, 5},     // never below 5
        {"W+", 127, true, -128},  // past 127: automatic again
        {"W+", -1, false, 6},   // automatic without a box
        {"H-", -1, true, 8},    // automatic on a 9-cell box
    };
    const NodeGUI saved = gui(container);
    for (const Case& c : cases) {
        e.gui_nodes[container] = saved;
        gui(container).width = 7;
        gui(container).height = 9;
        if (!c.has_gui) e.gui_nodes.erase(container);
        const bool width = c.button[0] == 'W';
        (width ? state().override_width : state().override_height) = c.before;
        const float x = 35 + (c.button == std::string_view("W-")   ? 148
                              : c.button == std::string_view("W+") ? 174
                              : c.button == std::string_view("H-") ? 202
                                                                   : 228) + 12;
        clickCell(x);
        EXPECT_EQ((width ? state().override_width : state().override_height), c.after) << c.button << " " << int(c.before);
    }
}

// A click of the drawing pass at a UI point.
struct SubpatchControls : SubpatchingTab {
    void SetUp() override {
        SubpatchingTab::SetUp();
        state().subpatch_id = 3;
        e.subpatch_entries[3] = SubpatchEntry{.id = 3};
        // Chosen again: the tab copies the subpatch id when it takes a container.
        e.selection = {};
        frame({});
        e.selection = {container};
        frame({});
    }
    NodeId control(NodeType t, uint8_t order) {
        const NodeId id = wg.add(t);
        Node& n = wg.node(id);
        if (t == NodeType::SubpatchInput) {
            n.stateAs<SubpatchPortState>().subpatch_id = 3;
            n.stateAs<SubpatchPortState>().container_port_index = order;
        } else {
            n.stateAs<SubpatchKnob::State>().subpatch_id = 3;
            n.stateAs<SubpatchKnob::State>().container_knob_index = order;
        }
        return id;
    }
    void clickDrawn(float x, float y) {
        pointAtUi(x, y);
        frame({});
        frame({.left = true});
        drawInspectorPanel(e);
        frame({});
    }
};

TEST_F(SubpatchControls, APortsPlusMovesItsAutomaticPlaceByHalfACell) {
    const NodeId in = control(NodeType::SubpatchInput, 2);
    clickDrawn(296 + 232 + 10, 260);  // "+" of the first Inputs row
    EXPECT_FLOAT_EQ(wg.node(in).stateAs<SubpatchPortState>().container_grid_pos, 6.5f);
}

TEST_F(SubpatchControls, MovingAControlLeftFromItsAutomaticPlace) {
    for (const auto& [type, x] : {std::pair{NodeType::SubpatchKnob, 1.0f}, std::pair{NodeType::SubpatchSlider, 1.5f}}) {
        const NodeId c = control(type, 0);
        clickDrawn(826 + 30, 258);  // its cell in the Controls grid
        EXPECT_EQ(e.signal_views.selected_control, c);
        clickDrawn(982 + 10, 160);  // "<"
        EXPECT_FLOAT_EQ(wg.node(c).stateAs<SubpatchKnob::State>().container_x, x);
        wg.node(c).stateAs<SubpatchKnob::State>().subpatch_id = 9;  // out of the list for the next case
    }
}

TEST_F(SubpatchControls, VShowsTheModulationPortOnTheContainerAndInTheControl) {
    const NodeId knob = control(NodeType::SubpatchKnob, 0);
    auto& st = wg.node(knob).stateAs<SubpatchKnob::State>();
    st.container_mod_port_index = 4;
    std::vector<GUIPort> ports = {GUIPort{.index = 4, .visible = false, .linked_widget = 0}};
    gui(container).ports = ports;
    clickDrawn(557 + 184 + 10, 260);
    EXPECT_TRUE(ports[0].visible);
    EXPECT_TRUE(st.container_mod_visible);
    clickDrawn(557 + 184 + 10, 260);
    EXPECT_FALSE(ports[0].visible);
    EXPECT_FALSE(st.container_mod_visible);
    gui(container).ports = {};
}

TEST_F(SubpatchControls, ALabelKeepsFifteenOfSixteenTypedCharacters) {
    const NodeId knob = control(NodeType::SubpatchKnob, 0);
    clickDrawn(826 + 30, 258);  // select it
    clickDrawn(818 + 80, 230 - 14);  // its label, in the Label row
    ASSERT_EQ(e.signal_views.label_edit_control, knob);
    for (const char ch : std::string("abcdefghijklmnop")) {
        pushTypedChar(static_cast<uint32_t>(ch));
        frame({});
        drawInspectorPanel(e);
    }
    const auto& st = wg.node(knob).stateAs<SubpatchKnob::State>();
    EXPECT_EQ(std::string(st.label, st.label_len), "abcdefghijklmno");
}

TEST_F(SubpatchingTab, EveryKeystrokeInTheNameFieldRenamesTheSubpatch) {
    SubpatchEntry entry{.id = 3};
    std::memcpy(entry.name, "bass", 4);
    entry.name_len = 4;
    e.subpatch_entries[3] = entry;
    state().subpatch_id = 3;
    e.selection = {};
    frame({});
    e.selection = {container};
    frame({});
    // Into the field (6-26 below the top, from x 93), then one key.
    pointAtUi(35 + 58 + 190, 300 - 16);
    frame({});
    frame({.left = true});
    drawInspectorPanel(e);
    frame({});
    pushTypedChar('2');
    frame({});
    drawInspectorPanel(e);
    EXPECT_EQ(std::string(e.subpatch_entries[3].name, e.subpatch_entries[3].name_len), "bass2");
    // Leaving the container gives the keyboard back.
    e.selection = {};
    frame({});
    EXPECT_EQ(focused_text_field, nullptr);
}

}  // namespace
}  // namespace vt
