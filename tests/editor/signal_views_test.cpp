#include "editor/signal_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "editor/canvas_test_support.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/control/players.h"

namespace vt {
namespace {

// A probe whose left ring holds a sine of `amplitude` at the centre of bin
// `bin` of the 4096-point transform.
std::unique_ptr<SignalProbe> sineProbe(float amplitude, int bin) {
    auto p = std::make_unique<SignalProbe>();
    for (uint32_t i = 0; i < kProbeRingSize; ++i) {
        const float v = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * bin * static_cast<float>(i) / 4096.0f);
        p->ring_left[i] = p->ring_right[i] = v;
    }
    p->write_pos = 12345;
    return p;
}

TEST(SignalViewsTest, AFullScaleSineOnABinReadsAboutOne) {
    const auto probe = sineProbe(1.0f, 100);
    std::array<float, 2048> mags{};
    spectrumFft4096(mags, probe->ring_left, probe->write_pos);
    EXPECT_NEAR(mags[100], 0.3f, 0.02f);  // the first frame moves 0.3 of the way
    for (int i = 0; i < 60; ++i) spectrumFft4096(mags, probe->ring_left, probe->write_pos);
    EXPECT_NEAR(mags[100], 1.0f, 0.02f);
    EXPECT_NEAR(mags[99], 0.5f, 0.02f);  // the Hann window's neighbours
    EXPECT_LT(mags[300], 1e-3f);
    EXPECT_LT(mags[2], 1e-3f);
}

TEST(SignalViewsTest, SelectingAnotherSignalStartsItsViewsAfresh) {
    SignalViews v;
    selectSignal(v, 3, 0, true, PortKind::Audio);
    v.spectrum.magnitudes_left[5] = 1;
    v.spectrogram.values_20[2] = 1;
    v.scope.view_position = 99;
    selectSignal(v, 3, 0, true, PortKind::Control);  // the same port: kept
    EXPECT_EQ(v.spectrum.magnitudes_left[5], 1);
    EXPECT_EQ(v.scope.view_position, 99u);
    EXPECT_EQ(v.spectrum.selection.kind, PortKind::Audio);
    selectSignal(v, 3, 0, false, PortKind::Audio);  // the input of that index: new
    EXPECT_EQ(v.spectrum.magnitudes_left[5], 0);
    EXPECT_EQ(v.spectrogram.values_20[2], 0);
    EXPECT_EQ(v.scope.view_position, 0u);
    EXPECT_TRUE(v.spectrogram.heat_image_changed);
}

TEST(SignalViewsTest, TransformsRunOnlyForTheShownTabAndAnalysableKinds) {
    const auto probe = sineProbe(0.5f, 40);
    struct Case {
        InspectorTab tab;
        PortKind kind;
        bool frozen;
        bool spectrum_moves;
    };
    const Case cases[] = {
        {InspectorTab::Spectrum, PortKind::Audio, false, true},
        {InspectorTab::Spectrum, PortKind::Control, false, true},
        {InspectorTab::Spectrum, PortKind::Integer, false, false},
        {InspectorTab::Spectrum, PortKind::Note, false, false},
        {InspectorTab::Spectrum, PortKind::Audio, true, false},
        {InspectorTab::Scope, PortKind::Audio, false, false},
        {InspectorTab::Spectrogram, PortKind::Audio, false, false},
    };
    for (const Case& c : cases) {
        auto v = std::make_unique<SignalViews>();
        selectSignal(*v, 1, 0, true, c.kind);
        v->spectrum.frozen = c.frozen;
        updateSignalViews(*v, c.tab, *probe, 1.0);
        EXPECT_EQ(v->spectrum.magnitudes_left[40] > 0, c.spectrum_moves)
            << static_cast<int>(c.tab) << " kind " << static_cast<int>(c.kind);
    }
}

TEST(SignalViewsTest, TheSpectrogramAddsHistoryRowsOnItsClock) {
    const auto probe = sineProbe(0.5f, 40);
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    SpectrogramTab& s = v->spectrogram;
    s.style = 2;  // Lines: a row every 1/30 s
    // The sine (about 430 Hz) lies in band 8 of 20.
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.0);
    EXPECT_GT(s.history_20.back()[8], 0.3f);  // 0.4 of the way to its level
    EXPECT_LT(s.history_20.back()[18], 0.1f);
    const float newest = s.history_20.back()[8];
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.01);  // too soon: values move, rows do not
    EXPECT_EQ(s.history_20[118][8], 0);
    EXPECT_GT(s.values_20[8], newest);
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.04);
    EXPECT_EQ(s.history_20[118][8], newest);
    s.style = 0;  // Heatmap: a column every analysed frame
    s.heat_image_changed = false;
    updateSignalViews(*v, InspectorTab::Spectrogram, *probe, 1.05);
    EXPECT_TRUE(s.heat_image_changed);
}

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
