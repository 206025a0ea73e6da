/*
 * Tests how the editor places new boxes on the canvas. findFreePlacement searches outward from a
 * wanted grid cell for a spot that overlaps no box of the same subpatch. The placing mode starts
 * with a palette click that queues an addNode command; the box waits for the engine's reply,
 * follows the mouse, is set down by a left press and is cancelled by a right press. Other tests
 * cover a full command ring, and dropped sample files that create a Sampler or a SoundFont player.
 * The Placing bench runs one placementModeStep per frame, and drain is called wherever the
 * engine's answer has to arrive.
 */
#include "editor/node_placement.h"

#include <gtest/gtest.h>

#include "edit_test_support.h"

namespace vt {
namespace {

using test::EditBench;

// A bare box in the panel map.
void box(EditorState& e, NodeId id, int32_t x, int32_t y, uint8_t w, uint8_t h, uint16_t sub = 0) {
    // Value-initialised, so every field except position, size and subpatch is zero; the box goes
    // straight into gui_nodes with no node behind it, which is all the free-spot search reads.
    NodeGUI g{};
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    g.subpatch_id = sub;
    e.gui_nodes[id] = g;
}

// Each case puts its boxes in a fresh map and asks for a spot at the origin in subpatch 0; the
// case name picks the size asked for, 1x1 for names starting with "ring" and 5x5 for the rest.
TEST(FindFreePlacement, Cases) {
    struct Case {
        const char* name;
        // Width and height are narrowed to uint8_t when the box is made, so 255 is the largest
        // side a case can give.
        std::vector<std::array<int32_t, 5>> boxes;  // x, y, w, h, subpatch
        GridPos want;
    };
    // Traced: a 5x5 at the origin spans 0..4, so a box starting at x 5 only touches it. With (0,0)
    // taken, ring 1's first candidate is (-1,-1). A 1x3 box at (-1,-1) covers every dx -1 cell, so
    // the next cell is (0,-1). A 255-wide box from -60 reaches 194, which covers every 5x5
    // candidate within 50 cells of the origin, so the search gives back (0,0).
    const Case cases[] = {
        {"empty map", {}, {0, 0}},
        {"free spot stays", {{10, 10, 5, 5, 0}}, {0, 0}},
        {"touching edges do not overlap", {{5, 0, 5, 5, 0}, {0, 5, 5, 5, 0}, {-5, -5, 5, 5, 0}}, {0, 0}},
        {"other subpatch ignored", {{0, 0, 5, 5, 1}}, {0, 0}},
        // These two place a 1x1 box: ring 1 is scanned dx -1 first, dy ascending.
        {"ring one, dx then dy ascending", {{0, 0, 1, 1, 0}}, {-1, -1}},
        {"ring one skips taken cells", {{-1, -1, 1, 3, 0}, {0, 0, 1, 1, 0}}, {0, -1}},
        {"50 full rings return the given cell", {{-60, -60, 255, 255, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        EditorState e;
        NodeId id = 1;
        for (const auto& bx : c.boxes)
            box(e, id++, bx[0], bx[1], static_cast<uint8_t>(bx[2]), static_cast<uint8_t>(bx[3]),
                static_cast<uint16_t>(bx[4]));
        const uint8_t size = std::string_view(c.name).starts_with("ring") ? 1 : 5;
        EXPECT_EQ(findFreePlacement(e, {0, 0}, size, size, 0), c.want) << c.name;
    }
}

// Box 7 covers cells 0..4 both ways, so a 2x2 at (1,1) lies inside it; naming id 7 with true
// leaves that box out of the check and keeps the cell, while false lets it block.
TEST(FindFreePlacement, ExcludedBoxDoesNotBlock) {
    EditorState e;
    box(e, 7, 0, 0, 5, 5);
    EXPECT_EQ(findFreePlacement(e, {1, 1}, 2, 2, 0, 7, true), (GridPos{1, 1}));
    EXPECT_NE(findFreePlacement(e, {1, 1}, 2, 2, 0, 7, false), (GridPos{1, 1}));
}

// mouse sets the world-space cursor; frame clears click and right_pressed after each step because
// they are one-frame presses that would otherwise act again on the next step.
struct Placing : EditBench {
    void mouse(float x, float y) {
        ui_input.mouse_world_x = x;
        ui_input.mouse_world_y = y;
    }
    void frame() {
        placementModeStep(editor);
        ui_input.click = false;
        ui_input.right_pressed = false;
    }
    // A palette click, the engine's answer and one frame: the box is in hand.
    NodeId pickUp(NodeType t) {
        // Queues the addNode and records the new id as the one being waited for; has_gui only
        // turns true once the reply has been drained and a step has run.
        EXPECT_EQ(addNodeFromSidebar(editor, t), Error::None);
        const NodeId id = editor.placement.waiting_id;
        drain();
        frame();
        EXPECT_TRUE(editor.placement.has_gui);
        return id;
    }
};

// The mouse at world (52,31) gives grid cell (5,3), because a cell is 10 world units and 5.2 and
// 3.1 round down; the box is then centred on that cell by subtracting half its width and height.
TEST(Placement, PaletteClickThenBoxFollowsTheMouseAndALeftPressSetsItDown) {
    Placing p;
    p.mouse(52.f, 31.f);
    ui_input.click = true;
    ASSERT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::None);
    // The palette consumes the press, so the same click cannot also set the box down on the first
    // step.
    EXPECT_FALSE(ui_input.click);  // the palette took the press
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::PlacingNode);
    ASSERT_EQ(p.g().command_ring->size(), 1u);
    // The only queued command sits at read_index; a() carries the node type and b() the id the
    // node will get.
    const GraphCommand cmd = p.g().command_ring->entries[p.g().command_ring->read_index.load()];
    EXPECT_EQ(cmd.opcode(), GraphOpcode::addNode);
    EXPECT_EQ(cmd.a(), static_cast<uint16_t>(NodeType::Gain));
    const NodeId id = cmd.b();
    ASSERT_EQ(p.editor.pending_placements.size(), 1u);
    EXPECT_EQ(p.editor.pending_placements[0].grid_x, 5);
    EXPECT_EQ(p.editor.pending_placements[0].grid_y, 3);

    // Until the reply is drained the step only waits, so pressing now would have nothing to set
    // down.
    p.frame();  // still waiting: a left press would do nothing
    EXPECT_TRUE(p.editor.placement.waiting);
    p.drain();
    EXPECT_TRUE(p.editor.pending_placements.empty());
    p.frame();
    ASSERT_TRUE(p.editor.placement.has_gui);
    // While carried the box lives in placement.gui, not in gui_nodes.
    EXPECT_FALSE(p.editor.gui_nodes.contains(id));  // out of the map while it moves
    const NodeGUI& gui = p.editor.placement.gui;
    EXPECT_EQ(gui.x, 5 - gui.width / 2);
    EXPECT_EQ(gui.y, 3 - gui.height / 2);

    // (-200,400) becomes cell (-20,40), and the box recentres on it.
    p.mouse(-200.f, 400.f);
    p.frame();
    EXPECT_EQ(p.editor.placement.gui.x, -20 - gui.width / 2);
    EXPECT_EQ(p.editor.placement.gui.y, 40 - gui.height / 2);

    // The left press puts the box into gui_nodes where it last followed the mouse and records
    // exactly one AddNode undo entry with the node's id and type.
    ui_input.click = true;
    p.frame();
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::Idle);
    ASSERT_TRUE(p.editor.gui_nodes.contains(id));
    EXPECT_EQ(p.editor.gui_nodes[id].x, -20 - p.editor.gui_nodes[id].width / 2);
    ASSERT_EQ(p.history().undo_list.size(), 1u);
    const EditorAction& rec = p.history().undo_list[0];
    EXPECT_EQ(rec.kind, EditorActionKind::AddNode);
    EXPECT_EQ(rec.node_id, id);
    EXPECT_EQ(rec.node_type, NodeType::Gain);

    // Undoing that entry removes the node from the graph once the queued removal is drained.
    ASSERT_EQ(undo(), Error::None);  // right after the set-down: the node goes
    p.drain();
    EXPECT_FALSE(p.live(id));
}

// A right press while the box is in hand logs the cancel, returns to Idle and removes the node;
// nothing was set down, so no undo entry exists.
TEST(Placement, RightPressCancelsAndRemovesTheNode) {
    Placing p;
    const NodeId id = p.pickUp(NodeType::Gain);
    ui_input.right_pressed = true;
    testing::internal::CaptureStderr();
    p.frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cancelling node placement\n");
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::Idle);
    p.drain();
    EXPECT_FALSE(p.live(id));
    EXPECT_FALSE(p.editor.gui_nodes.contains(id));
    EXPECT_TRUE(p.history().undo_list.empty());
}

// Cancelling before the reply arrives clears the pending placement as well, so the reply that
// comes later makes no box.
TEST(Placement, RightPressBeforeTheReplyLeavesNoBox) {
    Placing p;
    ASSERT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::None);
    const NodeId id = p.editor.placement.waiting_id;
    ui_input.right_pressed = true;
    p.frame();
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::Idle);
    EXPECT_TRUE(p.editor.pending_placements.empty());
    p.drain();
    EXPECT_FALSE(p.live(id));
    EXPECT_FALSE(p.editor.gui_nodes.contains(id));
}

// The earlier box must not vanish while its node keeps running.
TEST(Placement, SecondRequestNeverDropsTheBoxBeingPlaced) {
    // A second palette click while a box is in hand removes the first node and waits for the new
    // one.
    Placing p;
    const NodeId first = p.pickUp(NodeType::Gain);
    ASSERT_EQ(addNodeFromSidebar(p.editor, NodeType::Panner), Error::None);
    const NodeId second = p.editor.placement.waiting_id;
    EXPECT_NE(first, second);
    p.drain();
    EXPECT_FALSE(p.live(first));
    EXPECT_TRUE(p.live(second));

    // With the ring full the first box goes back on the canvas instead.
    p.frame();
    ASSERT_TRUE(p.editor.placement.has_gui);
    // With the ring full, the third request fails with CommandRingFull; the box still in hand is
    // put into gui_nodes and its node stays alive. The captured log only keeps the refusal out of
    // the test output.
    p.fillRing();
    testing::internal::CaptureStderr();
    EXPECT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::CommandRingFull);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p.editor.gui_nodes.contains(second));
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::Idle);
    EXPECT_TRUE(p.live(second));
}

// A refused request consumes no node id, queues no placement and leaves the mode unchanged.
TEST(Placement, FullRingEntersNoPlacement) {
    Placing p;
    p.fillRing();
    const uint16_t next = nextNodeId(p.g());
    EXPECT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::CommandRingFull);
    EXPECT_EQ(p.editor.canvas_mode, CanvasMode::Idle);
    EXPECT_TRUE(p.editor.pending_placements.empty());
    EXPECT_EQ(nextNodeId(p.g()), next);
}

// A refused node removes only its pending entry; the placement still waits for its id.
TEST(Placement, RefusedNodeOnlyDropsItsRequest) {
    Placing p;
    ASSERT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::None);
    const NodeId id = p.editor.placement.waiting_id;
    placePendingNode(p.editor, id, false);
    EXPECT_TRUE(p.editor.pending_placements.empty());
    EXPECT_TRUE(p.editor.placement.waiting);
}

// The blocker occupies cell (5,3), where the mouse at (50,30) would put the new box, so on arrival
// the box is moved until the half-open rectangle test below finds no overlap.
TEST(Placement, ArrivingBoxIsMovedToAFreeSpot) {
    Placing p;
    const NodeId blocker = p.add(NodeType::Gain, 5, 3);
    p.mouse(50.f, 30.f);
    ASSERT_EQ(addNodeFromSidebar(p.editor, NodeType::Gain), Error::None);
    const NodeId id = p.editor.placement.waiting_id;
    p.drain();
    ASSERT_TRUE(p.editor.gui_nodes.contains(id));
    const NodeGUI& a = p.editor.gui_nodes[id];
    const NodeGUI& b = p.editor.gui_nodes[blocker];
    const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    EXPECT_FALSE(overlap);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// The type comes from the file name's ending alone. The files do not exist, yet a node is still
// made. Only a lower-case ".sf2" gives a SoundFont player; ".SF2" falls through to a Sampler. A
// drop at x 280 with the sidebar open makes nothing, while x 36 with it collapsed does. An empty
// path makes nothing.
TEST(SampleDrop, EmptyCanvasGetsASamplerOrASoundFontPlayer) {
    struct Case {
        const char* path;
        float ui_x;
        bool collapsed;
        NodeType want;  // Empty: nothing is created
    } cases[] = {
        {"/no/such/kit.sf2", 400.f, false, NodeType::SoundFontPlayer},
        {"/no/such/kit.SF2", 400.f, false, NodeType::Sampler},
        {"/no/such/hit.wav", 400.f, false, NodeType::Sampler},
        {"/no/such/hit.wav", 280.f, false, NodeType::Empty},  // over the sidebar
        {"/no/such/hit.wav", 36.f, true, NodeType::Sampler},
        {"", 400.f, false, NodeType::Empty},
    };
    for (const Case& c : cases) {
        test::EditBench b;
        b.g().paused = 1;  // the user's pause survives the edit lock
        b.editor.sidebar_collapsed = c.collapsed;
        ui_input.mouse_world_x = 125.f;
        ui_input.mouse_world_y = 40.f;
        // The id the next node would take; an unchanged counter afterwards shows that nothing was
        // created.
        const NodeId id = nextNodeId(b.g());
        testing::internal::CaptureStderr();
        createNodeForDroppedSample(b.editor, c.path, c.ui_x);
        testing::internal::GetCapturedStderr();
        // The drop leaves the user's pause set and the editing flag cleared.
        EXPECT_EQ(b.g().paused, 1) << c.path;
        EXPECT_EQ(b.g().editing, 0) << c.path;
        if (c.want == NodeType::Empty) {
            EXPECT_EQ(nextNodeId(b.g()), id) << c.path;
            EXPECT_TRUE(b.editor.gui_nodes.empty()) << c.path;
            continue;
        }
        ASSERT_TRUE(b.live(id)) << c.path;
        EXPECT_EQ(b.g().node_slots[id].node_type, c.want) << c.path;
        ASSERT_TRUE(b.editor.gui_nodes.contains(id));
        // The world mouse at (125,40) divided by the 10-unit cell is (12.5,4); a dropped node gets
        // no undo entry.
        EXPECT_EQ(b.editor.gui_nodes[id].x, 13);  // 12.5 rounds away from zero
        EXPECT_EQ(b.editor.gui_nodes[id].y, 4);
        EXPECT_TRUE(b.history().undo_list.empty());
    }
}

// With the id counter already at kMaxNodes, no node is made, no box is added and the counter does
// not move.
TEST(SampleDrop, NothingOnceEveryIdIsTaken) {
    test::EditBench b;
    b.g().next_node_id = kMaxNodes;
    createNodeForDroppedSample(b.editor, "/no/such/hit.wav", 400.f);
    EXPECT_TRUE(b.editor.gui_nodes.empty());
    EXPECT_EQ(b.g().next_node_id, kMaxNodes);
}

}  // namespace
}  // namespace vt
