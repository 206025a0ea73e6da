// Grouping into subpatches, moving between levels, container boxes, removal,
// subpatch files and the clipboard, on an editor over a graph of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "edit_test_support.h"
#include "editor/clipboard.h"
#include "editor/patch_files.h"
#include "editor/subpatch_creation.h"
#include "editor/subpatch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/block.h"
#include "engine/fifo_support.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/samplers.h"
#include "nodes/common/wav_files.h"
#include "patch/document.h"
#include "patch/snapshot.h"
#include "panels/widget_dispatch.h"
#include "render/glyph_cache.h"
#include "render/render_test_support.h"
#include "nodes/control/subpatch.h"

namespace vt::test {
namespace {

// A bench with an editor over a graph of its own. Its stderr is captured from construction to
// destruction, so the logging that grouping and loading do stays out of the test output. Its
// helpers read the editor's boxes and the graph's slots directly, and add no state of their own.
struct Subpatches : EditBench {
    Subpatches() {
        // The capture stays open for the bench's whole life. A test that wants to read a log calls
        // GetCapturedStderr and then CaptureStderr again, so the destructor still has an open
        // capture to end.
        testing::internal::CaptureStderr();
        // The transport runs so that blocks can be rendered.
        g().paused = 0;
    }
    // Ends the capture opened in the constructor and drops its text. A test that read the log in
    // between must have reopened the capture first.
    ~Subpatches() { testing::internal::GetCapturedStderr(); }

    // Ids of the boxes whose level is `sub`, where level 0 is the top level. Only nodes that have
    // a box in editor.gui_nodes count, and they come in that map's iteration order.
    std::vector<NodeId> inside(uint16_t sub) {
        std::vector<NodeId> ids;
        for (const auto& [id, gui] : editor.gui_nodes)
            if (gui.subpatch_id == sub) ids.push_back(id);
        return ids;
    }
    // Scans slots 1 to kMaxNodes - 1. A slot is live when its stored id equals its index, as the
    // emptiness checks below also assume. Results are in ascending id order, which is what lets
    // later tests pick the first or second node of a type.
    std::vector<NodeId> ofType(NodeType t) {
        std::vector<NodeId> ids;
        for (NodeId id = 1; id < kMaxNodes; ++id)
            if (g().node_slots[id].id == id && g().node_slots[id].node_type == t) ids.push_back(id);
        return ids;
    }
    // The box of the project's only container; null when there is not just one.
    const NodeGUI* onlyContainerBox() {
        // Containers counted over the whole graph, on every level, not only the shown one.
        const std::vector<NodeId> containers = ofType(NodeType::SubpatchContainer);
        return containers.size() == 1 ? &editor.gui_nodes.at(containers[0]) : nullptr;
    }
    // Reads the slot's state as a boundary node's state. The tests call it only on SubpatchInput
    // and SubpatchOutput nodes.
    SubpatchPortState& boundary(NodeId id) { return g().node_slots[id].stateAs<SubpatchPortState>(); }
    // Grouping goes through the selection, as the user's Ctrl+G does. On success the editor is
    // left inside the new level.
    Error group(std::initializer_list<NodeId> ids) {
        editor.selection = ids;
        return createSubpatch(editor);
    }
    // Left channel of output 0 of `id` over `blocks` blocks.
    std::vector<float> render(NodeId id, int blocks) {
        // Each processBlock runs the whole graph once, so the buffer read after it holds that
        // block's output. The run needs the unpaused transport the constructor sets. EXPECT rather
        // than ASSERT lets a failed block still return the samples gathered so far.
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            EXPECT_EQ(processBlock(g()), Error::None);
            const Port& p = g().node_slots[id].outputs[0];
            const auto left = g().pool.audio(p.buffer).left;
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }
};

// Declared ahead because tests above its definition build hand-made levels with it.
uint16_t makeSubpatch(Subpatches& b, std::vector<NodeType> inner, uint16_t parent = 0);

// Reads the whole file as raw bytes. A file that does not exist reads as an empty string, which
// the comparisons below rely on only after a successful save.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SubpatchGrouping, CrossingsGetBoundaryNodesWhereTheBoxesSay) {
    Subpatches b;
    // The oscillator feeds both Gains, and g1 also feeds a node outside. Grouping g1 and g2 thus
    // cuts two cables in and one cable out.
    const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0);
    const NodeId g1 = b.add(NodeType::Gain, 20, 10), g2 = b.add(NodeType::Gain, 22, 30);
    const NodeId out1 = b.add(NodeType::Gain, 50, 0);
    b.wire(osc, 0, g1, 0);
    b.wire(osc, 0, g2, 0);
    b.wire(g1, 0, out1, 0);
    ASSERT_EQ(b.group({g1, g2}), Error::None);

    const uint16_t sub = b.editor.current_subpatch;
    ASSERT_NE(sub, 0);
    // Only the first 8 bytes of the name are compared; the entry stores a length, not a
    // terminator.
    EXPECT_EQ(std::string(b.editor.subpatch_entries.at(sub).name, 8), "Subpatch");
    const auto ins = b.ofType(NodeType::SubpatchInput);
    const auto outs = b.ofType(NodeType::SubpatchOutput);
    ASSERT_EQ(ins.size(), 2u);
    ASSERT_EQ(outs.size(), 1u);
    // The boundary boxes are 5 x 5 cells: the inputs a free cell left of the
    // group from its lowest box up, a free cell between each two.
    const int32_t min_y = 10;
    // Worked numbers: the leftmost grouped box is at x 20, so each 5-wide input stands at x 20 - 5
    // - 1 = 14. The lowest grouped box is at y 10, so input k is at y 10 + 6k, giving 10 and 16:
    // five cells of box and one free.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(b.editor.gui_nodes.at(ins[k]).x, 20 - 5 - 1);
        EXPECT_EQ(b.editor.gui_nodes.at(ins[k]).y, min_y + 6 * static_cast<int32_t>(k));
        EXPECT_EQ(b.boundary(ins[k]).container_port_index, k);
        EXPECT_EQ(b.boundary(ins[k]).subpatch_id, sub);
    }
    // Container ports are numbered inputs first, so the single output takes number 2 after inputs
    // 0 and 1.
    EXPECT_EQ(b.boundary(outs[0]).container_port_index, 2);  // after the two inputs
    // g2 at x 22 is the rightmost grouped box. The output stands one free cell past its right
    // edge.
    EXPECT_EQ(b.editor.gui_nodes.at(outs[0]).x, 22 + b.editor.gui_nodes.at(g2).width + 1);
    // Which input carries the oscillator depends on the order of their ids, so either is accepted.
    EXPECT_TRUE(b.inGraph(osc, 0, ins[0], 0) || b.inGraph(osc, 0, ins[1], 0));
    EXPECT_FALSE(b.inGraph(osc, 0, g1, 0));
    EXPECT_TRUE(b.inGraph(g1, 0, outs[0], 0));
    EXPECT_TRUE(b.inGraph(outs[0], 0, out1, 0));

    // findContainer gives 0 when no container names the level.
    const NodeId container = findContainer(b.g(), sub);
    ASSERT_NE(container, 0);
    // The container stays on the top level while the grouped nodes move into the new one.
    EXPECT_EQ(b.editor.gui_nodes.at(container).subpatch_id, 0);
    EXPECT_EQ(b.editor.gui_nodes.at(g1).subpatch_id, sub);

    // Escape's way out: back at the level of the container, which now shows
    // its ports.
    leaveSubpatch(b.editor);
    EXPECT_EQ(b.editor.current_subpatch, 0);
    // After leaving, the container shows three ports, one per boundary node: two in and one out.
    EXPECT_EQ(b.editor.gui_nodes.at(container).ports.size(), 3u);
}

// Whether two boxes have at least a free grid cell between them.
bool apart(const NodeGUI& a, const NodeGUI& b) {
    // Strict comparisons, so boxes whose edges touch count as not apart. For example, a box at x
    // 14 that is 5 wide ends at 19 and is apart from one at 20, but not from one at 19.
    return a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y;
}

// Grouped nodes of other sizes, cables crossing into and out of the group
// several times: the boundary nodes made for them stand apart from each other
// and from the grouped boxes.
TEST(SubpatchGrouping, BoundaryBoxesStandApartFromEachOtherAndTheGroup) {
    // A node to place, with its type, cell position and whether it goes into the group.
    struct Placed {
        NodeType type;
        int32_t x, y;
        bool grouped;
    };
    // A cable from output 0 of one entry of `nodes` to a chosen input of another.
    struct Wire {
        size_t source, target;  // into `nodes`
        uint8_t target_port = 0;
    };
    struct Case {
        const char* what;
        std::vector<Placed> nodes;
        std::vector<Wire> wires;
    };
    // Each case mixes box sizes and sets cables crossing the group's edge in both directions, so
    // several boundary boxes must be laid out around the grouped ones.
    const Case cases[] = {
        {"a converter and its oscillator, one cable in and two out",
         {{NodeType::Pitch2Frequency, 20, 31, true}, {NodeType::WaveformOsc, 30, 30, true},
          {NodeType::Pitch, 0, 30, false}, {NodeType::Gain, 60, 30, false}, {NodeType::Gain, 60, 10, false}},
         {{2, 0}, {0, 1}, {1, 3}, {1, 4}}},
        {"two cables out crossing each other",
         {{NodeType::Gain, 20, 10, true}, {NodeType::Gain, 20, 20, true}, {NodeType::Gain, 40, 20, false},
          {NodeType::Gain, 40, 10, false}},
         {{0, 2}, {1, 3}}},
        {"a tall box beside small ones, three cables in and three out",
         {{NodeType::FDNReverb, 20, 10, true}, {NodeType::Gain, 40, 12, true}, {NodeType::Gain, 30, 40, true},
          {NodeType::WaveformOsc, 0, 0, false}, {NodeType::Gain, 70, 0, false}, {NodeType::Gain, 70, 20, false},
          {NodeType::Gain, 70, 40, false}},
         {{3, 0}, {3, 1}, {3, 2}, {1, 4}, {0, 5}, {2, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Subpatches b;
        std::vector<NodeId> ids;
        std::set<NodeId> grouped;
        for (const Placed& n : c.nodes) {
            ids.push_back(b.add(n.type, n.x, n.y));
            if (n.grouped) grouped.insert(ids.back());
        }
        for (const Wire& w : c.wires) {
            SCOPED_TRACE("wire " + std::to_string(w.source) + " -> " + std::to_string(w.target));
            b.wire(ids[w.source], 0, ids[w.target], w.target_port);
        }
        // The selection takes every node marked grouped. The ids come from a set, so they are
        // sorted and unique.
        b.editor.selection = {grouped.begin(), grouped.end()};
        ASSERT_EQ(createSubpatch(b.editor), Error::None);
        const std::vector<NodeId> inside = b.inside(b.editor.current_subpatch);
        // Grouping left the user's boxes inside and added at least one boundary box beside them.
        ASSERT_GT(inside.size(), grouped.size());
        // Every pair of boxes on the new level is checked once; only pairs of two user boxes are
        // skipped.
        for (size_t i = 0; i < inside.size(); ++i)
            for (size_t j = i + 1; j < inside.size(); ++j) {
                // The grouped boxes keep the places the user gave them.
                if (grouped.contains(inside[i]) && grouped.contains(inside[j])) continue;
                const NodeGUI &p = b.editor.gui_nodes.at(inside[i]), &q = b.editor.gui_nodes.at(inside[j]);
                EXPECT_TRUE(apart(p, q)) << "boxes " << inside[i] << " at (" << p.x << ", " << p.y << ") "
                                         << int(p.width) << " x " << int(p.height) << " and " << inside[j] << " at ("
                                         << q.x << ", " << q.y << ") " << int(q.width) << " x " << int(q.height);
            }
    }
}

TEST(SubpatchGrouping, NoOutsideCablesGiveAContainerWithoutPorts) {
    Subpatches b;
    const NodeId a = b.add(NodeType::WaveformOsc, 0, 0), g = b.add(NodeType::Gain, 10, 0);
    // The only cable runs between two grouped nodes, so nothing crosses the group's edge.
    b.wire(a, 0, g, 0);
    ASSERT_EQ(b.group({a, g}), Error::None);
    const NodeId c = findContainer(b.g(), b.editor.current_subpatch);
    EXPECT_TRUE(b.ofType(NodeType::SubpatchInput).empty());
    EXPECT_TRUE(b.editor.gui_nodes.at(c).ports.empty());
    // The inner cable is kept as it was, with no boundary node spliced into it.
    EXPECT_TRUE(b.inGraph(a, 0, g, 0));
}

TEST(SubpatchGrouping, AGroupedContainerLeadsBackToTheNewLevel) {
    Subpatches b;
    // A container made by hand sits on the top level. Grouping it with another node nests its
    // level one deeper.
    const uint16_t inner = makeSubpatch(b, {NodeType::Gain});
    const NodeId c = findContainer(b.g(), inner);
    const NodeId other = b.add(NodeType::Gain, 0, 0);
    ASSERT_EQ(b.group({c, other}), Error::None);
    const uint16_t outer = b.editor.current_subpatch;
    // The nested level's parent is rewritten to the level that grouping made.
    EXPECT_EQ(b.editor.subpatch_entries.at(inner).parent_id, outer);
    enterSubpatch(b.editor, inner);
    // Leaving the inner level returns to the level that now holds its container, not to the top
    // level.
    leaveSubpatch(b.editor);
    EXPECT_EQ(b.editor.current_subpatch, outer);
}

TEST(SubpatchGrouping, AudioIsTheSameSampleForSample) {
    // The same four-node chain is built on two fresh benches, so both renders start from the same
    // state.
    auto build = [](Subpatches& b) {
        const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0);
        const NodeId g1 = b.add(NodeType::Gain, 10, 0), g2 = b.add(NodeType::Gain, 20, 0);
        const NodeId tail = b.add(NodeType::Gain, 30, 0);
        b.wire(osc, 0, g1, 0);
        b.wire(g1, 0, g2, 0);
        b.wire(g2, 0, tail, 0);
        return std::array{osc, g1, g2, tail};
    };
    std::vector<float> before, after;
    {
        Subpatches b;
        const auto n = build(b);
        // Eight blocks of the tail's left channel with no grouping at all.
        before = b.render(n[3], 8);
    }
    {
        Subpatches b;
        const auto n = build(b);
        // The middle two Gains are grouped, so the signal passes through an input boundary and an
        // output boundary on its way to the tail.
        ASSERT_EQ(b.group({n[1], n[2]}), Error::None);
        after = b.render(n[3], 8);
    }
    ASSERT_EQ(before.size(), after.size());
    // Exact float equality: the boundary nodes must pass samples through unchanged.
    EXPECT_EQ(before, after);
    // Guards against a trivially equal pair of silent renders.
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](float v) { return v != 0; }));
}

TEST(SubpatchGrouping, RunningOutOfIdsTakesEverythingBack) {
    Subpatches b;
    const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0), g = b.add(NodeType::Gain, 10, 0);
    const NodeId tail = b.add(NodeType::Gain, 30, 0);
    b.wire(osc, 0, g, 0);
    b.wire(g, 0, tail, 0);
    // Paused on purpose, so the rollback can be seen to leave the transport as it found it rather
    // than as grouping sets it.
    b.g().paused = 1;
    // Room for the container and one boundary node, not the second.
    b.g().next_node_id = kMaxNodes - 2;
    const size_t entries = b.editor.subpatch_entries.size();
    const auto next_sub = b.editor.next_subpatch_id;
    // Drops what the bench captured so far and starts a fresh capture, so `log` holds only this
    // grouping's output.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const Error e = b.group({g});
    // The test logs the failure itself, as the caller of createSubpatch would, to check the
    // message's wording.
    if (!ok(e)) logCreateSubpatchError(e);
    const std::string log = testing::internal::GetCapturedStderr();
    // Reopens the capture for the bench's destructor.
    testing::internal::CaptureStderr();
    EXPECT_EQ(e, Error::TooManyNodes);
    EXPECT_NE(log.find("error: Failed to create subpatch: error.TooManyNodes"), std::string::npos) << log;
    EXPECT_EQ(b.g().paused, 1);
    // editing 0: the graph edit the failed grouping opened has been closed.
    EXPECT_EQ(b.g().editing, 0);
    EXPECT_EQ(b.editor.current_subpatch, 0);
    EXPECT_EQ(b.editor.subpatch_entries.size(), entries);
    // The level id that was about to be taken is not used up.
    EXPECT_EQ(b.editor.next_subpatch_id, next_sub);
    EXPECT_EQ(b.g().next_node_id, kMaxNodes - 2);
    EXPECT_TRUE(b.ofType(NodeType::SubpatchContainer).empty());
    EXPECT_TRUE(b.ofType(NodeType::SubpatchInput).empty());
    EXPECT_TRUE(b.inGraph(osc, 0, g, 0));
    EXPECT_TRUE(b.inGraph(g, 0, tail, 0));
    EXPECT_EQ(b.editor.gui_nodes.at(g).subpatch_id, 0);
    // Both original cables are back in the editor's list, with none left over from the attempt.
    EXPECT_EQ(b.editor.connections.size(), 2u);
}

// A subpatch made by hand: a container on the top level and the listed
// nodes inside.
uint16_t makeSubpatch(Subpatches& b, std::vector<NodeType> inner, uint16_t parent) {
    // Takes the next level id and moves the counter past it, as grouping would.
    const uint16_t sub = b.editor.next_subpatch_id++;
    SubpatchEntry e{.id = sub, .parent_id = parent};
    // The name is stored without a terminator; name_len gives its length. Saving this level writes
    // Inner.subpatch.
    std::memcpy(e.name, "Inner", 5);
    e.name_len = 5;
    b.editor.subpatch_entries[sub] = e;
    // The container stands at cell (40, 40) on the parent level.
    const NodeId c = b.add(NodeType::SubpatchContainer, 40, 40, parent);
    // The link from container to level lives in the container's state. findContainer and the port
    // refresh read it from there.
    b.g().node_slots[c].stateAs<SubpatchContainer::State>().subpatch_id = sub;
    int32_t x = 0;
    // Inner nodes go in a row at x 6, 12, 18 and so on, on y 0 of the new level. No port refresh
    // is done here, so callers run refreshContainerPorts when they need the container's ports.
    for (NodeType t : inner) b.add(t, x += 6, 0, sub);
    return sub;
}

// What the containers show, as a save carries it and a reload builds it
// again: each container's counts, the node type behind each of its boundary
// ports, and every boundary or control node's box level, own level and
// number. Node ids are left out: a reload gives new ones.
std::multiset<std::string> containerStructure(Subpatches& b) {
    // A multiset, because two containers or two controls may give equal lines, and a reload
    // renumbers nodes, so an id order could not be compared.
    std::multiset<std::string> out;
    for (NodeId c : b.ofType(NodeType::SubpatchContainer)) {
        const auto& cs = b.g().node_slots[c].stateAs<SubpatchContainer::State>();
        std::string line = "container " + std::to_string(cs.subpatch_id) + " in the level " +
                           std::to_string(b.editor.gui_nodes.at(c).subpatch_id) + ": " +
                           std::to_string(cs.num_inputs) + " in, " + std::to_string(cs.num_outputs) + " out, " +
                           std::to_string(cs.num_knobs) + " controls, " + std::to_string(cs.num_mod_controls) +
                           " mod;";
        // Ports run inputs first, then outputs: k at or past num_inputs asks for an output port.
        for (unsigned k = 0; k < unsigned(cs.num_inputs) + cs.num_outputs; ++k) {
            const auto end = resolveContainerPort(b.g(), c, static_cast<uint8_t>(k), k >= cs.num_inputs);
            // "none" stands for a port that resolves to no inner node.
            line += " " + (end ? std::string(nodeTypeName(b.g().node_slots[*end].node_type)) : "none");
        }
        out.insert(line);
    }
    // Every live node of a type that shows on a container: boundary nodes and controls.
    for (NodeId id = 1; id < kMaxNodes; ++id) {
        Node& n = b.g().node_slots[id];
        if (n.id != id || !showsOnContainer(n.node_type)) continue;
        // Boundary nodes keep their number in container_port_index and controls in
        // container_knob_index. Either field is read as one byte.
        const FieldDesc* number = nodeTypeSpec(n.node_type)->field("container_port_index");
        if (!number) number = nodeTypeSpec(n.node_type)->field("container_knob_index");
        const unsigned index = *number->in<uint8_t>(n.state);
        out.insert(std::string(nodeTypeName(n.node_type)) + " box in " +
                   std::to_string(b.editor.gui_nodes.at(id).subpatch_id) + ", level " +
                   std::to_string(*subpatchIdOf(n)) + ", number " + std::to_string(index));
    }
    return out;
}

// Grouping inside a subpatch takes that level's own boundary and control
// nodes one level down: they then belong to the new level, whose container
// shows them, and the outer container no longer does; a save and a reload
// give the same containers.
TEST(SubpatchGrouping, TheLevelsOwnBoundaryAndControlNodesMoveDownWithTheirBoxes) {
    for (NodeType t : {NodeType::SubpatchInput, NodeType::SubpatchOutput, NodeType::SubpatchKnob,
                       NodeType::SubpatchSlider, NodeType::SubpatchIntKnob, NodeType::SubpatchSwitch}) {
        SCOPED_TRACE(nodeTypeName(t));
        InTempDir tmp;
        Subpatches b;
        // The node of type t shares the level with a Gain and an extra SubpatchOutput. When t is
        // SubpatchOutput there are two of that type, and the smallest id is taken.
        const uint16_t outer = makeSubpatch(b, {t, NodeType::Gain, NodeType::SubpatchOutput});
        const std::vector<NodeId> in_outer = b.inside(outer);
        NodeId moved = 0, gain = 0;
        for (NodeId id : in_outer) {
            const NodeType type = b.g().node_slots[id].node_type;
            if (type == NodeType::Gain) gain = id;
            else if (type == t && (!moved || id < moved)) moved = id;
        }
        ASSERT_TRUE(moved && gain);
        // The input or output is wired to the Gain, so the cable stays inside the group and needs
        // no new boundary node.
        if (t == NodeType::SubpatchInput) b.wire(moved, 0, gain, 0);
        if (t == NodeType::SubpatchOutput) b.wire(gain, 0, moved, 0);
        // Sets the outer container's counts from what it holds before anything moves.
        refreshContainerPorts(b.editor, outer);
        // A reference into the container's state, so the check after grouping reads the counts as
        // they are then.
        const auto& outer_counts = b.g().node_slots[findContainer(b.g(), outer)].stateAs<SubpatchContainer::State>();
        // Mod controls are left out of the sum; the checks compare inputs, outputs and knobs only.
        const unsigned shown_before = unsigned(outer_counts.num_inputs) + outer_counts.num_outputs + outer_counts.num_knobs;

        // Grouping happens on the level shown, so the editor is put inside the outer level first.
        b.editor.current_subpatch = outer;
        const auto before = containerStructure(b);
        ASSERT_EQ(b.group({moved, gain}), Error::None);
        const uint16_t inner = b.editor.current_subpatch;
        ASSERT_NE(inner, outer);
        EXPECT_EQ(*subpatchIdOf(b.g().node_slots[moved]), inner);
        // The moved node's port or control no longer shows on the outer container.
        EXPECT_EQ(unsigned(outer_counts.num_inputs) + outer_counts.num_outputs + outer_counts.num_knobs,
                  shown_before - 1);
        const auto& inner_counts = b.g().node_slots[findContainer(b.g(), inner)].stateAs<SubpatchContainer::State>();
        EXPECT_EQ(inner_counts.num_inputs, t == NodeType::SubpatchInput ? 1 : 0);
        EXPECT_EQ(inner_counts.num_outputs, t == NodeType::SubpatchOutput ? 1 : 0);
        EXPECT_EQ(inner_counts.num_knobs, isSubpatchControl(t) ? 1 : 0);

        const auto live = containerStructure(b);
        ASSERT_EQ(saveGraphState(b.editor, "data/grouped.patch"), Error::None);
        // One step takes the grouping back whole; a redo groups again (into
        // a level with a new id), as a reload shows it too.
        ASSERT_EQ(undo(), Error::None);
        EXPECT_EQ(containerStructure(b), before);
        ASSERT_EQ(redo(), Error::None);
        const auto redone = containerStructure(b);
        ASSERT_EQ(saveGraphState(b.editor, "data/redone.patch"), Error::None);

        // Loading a save made right after grouping builds containers whose lines match the live
        // ones.
        ASSERT_EQ(loadPatchFile(b.editor, "data/grouped.patch"), Error::None);
        EXPECT_EQ(containerStructure(b), live);
        ASSERT_EQ(loadPatchFile(b.editor, "data/redone.patch"), Error::None);
        EXPECT_EQ(containerStructure(b), redone);
    }
}

// Each control kind grouped is on its new container at once, laid out as a
// reload lays it out: its widget shows and its place on the box is kept in
// the control, so a save straight after the grouping writes that place and
// the reopened container shows the control there again.
TEST(SubpatchGrouping, AGroupedControlOfEveryKindIsOnItsContainerAtOnce) {
    struct Case {
        NodeType type;
        WidgetKind widget;
    };
    for (const Case c : {Case{NodeType::SubpatchKnob, WidgetKind::Knob}, Case{NodeType::SubpatchSlider, WidgetKind::Fader},
                         Case{NodeType::SubpatchIntKnob, WidgetKind::IntKnob},
                         Case{NodeType::SubpatchButton, WidgetKind::TriggerButton},
                         Case{NodeType::SubpatchSwitch, WidgetKind::Toggle}}) {
        SCOPED_TRACE(nodeTypeName(c.type));
        InTempDir tmp;
        Subpatches b;
        // No cables, so the new container's only widget comes from the control.
        const NodeId control = b.add(c.type, 0, 0), gain = b.add(NodeType::Gain, 10, 0);
        ASSERT_EQ(b.group({control, gain}), Error::None);
        const NodeGUI& box = b.editor.gui_nodes.at(findContainer(b.g(), b.editor.current_subpatch));
        ASSERT_EQ(box.widgets.size(), 1u);
        EXPECT_EQ(box.widgets[0].kind, c.widget);
        const CellRect shown = box.widgets[0].rect;
        EXPECT_GE(shown.x, 0.0f);
        EXPECT_GE(shown.y, 0.0f);
        // The control's place on its container is looked up by field name in the type's spec and
        // read from the node's state.
        const FieldDesc* x = nodeTypeSpec(c.type)->field("container_x");
        const FieldDesc* y = nodeTypeSpec(c.type)->field("container_y");
        ASSERT_TRUE(x && y);
        // The grouped control already holds the place its widget is drawn at, before any save.
        EXPECT_EQ(*x->in<float>(b.g().node_slots[control].state), shown.x);
        EXPECT_EQ(*y->in<float>(b.g().node_slots[control].state), shown.y);

        ASSERT_EQ(saveGraphState(b.editor, "data/grouped.patch"), Error::None);
        const auto doc = deserializeGraphState(fileText("data/grouped.patch"));
        ASSERT_TRUE(doc);
        size_t saved = 0;
        // The saved file holds exactly one node of the control's type, and its record carries the
        // same place.
        for (const NodeSnapshot& n : doc->nodes) {
            if (n.node_type != c.type) continue;
            ++saved;
            EXPECT_EQ(*x->in<float>(n.data.record.get()), shown.x);
            EXPECT_EQ(*y->in<float>(n.data.record.get()), shown.y);
        }
        EXPECT_EQ(saved, 1u);

        ASSERT_EQ(loadPatchFile(b.editor, "data/grouped.patch"), Error::None);
        // A non-null box here means the reloaded project has exactly one container.
        ASSERT_TRUE(b.onlyContainerBox());
        const NodeGUI& again = *b.onlyContainerBox();
        ASSERT_EQ(again.widgets.size(), 1u);
        EXPECT_EQ(again.widgets[0].kind, c.widget);
        EXPECT_EQ(again.widgets[0].rect.x, shown.x);
        EXPECT_EQ(again.widgets[0].rect.y, shown.y);
        EXPECT_EQ(again.widgets[0].rect.w, shown.w);
        EXPECT_EQ(again.widgets[0].rect.h, shown.h);
    }
}

// A boundary node pasted into the level shown is on that level's container
// at once, so a save straight after the paste holds what a reload shows.
TEST(Clipboard, ABoundaryNodePastedIntoASubpatchIsOnItsContainerAtOnce) {
    InTempDir tmp;
    Subpatches b;
    // A hand-made level with one input and one knob, both copied and then pasted into that same
    // level.
    const uint16_t sub = makeSubpatch(b, {NodeType::SubpatchInput, NodeType::SubpatchKnob});
    refreshContainerPorts(b.editor, sub);
    b.editor.current_subpatch = sub;
    const std::vector<NodeId> copied = b.inside(sub);
    b.editor.selection = {copied.begin(), copied.end()};
    ASSERT_EQ(copySelection(b.editor, false), Error::None);
    // The paste lands on the level shown, so the level now holds two inputs and two knobs. The
    // container counts them without any refresh call by the test.
    ASSERT_EQ(pasteClipboard(b.editor), Error::None);
    const auto& cs = b.g().node_slots[findContainer(b.g(), sub)].stateAs<SubpatchContainer::State>();
    EXPECT_EQ(cs.num_inputs, 2);
    EXPECT_EQ(cs.num_knobs, 2);

    // The live lines must survive a save and a reload unchanged.
    const auto live = containerStructure(b);
    ASSERT_EQ(saveGraphState(b.editor, "data/pasted.patch"), Error::None);
    ASSERT_EQ(loadPatchFile(b.editor, "data/pasted.patch"), Error::None);
    EXPECT_EQ(containerStructure(b), live);
}

TEST(SubpatchContainers, PortsControlsAndSizeFollowTheInside) {
    Subpatches b;
    // Two inputs, three outputs and one knob inside.
    const uint16_t sub = makeSubpatch(b, {NodeType::SubpatchInput, NodeType::SubpatchInput, NodeType::SubpatchOutput,
                                          NodeType::SubpatchOutput, NodeType::SubpatchOutput, NodeType::SubpatchKnob});
    const NodeId c = findContainer(b.g(), sub);
    refreshContainerPorts(b.editor, sub);
    const NodeGUI& gui = b.editor.gui_nodes.at(c);
    // Six ports: two inputs, three outputs and the knob's hidden mod input, number 5, at the end.
    ASSERT_EQ(gui.ports.size(), 6u);
    // Inputs start 2 cells down and are 1.5 cells apart: 2.0, then 3.5.
    EXPECT_FLOAT_EQ(gui.ports[0].position, 2.0f);
    EXPECT_FLOAT_EQ(gui.ports[1].position, 3.5f);
    for (int j = 0; j < 3; ++j) {
        EXPECT_TRUE(gui.ports[2 + j].is_output);
        EXPECT_EQ(gui.ports[2 + j].index, 2 + j);
    }
    EXPECT_EQ(gui.ports[5].index, 5);
    EXPECT_FALSE(gui.ports[5].visible);
    ASSERT_EQ(gui.widgets.size(), 1u);
    EXPECT_EQ(gui.widgets[0].kind, WidgetKind::Knob);
    EXPECT_EQ(gui.width, 7);
    // The container's own box before the control widget: 7 x 11.
    auto& cs = b.g().node_slots[c].stateAs<SubpatchContainer::State>();
    // A box built from the container's state alone, without the refresh's widgets.
    auto fresh = dispatchSetupGUI(b.g().node_slots[c], 0, 0);
    EXPECT_EQ(fresh->width, 7);
    EXPECT_EQ(fresh->height, 11);
    // The knob counts as one mod control, which accounts for the sixth port.
    EXPECT_EQ(cs.num_mod_controls, 1);

    // A control added inside shows after the next refresh (as entering
    // or leaving does).
    b.add(NodeType::SubpatchSwitch, 0, 0, sub);
    refreshContainerPorts(b.editor, sub);
    EXPECT_EQ(b.editor.gui_nodes.at(c).widgets.size(), 2u);

    // A cable to the container's "In" 1 reaches the inner input with that number.
    const auto inner = resolveContainerPort(b.g(), c, 1, false);
    ASSERT_TRUE(inner);
    // Container input 1 resolves to the inner input whose own number is 1.
    EXPECT_EQ(b.boundary(*inner).container_port_index, 1);
}

// A control taken out and another of its kind put in between two refreshes
// leave the counts as they were; the box then shows the new control at its
// own place, not the one taken out (whose state is gone).
TEST(SubpatchContainers, AControlReplacedBetweenRefreshesIsTheOneShown) {
    for (NodeType t : {NodeType::SubpatchKnob, NodeType::SubpatchSlider, NodeType::SubpatchIntKnob,
                       NodeType::SubpatchButton, NodeType::SubpatchSwitch}) {
        SCOPED_TRACE(nodeTypeName(t));
        Subpatches b;
        const uint16_t sub = makeSubpatch(b, {NodeType::SubpatchInput, t});
        refreshContainerPorts(b.editor, sub);
        const NodeId container = findContainer(b.g(), sub);
        ASSERT_EQ(b.editor.gui_nodes.at(container).widgets.size(), 1u);
        // The lowest-id node of the type, the one makeSubpatch placed.
        const NodeId gone = b.ofType(t).front();
        // The removal is bracketed by beginGraphEdit and endGraphEdit, as graph edits are
        // elsewhere.
        beginGraphEdit(b.g());
        removeNode(b.g(), gone);
        endGraphEdit(b.g());
        // removeNode acts on the graph only, so the editor's box is erased by hand.
        b.editor.gui_nodes.erase(gone);
        const NodeId added = b.add(t, 20, 0, sub);

        refreshContainerPorts(b.editor, sub);
        const NodeGUI& box = b.editor.gui_nodes.at(container);
        ASSERT_EQ(box.widgets.size(), 1u);
        // The widget turns a value inside the new control's state.
        void* state = b.g().node_slots[added].state;
        // An address-range check: the widget's value pointer must lie within the new control's
        // state bytes, not anywhere else.
        const auto* at = static_cast<const unsigned char*>(box.widgets[0].value.ptr);
        const auto* own = static_cast<const unsigned char*>(state);
        EXPECT_TRUE(at >= own && at < own + nodeTypeSpec(t)->state_size);
        // The new control was given a place on the container by the refresh.
        EXPECT_GE(*nodeTypeSpec(t)->field("container_x")->in<float>(state), 0.0f);
    }
}

TEST(SubpatchContainers, TheBoxFollowsItsCountsAndOverrides) {
    struct Case {
        uint8_t in, out, mod;
        int8_t override_w, override_h;
        uint8_t w, h;
        size_t ports;
    };
    // Each row lists inputs, outputs, mod controls, the width and height overrides (-1 for none),
    // the expected size and the port count. With no controls the box is 7 x 7; 2 in, 3 out and 1
    // mod make it 7 x 11. An override of 5 gives 7, while 12 gives 12. Ports are always in + out +
    // mod.
    for (const Case c : {Case{0, 0, 0, -1, -1, 7, 7, 0}, Case{2, 3, 1, -1, -1, 7, 11, 6}, Case{2, 3, 1, -1, 5, 7, 7, 6},
                         Case{2, 3, 1, -1, 12, 7, 12, 6}, Case{1, 2, 0, 5, 12, 7, 12, 3},
                         Case{0, 1, 0, 12, 3, 12, 7, 1}}) {
        Subpatches b;
        const NodeId id = b.add(NodeType::SubpatchContainer);
        auto& s = b.g().node_slots[id].stateAs<SubpatchContainer::State>();
        // The whole state is replaced; fields not named take their defaults.
        s = {.num_inputs = c.in, .num_outputs = c.out, .num_mod_controls = c.mod, .override_width = c.override_w,
             .override_height = c.override_h};
        // Drops the bench's earlier text so `log` holds only what dispatchSetupGUI prints; capture
        // is reopened after.
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        auto gui = dispatchSetupGUI(b.g().node_slots[id], 0, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(gui);
        EXPECT_EQ(gui->width, c.w);
        EXPECT_EQ(gui->height, c.h);
        EXPECT_EQ(gui->ports.size(), c.ports);
        // The setup's info line reports the three counts and their sum. For example, 2, 3 and 1
        // give total=6.
        const std::string line = "info: SubpatchContainer.setupGUI: num_in=" + std::to_string(c.in) +
                                 ", num_out=" + std::to_string(c.out) + ", num_mod=" + std::to_string(c.mod) +
                                 ", total=" + std::to_string(c.in + c.out + c.mod);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

TEST(SubpatchContainers, KnobAndSwitchAreStackedBelowThePorts) {
    Subpatches b;
    // Two inputs and one output above, then a knob and a switch as controls.
    const uint16_t sub = makeSubpatch(b, {NodeType::SubpatchInput, NodeType::SubpatchInput, NodeType::SubpatchOutput,
                                          NodeType::SubpatchKnob, NodeType::SubpatchSwitch});
    refreshContainerPorts(b.editor, sub);
    const NodeGUI& gui = b.editor.gui_nodes.at(findContainer(b.g(), sub));
    ASSERT_EQ(gui.widgets.size(), 2u);
    const CellRect k = gui.widgets[0].rect, s = gui.widgets[1].rect;
    EXPECT_EQ(gui.widgets[1].kind, WidgetKind::Toggle);
    // The knob is 3 x 3 at (1, 7.5), ending at 10.5. The switch is 2 x 1 at (1, 12.5), two cells
    // below the knob's bottom.
    EXPECT_FLOAT_EQ(k.x, 1.0f);
    EXPECT_FLOAT_EQ(k.y, 7.5f);
    EXPECT_FLOAT_EQ(k.w, 3.0f);
    EXPECT_FLOAT_EQ(k.h, 3.0f);
    EXPECT_FLOAT_EQ(s.x, 1.0f);
    EXPECT_FLOAT_EQ(s.y, 12.5f);
    EXPECT_FLOAT_EQ(s.w, 2.0f);
    EXPECT_FLOAT_EQ(s.h, 1.0f);
}

// A container's box as the canvas draws it: every text its controls show
// (a label above, a value below) stands clear of every other and inside
// the box, for three knobs as Ctrl+G makes them and for each kind of control
// over and under the others.
struct ContainerDrawing : RenderFixture {};

TEST_F(ContainerDrawing, EveryControlHasRoomForItsLabelAndValue) {
    using T = NodeType;
    // Three sets of controls: three knobs alike, every control kind once, and controls mixed with
    // boundary nodes.
    const std::vector<std::vector<T>> cases = {
        {T::SubpatchKnob, T::SubpatchKnob, T::SubpatchKnob},
        {T::SubpatchSlider, T::SubpatchIntKnob, T::SubpatchButton, T::SubpatchSwitch, T::SubpatchKnob},
        {T::SubpatchInput, T::SubpatchOutput, T::SubpatchButton, T::SubpatchKnob, T::SubpatchSlider},
    };
    for (const std::vector<T>& inner : cases) {
        Subpatches b;
        const uint16_t sub = makeSubpatch(b, inner);
        const NodeId container = findContainer(b.g(), sub);
        refreshContainerPorts(b.editor, sub);
        NodeGUI& box = b.editor.gui_nodes.at(container);
        // One widget per control; inputs and outputs add none.
        ASSERT_EQ(box.widgets.size(), static_cast<size_t>(std::count_if(inner.begin(), inner.end(), [](T t) {
                                            return t != T::SubpatchInput && t != T::SubpatchOutput;
                                        })));
        // The panel draws from the graph and the editor's boxes, so both are pointed at this
        // bench.
        b.editor.panel.graph = &b.g();
        b.editor.panel.panels = &b.editor.gui_nodes;
        resetDrawList();
        // Draws the container's box alone into the reset draw list.
        drawNodePanel(b.editor.panel, box, b.g().node_slots[container], canvas_zoom, false);

        // The line boxes of the widgets' texts, in window pixels (y down).
        struct Line {
            std::string text;
            float left, top, right, bottom;
        };
        // Canvas cells are 10 units, shifted by the pan and scaled by the zoom; window y is
        // flipped. For example, at zoom 1, no pan and a window 1200 high, a box at y 40 that is 11
        // cells tall spans rows 690 to 800.
        const float H = static_cast<float>(window_height), z = canvas_zoom;
        const float box_left = (static_cast<float>(box.x) * 10 + canvas_pan_x) * z;
        const float box_right = box_left + static_cast<float>(box.width) * 10 * z;
        const float box_bottom = H - (static_cast<float>(box.y) * 10 + canvas_pan_y) * z;
        const float box_top = box_bottom - static_cast<float>(box.height) * 10 * z;
        std::vector<Line> lines;
        for (const DrawCommand& c : pushedOfKind(DrawKind::Text)) {
            const std::string t = textOf(c);
            const float w = measureText(t.c_str(), t.size(), c.text.size).width * z;
            // A text's line box runs from its top down 1.15 times its size, scaled by the zoom.
            lines.push_back({t, c.text.x, c.text.y, c.text.x + w, c.text.y + 1.15f * c.text.size * z});
        }
        ASSERT_GE(lines.size(), box.widgets.size());
        std::string names;
        for (T t : inner) names += std::string(nodeTypeName(t)) + " ";
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& a = lines[i];
            EXPECT_TRUE(a.left >= box_left && a.right <= box_right && a.top >= box_top && a.bottom <= box_bottom)
                << names << "\"" << a.text << "\" leaves the box";
            for (size_t j = i + 1; j < lines.size(); ++j) {
                const Line& o = lines[j];
                // Uses <= so texts whose edges only touch still count as apart.
                const bool apart = a.right <= o.left || o.right <= a.left || a.bottom <= o.top || o.bottom <= a.top;
                EXPECT_TRUE(apart) << names << "\"" << a.text << "\" at " << a.top << ".." << a.bottom << " over \""
                                   << o.text << "\" at " << o.top << ".." << o.bottom;
            }
        }
    }
}

TEST(SubpatchRemoval, NestedLevelsGoAndCyclesEnd) {
    Subpatches b;
    const uint16_t outer = makeSubpatch(b, {NodeType::Gain});
    const uint16_t inner = makeSubpatch(b, {NodeType::WaveformOsc, NodeType::Gain}, outer);
    const NodeId outer_c = findContainer(b.g(), outer);
    // A damaged file: the inner level holds a container of the outer one.
    const NodeId loop = b.add(NodeType::SubpatchContainer, 0, 0, inner);
    b.g().node_slots[loop].stateAs<SubpatchContainer::State>().subpatch_id = outer;
    b.editor.subpatch_entries[outer].parent_id = inner;

    // Collecting the tree from the outer level ends and lists the inner level once.
    EXPECT_EQ(collectSubpatchTree(b.editor, {outer}).subpatches, std::vector<uint16_t>{inner});
    b.editor.current_subpatch = inner;
    leaveSubpatch(b.editor);  // ends although the parents loop
    b.editor.selection = {outer_c};
    EXPECT_EQ(copySelection(b.editor, false), Error::None);
    // The clipboard holds two levels, outer and inner, despite the loop.
    EXPECT_EQ(b.editor.clipboard.content.subpatches.size(), 2u);

    b.editor.selection = {outer_c};
    // Deleting the outer container takes the whole tree: every box, entry and graph slot,
    // including the looping container.
    deleteSelection(b.editor);
    EXPECT_TRUE(b.editor.gui_nodes.empty());
    EXPECT_TRUE(b.editor.subpatch_entries.empty());
    for (NodeId id = 1; id < kMaxNodes; ++id) EXPECT_EQ(b.g().node_slots[id].id, 0) << id;
    EXPECT_EQ(b.g().editing, 0);
}

TEST(SubpatchNavigation, LeavingTwoLevelsRefreshesBothContainers) {
    Subpatches b;
    // Each level holds one boundary node, so each container gets one port on refresh.
    const uint16_t outer = makeSubpatch(b, {NodeType::SubpatchInput});
    const uint16_t inner = makeSubpatch(b, {NodeType::SubpatchOutput}, outer);
    b.editor.current_subpatch = inner;
    b.g().paused = 1;
    // Going straight to the top from two levels down refreshes both containers on the way.
    enterSubpatch(b.editor, 0);
    EXPECT_EQ(b.editor.current_subpatch, 0);
    EXPECT_EQ(b.editor.gui_nodes.at(findContainer(b.g(), outer)).ports.size(), 1u);
    EXPECT_EQ(b.editor.gui_nodes.at(findContainer(b.g(), inner)).ports.size(), 1u);
    // The refreshes leave the paused transport paused.
    EXPECT_EQ(b.g().paused, 1);
    // An id with no entry leaves the editor on its current level.
    enterSubpatch(b.editor, 999);  // no entry: stays
    EXPECT_EQ(b.editor.current_subpatch, 0);
}

TEST(SubpatchFiles, SaveThenLoadTwiceGivesIndependentCopies) {
    InTempDir tmp;
    Subpatches b;
    const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0), g1 = b.add(NodeType::Gain, 10, 0);
    const NodeId g2 = b.add(NodeType::Gain, 20, 0), tail = b.add(NodeType::Gain, 40, 0);
    b.wire(osc, 0, g1, 0);
    b.wire(g1, 0, g2, 0);
    b.wire(g2, 0, tail, 0);
    // The tail stays outside, so grouping gives the level an output boundary that feeds it.
    ASSERT_EQ(b.group({osc, g1, g2}), Error::None);
    const uint16_t sub = b.editor.current_subpatch;
    // A level nested inside the saved one.
    makeSubpatch(b, {NodeType::Gain}, sub);
    // Puts the box of level 2's container on the saved level, so the file has a nested level.
    b.editor.gui_nodes.at(findContainer(b.g(), 2)).subpatch_id = sub;
    // The file is named after the level's entry name, "Subpatch".
    ASSERT_EQ(saveSubpatch(b.editor, sub), Error::None);

    std::ifstream in("data/subpatches/Subpatch.subpatch");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto doc = deserializeGraphState(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bpm, 120);
    EXPECT_EQ(doc->root_pitch, 60);
    // The saved level is written as a top level (parent 0); the nested one keeps its parent.
    ASSERT_EQ(doc->subpatches.size(), 2u);
    EXPECT_EQ(doc->subpatches[0].parent_id, 0);
    EXPECT_EQ(doc->subpatches[1].parent_id, sub);
    // The file's version field must be 0, as a number followed by a comma, brace or space.
    EXPECT_TRUE(std::regex_search(text, std::regex("\"version\"\\s*:\\s*0[,}\\s]"))) << text.substr(0, 200);
    // Only the level's own cables are written; the one out to the tail is not.
    for (const auto& c : doc->connections) EXPECT_NE(c.target_node, tail);

    b.editor.current_subpatch = 0;
    const size_t nodes_before = b.editor.gui_nodes.size();
    // Loading does not place anything: the copy's container waits in the editor's placement.
    ASSERT_EQ(loadSubpatchFile(b.editor, "data/subpatches/Subpatch.subpatch"), Error::None);
    const NodeId first = b.editor.placement.node_id;
    ASSERT_TRUE(b.editor.placement.has_gui);
    // Sets the first copy down by hand: its box goes into the editor and the placement is cleared.
    b.editor.gui_nodes[first] = b.editor.placement.gui;
    b.editor.placement = {};
    ASSERT_EQ(loadSubpatchFile(b.editor, "data/subpatches/Subpatch.subpatch"), Error::None);
    const NodeId second = b.editor.placement.node_id;
    // Each load gets a fresh level id, different from the saved level's and from each other.
    const uint16_t s1 = *subpatchIdOf(b.g().node_slots[first]), s2 = *subpatchIdOf(b.g().node_slots[second]);
    EXPECT_NE(s1, s2);
    EXPECT_NE(s1, sub);
    EXPECT_EQ(b.inside(s1).size(), b.inside(sub).size());
    EXPECT_EQ(b.inside(s2).size(), b.inside(sub).size());
    EXPECT_EQ(b.editor.subpatch_entries.at(s1).parent_id, 0);

    // Cancelling the placement of the second takes back all it added.
    cancelNodePlacement(b.editor);
    EXPECT_FALSE(b.editor.subpatch_entries.contains(s2));
    EXPECT_EQ(b.g().node_slots[second].id, 0);
    // What stays is the first copy: its level's boxes (as many as the saved level has), its
    // container and one more box, the nested level's Gain.
    EXPECT_EQ(b.editor.gui_nodes.size(), nodes_before + b.inside(sub).size() + 1 + 1);
}

TEST(SubpatchFiles, LoadedCopySoundsLikeTheOriginal) {
    InTempDir tmp;
    std::vector<float> original, loaded;
    {
        Subpatches b;
        const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0), g1 = b.add(NodeType::Gain, 10, 0);
        b.wire(osc, 0, g1, 0);
        // The oscillator and Gain are grouped together, so the saved file holds a sounding chain.
        ASSERT_EQ(b.group({osc, g1}), Error::None);
        ASSERT_EQ(saveSubpatch(b.editor, b.editor.current_subpatch), Error::None);
        original = b.render(g1, 4);
    }
    {
        Subpatches b;
        ASSERT_EQ(loadSubpatchFile(b.editor, "data/subpatches/Subpatch.subpatch"), Error::None);
        NodeId gain = 0;
        // The loaded file holds a single Gain; the loop keeps the last id found.
        for (NodeId id : b.ofType(NodeType::Gain)) gain = id;
        ASSERT_NE(gain, 0);
        loaded = b.render(gain, 4);
    }
    // The loaded copy renders exactly the samples the grouped original did.
    EXPECT_EQ(original, loaded);
}

TEST(SubpatchFiles, ANamedPipeIsRefusedAtOnceAndAddsNothing) {
    InTempDir tmp;
    std::filesystem::create_directory("data/subpatches");
    Subpatches b;
    b.add(NodeType::Gain, 0, 0);
    // A named pipe with no writer; opening it for reading could wait for one.
    const test::Fifo fifo("data/subpatches/pipe.subpatch");
    Error got = Error::None;
    // The helper checks that the load returns without a writer ever opening the pipe.
    ASSERT_TRUE(test::returnsWithoutAWriter(fifo, [&] { got = loadSubpatchFile(b.editor, fifo.path); }));
    EXPECT_EQ(got, Error::InvalidFile);
    EXPECT_EQ(b.editor.gui_nodes.size(), 1u);
    EXPECT_FALSE(b.editor.placement.has_gui);
    // next_node_id 2: only the Gain, with id 1, ever took a node id.
    EXPECT_EQ(b.g().next_node_id, 2);
}

TEST(SubpatchFiles, UnsafeNamesAreRefused) {
    InTempDir tmp;
    // Names holding a parent step, a slash, a backslash or a tab are each refused before any file
    // or directory is made.
    for (const char* name : {"../up", "a/b", "a\\b", "tab\tname"}) {
        Subpatches b;
        const uint16_t sub = makeSubpatch(b, {NodeType::Gain});
        auto& e = b.editor.subpatch_entries[sub];
        // The name is stored without a terminator, with its length in name_len.
        e.name_len = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(e.name, name, e.name_len);
        EXPECT_EQ(saveSubpatch(b.editor, sub), Error::InvalidCharacter) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("data/subpatches"));
    Subpatches b;
    // Level 0 saves with no error.
    EXPECT_EQ(saveSubpatch(b.editor, 0), Error::None);
}

// Subpatch ids stay within what a patch file holds: past the largest, the
// lowest free ids are taken again; with none left the edit is refused and
// nothing changes.
TEST(SubpatchIds, NeverWrapPastWhatAFileHolds) {
    InTempDir tmp;
    Subpatches b;
    // The counter stands at the largest id a file holds, so the hand-made level takes it.
    b.editor.next_subpatch_id = kMaxSubpatchId;
    const uint16_t last = makeSubpatch(b, {NodeType::Gain});
    ASSERT_EQ(last, kMaxSubpatchId);
    const NodeId a = b.add(NodeType::Gain, 0, 0);
    // Past the largest id, grouping takes the lowest free one, 1.
    ASSERT_EQ(b.group({a}), Error::None);
    EXPECT_EQ(b.editor.current_subpatch, 1);
    leaveSubpatch(b.editor);

    // Two pastes of the new container: two more levels, neither of them the
    // top level nor one already in use.
    b.editor.selection = {findContainer(b.g(), 1)};
    ASSERT_EQ(copySelection(b.editor, false), Error::None);
    // Ids already in use; each paste must add one not in this set.
    std::set<uint16_t> levels{1, last};
    for (int i = 0; i < 2; ++i) {
        // Each paste lands at a different mouse x.
        ui_input.mouse_world_x = 300.0f + 200.0f * i;
        ASSERT_EQ(pasteClipboard(b.editor), Error::None);
        ASSERT_EQ(b.editor.selection.size(), 1u);
        const uint16_t pasted = *subpatchIdOf(b.g().node_slots[*b.editor.selection.begin()]);
        EXPECT_TRUE(levels.insert(pasted).second) << pasted;
        EXPECT_NE(pasted, 0);
    }
    // Four entries: the hand-made level, level 1 and one for each paste.
    EXPECT_EQ(b.editor.subpatch_entries.size(), 4u);

    // The project saves, and the file opens again.
    ASSERT_EQ(saveGraphState(b.editor, "data/ids.patch"), Error::None);
    EXPECT_TRUE(deserializeGraphState(fileText("data/ids.patch")));

    // Every id taken: grouping and pasting are refused and change nothing.
    for (uint32_t id = 1; id <= kMaxSubpatchId; ++id)
        b.editor.subpatch_entries.try_emplace(static_cast<uint16_t>(id), SubpatchEntry{.id = static_cast<uint16_t>(id)});
    const auto boxes = b.editor.gui_nodes;
    const NodeId next = b.g().next_node_id;
    // Adding the Gain itself takes one node id, before the refused edits.
    const NodeId loose = b.add(NodeType::Gain, 60, 60);
    EXPECT_EQ(b.group({loose}), Error::TooManySubpatches);
    EXPECT_EQ(b.editor.gui_nodes.at(loose).subpatch_id, 0);
    EXPECT_EQ(b.editor.current_subpatch, 0);
    EXPECT_EQ(pasteClipboard(b.editor), Error::TooManySubpatches);
    // Only the loose Gain's box was added; the refused paste added none.
    EXPECT_EQ(b.editor.gui_nodes.size(), boxes.size() + 1);
    EXPECT_EQ(b.ofType(NodeType::SubpatchContainer).size(), 4u);
    // No node id was taken past the loose Gain's.
    EXPECT_EQ(b.g().next_node_id, next + 1);
    EXPECT_EQ(b.g().editing, 0);
}

// A file its own reader would refuse is never written: the old one stays.
TEST(SubpatchIds, AProjectWithAnIdPastTheLastIsNotSaved) {
    InTempDir tmp;
    Subpatches b;
    const uint16_t sub = makeSubpatch(b, {NodeType::Gain});
    ASSERT_EQ(saveGraphState(b.editor, "data/kept.patch"), Error::None);
    const std::string before = fileText("data/kept.patch");
    // A level nested in it under an id no file holds.
    b.editor.subpatch_entries[UINT16_MAX] = SubpatchEntry{.id = UINT16_MAX, .parent_id = sub};
    const NodeId nested = b.add(NodeType::SubpatchContainer, 0, 0, sub);
    b.g().node_slots[nested].stateAs<SubpatchContainer::State>().subpatch_id = UINT16_MAX;
    // The save is refused with Overflow, and the file from the earlier save is left byte for byte.
    EXPECT_EQ(saveGraphState(b.editor, "data/kept.patch"), Error::Overflow);
    EXPECT_EQ(fileText("data/kept.patch"), before);
    EXPECT_EQ(saveSubpatch(b.editor, sub), Error::Overflow);
    // The level's own save also fails, since the bad level is nested in it, and no Inner.subpatch
    // is written.
    EXPECT_FALSE(std::filesystem::exists("data/subpatches/Inner.subpatch"));
}

// A container or an input that comes without the level it names never
// stands for one of the project's own levels, pasted or loaded from a file:
// the container gets an empty level of its own, the input is free on the
// level it lands on, and deleting them leaves the project's level whole.
TEST(DocumentMerge, ALevelTheDocumentDoesNotBringStaysTheProjects) {
    InTempDir tmp;
    for (const bool from_file : {false, true}) {
        Subpatches b;
        const uint16_t own = makeSubpatch(b, {NodeType::SubpatchInput, NodeType::Gain});
        refreshContainerPorts(b.editor, own);
        const NodeId container = findContainer(b.g(), own), input = b.ofType(NodeType::SubpatchInput)[0];
        PatchDocument doc;
        const NodeId taken[] = {container, input};
        // A document holding the container and the input but no entry for the level they name.
        snapshotNodes(b.g(), taken, doc.nodes, doc.connections);
        doc.layout = {{.node_id = container, .position = {0, 0}}, {.node_id = input, .position = {10, 0}}};
        // Sets both mouse coordinates to 300, which is where the paste or placement lands.
        ui_input.mouse_world_x = ui_input.mouse_world_y = 300;
        if (from_file) {
            // Written through a temporary stream, which closes the file before the load reads it.
            std::ofstream("data/without_level.subpatch") << stringifyPatch(doc);
            ASSERT_EQ(loadSubpatchFile(b.editor, "data/without_level.subpatch"), Error::None);
            // A click in the next placement step sets the loaded nodes down.
            ui_input.click = true;
            placementModeStep(b.editor);
        } else {
            // The document goes into the clipboard as its content; the flag is set true.
            b.editor.clipboard = {doc, true};
            ASSERT_EQ(pasteClipboard(b.editor), Error::None);
        }
        const auto containers = b.ofType(NodeType::SubpatchContainer), inputs = b.ofType(NodeType::SubpatchInput);
        ASSERT_EQ(containers.size(), 2u) << from_file;
        ASSERT_EQ(inputs.size(), 2u) << from_file;
        // ofType lists ids in ascending order; the pasted container took the later id.
        const NodeId pasted = containers[1];
        const uint16_t level = *subpatchIdOf(b.g().node_slots[pasted]);
        EXPECT_NE(level, own) << from_file;
        EXPECT_NE(level, 0) << from_file;
        ASSERT_TRUE(b.editor.subpatch_entries.contains(level)) << from_file;
        EXPECT_EQ(b.editor.subpatch_entries.at(level).parent_id, 0);
        // The pasted container's level is new, empty and on the top level.
        EXPECT_TRUE(b.inside(level).empty());
        // The pasted input names no level: its subpatch_id is 0.
        EXPECT_EQ(b.boundary(inputs[1]).subpatch_id, 0) << from_file;
        // The project's own container still resolves port 0 to its own input.
        EXPECT_EQ(resolveContainerPort(b.g(), container, 0, false), input);

        b.editor.selection = {pasted};
        // Deleting the pasted container removes its empty level and leaves the project's level,
        // container and both inner nodes.
        deleteSelection(b.editor);
        EXPECT_EQ(b.g().node_slots[pasted].id, 0);
        EXPECT_FALSE(b.editor.subpatch_entries.contains(level));
        EXPECT_EQ(b.g().node_slots[container].id, container);
        EXPECT_TRUE(b.editor.subpatch_entries.contains(own));
        EXPECT_EQ(b.inside(own).size(), 2u) << from_file;
    }
}

// A subpatch file without subpatches makes no container: its nodes join
// the level shown and follow the mouse as one group, keeping their places
// to each other; Cancel takes them all back, a click sets them all down.
TEST(SubpatchFiles, ADocumentWithoutSubpatchesIsPlacedAsOneGroup) {
    InTempDir tmp;
    {
        Subpatches src;
        const NodeId osc = src.add(NodeType::WaveformOsc, 0, 0), gain = src.add(NodeType::Gain, 10, 4);
        src.wire(osc, 0, gain, 0);
        // Written from another bench, so the file holds only an oscillator wired to a Gain and no
        // levels.
        std::ofstream("data/flat.subpatch") << stringifyPatch(buildSaveRecord(src.editor));
    }
    Subpatches b;
    const uint16_t level = makeSubpatch(b, {NodeType::Gain});
    b.editor.current_subpatch = level;
    const size_t boxes = b.editor.gui_nodes.size(), cables = b.editor.connections.size();
    // The file is loaded twice: first placed and cancelled, then placed and set down.
    for (const bool cancel : {true, false}) {
        ASSERT_EQ(loadSubpatchFile(b.editor, "data/flat.subpatch"), Error::None);
        EXPECT_EQ(b.ofType(NodeType::SubpatchContainer).size(), 1u);  // the project's own
        ASSERT_TRUE(b.editor.placement.has_gui);
        // The oscillator leads the placement and the Gain rides in its group.
        ASSERT_EQ(b.editor.placement.group.size(), 1u);
        const NodeId osc = b.editor.placement.node_id, gain = b.editor.placement.group[0].first;
        EXPECT_EQ(b.g().node_slots[osc].node_type, NodeType::WaveformOsc);
        EXPECT_TRUE(b.inGraph(osc, 0, gain, 0));
        ui_input.mouse_world_x = 400;
        ui_input.mouse_world_y = 300;
        // One step moves the placed nodes to the mouse; the Gain keeps its offset of (10, 4) to
        // the oscillator.
        placementModeStep(b.editor);
        const NodeGUI& carried = b.editor.gui_nodes.at(gain);
        EXPECT_EQ(carried.x - b.editor.placement.gui.x, 10);
        EXPECT_EQ(carried.y - b.editor.placement.gui.y, 4);
        EXPECT_EQ(carried.subpatch_id, level);
        if (cancel) {
            // Cancelling frees both slots and leaves the box and cable counts as they were before
            // the load.
            cancelNodePlacement(b.editor);
            EXPECT_EQ(b.g().node_slots[osc].id, 0);
            EXPECT_EQ(b.g().node_slots[gain].id, 0);
            EXPECT_EQ(b.editor.gui_nodes.size(), boxes);
            EXPECT_EQ(b.editor.connections.size(), cables);
        } else {
            ui_input.click = true;
            placementModeStep(b.editor);
            EXPECT_EQ(b.editor.canvas_mode, CanvasMode::Idle);
            EXPECT_EQ(b.editor.gui_nodes.at(osc).subpatch_id, level);
            EXPECT_EQ(b.editor.gui_nodes.at(gain).x - b.editor.gui_nodes.at(osc).x, 10);
            EXPECT_EQ(b.editor.gui_nodes.size(), boxes + 2);
            // Once set down, the cable is in the editor's own list as well as the graph.
            EXPECT_TRUE(b.inList(osc, 0, gain, 0));
        }
        // Either way, the graph edit the load opened is closed again.
        EXPECT_EQ(b.g().editing, 0);
    }
}

// The largest absolute sample; 0 for an empty vector.
float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::abs(v));
    return peak;
}

// A reopened project's containers are made again from what is inside them,
// as grouping leaves them: the grouped Subpatch Knob's knob is back on its
// container at its saved value, which drives the Gain from the first block,
// the container's output keeps its kind, and its size overrides hold.
TEST(SubpatchProjects, AReopenedContainerKeepsItsControlValueAndSize) {
    struct Case {
        int8_t override_w, override_h;
    };
    // One case with no overrides (-1), one larger than the box and one smaller.
    for (const Case c : {Case{-1, -1}, Case{12, 9}, Case{5, 6}}) {
        SCOPED_TRACE(testing::Message() << int(c.override_w) << " x " << int(c.override_h));
        InTempDir tmp;
        Subpatches b;
        const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0), gain = b.add(NodeType::Gain, 10, 0);
        const NodeId knob = b.add(NodeType::SubpatchKnob, 0, 10);
        // The Gain starts at 0.2, so turning the knob changes what is heard.
        b.g().node_slots[gain].stateAs<Gain::State>().level.value = 0.2f;
        b.wire(osc, 0, gain, 0);
        // The knob drives the Gain's last input.
        b.wire(knob, 0, gain, static_cast<uint8_t>(b.g().node_slots[gain].inputs.size() - 1));
        // Only the knob is grouped, so its cable to the Gain leaves the level and the container
        // gets an output boundary.
        ASSERT_EQ(b.group({knob}), Error::None);
        const uint16_t sub = b.editor.current_subpatch;
        leaveSubpatch(b.editor);
        const NodeId container = findContainer(b.g(), sub);
        auto& cs = b.g().node_slots[container].stateAs<SubpatchContainer::State>();
        cs.override_width = c.override_w;
        cs.override_height = c.override_h;
        // Rebuilds the container's box after the overrides are set in its state.
        rebuildContainer(b.editor, container);
        const NodeGUI& box = b.editor.gui_nodes.at(container);
        ASSERT_EQ(box.widgets.size(), 1u);
        // The widget's value points at the knob's ModParam inside the graph, so writing it changes
        // what the next blocks hear.
        auto& turned = *static_cast<ModParam*>(box.widgets[0].value.ptr);
        turned.value = 0;
        const float at_zero = peakOf(b.render(gain, 16));
        turned.value = 0.25f;
        const float raised = peakOf(b.render(gain, 16));
        // The knob at 0.25 must lift the peak over 1.5 times its value at 0.
        ASSERT_GT(raised, at_zero * 1.5f);
        const uint8_t width = box.width, height = box.height;

        ASSERT_EQ(saveGraphState(b.editor, "data/knob.patch"), Error::None);
        const auto doc = deserializeGraphState(fileText("data/knob.patch"));
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->subpatches.size(), 1u);
        // The size overrides are saved with the level's entry, not with the container node.
        EXPECT_EQ(doc->subpatches[0].override_width, c.override_w);
        EXPECT_EQ(doc->subpatches[0].override_height, c.override_h);

        ASSERT_EQ(loadPatchFile(b.editor, "data/knob.patch"), Error::None);
        const auto containers = b.ofType(NodeType::SubpatchContainer);
        ASSERT_EQ(containers.size(), 1u);
        const NodeGUI& again = b.editor.gui_nodes.at(containers[0]);
        ASSERT_EQ(again.widgets.size(), 1u);
        EXPECT_EQ(again.widgets[0].kind, WidgetKind::Knob);
        EXPECT_FLOAT_EQ(static_cast<ModParam*>(again.widgets[0].value.ptr)->value, 0.25f);
        ASSERT_EQ(again.ports.size(), 2u);  // "Out" and the knob's hidden "Mod"
        EXPECT_TRUE(again.ports[0].is_output);
        EXPECT_EQ(again.ports[0].kind, PortKind::Control);
        EXPECT_EQ(again.width, width);
        EXPECT_EQ(again.height, height);
        const auto gains = b.ofType(NodeType::Gain);
        ASSERT_EQ(gains.size(), 1u);
        // The reloaded Gain renders within 2% of the raised peak, starting from the first block.
        EXPECT_NEAR(peakOf(b.render(gains[0], 16)), raised, raised * 0.02f);
    }
}

// What a container's knob, slider or integer knob shows, and a turn of it.
float shownValue(const Widget& w) {
    // Integer knobs hold an IntModParam; every other control here holds a ModParam.
    if (w.value.tag == ValueTag::IntModParam) return static_cast<float>(static_cast<IntModParam*>(w.value.ptr)->value);
    return static_cast<ModParam*>(w.value.ptr)->value;
}
void turnTo(const Widget& w, float v) {
    // The float is cut to an int32 for integer knobs; the tests turn them only to whole numbers
    // such as 5.
    if (w.value.tag == ValueTag::IntModParam) static_cast<IntModParam*>(w.value.ptr)->value = static_cast<int32_t>(v);
    else static_cast<ModParam*>(w.value.ptr)->value = v;
}

// With the transport paused no block runs, so nothing but the turn itself may
// carry a control's setting: the box made again (as a resize in the
// Subpatching tab makes it) still shows it, the project saves it and the
// reopened container holds it.
TEST(SubpatchProjects, AControlTurnedWhilePausedIsKeptAndSaved) {
    struct Case {
        NodeType type;
        float turned;
    };
    for (const Case c : {Case{NodeType::SubpatchKnob, 0.25f}, Case{NodeType::SubpatchSlider, 0.75f},
                         Case{NodeType::SubpatchIntKnob, 5}}) {
        SCOPED_TRACE(nodeTypeName(c.type));
        InTempDir tmp;
        Subpatches b;
        // Paused, so no block runs between the turn and the checks.
        b.g().paused = 1;
        const uint16_t sub = makeSubpatch(b, {c.type});
        const NodeId container = findContainer(b.g(), sub);
        refreshContainerPorts(b.editor, sub);
        ASSERT_EQ(b.editor.gui_nodes.at(container).widgets.size(), 1u);
        // The turn goes through the widget's pointer into the control's state.
        turnTo(b.editor.gui_nodes.at(container).widgets[0], c.turned);
        // Building the box again must read the turned value back from that state.
        rebuildContainer(b.editor, container);
        ASSERT_EQ(b.editor.gui_nodes.at(container).widgets.size(), 1u);
        EXPECT_EQ(shownValue(b.editor.gui_nodes.at(container).widgets[0]), c.turned);

        ASSERT_EQ(saveGraphState(b.editor, "data/turned.patch"), Error::None);
        const auto doc = deserializeGraphState(fileText("data/turned.patch"));
        ASSERT_TRUE(doc);
        const FieldDesc* value = nodeTypeSpec(c.type)->field("value");
        ASSERT_TRUE(value);
        size_t controls = 0;
        for (const NodeSnapshot& n : doc->nodes) {
            if (n.node_type != c.type) continue;
            ++controls;
            // The value field is read as int32 for integer knobs and as float for the rest, then
            // compared as a float.
            void* record = n.data.record.get();
            EXPECT_EQ(c.type == NodeType::SubpatchIntKnob ? static_cast<float>(*value->in<int32_t>(record))
                                                          : *value->in<float>(record),
                      c.turned);
        }
        EXPECT_EQ(controls, 1u);

        ASSERT_EQ(loadPatchFile(b.editor, "data/turned.patch"), Error::None);
        ASSERT_TRUE(b.onlyContainerBox());
        const NodeGUI& again = *b.onlyContainerBox();
        ASSERT_EQ(again.widgets.size(), 1u);
        EXPECT_EQ(shownValue(again.widgets[0]), c.turned);
    }
}

TEST(Clipboard, TwoPastesGiveIndependentCopies) {
    Subpatches b;
    const NodeId osc = b.add(NodeType::WaveformOsc, 0, 0), g1 = b.add(NodeType::Gain, 10, 4);
    const NodeId outside = b.add(NodeType::Gain, 60, 0);
    b.wire(osc, 0, g1, 0);
    b.wire(g1, 0, outside, 0);
    // A Gain value other than its default, to check that pasted copies keep it.
    b.g().node_slots[g1].stateAs<Gain::State>().level.value = 0.25f;
    ASSERT_EQ(b.group({osc, g1}), Error::None);
    const uint16_t sub = b.editor.current_subpatch;
    makeSubpatch(b, {NodeType::Gain}, sub);
    // Puts the box of level 2's container inside the grouped level, so the copy takes a nested
    // level along.
    b.editor.gui_nodes.at(findContainer(b.g(), 2)).subpatch_id = sub;
    leaveSubpatch(b.editor);
    const NodeId container = findContainer(b.g(), sub);
    const size_t history = b.history().undo_list.size();

    b.editor.selection = {container};
    // copyCutPaste acts on whichever request flags are set. Here only copy is set; paste follows
    // with copy cleared.
    b.editor.copy_requested = true;
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    b.editor.copy_requested = false;
    b.editor.paste_requested = true;
    ui_input.mouse_world_x = 500;
    ui_input.mouse_world_y = 500;
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    const auto first = b.editor.selection;
    ui_input.mouse_world_x = 900;
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    const auto second = b.editor.selection;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    const NodeId c1 = *first.begin(), c2 = *second.begin();
    EXPECT_NE(c1, c2);
    // With the mouse at world x 500, the first pasted box lands at cell x 50.
    EXPECT_EQ(b.editor.gui_nodes.at(c1).x, 50);
    const uint16_t s1 = *subpatchIdOf(b.g().node_slots[c1]), s2 = *subpatchIdOf(b.g().node_slots[c2]);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(b.inside(s1).size(), b.inside(sub).size());
    EXPECT_EQ(b.editor.subpatch_entries.at(s1).parent_id, 0);
    // The nested level came along, under its own new id.
    size_t nested = 0;
    // The first copy's nested level came along under a new id, with the copy's level as its
    // parent.
    for (const auto& [id, e] : b.editor.subpatch_entries) nested += e.parent_id == s1;
    EXPECT_EQ(nested, 1u);
    // The pasted gain keeps its value; the cable to the outside node stays out.
    for (NodeId id : b.inside(s1)) {
        if (b.g().node_slots[id].node_type != NodeType::Gain) continue;
        EXPECT_FLOAT_EQ(b.g().node_slots[id].stateAs<Gain::State>().level.value, 0.25f);
    }
    // Each paste is one step of the history.
    EXPECT_EQ(b.history().undo_list.size(), history + 2);
    EXPECT_EQ(b.g().editing, 0);
    EXPECT_EQ(b.g().paused, 0);

    // Cut: the originals go.
    b.editor.paste_requested = false;
    // The cut removes the original container, its level entry and every box inside it.
    b.editor.cut_requested = true;
    b.editor.selection = {container};
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    EXPECT_EQ(b.g().node_slots[container].id, 0);
    EXPECT_FALSE(b.editor.subpatch_entries.contains(sub));
    EXPECT_TRUE(b.inside(sub).empty());
}

TEST(Clipboard, APastedSamplerHoldsItsFileAgain) {
    InTempDir tmp;
    // A 480-sample mono file whose values ramp from 0 up toward 1 and start over every 48 samples.
    writeMonoWav("tone.wav", 480, [](size_t i) { return (i % 48) / 48.0f; });
    Subpatches b;
    const NodeId sampler = b.add(NodeType::Sampler, 0, 0);
    Node& n = b.g().node_slots[sampler];
    auto& s = n.stateAs<Sampler::State>();
    const std::string path = (tmp.dir / "tone.wav").string();
    // Written without a terminator; sample_path_len gives the length.
    std::memcpy(s.sample_path, path.data(), path.size());
    s.sample_path_len = path.size();
    // restore reads the file named in the state, as a load would.
    n.restore(&n);
    ASSERT_TRUE(s.sample_loaded);

    b.editor.selection = {sampler};
    // Copy and paste in one call: the copy runs first, then the paste, leaving the copy selected.
    b.editor.copy_requested = b.editor.paste_requested = true;
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    ASSERT_EQ(b.editor.selection.size(), 1u);
    const NodeId copy = *b.editor.selection.begin();
    EXPECT_NE(copy, sampler);
    // The copy has loaded the file again on its own.
    EXPECT_TRUE(b.g().node_slots[copy].stateAs<Sampler::State>().sample_loaded);
}

TEST(Clipboard, APasteThatRunsOutOfIdsTakesBackWhatItAdded) {
    Subpatches b;
    const NodeId a = b.add(NodeType::Gain, 0, 0), c = b.add(NodeType::Gain, 10, 0);
    b.wire(a, 0, c, 0);
    b.editor.selection = {a, c};
    b.editor.copy_requested = true;
    ASSERT_EQ(copyCutPaste(b.editor), Error::None);
    b.editor.copy_requested = false;
    // next_node_id at kMaxNodes - 1 leaves room for one of the two Gains.
    b.g().next_node_id = kMaxNodes - 1;  // room for one of the two
    const size_t boxes = b.editor.gui_nodes.size();
    EXPECT_EQ(pasteClipboard(b.editor), Error::TooManyNodes);
    EXPECT_EQ(b.editor.gui_nodes.size(), boxes);
    // The one id the paste took is given back: that slot is empty again.
    EXPECT_EQ(b.g().node_slots[kMaxNodes - 1].id, 0);
    EXPECT_TRUE(b.editor.selection.empty());
    // Only the original cable remains; the paste's own cable was removed too.
    EXPECT_EQ(b.editor.connections.size(), 1u);
    EXPECT_EQ(b.g().editing, 0);
}

TEST(Clipboard, PasteWithNothingCopiedDoesNothing) {
    Subpatches b;
    b.editor.paste_requested = true;
    const size_t nodes = b.editor.gui_nodes.size();
    // With nothing copied, a paste request returns no error and adds no box.
    EXPECT_EQ(copyCutPaste(b.editor), Error::None);
    EXPECT_EQ(b.editor.gui_nodes.size(), nodes);
}

}  // namespace
}  // namespace vt::test
