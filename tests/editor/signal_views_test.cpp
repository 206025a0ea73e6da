#include "editor/signal_views.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/canvas_test_support.h"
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
