/*
 * Tests for the subpatch controls, the subpatch boundary, the feedback node and the text note,
 * built on a WiredGraph so that connections hand out real pool buffers. Each test adds nodes, sets
 * their state directly and calls process by hand in source-then-sink order, so a modulating node's
 * output is written before the node reading it runs. Results are read straight from the graph's
 * pool through the output port's buffer index.
 */
#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "nodes/common/frame.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/utility.h"
#include "panels/node_gui.h"
#include "patch/node_data.h"

namespace vt {
namespace {

using test::WiredGraph;

TEST(SubpatchControls, KnobFollowsItsModulationInTravelSpace) {
    WiredGraph w;
    NodeId src = w.add(NodeType::SubpatchKnob), knob = w.add(NodeType::SubpatchKnob);
    w.node(src).stateAs<SubpatchKnob::State>().knob.value = 0.25f;
    auto& s = w.node(knob).stateAs<SubpatchKnob::State>();
    s.knob.value = 0.5f;
    s.min = 0;
    s.max = 1;
    Node& out = w.node(knob);
    // Every result below is read through this one pointer, so the test relies on the knob's output
    // buffer staying the same when its input is connected or disconnected.
    const float* y = w.g().pool.control(out.outputs[0].buffer);
    out.process(&out);
    // Unmodulated, the knob publishes its own value across the block.
    EXPECT_EQ(y[0], 0.5f);
    ASSERT_EQ(w.connect(src, 0, knob, 0), Error::None);
    // The source runs first so its 0.25 is in its output buffer when the knob reads it: 0.5 + 0.25
    // gives 0.75 in a 0..1 travel.
    w.node(src).process(&w.node(src));
    out.process(&out);
    EXPECT_FLOAT_EQ(y[block_size - 1], 0.75f);
    // With the source at 1 the sum is 1.5, which the test expects held to the top of the 0..1
    // range, so the output reads 1.
    w.node(src).stateAs<SubpatchKnob::State>().knob.value = 1;
    w.node(src).process(&w.node(src));
    out.process(&out);
    EXPECT_FLOAT_EQ(y[0], 1.0f);
    // Unmodulated, a value outside the range passes unclamped.
    ASSERT_EQ(w.disconnect(src, 0, knob, 0), Error::None);
    s.knob.value = 3;
    out.process(&out);
    EXPECT_EQ(y[0], 3.0f);
    // What a save keeps is the knob's own value.
    const NodeData saved = snapshotNodeData(out);
    EXPECT_EQ(*SubpatchKnob::spec.field("value")->in<float>(saved.record.get()), 3.0f);
}

TEST(SubpatchControls, IntKnobAndButton) {
    WiredGraph w;
    NodeId src = w.add(NodeType::SubpatchIntKnob), ik = w.add(NodeType::SubpatchIntKnob);
    NodeId button = w.add(NodeType::SubpatchButton);
    w.node(src).stateAs<SubpatchIntKnob::State>().knob.value = 10;
    w.node(ik).stateAs<SubpatchIntKnob::State>().knob.value = 5;
    // The source publishes 10 and the knob holds 5, so the sum is 15; the test expects 12, the top
    // of the knob's range as it was created.
    ASSERT_EQ(w.connect(src, 0, ik, 0), Error::None);
    w.node(src).process(&w.node(src));
    w.node(ik).process(&w.node(ik));
    EXPECT_EQ(w.g().pool.integer(w.node(ik).outputs[0].buffer)[0], 12);
    // The button is set on, then off, and each time both the first and the last frame of its gate
    // output must match.
    for (uint8_t v : {1, 0}) {
        w.node(button).stateAs<SubpatchButton::State>().value = v;
        w.node(button).process(&w.node(button));
        const uint8_t* g = w.g().pool.gate(w.node(button).outputs[0].buffer);
        EXPECT_EQ(g[0], v);
        EXPECT_EQ(g[block_size - 1], v);
    }
}

// The knob's value and range come from the patch file, any 32-bit values:
// at either end, with the modulation at either end, the sum is clamped.
TEST(SubpatchControls, IntKnobAtTheEdgesOfItsSavedRangeIsClampedWhenModulated) {
    struct Case {
        int32_t value, min, max;
        int16_t mod;
        int16_t want;
    };
    // The first two cases hold the sum to a saved -12..12 range. The other three use the full
    // 32-bit range, so the 16-bit output decides: even INT32_MAX + INT16_MIN is far above 32767
    // and gives INT16_MAX.
    for (Case c : {Case{INT32_MAX, -12, 12, INT16_MAX, 12}, Case{INT32_MIN, -12, 12, INT16_MIN, -12},
                   Case{INT32_MAX, INT32_MIN, INT32_MAX, INT16_MAX, INT16_MAX},
                   Case{INT32_MIN, INT32_MIN, INT32_MAX, INT16_MIN, INT16_MIN},
                   Case{INT32_MAX, INT32_MIN, INT32_MAX, INT16_MIN, INT16_MAX}}) {
        SCOPED_TRACE(testing::Message() << c.value << " + " << c.mod << " in " << c.min << ".." << c.max);
        WiredGraph w;
        NodeId src = w.add(NodeType::SubpatchIntKnob), ik = w.add(NodeType::SubpatchIntKnob);
        w.node(src).stateAs<SubpatchIntKnob::State>().knob.value = c.mod;  // unmodulated: passed as it is
        auto& s = w.node(ik).stateAs<SubpatchIntKnob::State>();
        s.knob.value = c.value;
        s.min = c.min;
        s.max = c.max;
        ASSERT_EQ(w.connect(src, 0, ik, 0), Error::None);
        w.node(src).process(&w.node(src));
        w.node(ik).process(&w.node(ik));
        const int16_t* y = w.g().pool.integer(w.node(ik).outputs[0].buffer);
        EXPECT_EQ(y[0], c.want);
        // The last integer entry is checked too, so the clamp must hold for the whole block, not
        // just its start.
        EXPECT_EQ(y[integerEntries() - 1], c.want);
    }
}

TEST(SubpatchBoundary, PassesNotesThroughAndClearsWhenUnconnected) {
    WiredGraph w;
    NodeId src = w.add(NodeType::SubpatchInput), pass = w.add(NodeType::SubpatchInput);
    // The source's output is turned into a Note port and given a freshly allocated note buffer,
    // since the test needs a note list to pass through.
    Port& note_out = w.node(src).outputs[0];
    note_out.kind = PortKind::Note;
    note_out.buffer = *allocPortBuffer(w.g().pool, note_out.kind);
    NoteBuffer& in = w.g().pool.notes(note_out.buffer);
    in.count = 32;
    // Thirty-two events with notes 40 to 71, so the last one passed must read 71.
    for (uint8_t i = 0; i < 32; ++i) in.events[i] = NoteEvent{i, 0, static_cast<uint8_t>(40 + i), 100, 0};
    ASSERT_EQ(w.connect(src, 0, pass, 0), Error::None);
    Node& p = w.node(pass);
    p.process(&p);
    NoteBuffer& out = w.g().pool.notes(p.outputs[0].buffer);
    EXPECT_EQ(out.count, 32);
    EXPECT_EQ(out.events[31].note, 71);
    ASSERT_EQ(w.disconnect(src, 0, pass, 0), Error::None);
    EXPECT_EQ(p.outputs[0].kind, PortKind::Note);  // the kind stays
    p.process(&p);
    // The same output buffer is still in use after the disconnect, and the next process leaves it
    // with no events.
    EXPECT_EQ(out.count, 0);
}

TEST(FeedbackNode, LoopRunsOneBlockLate) {
    WiredGraph w;
    NodeId fb = w.add(NodeType::Feedback), pass = w.add(NodeType::SubpatchInput);
    ASSERT_EQ(w.connect(fb, 0, pass, 0), Error::None);
    // Connecting the pass node back into the feedback node closes a cycle, and both connects must
    // succeed.
    ASSERT_EQ(w.connect(pass, 0, fb, 0), Error::None);
    AudioBuffer& loop = w.g().pool.audio(w.node(pass).outputs[0].buffer);
    // Writing into the pass node's output plays the part of its previous block, so the feedback
    // output shows a value one block old.
    loop.left[0] = 0.5f;  // what the pass node wrote last block
    Node& f = w.node(fb);
    f.process(&f);
    EXPECT_EQ(w.g().pool.audio(f.outputs[0].buffer).left[0], 0.5f);
    EXPECT_TRUE(f.flags & kBreaksLoop);
}

TEST(TextNoteNode, BoxFollowsTheSavedSizeAtLeastFourCells) {
    WiredGraph w;
    NodeId id = w.add(NodeType::TextNote);
    Node& n = w.node(id);
    auto& s = n.stateAs<TextNote::State>();
    // A saved size of 2 by 3 is raised to 4 in each direction; a width of 12 is then taken as it
    // is.
    s.note_width = 2;
    s.note_height = 3;
    NodeGUI gui;
    ASSERT_NE(n.gui_ports, nullptr);
    n.gui_ports(&gui, &n);
    EXPECT_EQ(gui.width, 4);
    EXPECT_EQ(gui.height, 4);
    s.note_width = 12;
    n.gui_ports(&gui, &n);
    EXPECT_EQ(gui.width, 12);
}

}  // namespace
}  // namespace vt
