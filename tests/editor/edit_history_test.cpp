#include "editor/edit_history.h"

#include <gtest/gtest.h>

#include "edit_test_support.h"
#include "engine/status_log.h"
#include "nodes/audio/filters.h"
#include "nodes/audio/oscillators.h"

namespace vt {
namespace {

using test::EditBench;

TEST(EditHistory, KeepsTheNewestHundredRecords) {
    EditBench b;
    for (uint16_t i = 1; i <= 101; ++i) ASSERT_EQ(undoPush(EditorAction::disconnect(i, 0, 0, 0)), Error::None);
    ASSERT_EQ(b.history().undo_list.size(), 100u);
    EXPECT_EQ(b.history().undo_list.front().source, 2);  // the first edit can no longer be undone
    EXPECT_EQ(b.history().undo_list.back().source, 101);
}

TEST(EditHistory, EmptyListsAndNoHistoryAreReported) {
    EditBench b;
    EXPECT_EQ(undo(), Error::NothingToUndo);
    EXPECT_EQ(redo(), Error::NothingToRedo);
    EXPECT_STREQ(errorName(Error::NothingToUndo), "NothingToUndo");
    freeUndoHistory();
    EXPECT_EQ(undo(), Error::NotInitialized);
    EXPECT_EQ(redo(), Error::NotInitialized);
    EXPECT_EQ(undoPush(EditorAction::disconnect(1, 2, 0, 0)), Error::NotInitialized);
}

TEST(EditHistory, ANewEditAfterUndoEmptiesTheRedoList) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::AudioOutput);
    connectPortsFromUi(b.editor, {src, 0, true}, {dst, 0, false});
    b.drain();
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_EQ(b.history().redo_list.size(), 1u);
    EXPECT_FALSE(b.inGraph(src, 0, dst, 0));
    connectPortsFromUi(b.editor, {dst, 0, false}, {src, 0, true});  // dragged the other way round
    b.drain();
    EXPECT_TRUE(b.history().redo_list.empty());
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
    EXPECT_EQ(redo(), Error::NothingToRedo);
}

// A redo re-creates a node under a new id; the later record that named the
// old id still reaches it.
TEST(EditHistory, RedoneNodeKeepsLaterRecordsValid) {
    EditBench b;
    const NodeId out = b.add(NodeType::AudioOutput, 40, 40);
    EditorAction add = EditorAction::addNode(3, 4, NodeType::Gain, 0, 0);
    ASSERT_EQ(applyAction(add), Error::None);
    const NodeId first = add.node_id;
    ASSERT_EQ(undoPush(std::move(add)), Error::None);
    b.drain();
    ASSERT_TRUE(b.live(first));
    ASSERT_TRUE(b.editor.gui_nodes.contains(first));
    EXPECT_EQ(b.editor.gui_nodes[first].x, 3);

    connectPortsFromUi(b.editor, {first, 0, true}, {out, 0, false});
    b.drain();
    ASSERT_TRUE(b.inGraph(first, 0, out, 0));

    ASSERT_EQ(undo(), Error::None);  // the cable
    ASSERT_EQ(undo(), Error::None);  // the node
    b.drain();
    EXPECT_FALSE(b.live(first));
    EXPECT_TRUE(b.editor.connections.empty());

    ASSERT_EQ(redo(), Error::None);
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    const NodeId again = b.history().undo_list[0].node_id;
    EXPECT_NE(again, first);
    EXPECT_TRUE(b.live(again));
    EXPECT_TRUE(b.inGraph(again, 0, out, 0));
    EXPECT_TRUE(b.inList(again, 0, out, 0));
    EXPECT_EQ(b.editor.connections.size(), 1u);
}

TEST(EditHistory, FullCommandRingSendsAndRecordsNothing) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::AudioOutput);
    connectPortsFromUi(b.editor, {src, 0, true}, {dst, 0, false});
    b.drain();
    ASSERT_EQ(b.history().undo_list.size(), 1u);

    b.fillRing();
    const uint64_t lines = statusLog().next.load();
    testing::internal::CaptureStderr();
    EXPECT_EQ(undo(), Error::CommandRingFull);
    disconnectPortFromUi(b.editor, {src, 0, true});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "error: Failed to disconnect ports: error.CommandRingFull\n");
    EXPECT_GE(statusLog().next.load(), lines + 2);
    EXPECT_EQ(statusLogLines(statusLog()).back(), "Graph command ring full: edit not sent");

    // Nothing counts as done: the record is still undoable and the cable is
    // still listed.
    EXPECT_EQ(b.history().undo_list.size(), 1u);
    EXPECT_TRUE(b.history().redo_list.empty());
    EXPECT_TRUE(b.inList(src, 0, dst, 0));
    b.drain();
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
    EXPECT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_FALSE(b.inGraph(src, 0, dst, 0));
}

TEST(EditHistory, ConverterReplyIsRecordedInTheNewestMatchingConnect) {
    EditBench b;
    const NodeId fb = b.add(NodeType::Feedback), knob = b.add(NodeType::SubpatchKnob);
    connectPortsFromUi(b.editor, {fb, 0, true}, {knob, 0, false});
    b.drain();
    const NodeId conv = b.history().undo_list.back().inserted;
    ASSERT_NE(conv, 0);
    ASSERT_TRUE(b.live(conv));
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_FALSE(b.live(conv));
    EXPECT_TRUE(b.editor.connections.empty());
    EXPECT_EQ(b.history().redo_list.back().inserted, 0);
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    const NodeId conv2 = b.history().undo_list.back().inserted;
    EXPECT_NE(conv2, 0);
    EXPECT_NE(conv2, conv);
    EXPECT_EQ(b.editor.connections.size(), 2u);
}

// The only live node of a type (the history re-creates nodes under new ids).
NodeId liveOfType(EditBench& b, NodeType t) {
    NodeId found = 0;
    for (NodeId id = 1; id < nextNodeId(b.g()) && id < kMaxNodes; ++id) {
        if (b.g().node_slots[id].id != id || b.g().node_slots[id].node_type != t) continue;
        EXPECT_EQ(found, 0) << "more than one " << nodeTypeName(t);
        found = id;
    }
    return found;
}

// Settings are not edits of the history, but a node the history brings back
// has the settings it had when it went.
TEST(EditHistory, RecreatedNodesKeepTheirSettings) {
    EditBench b;
    const NodeId filter = b.add(NodeType::LowpassFilter, 5, 5);
    b.wg.node(filter).stateAs<LowpassFilter::State>().cutoff.value = 20000;
    b.editor.selection = {filter};
    deleteSelection(b.editor);
    b.drain();
    ASSERT_FALSE(b.live(filter));
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    const NodeId back = liveOfType(b, NodeType::LowpassFilter);
    ASSERT_NE(back, 0);
    EXPECT_EQ(b.wg.node(back).stateAs<LowpassFilter::State>().cutoff.value, 20000);
    EXPECT_TRUE(b.editor.gui_nodes.contains(back));

    // An added oscillator set to Saw after it was added, then its add undone
    // and redone, twice.
    EditorAction add = EditorAction::addNode(9, 9, NodeType::WaveformOsc, 0, 0);
    ASSERT_EQ(applyAction(add), Error::None);
    ASSERT_EQ(undoPush(std::move(add)), Error::None);
    b.drain();
    const NodeId osc = liveOfType(b, NodeType::WaveformOsc);
    ASSERT_NE(osc, 0);
    b.wg.node(osc).stateAs<WaveformOsc::State>().waveform = kSaw;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(undo(), Error::None);
        b.drain();
        EXPECT_EQ(liveOfType(b, NodeType::WaveformOsc), 0);
        ASSERT_EQ(redo(), Error::None);
        b.drain();
        const NodeId again = liveOfType(b, NodeType::WaveformOsc);
        ASSERT_NE(again, 0);
        EXPECT_EQ(b.wg.node(again).stateAs<WaveformOsc::State>().waveform, kSaw) << "round " << round;
    }
}

// A converter deleted together with its source and brought back by an undo is
// the one the Connect record that put it in takes out again.
TEST(EditHistory, RecreatedConverterIsTakenOutByItsConnect) {
    EditBench b;
    const NodeId lfo = b.add(NodeType::LFO, 0, 0), mixer = b.add(NodeType::Mixer, 20, 0);
    connectPortsFromUi(b.editor, {lfo, 0, true}, {mixer, 0, false});
    b.drain();
    const NodeId conv = b.history().undo_list.back().inserted;
    ASSERT_NE(conv, 0);
    b.editor.selection = {lfo, conv};
    deleteSelection(b.editor);
    b.drain();
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    auto only = [&](std::vector<NodeType> types) {
        std::vector<NodeType> live;
        for (NodeId id = 1; id < nextNodeId(b.g()); ++id)
            if (b.live(id)) live.push_back(b.g().node_slots[id].node_type);
        std::ranges::sort(live);
        std::ranges::sort(types);
        return live == types;
    };
    EXPECT_TRUE(only({NodeType::Mixer}));
    ASSERT_EQ(undo(), Error::None);  // the delete
    ASSERT_EQ(undo(), Error::None);  // the cable
    b.drain();
    EXPECT_TRUE(only({NodeType::LFO, NodeType::Mixer}));
    EXPECT_TRUE(b.editor.connections.empty());
    ASSERT_EQ(redo(), Error::None);  // the cable: a new converter
    b.drain();
    ASSERT_EQ(redo(), Error::None);  // the delete takes it out with the LFO
    b.drain();
    EXPECT_TRUE(only({NodeType::Mixer}));
    EXPECT_TRUE(b.editor.connections.empty());
    EXPECT_EQ(b.engine_log.find("No matching connection"), std::string::npos) << b.engine_log;
}

// A cable dragged again between the same ports is refused (the input is
// taken); undoing that drag leaves the first cable alone.
TEST(EditHistory, UndoingARefusedCableKeepsTheCableBeforeIt) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::AudioOutput);
    for (int i = 0; i < 2; ++i) {
        connectPortsFromUi(b.editor, {src, 0, true}, {dst, 0, false});
        b.drain();
    }
    ASSERT_EQ(b.history().undo_list.size(), 2u);
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
    EXPECT_TRUE(b.inList(src, 0, dst, 0));
    ASSERT_EQ(redo(), Error::None);  // refused again
    b.drain();
    ASSERT_EQ(undo(), Error::None);
    ASSERT_EQ(undo(), Error::None);  // the first drag
    b.drain();
    EXPECT_FALSE(b.inGraph(src, 0, dst, 0));
    EXPECT_TRUE(b.editor.connections.empty());
}

// Ctrl+Z before the engine's answer to a cable was read: the converter the
// engine put in goes when the answer comes, and a redo's converter stands for
// it.
TEST(EditHistory, ConverterOfACableUndoneBeforeTheAnswerIsTakenOut) {
    EditBench b;
    const NodeId lfo = b.add(NodeType::LFO), mixer = b.add(NodeType::Mixer, 20, 0);
    connectPortsFromUi(b.editor, {lfo, 0, true}, {mixer, 0, false});
    ASSERT_EQ(undo(), Error::None);
    b.drain();  // the answer, with the converter
    b.drain();  // what taking it out sent
    EXPECT_EQ(liveOfType(b, NodeType::ControlToAudio), 0);
    EXPECT_TRUE(b.editor.connections.empty());
    EXPECT_TRUE(b.history().redo_list.back().removed_converter != 0);
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    EXPECT_NE(liveOfType(b, NodeType::ControlToAudio), 0);
    EXPECT_EQ(b.editor.connections.size(), 2u);
}

// Ctrl+Z and Ctrl+Y on a cable before the engine answered the undo's
// disconnect: the answer does not take the redone cable off the list.
TEST(EditHistory, AnswerToAnUndoneCableKeepsTheRedoneOne) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::AudioOutput);
    connectPortsFromUi(b.editor, {src, 0, true}, {dst, 0, false});
    b.drain();
    ASSERT_EQ(undo(), Error::None);
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
    EXPECT_TRUE(b.inList(src, 0, dst, 0));
}

}  // namespace
}  // namespace vt
