#include <gtest/gtest.h>

#include <cmath>

#include "inspector/inspector_test_support.h"
#include "nodes/common/params.h"

namespace vt {
namespace {

// An open panel 300 high over a 1600-wide window with the sidebar
// collapsed: the panel spans x 35 to 1599, sliders start at x 133 and are
// 1379 wide; row k's lower edge is at height 250 - 22k.
struct ParametersTab : test::InspectorFixture {
    static constexpr float kX0 = 133, kS = 1379;
    static float rowMid(size_t k) { return 250 - 22.0f * static_cast<float>(k) + 11; }
    NodeId select(NodeType t) {
        const NodeId id = add(t, 10, 10);
        e.selection = {id};
        open(InspectorTab::Parameters);
        frame({});
        return id;
    }
    std::span<ParamBinding> bindings(NodeId id) { return gui(id).bindings; }
    static float floatValue(const ParamBinding& b) { return static_cast<ModParam*>(b.param)->value; }
};

// Every row edits its own binding, whatever the node type.
TEST_F(ParametersTab, EachRowEditsItsOwnBinding) {
    for (const NodeType type : {NodeType::Gain, NodeType::LFO}) {
        const NodeId id = select(type);
        auto bs = bindings(id);
        ASSERT_FALSE(bs.empty());
        for (size_t k = 0; k < bs.size(); ++k) {
            std::vector<float> before;
            for (const ParamBinding& b : bs)
                before.push_back(b.type == ParamType::Float  ? floatValue(b)
                                 : b.type == ParamType::Int ? static_cast<float>(static_cast<IntModParam*>(b.param)->value)
                                                            : static_cast<float>(static_cast<BoolParam*>(b.param)->value));
            const float x = bs[k].type == ParamType::Bool ? kX0 + 16 : kX0 + 0.75f * kS;
            clock_ns += 1'000'000'000;  // no double click with the row before
            clickAt(x, rowMid(k));
            for (size_t j = 0; j < bs.size(); ++j) {
                const ParamBinding& b = bs[j];
                const float now_v = b.type == ParamType::Float ? floatValue(b)
                                    : b.type == ParamType::Int
                                        ? static_cast<float>(static_cast<IntModParam*>(b.param)->value)
                                        : static_cast<float>(static_cast<BoolParam*>(b.param)->value);
                if (j != k) {
                    EXPECT_EQ(now_v, before[j]) << bs[j].key;
                } else if (b.type == ParamType::Float) {
                    const auto& p = *static_cast<ModParam*>(b.param);
                    EXPECT_NEAR(now_v, p.min + std::pow(0.75f, p.skew) * (p.max - p.min), 1e-3f) << b.key;
                } else if (b.type == ParamType::Bool) {
                    EXPECT_NE(now_v, before[j]) << b.key;
                }
            }
        }
    }
}

TEST_F(ParametersTab, ASkewedSliderClickedAtItsMiddleGivesAQuarterOfTheRange) {
    const NodeId id = select(NodeType::Gain);
    auto& p = *static_cast<ModParam*>(bindings(id)[0].param);
    p.skew = 2;
    clickAt(kX0 + kS / 2, rowMid(0));
    EXPECT_NEAR(p.value, p.min + 0.25f * (p.max - p.min), 1e-5f);
}

// While the button is held a float glides a fifth of the way to the pointer
// each frame; the release takes the last aim in full.
TEST_F(ParametersTab, AHeldDragGlidesAndTheReleaseLandsOnItsAimOutOfTheHistory) {
    const NodeId id = select(NodeType::Gain);
    auto& p = *static_cast<ModParam*>(bindings(id)[0].param);
    const float range = p.max - p.min;
    pointAtUi(kX0, rowMid(0));
    frame({});
    frame({.left = true});
    EXPECT_FLOAT_EQ(p.value, p.min);
    EXPECT_TRUE(in().param_dragging);
    pointAtUi(kX0 + kS, rowMid(0));
    frame({.left = true});
    EXPECT_NEAR(p.value, p.min + 0.2f * range, 1e-5f);
    frame({.left = true});
    EXPECT_NEAR(p.value, p.min + 0.36f * range, 1e-5f);
    // Out of the rectangle the drag holds still until the mouse returns,
    // and a release there lands on where it last aimed.
    pointAtUi(kX0 + kS, 400);
    frame({.left = true});
    EXPECT_NEAR(p.value, p.min + 0.36f * range, 1e-5f);
    frame({});
    EXPECT_FALSE(in().param_dragging);
    EXPECT_FLOAT_EQ(p.value, p.max);
    EXPECT_TRUE(editHistory().undo_list.empty());
    ctrlStroke(kKeyZ);
    EXPECT_FLOAT_EQ(p.value, p.max);
}

// A drag ends where the pointer was let go, however few frames showed it
// held: a skewed float lands on the value under the pointer; an integer row
// is set directly all along.
TEST_F(ParametersTab, AReleaseLandsWhereThePointerWasLetGoHoweverFewFramesItWasHeld) {
    const struct Case {
        const char* name;
        NodeType type;
        size_t row;
        float skew;       // 0: the row's own
        int held_frames;  // at the end point, button down, before the release
    } cases[] = {{"a float, one frame", NodeType::Gain, 0, 0, 1},
                 {"a float, three frames", NodeType::Gain, 0, 0, 3},
                 {"a skewed float, one frame", NodeType::Gain, 0, 2, 1},
                 {"an LFO's rate, two frames", NodeType::LFO, 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeId id = select(c.type);
        ParamBinding& b = bindings(id)[c.row];
        ASSERT_EQ(b.type, ParamType::Float) << b.key;
        auto& p = *static_cast<ModParam*>(b.param);
        if (c.skew != 0) p.skew = c.skew;
        clock_ns += 1'000'000'000;  // no double click with the case before
        pointAtUi(kX0 + 0.1f * kS, rowMid(c.row));
        frame({});
        frame({.left = true});
        pointAtUi(kX0 + 0.9f * kS, rowMid(c.row));
        for (int i = 0; i < c.held_frames; ++i) frame({.left = true});
        EXPECT_LT(p.value, p.min + std::pow(0.9f, p.skew) * (p.max - p.min) - 1e-3f) << "no glide while held";
        frame({});
        EXPECT_NEAR(p.value, p.min + std::pow(0.9f, p.skew) * (p.max - p.min), 1e-4f);
    }
}

// A drag the selection ends (another node selected while the button is
// held) lands nothing, on neither node.
TEST_F(ParametersTab, ADragCutShortByAnotherSelectionLandsNothing) {
    const NodeId first = select(NodeType::Gain);
    auto& p = *static_cast<ModParam*>(bindings(first)[0].param);
    pointAtUi(kX0, rowMid(0));
    frame({});
    frame({.left = true});
    pointAtUi(kX0 + kS, rowMid(0));
    frame({.left = true});
    const float held = p.value;
    const NodeId other = add(NodeType::Gain, 40, 10);
    auto& q = *static_cast<ModParam*>(bindings(other)[0].param);
    const float untouched = q.value;
    e.selection = {other};
    frame({.left = true});
    EXPECT_FALSE(in().param_dragging);
    frame({});
    EXPECT_EQ(p.value, held);
    EXPECT_EQ(q.value, untouched);
}

TEST_F(ParametersTab, ADoubleClickRestoresTheDefault) {
    const NodeId id = select(NodeType::Gain);
    auto& p = *static_cast<ModParam*>(bindings(id)[0].param);
    clickAt(kX0 + 10, rowMid(0));
    EXPECT_NE(p.value, p.default_value);
    clickAt(kX0 + 10, rowMid(0));  // within the double-click time
    EXPECT_EQ(p.value, p.default_value);
}

TEST_F(ParametersTab, TheWheelScrollsTheRowsAndNeverBelowZero) {
    const NodeId id = select(NodeType::Gain);
    pointAtUi(700, 200);
    frame({.scroll = -1});  // towards the user
    EXPECT_EQ(in().param_scroll, 20);
    frame({.scroll = 3});
    EXPECT_EQ(in().param_scroll, 0);
    // Scrolled by 22, row 0 sits a row higher: a click at its old place
    // hits nothing, one a row higher hits it.
    in().param_scroll = 22;
    auto& p = *static_cast<ModParam*>(bindings(id)[0].param);
    const float v = p.value;
    clickAt(kX0 + 5, rowMid(0));
    EXPECT_EQ(p.value, v);
    clickAt(kX0 + 5, rowMid(0) + 22);
    EXPECT_NE(p.value, v);
    // Another node starts afresh.
    const NodeId other = add(NodeType::Gain, 40, 10);
    e.selection = {other};
    frame({});
    EXPECT_EQ(in().param_scroll, 0);
}

TEST_F(ParametersTab, HidingAConnectedModulationInputIsOneUndoableDisconnect) {
    const NodeId lfo = add(NodeType::LFO, 10, 40);
    const NodeId gain = select(NodeType::Gain);
    const ParamBinding& b = bindings(gain)[0];
    ASSERT_TRUE(b.mod_port.has_value());
    GUIPort& port = gui(gain).ports[*b.mod_port];
    port.visible = true;
    ASSERT_EQ(wg.connect(lfo, 0, gain, port.index), Error::None);
    e.connections.push_back({lfo, gain, 0, port.index});

    const float dot_x = 1599 - 16;
    clickAt(dot_x, rowMid(0));
    engine();
    frame({});
    EXPECT_FALSE(port.visible);
    EXPECT_FALSE(inGraph(lfo, 0, gain, port.index));
    EXPECT_TRUE(e.connections.empty());
    ASSERT_EQ(editHistory().undo_list.size(), 1u);
    EXPECT_EQ(editHistory().undo_list[0].kind, EditorActionKind::Disconnect);

    // Showing it again connects nothing; the undo brings the cable back.
    clickAt(dot_x, rowMid(0));
    EXPECT_TRUE(port.visible);
    EXPECT_EQ(editHistory().undo_list.size(), 1u);
    ctrlStroke(kKeyZ);
    engine();
    frame({});
    EXPECT_TRUE(inGraph(lfo, 0, gain, port.index));
    EXPECT_TRUE(port.visible);

    // The redo hides the input again with its cable, as the click did.
    ctrlStroke(kKeyY);
    engine();
    frame({});
    EXPECT_FALSE(inGraph(lfo, 0, gain, port.index));
    EXPECT_TRUE(e.connections.empty());
    EXPECT_FALSE(port.visible);
}

TEST_F(ParametersTab, DrawsRowsInsideAClipOfTheContent) {
    select(NodeType::Gain);
    test::gl_calls.clear();
    drawInspectorPanel(e);
    std::vector<test::GlCall> scissors;
    for (const test::GlCall& c : test::gl_calls)
        if (c.kind == test::GlCall::Scissor) scissors.push_back(c);
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0].x, 35);
    EXPECT_EQ(scissors[0].y, 35);
    EXPECT_EQ(scissors[0].width, 1564);
    EXPECT_EQ(scissors[0].height, 265);
    // No node: only the hint, unclipped.
    e.selection = {};
    frame({});
    resetDrawList();
    drawInspectorPanel(e);
    const auto texts = test::pushedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Select a node"), texts.end());
}

}  // namespace
}  // namespace vt
