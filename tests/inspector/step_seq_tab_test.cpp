#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "inspector/inspector_test_support.h"
#include "inspector/step_seq_layout.h"
#include "inspector/tabs.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/common/step_sequence_edits.h"
#include "nodes/control/players.h"
#include "render/inspector_draw.h"

namespace vt {
namespace {

// The Step Seq tab open in a 300-px panel over a 1600 × 1200 window with the
// sidebar collapsed: the content spans x 35-1599 and heights 35-300, the
// toolbar band 274-300. Clicks go where the tab's own layout puts things.
struct StepSeqTab : test::InspectorFixture {
    void SetUp() override {
        test::InspectorFixture::SetUp();
        resetStores(sequenceStores());
        publishSequenceStores();
        open(InspectorTab::StepSeq);
        frame({});
    }
    void TearDown() override {
        resetStores(sequenceStores());
        publishSequenceStores();
        test::InspectorFixture::TearDown();
    }
    StepSeqTabState& t() { return e.signal_views.step_seq; }
    StepSequence& seq(size_t slot = 0) { return sequenceStores().step_sequences[slot]; }
    ContentRect content() { return contentRect(inspectorLayout(e)); }
    StepSeqLayout layout() {
        const auto& target = e.signal_views.step_sequence;
        const StepSequence* q = target.found ? &seq(target.slot) : nullptr;
        return stepSeqLayout(content(), q, t().row_offset);
    }
    StepSeqToolbar toolbar() { return stepSeqToolbar(layout(), seq(e.signal_views.step_sequence.slot), t().selected_channel); }

    void clickPlus() {
        const StepSeqLayout l = layout();
        clickAt(l.tx + 104, l.B + 13);
    }
    // A press at one point, the button held to each further point, a release.
    void dragThrough(std::initializer_list<std::pair<float, float>> points, test::Frame held) {
        auto p = points.begin();
        pointAtUi(p->first, p->second);
        frame({.keys = held.keys});
        frame(held);
        for (++p; p != points.end(); ++p) {
            pointAtUi(p->first, p->second);
            frame(held);
        }
        frame({});
    }
    // The middle of step s of channel c.
    std::pair<float, float> stepPoint(size_t c, size_t s) {
        const StepSeqLayout l = layout();
        return {l.stepX(s) + l.cw / 2, l.rowBase(c) + 2 + l.bh / 2};
    }
    // The upper half of channel c's label box: selects the channel.
    void selectChannel(size_t c) {
        const StepSeqLayout l = layout();
        clickAt(l.L + 20, l.rowBase(c) + 2 + l.bh * 0.75f);
    }
};

TEST_F(StepSeqTab, PlusCreatesSeqOneAndPublishesIt) {
    drawStepSeqTab(e, content());
    EXPECT_EQ(test::pushedTexts().back(), "Create or select a sequence");

    clickPlus();
    const StepSequence& q = seq(0);
    ASSERT_TRUE(q.in_use);
    EXPECT_EQ(std::string(q.name, q.name_len), "Seq 1");
    EXPECT_EQ(q.num_channels, 8);
    EXPECT_EQ(q.group_size, 4);
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(q.channels[c].note, 60 + c);
        EXPECT_EQ(q.channels[c].length, 16);
    }
    EXPECT_TRUE(e.signal_views.step_sequence.found);
    EXPECT_EQ(e.signal_views.step_sequence.slot, 0u);
    EXPECT_NE(findStepSequence(audioSequenceStores(), "Seq 1"), nullptr);

    // The grid is drawn clipped to the area below the toolbar.
    test::gl_calls.clear();
    drawStepSeqTab(e, content());
    const StepSeqLayout l = layout();
    bool clipped = false;
    for (const test::GlCall& c : test::gl_calls)
        clipped |= c.kind == test::GlCall::Scissor && c.x == 35 && c.y == 35 && c.height == static_cast<GLsizei>(l.A);
    EXPECT_TRUE(clipped);

    // A second "+" takes the next free slot; with every slot taken it makes none.
    clickPlus();
    EXPECT_EQ(std::string(seq(1).name, seq(1).name_len), "Seq 2");
    EXPECT_EQ(e.signal_views.step_sequence.slot, 1u);
    for (StepSequence& s : sequenceStores().step_sequences) s.in_use = true;
    const StepSequence before = seq(31);
    clickPlus();
    EXPECT_EQ(std::memcmp(&before, &seq(31), sizeof before), 0);
    EXPECT_EQ(e.signal_views.step_sequence.slot, 1u);
}

TEST_F(StepSeqTab, ChannelLabelsNameTheNoteOrShowAQuestionMark) {
    struct Case {
        size_t channel;
        uint8_t note;
        const char* label;
    } cases[] = {{0, 60, "Ch 0: C4"}, {15, 127, "Ch 15: G9"}, {3, 1, "Ch 3: ?"}, {2, 0, "Ch 2: C-1"}};
    for (const Case& c : cases) {
        char note[4], buf[16];
        EXPECT_EQ(formatChannelLabel(buf, c.channel, formatNoteNameOctave(note, c.note)), c.label);
    }
    char buf[16];
    EXPECT_EQ(formatChannelCountLabel(buf, 16), "Channels: 16");
    EXPECT_EQ(formatGroupSizeLabel(buf, 4), "Group: 4");
}

TEST_F(StepSeqTab, TheVelSliderFollowsTheMouseWithinItsTrack) {
    clickPlus();
    selectChannel(0);
    ASSERT_EQ(t().selected_channel, 0u);
    const StepSeqToolbar b = toolbar();
    ASSERT_TRUE(b.channel);
    const float y = layout().B + 13;
    pointAtUi(b.xv + 30, y);
    frame({});
    frame({.left = true});
    EXPECT_EQ(seq(0).channels[0].velocity_rand, 63);
    EXPECT_EQ(audioSequenceStores().step_sequences[0].channels[0].velocity_rand, 63);
    pointAtUi(b.xv - 50, y);
    frame({.left = true});
    EXPECT_EQ(seq(0).channels[0].velocity_rand, 0);
    pointAtUi(b.xv + 500, y);
    frame({.left = true});
    EXPECT_EQ(seq(0).channels[0].velocity_rand, 127);
    frame({});
    EXPECT_EQ(t().drag_kind, StepDragKind::None);
    EXPECT_EQ(seq(0).channels[0].timing_rand, 0);

    pointAtUi(b.xt + 60, y);
    frame({});
    frame({.left = true});
    frame({});
    EXPECT_EQ(seq(0).channels[0].timing_rand, 127);
}

TEST_F(StepSeqTab, ShiftDragSetsAVelocityFromOneToOneHundredTwentySeven) {
    clickPlus();
    const auto [x, y] = stepPoint(1, 2);
    const std::vector<int> shift = {kKeyLeftShift};
    pointAtUi(x, y);
    frame({.keys = shift});
    frame({.keys = shift, .left = true});
    EXPECT_EQ(seq(0).channels[1].velocities[2], 100);  // an empty step starts at 100
    EXPECT_EQ(t().selected_channel, 1u);
    pointAtUi(x, y + 10);
    frame({.keys = shift, .left = true});
    EXPECT_EQ(seq(0).channels[1].velocities[2], 115);
    EXPECT_EQ(audioSequenceStores().step_sequences[0].channels[1].velocities[2], 115);
    pointAtUi(x, y + 1000);
    frame({.left = true});
    EXPECT_EQ(seq(0).channels[1].velocities[2], 127);
    pointAtUi(x, y - 1000);
    frame({.left = true});
    EXPECT_EQ(seq(0).channels[1].velocities[2], 1);  // never 0
    frame({});
    EXPECT_EQ(t().drag_kind, StepDragKind::None);
}

TEST_F(StepSeqTab, LeftPaintsStepsOnRightPaintsThemOffAcrossChannels) {
    clickPlus();
    const NodeId gain = add(NodeType::Gain, 10, 10);
    e.selection = {gain};
    frame({});
    seq(0).channels[0].velocities[1] = 40;
    seq(0).channels[1].length = 2;
    // Left drag over channel 0's steps 0-2 then up into channel 1 to step 3,
    // which lies past that channel's length.
    dragThrough({stepPoint(0, 0), stepPoint(0, 1), stepPoint(0, 2), stepPoint(1, 1), stepPoint(1, 3)},
                {.left = true});
    EXPECT_EQ(seq(0).channels[0].velocities[0], 100);
    EXPECT_EQ(seq(0).channels[0].velocities[1], 100);  // a left click never turns a step off
    EXPECT_EQ(seq(0).channels[0].velocities[2], 100);
    EXPECT_EQ(seq(0).channels[1].velocities[1], 100);
    EXPECT_EQ(seq(0).channels[1].velocities[3], 0);
    dragThrough({stepPoint(0, 2), stepPoint(0, 1), stepPoint(1, 1)}, {.right = true});
    EXPECT_EQ(seq(0).channels[0].velocities[2], 0);
    EXPECT_EQ(seq(0).channels[0].velocities[1], 0);
    EXPECT_EQ(seq(0).channels[0].velocities[0], 100);
    EXPECT_EQ(seq(0).channels[1].velocities[1], 0);
    EXPECT_EQ(audioSequenceStores().step_sequences[0].channels[0].velocities[2], 0);
    EXPECT_EQ(t().drag_kind, StepDragKind::None);
    // The right press the tab took never reaches the canvas, which would
    // clear the selection.
    EXPECT_EQ(e.selection.size(), 1u);
}

TEST_F(StepSeqTab, OnlyADrawnRowTakesAClick) {
    clickPlus();  // 8 channels: in the start-up panel the top row lies above the grid area
    const StepSeqLayout l = layout();
    ASSERT_TRUE(l.rowDrawn(6));
    ASSERT_FALSE(l.rowDrawn(7));
    const float step = l.stepX(2) + l.cw / 2, label = l.L + 20;
    const struct {
        const char* where;
        float x, y;
    } presses[] = {
        {"a step of the hidden row", step, l.rowBase(7) + 6},
        {"the label of the hidden row", label, l.rowBase(7) + 6},
        {"the ruler over the hidden row", step, l.B - 8},
        {"the ruler over the last drawn row", step, l.B - 14},
    };
    auto anyStepOn = [&] {
        for (const StepChannel& c : seq(0).channels)
            for (uint8_t v : c.velocities)
                if (v != 0) return true;
        return false;
    };
    for (const auto& p : presses) {
        clickAt(p.x, p.y);
        EXPECT_FALSE(anyStepOn()) << p.where;
        EXPECT_FALSE(t().selected_channel) << p.where;
        EXPECT_FALSE(seq(0).channels[7].mute) << p.where;
        pointAtUi(p.x, p.y);
        frame({});
        frame({.right = true});
        frame({});
        EXPECT_FALSE(t().selected_channel) << p.where;
    }

    // A paint drag stops at the last drawn row.
    dragThrough({stepPoint(6, 2), {l.stepX(3) + l.cw / 2, l.rowBase(7) + 6}}, {.left = true});
    EXPECT_EQ(seq(0).channels[6].velocities[2], 100);
    EXPECT_EQ(seq(0).channels[7].velocities[3], 0);
}

TEST_F(StepSeqTab, AClickInAGroupGapHitsTheLaterGroupsFirstStep) {
    clickPlus();
    const StepSeqLayout l = layout();
    const float gap = l.stepX(4) - 3;  // 3 px before step 4, inside the 6-px gap
    ASSERT_GT(gap, l.stepX(3) + l.cw);
    clickAt(gap, l.rowBase(0) + 10);
    EXPECT_EQ(seq(0).channels[0].velocities[3], 0);
    EXPECT_EQ(seq(0).channels[0].velocities[4], 100);
}

TEST_F(StepSeqTab, LengthHandlesSnapAtSeventyPercentOfACell) {
    clickPlus();
    struct Case {
        float step_fraction;  // how far into step 5's cell the handle is dragged
        uint8_t length;
    } cases[] = {{0.69f, 5}, {0.71f, 6}};
    for (const Case& c : cases) {
        const StepSeqLayout l = layout();
        const float h = l.handleX(seq(0).channels[2].length);
        const float y = l.rowBase(2) + 2 + l.bh / 2;
        dragThrough({{h + 4, y}, {l.stepX(5) + c.step_fraction * l.cw, y}}, {.left = true});
        EXPECT_EQ(seq(0).channels[2].length, c.length) << c.step_fraction;
        EXPECT_EQ(t().selected_channel, 2u);
    }
    // Left of step 0's 70 % point the length is 1; the ruler's handle sets
    // every channel.
    StepSeqLayout l = layout();
    const float y = l.rowBase(2) + 2 + l.bh / 2;
    dragThrough({{l.handleX(6) + 4, y}, {l.gx + 1, y}}, {.left = true});
    EXPECT_EQ(seq(0).channels[2].length, 1);
    l = layout();
    dragThrough({{l.handleX(l.M) + 4, l.B - 12}, {l.stepX(9) + 0.8f * l.cw, l.B - 12}}, {.left = true});
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(seq(0).channels[c].length, 10) << c;
    EXPECT_EQ(seq(0).channels[8].length, 16);  // not shown, not changed
    EXPECT_EQ(audioSequenceStores().step_sequences[0].channels[7].length, 10);
}

TEST_F(StepSeqTab, LoweringTheChannelCountBelowTheSelectionClearsItAndKeepsTheData) {
    clickPlus();
    seq(0).num_channels = 3;
    seq(0).channels[2].velocities[5] = 77;
    selectChannel(2);
    ASSERT_EQ(t().selected_channel, 2u);
    const float y = layout().B + 13;
    clickAt(toolbar().x1 + 8, y);  // channels "-"
    EXPECT_EQ(seq(0).num_channels, 2);
    EXPECT_FALSE(t().selected_channel.has_value());
    EXPECT_EQ(audioSequenceStores().step_sequences[0].num_channels, 2);
    clickAt(toolbar().x1 + 26, y);  // channels "+"
    EXPECT_EQ(seq(0).num_channels, 3);
    EXPECT_EQ(seq(0).channels[2].velocities[5], 77);

    // Every bounded value stops at its limit.
    seq(0).num_channels = 1;
    clickAt(toolbar().x1 + 8, y);
    EXPECT_EQ(seq(0).num_channels, 1);
    seq(0).group_size = 8;
    clickAt(toolbar().x3 + 26, y);
    EXPECT_EQ(seq(0).group_size, 8);
    clickAt(toolbar().x3 + 8, y);
    EXPECT_EQ(seq(0).group_size, 7);
}

TEST_F(StepSeqTab, NoteButtonsAndClearEditTheSelectedChannel) {
    clickPlus();
    selectChannel(1);
    const float y = layout().B + 13;
    clickAt(toolbar().x4 + 8, y);
    EXPECT_EQ(seq(0).channels[1].note, 60);
    seq(0).channels[1].note = 127;
    clickAt(toolbar().x4 + 26, y);
    EXPECT_EQ(seq(0).channels[1].note, 127);
    seq(0).channels[1].velocities[63] = 9;  // past the length: cleared too
    seq(0).channels[1].velocities[0] = 9;
    publishSequenceStores();
    clickAt(toolbar().x4 + 60, y);
    EXPECT_EQ(seq(0).channels[1].velocities[63], 0);
    EXPECT_EQ(audioSequenceStores().step_sequences[0].channels[1].velocities[0], 0);
}

TEST_F(StepSeqTab, MuteAndSoloToggleInTheLabelsLowerHalf) {
    clickPlus();
    const StepSeqLayout l = layout();
    const float low = l.rowBase(0) + 2 + l.bh / 4;
    clickAt(l.L + 15, low);
    EXPECT_TRUE(seq(0).channels[0].mute);
    clickAt(l.L + 40, low);
    EXPECT_TRUE(seq(0).channels[0].solo);
    clickAt(l.L + 15, low);
    EXPECT_FALSE(seq(0).channels[0].mute);
    EXPECT_FALSE(t().selected_channel.has_value());
    EXPECT_TRUE(audioSequenceStores().step_sequences[0].channels[0].solo);
}

TEST_F(StepSeqTab, TheOpenListTakesAnyClickAndPicksAnItem) {
    clickPlus();
    clickPlus();
    const StepSeqLayout l = layout();
    clickAt(l.tx + 40, l.B + 13);  // the name box
    EXPECT_TRUE(t().list_open);
    // A click on the grid while the list is open only closes it.
    clickAt(stepPoint(0, 0).first, l.rowBase(0) + 10);
    EXPECT_FALSE(t().list_open);
    EXPECT_EQ(seq(1).channels[0].velocities[0], 0);
    // The first item is Seq 1.
    selectChannel(0);
    clickAt(l.tx + 40, l.B + 13);
    ASSERT_TRUE(t().list_open);
    clickAt(l.tx + 40, l.B - 10);
    EXPECT_FALSE(t().list_open);
    EXPECT_EQ(e.signal_views.step_sequence.slot, 0u);
    EXPECT_FALSE(t().selected_channel.has_value());
}

// More sequences than fit under the toolbar: the open list stays inside the
// tab, and the wheel over it (not the rows behind) brings the last one up.
TEST_F(StepSeqTab, ALongSequenceListStaysInTheTabAndScrollsToItsLastItem) {
    for (int i = 0; i < 20; ++i) clickPlus();
    const StepSeqLayout l = layout();
    clickAt(l.tx + 40, l.B + 13);  // the name box
    ASSERT_TRUE(t().list_open);
    const float H = static_cast<float>(window_height);
    expectListWithin(35, l.B, "opened");
    const std::string last_name(seq(19).name, seq(19).name_len);
    ASSERT_FALSE(last_name.empty());
    EXPECT_FALSE(drawnText(last_name));

    const float offset = t().row_offset;
    pointAtUi(l.tx + 40, l.B - 30);
    frame({.scroll = -40});  // towards the user
    EXPECT_EQ(t().row_offset, offset);
    expectListWithin(35, l.B, "scrolled");
    const std::optional<DrawCommand> last = textCommand(last_name);
    ASSERT_TRUE(last);
    clickAt(l.tx + 40, H - last->text.y - 5);
    EXPECT_FALSE(t().list_open);
    EXPECT_EQ(e.signal_views.step_sequence.slot, 19u);
}

TEST_F(StepSeqTab, TheWheelScrollsRowsOnlyWhileSomeAreHidden) {
    clickPlus();
    seq(0).num_channels = 4;
    pointAtUi(800, 100);
    frame({.scroll = 1});
    EXPECT_EQ(t().row_offset, 0);  // all four rows visible
    seq(0).num_channels = 16;
    const StepSeqLayout l = layout();
    ASSERT_GT(16 * l.p, l.A);
    frame({.scroll = 1});
    EXPECT_EQ(t().row_offset, l.p);
    for (int k = 0; k < 20; ++k) frame({.scroll = 1});
    EXPECT_EQ(t().row_offset, 16 * l.p - l.A);
    frame({.scroll = -100});
    EXPECT_EQ(t().row_offset, 0);
}

TEST_F(StepSeqTab, ASequenceDeletedFromUnderTheTabIsLetGo) {
    clickPlus();
    selectChannel(3);
    seq(0).in_use = false;
    frame({});
    EXPECT_FALSE(e.signal_views.step_sequence.found);
    EXPECT_FALSE(t().selected_channel.has_value());
    drawStepSeqTab(e, content());
    EXPECT_EQ(test::pushedTexts().back(), "Create or select a sequence");
}

// The vertices of every shape flushed with this colour.
size_t drawnWithColour(Rgba8 c) {
    size_t n = 0;
    for (const Vertex& v : test::uploadedVertices())
        n += std::abs(v.color[0] - c.r / 255.0f) < 0.002f && std::abs(v.color[1] - c.g / 255.0f) < 0.002f &&
             std::abs(v.color[2] - c.b / 255.0f) < 0.002f && std::abs(v.color[3] - c.a / 255.0f) < 0.002f;
    return n;
}

// A selected Step Sequencer binds the tab to its sequence; the grid marks the
// step the player sounded, on audible channels only.
TEST_F(StepSeqTab, TheSelectedPlayersSequenceAndPositionAreShown) {
    clickPlus();
    clickPlus();  // Seq 2 shown
    const NodeId player = add(NodeType::StepSequencer, 10, 10);
    auto& s = wg.node(player).stateAs<StepSequencer::State>();
    std::memcpy(s.sequence_name, "Seq 1", 5);
    s.sequence_name_len = 5;
    in().selected_tab = InspectorTab::Parameters;
    e.selection = {player};
    frame({});
    EXPECT_EQ(in().selected_tab, InspectorTab::StepSeq);
    EXPECT_EQ(e.signal_views.step_sequence.slot, 0u);

    seq(0).channels[0].velocities[2] = 90;
    seq(0).channels[1].velocities[2] = 90;
    s.shown_step = 3;
    s.channel_steps[0] = 3;  // step 2 sounded
    s.channel_steps[1] = 3;
    const Rgba8 mark{255, 255, 255, 80};
    auto marks = [&] {
        test::gl_calls.clear();
        resetDrawList();
        drawStepSeqTab(e, content());
        return drawnWithColour(mark);
    };
    const size_t two = marks();
    ASSERT_GT(two, 0u);
    seq(0).channels[1].mute = true;
    EXPECT_EQ(marks() * 2, two);
    seq(0).channels[0].solo = true;
    seq(0).channels[1].mute = false;
    EXPECT_EQ(marks() * 2, two);  // channel 1 is not soloed

    // A player whose sequence is not in the store leaves none shown.
    const NodeId other = add(NodeType::StepSequencer, 30, 10);
    auto& o = wg.node(other).stateAs<StepSequencer::State>();
    std::memcpy(o.sequence_name, "Gone", 4);
    o.sequence_name_len = 4;
    e.selection = {other};
    frame({});
    EXPECT_FALSE(e.signal_views.step_sequence.found);
}

}  // namespace
}  // namespace vt
