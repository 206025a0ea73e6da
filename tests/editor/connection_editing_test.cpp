/*
 * Tests for cable and node edits made from the UI, run on an EditBench. Each test calls an editor
 * function, which queues commands and writes undo records, then calls b.drain() before checking
 * the results. Three views must agree after each step: the engine graph (inGraph), the editor's
 * cable list (inList, connections) and the undo history. Undo and redo are global calls, and their
 * effects also need a drain before the checks. Full command rings and a freed history check that a
 * failed step leaves all three views as they were.
 */
#include "editor/connection_editing.h"

#include <gtest/gtest.h>

#include "edit_test_support.h"
#include "nodes/control/subpatch.h"

namespace vt {
namespace {

using test::EditBench;

// Three cables leave one output port, and disconnecting the port writes one Disconnect record per
// cable rather than one record for all three.
TEST(DisconnectAtPort, EachCableIsItsOwnRecordAndUndoRestoresThem) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain);
    NodeId dst[3];
    for (NodeId& d : dst) {
        d = b.add(NodeType::Gain);
        b.wire(src, 0, d, 0);
    }
    disconnectPortFromUi(b.editor, {src, 0, true});
    b.drain();
    EXPECT_EQ(b.history().undo_list.size(), 3u);
    EXPECT_TRUE(b.editor.connections.empty());
    for (NodeId d : dst) EXPECT_FALSE(b.inGraph(src, 0, d, 0));

    // Each undo brings back exactly one cable, so after the n-th undo and drain the list holds n
    // connections.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(undo(), Error::None);
        b.drain();
        EXPECT_EQ(b.editor.connections.size(), size_t(n));
    }
    for (NodeId d : dst) {
        EXPECT_TRUE(b.inGraph(src, 0, d, 0));
        EXPECT_TRUE(b.inList(src, 0, d, 0));
    }
}

TEST(ConnectFromUi, SameSidesAndUnresolvedContainerPortsMakeNothing) {
    EditBench b;
    const NodeId a = b.add(NodeType::Gain), c = b.add(NodeType::Gain);
    const NodeId box = b.add(NodeType::SubpatchContainer);
    auto& st = b.wg.node(box).stateAs<SubpatchContainer::State>();
    st.subpatch_id = 1;
    st.num_inputs = 1;
    // Stderr is captured to show these refusals are silent: no error print, no record, no list
    // entry and no queued command.
    testing::internal::CaptureStderr();
    connectPortsFromUi(b.editor, {a, 0, true}, {c, 0, true});
    connectPortsFromUi(b.editor, {a, 0, false}, {c, 0, false});
    // The container's subpatch 1 holds no SubpatchInput, so its input 0 resolves to nothing and
    // the cable is dropped before anything is queued.
    connectPortsFromUi(b.editor, {a, 0, true}, {box, 0, false});  // no SubpatchInput behind "In" 0
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(b.editor.connections.empty());
    EXPECT_TRUE(b.history().undo_list.empty());
    EXPECT_TRUE(b.g().command_ring->empty());
}

TEST(ConnectFromUi, RefusedCableLeavesTheListAfterTheDrainConverterSplitsIt) {
    EditBench b;
    const NodeId a = b.add(NodeType::Gain), c = b.add(NodeType::Gain);
    // Gain has no input 9, yet the editor lists the cable and records it before the engine
    // answers; the drain's refusal removes the list entry but leaves the record.
    connectPortsFromUi(b.editor, {a, 0, true}, {c, 9, false});  // no such input
    EXPECT_TRUE(b.inList(a, 0, c, 9));
    b.drain();
    EXPECT_TRUE(b.editor.connections.empty());
    EXPECT_EQ(b.history().undo_list.size(), 1u);  // the record stays

    // Feedback output into a SubpatchKnob input: after the drain, the record's inserted field
    // names a converter node, and the one cable shows as two, fb to conv and conv to knob.
    const NodeId fb = b.add(NodeType::Feedback), knob = b.add(NodeType::SubpatchKnob);
    connectPortsFromUi(b.editor, {fb, 0, true}, {knob, 0, false});
    b.drain();
    const NodeId conv = b.history().undo_list.back().inserted;
    ASSERT_NE(conv, 0);
    EXPECT_EQ(b.editor.connections.size(), 2u);
    EXPECT_TRUE(b.inList(fb, 0, conv, 0));
    EXPECT_TRUE(b.inList(conv, 0, knob, 0));
}

// A container port leads to the inner node the container's refresh numbered
// for it: a boundary node by its port index, a knob, slider or integer knob
// by its modulation port index (a button or a switch has none).
TEST(ContainerPorts, ResolveToTheInnerNodeNumberedForThePort) {
    EditBench b;
    const NodeId box = b.add(NodeType::SubpatchContainer);
    auto& st = b.wg.node(box).stateAs<SubpatchContainer::State>();
    st.subpatch_id = 4;
    st.num_inputs = 1;
    st.num_outputs = 1;
    // Places a boundary node inside subpatch 4 and gives it container_port_index directly, as the
    // container's refresh would.
    auto boundary = [&](NodeType t, uint8_t index) {
        const NodeId id = b.add(t, 0, 0, 4);
        auto& s = b.wg.node(id).stateAs<SubpatchPortState>();
        s.subpatch_id = 4;
        s.container_port_index = index;
        return id;
    };
    // Only node types for which containerModPortOf yields an index get a mod port number, so the
    // button below keeps none.
    auto control = [&](NodeType t, uint16_t subpatch, uint8_t mod_port) {
        const NodeId id = b.add(t, 0, 0, subpatch);
        *subpatchIdOf(b.wg.node(id)) = subpatch;
        if (uint8_t* index = containerModPortOf(b.wg.node(id)).index) *index = mod_port;
        return id;
    };
    const NodeId in = boundary(NodeType::SubpatchInput, 0);
    const NodeId out = boundary(NodeType::SubpatchOutput, 1);
    control(NodeType::SubpatchButton, 4, 0);
    const NodeId ik = control(NodeType::SubpatchIntKnob, 4, 3);  // numbered after the knob, made before it
    const NodeId knob = control(NodeType::SubpatchKnob, 4, 2);
    // This knob has the same mod port 2 but lives in subpatch 9, so port 2 of the box must still
    // find the subpatch-4 knob.
    control(NodeType::SubpatchKnob, 9, 2);  // another subpatch's
    const Graph& g = b.g();
    EXPECT_EQ(resolveContainerPort(g, box, 0, false), in);
    EXPECT_EQ(resolveContainerPort(g, box, 1, true), out);
    EXPECT_EQ(resolveContainerPort(g, box, 2, false), knob);
    EXPECT_EQ(resolveContainerPort(g, box, 3, false), ik);
    // No inner node carries index 4, so the lookup gives nullopt rather than a nearby node.
    EXPECT_EQ(resolveContainerPort(g, box, 4, false), std::nullopt);
    EXPECT_EQ(resolveContainerPort(g, in, 0, false), std::nullopt);  // not a container

    // The panels reach the same lookup through the services.
    const PanelServices& s = b.editor.panel.services;
    EXPECT_EQ(s.resolve_container_port(s.ctx, box, 2, false), knob);

    // containerOfSubpatch depends on this refresh; subpatch 9 has no container, so it yields
    // nullopt.
    refreshSubpatchContainers(b.editor);
    EXPECT_EQ(containerOfSubpatch(b.editor, 4), box);
    EXPECT_EQ(containerOfSubpatch(b.editor, 9), std::nullopt);
}

TEST(Attenuverter, ShiftClickIsOneGroupAndOneUndoRestoresTheCable) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::Gain, 20, 0);
    b.wire(src, 0, dst, 0);
    // The world mouse point places the new node: 104 becomes grid 10 and -35 becomes grid -4, as
    // the checks below show.
    ui_input.mouse_world_x = 104.f;
    ui_input.mouse_world_y = -35.f;
    insertAttenuverter(b.editor, {src, dst, 0, 0});
    b.drain();

    ASSERT_EQ(b.history().undo_list.size(), 1u);
    const EditorAction& group = b.history().undo_list[0];
    ASSERT_EQ(group.kind, EditorActionKind::Group);
    // Child 1 of the group carries the new attenuverter's id and grid position.
    ASSERT_EQ(group.children.size(), 4u);
    const NodeId att = group.children[1].node_id;
    ASSERT_TRUE(b.live(att));
    EXPECT_EQ(b.g().node_slots[att].node_type, NodeType::Attenuverter);
    EXPECT_EQ(group.children[1].grid_x, 10);
    EXPECT_EQ(group.children[1].grid_y, -4);  // -3.5 rounds away from zero
    EXPECT_TRUE(b.editor.gui_nodes.contains(att));
    EXPECT_FALSE(b.inGraph(src, 0, dst, 0));
    EXPECT_TRUE(b.inGraph(src, 0, att, 0));
    EXPECT_TRUE(b.inGraph(att, 0, dst, 0));
    EXPECT_EQ(b.editor.connections.size(), 2u);

    // A single undo reverts the whole group: the node and its GUI entry go, and the original cable
    // returns.
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_FALSE(b.live(att));
    EXPECT_FALSE(b.editor.gui_nodes.contains(att));
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
    ASSERT_EQ(b.editor.connections.size(), 1u);
    EXPECT_TRUE(b.inList(src, 0, dst, 0));
}

TEST(Attenuverter, FullRingCutsNothing) {
    EditBench b;
    const NodeId src = b.add(NodeType::Gain), dst = b.add(NodeType::Gain);
    b.wire(src, 0, dst, 0);
    // The ring is filled so that the insert's first command, the disconnect, is refused; the error
    // is printed and nothing changes.
    b.fillRing(3);
    const uint16_t next = nextNodeId(b.g());
    testing::internal::CaptureStderr();
    insertAttenuverter(b.editor, {src, dst, 0, 0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: Failed to disconnect edge for attenuverter insert: error.CommandRingFull\n");
    EXPECT_TRUE(b.history().undo_list.empty());
    EXPECT_TRUE(b.inList(src, 0, dst, 0));
    // An unchanged nextNodeId shows that no node id was used up by the failed insert.
    EXPECT_EQ(nextNodeId(b.g()), next);
    b.drain();
    EXPECT_TRUE(b.inGraph(src, 0, dst, 0));
}

TEST(ModPort, ServiceRecordsOneDisconnectPerCable) {
    EditBench b;
    const NodeId lfo = b.add(NodeType::LFO), gain = b.add(NodeType::Gain), other = b.add(NodeType::Gain);
    // The Gain's last input is used as its modulation port.
    const uint8_t mod = static_cast<uint8_t>(b.wg.node(gain).inputs.size() - 1);
    b.wire(lfo, 0, gain, mod);
    // This entry exists only in the list and is not wired in the graph, so gain's mod port shows
    // two cables to disconnect.
    b.editor.connections.push_back({other, gain, 0, mod});  // a second cable the list still shows
    b.wire(lfo, 0, other, mod);  // another node's port, kept

    // Without a history the cables stay and each one is reported.
    freeUndoHistory();
    testing::internal::CaptureStderr();
    disconnectModPort(b.editor, gain, mod);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: Failed to disconnect mod port: error.NotInitialized\n"
              "error: Failed to disconnect mod port: error.NotInitialized\n");
    EXPECT_EQ(b.editor.connections.size(), 3u);
    EXPECT_TRUE(b.g().command_ring->empty());

    // With the history back, the service call writes one Disconnect per cable into gain. The
    // lfo-to-other cable ends at another node and stays, leaving one list entry.
    initEditHistory(b.editor);
    const PanelServices& s = b.editor.panel.services;
    s.disconnect_mod_port(s.ctx, gain, mod);
    b.drain();
    ASSERT_EQ(b.history().undo_list.size(), 2u);
    for (const EditorAction& a : b.history().undo_list) {
        EXPECT_EQ(a.kind, EditorActionKind::Disconnect);
        EXPECT_EQ(a.target, gain);
        EXPECT_EQ(a.target_port, mod);
    }
    EXPECT_FALSE(b.inGraph(lfo, 0, gain, mod));
    EXPECT_TRUE(b.inGraph(lfo, 0, other, mod));
    EXPECT_EQ(b.editor.connections.size(), 1u);
}

TEST(DeleteSelection, ConnectedNodesComeBackWithTheCablesBetweenThem) {
    EditBench b;
    const NodeId in = b.add(NodeType::Gain), a = b.add(NodeType::Gain, 10, 5), c = b.add(NodeType::Gain, 20, 5);
    const NodeId out = b.add(NodeType::AudioOutput);
    b.wire(in, 0, a, 0);
    b.wire(a, 0, c, 0);
    b.wire(c, 0, out, 0);
    // Both selected nodes are wired to each other and to unselected neighbours, so the cables at
    // both ends and between them must come back on undo.
    b.editor.selection = {a, c};
    deleteSelection(b.editor);
    b.drain();
    EXPECT_TRUE(b.editor.selection.empty());
    ASSERT_EQ(b.history().undo_list.size(), 1u);
    EXPECT_EQ(b.history().undo_list[0].kind, EditorActionKind::Group);
    EXPECT_FALSE(b.live(a));
    EXPECT_FALSE(b.live(c));
    EXPECT_TRUE(b.editor.connections.empty());

    ASSERT_EQ(undo(), Error::None);
    b.drain();
    // After the undo the group sits in redo_list, and the re-created nodes are read from its
    // children instead of reusing a and c.
    const auto& children = b.history().redo_list[0].children;
    const NodeId a2 = children[0].node_id, c2 = children[1].node_id;
    ASSERT_TRUE(b.live(a2));
    ASSERT_TRUE(b.live(c2));
    EXPECT_EQ(b.editor.gui_nodes[a2].x, 10);
    for (auto [s, t] : {std::pair{in, a2}, {a2, c2}, {c2, out}}) {
        EXPECT_TRUE(b.inGraph(s, 0, t, 0)) << s << "->" << t;
        EXPECT_TRUE(b.inList(s, 0, t, 0)) << s << "->" << t;
    }
    EXPECT_EQ(b.editor.connections.size(), 3u);

    // Redo deletes the re-created nodes again, along with all three of their cables.
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    EXPECT_FALSE(b.live(a2));
    EXPECT_FALSE(b.live(c2));
    EXPECT_TRUE(b.editor.connections.empty());
}

TEST(DeleteSelection, ContainerIsRemovedAsOneStepAndThePauseIsLeftAlone) {
    // The test runs both paused and unpaused; deletion must leave the pause flag as it found it
    // and editing at 0.
    for (uint8_t paused : {0, 1}) {
        EditBench b;
        b.g().paused = paused;
        const NodeId box = b.add(NodeType::SubpatchContainer);
        b.wg.node(box).stateAs<SubpatchContainer::State>().subpatch_id = 2;
        // The subpatch is registered so that the test can see the deletion drop its entry.
        b.editor.subpatch_entries[2] = SubpatchEntry{2, 0, "inner", 5};
        const NodeId inner = b.add(NodeType::Gain, 0, 0, 2), plain = b.add(NodeType::Gain);
        const NodeId keep = b.add(NodeType::Gain);
        // keep is outside the subpatch but wired into inner, so its cable goes while the node
        // itself survives.
        b.wire(keep, 0, inner, 0);
        b.editor.selection = {box, plain};
        deleteSelection(b.editor);
        EXPECT_EQ(b.g().paused, paused);
        EXPECT_EQ(b.g().editing, 0);
        EXPECT_FALSE(b.live(box));
        EXPECT_FALSE(b.live(inner));
        EXPECT_FALSE(b.live(plain));
        EXPECT_TRUE(b.live(keep));
        EXPECT_FALSE(b.editor.subpatch_entries.contains(2));
        EXPECT_TRUE(b.editor.connections.empty());
        ASSERT_EQ(b.history().undo_list.size(), 1u);
        // The container, its contents and the plain node go as one RemoveNodes record, not a
        // group, and nothing is left queued even without a drain.
        EXPECT_EQ(b.history().undo_list[0].kind, EditorActionKind::RemoveNodes);
        EXPECT_TRUE(b.g().command_ring->empty());
    }
}

TEST(EngineRemoveNode, FullRingKeepsTheBox) {
    EditBench b;
    const NodeId a = b.add(NodeType::Gain), c = b.add(NodeType::Gain);
    b.wire(a, 0, c, 0);
    // With the ring full, engineRemoveNode returns CommandRingFull, and the editor keeps both the
    // node's GUI and its cable entry.
    b.fillRing();
    EXPECT_EQ(engineRemoveNode(b.editor, a), Error::CommandRingFull);
    EXPECT_TRUE(b.editor.gui_nodes.contains(a));
    EXPECT_TRUE(b.inList(a, 0, c, 0));
}

TEST(EditorServices, SubpatchNameLookup) {
    EditBench b;
    b.editor.subpatch_entries[3] = SubpatchEntry{3, 0, "drums", 5};
    const PanelServices& s = b.editor.panel.services;
    EXPECT_EQ(s.subpatch_name(s.ctx, 3), "drums");
    // An unknown subpatch id yields an empty name rather than a failure.
    EXPECT_EQ(s.subpatch_name(s.ctx, 7), "");
}

}  // namespace
}  // namespace vt
