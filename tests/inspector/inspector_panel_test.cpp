#include <gtest/gtest.h>

#include <algorithm>

#include "editor/top_bar.h"
#include "render/ui_draw.h"
#include "inspector/inspector_test_support.h"

namespace vt {
namespace {

using InspectorPanel = test::InspectorFixture;

// The sidebar is collapsed (the panel starts at x 35, 1564 wide): tabs are
// 110 wide from x 43.
float tabX(int i) { return 43 + 110.0f * static_cast<float>(i) + 55; }

TEST_F(InspectorPanel, StartsCollapsedAndAClickOnTheBarOpensItAndGoesNoFurther) {
    EXPECT_FALSE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Subpatching);
    EXPECT_EQ(inspectorLayout(e).top, 70);
    EXPECT_EQ(in().panel_height, 300);

    pointAtUi(tabX(3), 50);
    frame({});
    frame({.left = true});
    EXPECT_TRUE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Spectrum);
    EXPECT_FALSE(ui_input.click);
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
    frame({});

    // The selected tab again collapses it; the empty bar right of the tabs
    // still opens it, on the same tab.
    clickAt(tabX(3), 317);
    EXPECT_FALSE(in().open);
    clickAt(1500, 50);
    EXPECT_TRUE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Spectrum);
}

TEST_F(InspectorPanel, TheTopEdgeResizesSnapsAndCollapses) {
    struct Case {
        float to;  // the mouse height the edge is dragged to from 335
        bool open;
        float panel_height;
    };
    const Case cases[] = {
        {235, true, 240},   // 200 high: snaps to 240
        {135, false, 300},  // 100 high: collapses, the next opening shows 300
        {535, true, 500},
        {1300, true, 1130},  // no higher than the window minus both bars
    };
    for (const Case& c : cases) {
        in() = {};
        open(InspectorTab::Performance);
        pointAtUi(700, 335);
        frame({});
        frame({.left = true});
        EXPECT_TRUE(in().resizing);
        pointAtUi(700, c.to);
        frame({.left = true});
        EXPECT_EQ(in().open, c.open) << c.to;
        EXPECT_EQ(in().panel_height, c.panel_height) << c.to;
        frame({});
        EXPECT_FALSE(in().resizing);
    }
}

TEST_F(InspectorPanel, AShortWindowShowsAShorterPanelAndKeepsTheStoredHeight) {
    window_height = 300;
    open(InspectorTab::Parameters);
    const InspectorLayout l = inspectorLayout(e);
    EXPECT_EQ(l.h, 230);
    EXPECT_EQ(in().panel_height, 300);
    // A resize starts from the stored height: a drag of 20 down asks 280,
    // which the 230 of room cuts and the 240 floor lifts.
    pointAtUi(700, l.top);
    frame({});
    frame({.left = true});
    pointAtUi(700, l.top - 20);
    frame({.left = true});
    EXPECT_EQ(in().panel_height, 240);
    frame({});
}

TEST_F(InspectorPanel, TabsAreAtMost110WideInDisplayOrder) {
    ui_input.mouse_y = 10;
    ui_input.mouse_x = 8 + 110 * 7 + 50;
    EXPECT_EQ(inspectorTabHitTest(0, 0, 1400), InspectorTab::Markov);
    ui_input.mouse_x = 8 + 110 * 8 + 50;
    EXPECT_EQ(inspectorTabHitTest(0, 0, 1400), InspectorTab::Performance);
    ui_input.mouse_x = 8 + 110;  // the edge between two tabs is the left one's
    EXPECT_EQ(inspectorTabHitTest(0, 0, 1400), InspectorTab::Parameters);
    ui_input.mouse_x = 8 + 110 * 9 + 5;
    EXPECT_EQ(inspectorTabHitTest(0, 0, 1400), std::nullopt);
    ui_input.mouse_x = 60;
    ui_input.mouse_y = 1;  // below the buttons
    EXPECT_EQ(inspectorTabHitTest(0, 0, 1400), std::nullopt);
}

TEST_F(InspectorPanel, TwoQuickClicksOnTheEmptyBarCollapseIt) {
    for (const double gap : {0.2, 0.4}) {
        open(InspectorTab::Parameters);
        in().last_bar_click_time = 0;
        pointAtUi(1500, 317);
        frame({});
        frame({.left = true});
        const double first = now;
        EXPECT_TRUE(in().open);
        frame({});
        now = first + gap - 1.0 / 60.0;
        frame({.left = true});
        EXPECT_EQ(in().open, gap > 0.3) << gap;
        frame({});
    }
}

TEST_F(InspectorPanel, ASingleClickOnTheEmptyBarIsLeftForTheTab) {
    open(InspectorTab::Parameters);
    pointAtUi(1500, 317);
    frame({});
    // The tab branch and the canvas run after the bar: look right after the bar.
    inspector_input_pass = [](EditorState& ed, double t) {
        sequencingPanelInput(ed, t);
        EXPECT_TRUE(ui_input.click);
    };
    frame({.left = true});
    EXPECT_EQ(in().last_bar_click_time, now);
}

TEST_F(InspectorPanel, TheSelectionSwitchesTabsOnlyForNewlyBoundSequencers) {
    const NodeId roll = add(NodeType::PianoRoll, 10, 10);
    const NodeId chain = add(NodeType::MarkovChain, 30, 10);
    e.selection = {roll, chain};
    frame({});
    EXPECT_TRUE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Markov);

    in().selected_tab = InspectorTab::Parameters;
    e.selection = {};
    frame({});
    e.selection = {roll};
    frame({});
    EXPECT_EQ(in().selected_tab, InspectorTab::Parameters);
    // Selecting a node never shows Parameters by itself, but feeds it.
    in().selected_tab = InspectorTab::Scope;
    const NodeId gain = add(NodeType::Gain, 50, 10);
    e.selection = {gain};
    frame({});
    EXPECT_EQ(in().selected_tab, InspectorTab::Scope);
    EXPECT_EQ(in().param_node, gain);
}

TEST_F(InspectorPanel, TheWheelOverTheOpenPanelNeverZoomsTheCanvas) {
    const float zoom = canvas_zoom;
    pointAtUi(700, 50);
    frame({.scroll = 1});  // collapsed: the canvas's
    EXPECT_NE(canvas_zoom, zoom);
    const float zoom2 = canvas_zoom;
    open(InspectorTab::Performance);
    pointAtUi(700, 200);
    frame({.scroll = 1});
    EXPECT_EQ(canvas_zoom, zoom2);
}

TEST_F(InspectorPanel, TheBarsSwallowClicksOverTheDisplayedPanel) {
    // The path bar's swallowing reads the same height the panel draws.
    window_height = 300;
    open(InspectorTab::Parameters);
    ui_input.mouse_x = 700;
    ui_input.mouse_y = 35 + 229;
    ui_input.click = true;
    resetDrawList();
    panelsFrame(e);
    EXPECT_FALSE(ui_input.click);
}

TEST_F(InspectorPanel, DrawsTheFrameAndEveryTabLabel) {
    open(InspectorTab::Scope);
    resetDrawList();
    drawInspectorPanel(e);
    const auto texts = test::pushedTexts();
    for (const InspectorTabRow& row : kInspectorTabTable)
        EXPECT_NE(std::find(texts.begin(), texts.end(), row.label), texts.end()) << row.label;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Click a connection to view its signal"), texts.end());
}

TEST_F(InspectorPanel, AtTheSmallestWindowTheBarsSidebarTabsAndCanvasKeepApart) {
    window_width = kMinWindowWidth;
    window_height = kMinWindowHeight;
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    e.sidebar_collapsed = false;
    e.sidebar_width = kSidebarMaxWidth;
    open(InspectorTab::Performance);
    resetDrawList();
    drawInspectorPanel(e);
    topBarFrame(e);
    // The tab labels as drawn, left to right: each ends before the next
    // one's highlight dot (8 px left of its label, radius 3) begins.
    std::vector<std::pair<float, float>> labels;
    for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text)) {
        const std::string t = test::textOf(c);
        if (std::any_of(kInspectorTabTable.begin(), kInspectorTabTable.end(),
                        [&](const InspectorTabRow& r) { return r.label == t; }))
            labels.emplace_back(c.text.x, c.text.x + measure(t, c.text.size).width);
    }
    ASSERT_EQ(labels.size(), kInspectorTabTable.size());
    std::sort(labels.begin(), labels.end());
    EXPECT_GE(labels.front().first - 11, e.sidebar_width);
    for (size_t i = 0; i + 1 < labels.size(); ++i) EXPECT_LE(labels[i].second, labels[i + 1].first - 11) << i;
    EXPECT_LE(labels.back().second, W);
    // The top bar's leftmost slider label stays right of the File button.
    for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text))
        if (test::textOf(c).starts_with("VOL:")) {
            EXPECT_GT(c.text.x, top_bar::kFileRight);
        }
    // The inspector at its start-up height leaves the canvas a strip below the top bar.
    EXPECT_LE(inspectorTop(in(), H), H - 35 - 200);
}

}  // namespace
}  // namespace vt
