#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
