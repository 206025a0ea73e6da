/*
 * Tests subpatchControlRow and clearContainerCounts on a wired test graph. A row shows a control's
 * name and its container grid position, with "-" and "+" cells that move the position by half a
 * cell. A press on either cell is taken from the frame's input so later widgets do not see it. A
 * row writes only the state of the node types it owns.
 */
#include "engine/test_support.h"
#include "nodes/control/subpatch.h"
#include "render/subpatch_rows.h"
#include "render_test_support.h"

namespace vt {
namespace {

// Rows at x = 0 below top = 600: the row's bottom is 572, the "-" cell spans
// x 208..228 and the "+" cell 232..252, both y 578..594.
struct SubpatchRowsTest : test::WidgetFixture {
    test::WiredGraph graph;
    // Cell centres from the layout above: (208 + 228) / 2 = 218, (232 + 252) / 2 = 242, and (578 +
    // 594) / 2 = 586.
    static constexpr float kTop = 600, kMinusX = 218, kPlusX = 242, kCellY = 586;

    // The frame comes first so the row sees this frame's press; each call is one press.
    SubpatchRowResult pressAt(const SubpatchControlEntry& e, float px) {
        frame(px, kCellY, true);
        return subpatchControlRow(graph.g(), e, 0, kTop);
    }
};

TEST_F(SubpatchRowsTest, CellsMoveAutomaticAndPlacedPositionsByHalfACell) {
    const NodeId knob = graph.add(NodeType::SubpatchKnob);
    float& pos = graph.node(knob).stateAs<SubpatchKnob::State>().container_mod_grid_pos;
    const SubpatchControlEntry e{knob, 2, 2};

    // A new knob starts negative, shown as "auto". For this entry "+" gives 6.5 and "-" gives 5.5,
    // so the step starts from 6.
    ASSERT_LT(pos, 0);
    EXPECT_TRUE(pressAt(e, kPlusX).cell_pressed);
    EXPECT_EQ(pos, 6.5f);
    EXPECT_FALSE(ui_input.click);  // taken: later widgets do not see it

    pos = -1;
    pressAt(e, kMinusX);
    EXPECT_EQ(pos, 5.5f);

    // A placed 0.7 goes down to 0.5 and no lower: the second "-" press leaves it there.
    pos = 0.7f;
    pressAt(e, kMinusX);
    EXPECT_EQ(pos, 0.5f);
    pressAt(e, kMinusX);
    EXPECT_EQ(pos, 0.5f);
}

TEST_F(SubpatchRowsTest, RowShowsNameAndPosition) {
    const NodeId in = graph.add(NodeType::SubpatchInput);
    frame(0, 0);
    // Each row takes 28 units, so the next row starts at 572.
    EXPECT_EQ(subpatchControlRow(graph.g(), {in, 0, 3}, 0, kTop).next_top, kTop - 28);
    EXPECT_EQ(test::pushedTexts(), (std::vector<std::string>{"Input 3", "auto", "-", "+"}));

    graph.node(in).stateAs<SubpatchPortState>().container_grid_pos = 2.25f;
    frame(0, 0);
    subpatchControlRow(graph.g(), {in, 0, 3}, 0, kTop);
    // 2.25 is shown with one decimal.
    EXPECT_EQ(test::pushedTexts()[1], "2.2");
    // Drawn y is flipped against the 1200-pixel window: the row's bottom at 572 draws at 628.
    EXPECT_EQ(test::pushedOfKind(DrawKind::Line).back().line.y1, 1200.0f - 572.0f);
}

TEST_F(SubpatchRowsTest, OnlyTheRowsOwnTypesAreWritten) {
    // A gain's first state field is its level; a row must never write it.
    const NodeId gain = graph.add(NodeType::Gain);
    const NodeId button = graph.add(NodeType::SubpatchButton);
    std::vector<uint8_t> gain_before(
        static_cast<uint8_t*>(graph.node(gain).state),
        static_cast<uint8_t*>(graph.node(gain).state) + nodeTypeSpec(NodeType::Gain)->state_size);
    const SubpatchButton::State button_before = graph.node(button).stateAs<SubpatchButton::State>();

    for (const NodeId id : {gain, button}) {
        // Neither node has a position the row can move, yet the cell still takes the press.
        const SubpatchRowResult r = pressAt({id, 2, 0}, kPlusX);
        EXPECT_TRUE(r.cell_pressed);  // the press is still the row's
        EXPECT_FALSE(ui_input.click);
    }
    EXPECT_EQ(std::memcmp(graph.node(gain).state, gain_before.data(), gain_before.size()), 0);
    EXPECT_EQ(graph.node(button).stateAs<SubpatchButton::State>().container_x,
              button_before.container_x);
    EXPECT_EQ(subpatchControlPosition(graph.node(button)), nullptr);
    frame(0, 0);
    subpatchControlRow(graph.g(), {button, 4, 0}, 0, kTop);
    // A node with no position shows "auto".
    EXPECT_EQ(test::pushedTexts()[1], "auto");
}

TEST_F(SubpatchRowsTest, ARemovedNodeDrawsNothingButItsCellsStillTakeThePress) {
    frame(0, 0);
    // Id 42 is not in the graph: the row keeps its height but draws nothing.
    EXPECT_EQ(subpatchControlRow(graph.g(), {42, 2, 0}, 0, kTop).next_top, kTop - 28);
    EXPECT_EQ(draw_list.count, 0u);

    EXPECT_TRUE(pressAt({42, 2, 0}, kMinusX).cell_pressed);
    EXPECT_FALSE(ui_input.click);

    // x = 100 is outside both cells.
    frame(100, kCellY, true);  // elsewhere: left for other widgets
    EXPECT_FALSE(subpatchControlRow(graph.g(), {42, 2, 0}, 0, kTop).cell_pressed);
    EXPECT_TRUE(ui_input.click);
}

TEST_F(SubpatchRowsTest, ClearContainerCountsTouchesOnlyContainers) {
    const NodeId c = graph.add(NodeType::SubpatchContainer);
    const NodeId knob = graph.add(NodeType::SubpatchKnob);
    auto& st = graph.node(c).stateAs<SubpatchContainer::State>();
    st = {.subpatch_id = 3, .num_inputs = 2, .num_outputs = 1, .num_knobs = 4, .num_mod_controls = 2};
    const SubpatchKnob::State knob_before = graph.node(knob).stateAs<SubpatchKnob::State>();

    // A knob and the absent id 99 are left untouched.
    clearContainerCounts(graph.g(), knob);
    clearContainerCounts(graph.g(), 99);
    EXPECT_EQ(std::memcmp(&graph.node(knob).stateAs<SubpatchKnob::State>(), &knob_before,
                          sizeof knob_before),
              0);
    clearContainerCounts(graph.g(), c);
    EXPECT_EQ(st.num_inputs + st.num_outputs + st.num_knobs + st.num_mod_controls, 0);
    // Only the counts are cleared; the subpatch id stays.
    EXPECT_EQ(st.subpatch_id, 3);
}

}  // namespace
}  // namespace vt
