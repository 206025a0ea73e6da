#include "editor/signal_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "editor/canvas_test_support.h"
#include "editor/edit_test_support.h"
#include "editor/file_menu.h"
#include "editor/patch_files.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/control/players.h"

namespace vt {
namespace {

using InspectorFeedsTest = test::CanvasFixture;

TEST_F(InspectorFeedsTest, TheProbeFollowsThePickedPortAndItsResolvedKind) {
    const NodeId gain = add(NodeType::Gain, 20, 10);
    const CanvasPoint p = port(gain, 0, true);
    pointAt(p.x, p.y);
    frame({});
    frame({.left = true});
    frame({});
    const SignalProbe& probe = wg.g().probe;
    EXPECT_EQ(probe.probed_node, gain);
    EXPECT_EQ(probe.probed_port, 0);
    EXPECT_EQ(probe.is_output, 1);
    EXPECT_EQ(probe.enabled, 1);
    // The port's kind changes later (a Generic port resolved): all three
    // selections take it.
    wg.node(gain).outputs[0].kind = PortKind::Control;
    frame({});
    EXPECT_EQ(e.signal_views.scope.selection.kind, PortKind::Control);
    EXPECT_EQ(e.signal_views.spectrum.selection.kind, PortKind::Control);
    EXPECT_EQ(e.signal_views.spectrogram.selection.kind, PortKind::Control);
}

// However the node of the picked port goes, nothing stays picked in any of
// the three signal tabs and the probe stops. A new project and a loaded patch
// take the old ids again, so the node that holds the id afterwards is another.
TEST_F(InspectorFeedsTest, ARemovedNodeLeavesNoSignalPicked) {
    test::InTempDir tmp;
    struct Case {
        const char* how;
        std::function<void(NodeId)> remove;
    };
    auto deleteKey = [&] {
        frame({.keys = {kKeyDelete}});
        frame({});
    };
    const Case cases[] = {
        // First, on an empty graph: the new project's Audio Output takes the
        // picked node's id.
        {"a new project", [&](NodeId) { ASSERT_EQ(newProject(e), Error::None); }},
        {"a patch loaded",
         [&](NodeId) {
             ASSERT_EQ(saveGraphState(e, "data/p.patch"), Error::None);
             ASSERT_EQ(loadPatchFile(e, "data/p.patch"), Error::None);
         }},
        {"the Delete key",
         [&](NodeId id) {
             e.selection = {id};
             deleteKey();
         }},
        {"Ctrl+X",
         [&](NodeId id) {
             e.selection = {id};
             ctrlStroke(kKeyX);
         }},
        {"an undo of its placing",
         [&](NodeId id) {
             EditorAction a = EditorAction::addNode(gui(id).x, gui(id).y, NodeType::WaveformOsc, id, 0);
             ASSERT_EQ(undoPush(std::move(a)), Error::None);
             ctrlStroke(kKeyZ);
         }},
        {"its container deleted",
         [&](NodeId id) {
             e.selection = {id};
             ctrlStroke(kKeyG);  // grouped and entered: still there, still picked
             ASSERT_NE(e.current_subpatch, 0);
             ASSERT_TRUE(e.signal_views.scope.selection.valid);
             frame({.keys = {kKeyEscape}});
             frame({});
             for (const auto& [node, box] : e.gui_nodes)
                 if (wg.node(node).node_type == NodeType::SubpatchContainer) e.selection = {node};
             deleteKey();
         }},
    };
    int32_t x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        x += 12;  // clear of the boxes the earlier cases leave
        const NodeId osc = add(NodeType::WaveformOsc, x, 30);
        const CanvasPoint p = port(osc, 0, true);
        pointAt(p.x, p.y);
        frame({});
        frame({.left = true});
        frame({});
        ASSERT_TRUE(e.signal_views.scope.selection.valid);
        ASSERT_EQ(wg.g().probe.probed_node, osc);

        testing::internal::CaptureStderr();
        c.remove(osc);
        testing::internal::GetCapturedStderr();
        engine();
        frame({});
        frame({});
        const SignalViews& v = e.signal_views;
        EXPECT_FALSE(v.scope.selection.valid);
        EXPECT_FALSE(v.spectrum.selection.valid);
        EXPECT_FALSE(v.spectrogram.selection.valid);
        EXPECT_EQ(wg.g().probe.enabled, 0);
    }
}

TEST_F(InspectorFeedsTest, OneSelectedNodeIsTheNodeView) {
    const NodeId a = add(NodeType::Gain, 10, 10);
    const NodeId b = add(NodeType::Gain, 30, 10);
    e.selection = {a};
    frame({});
    EXPECT_TRUE(e.inspector.param_node_valid);
    EXPECT_EQ(e.inspector.param_node, a);
    e.selection = {a, b};
    frame({});
    EXPECT_FALSE(e.inspector.param_node_valid);
}

TEST_F(InspectorFeedsTest, ANewlySelectedPianoRollPointsTheClipEditorAtItsClip) {
    SequenceStores& stores = sequenceStores();
    resetStores(stores);
    Clip& clip = stores.clips[7];
    clip.in_use = true;
    setStoreName(clip.name, clip.name_len, "verse");
    const NodeId named = add(NodeType::PianoRoll, 10, 10);
    const NodeId unnamed = add(NodeType::PianoRoll, 30, 10);
    auto& st = wg.node(named).stateAs<PianoRoll::State>();
    std::memcpy(st.clip_name, "verse", 5);
    st.clip_name_len = 5;

    SignalViews& v = e.signal_views;
    e.selection = {named};
    frame({});
    EXPECT_TRUE(e.inspector.open);
    EXPECT_EQ(e.inspector.selected_tab, InspectorTab::PianoRoll);
    EXPECT_TRUE(v.clip.found);
    EXPECT_EQ(v.clip.slot, 7u);

    // A kept selection does not take the tab back from the user.
    e.inspector.selected_tab = InspectorTab::Scope;
    frame({});
    EXPECT_EQ(e.inspector.selected_tab, InspectorTab::Scope);

    // An empty clip name opens the tab and keeps the target.
    e.selection = {unnamed};
    frame({});
    EXPECT_EQ(e.inspector.selected_tab, InspectorTab::PianoRoll);
    EXPECT_EQ(v.clip.slot, 7u);

    // The clip deleted: the open tab lets go of it.
    clip.in_use = false;
    frame({});
    EXPECT_FALSE(v.clip.found);
    resetStores(stores);
}

}  // namespace
}  // namespace vt
