/*
 * Tests Markov chain editing in two layers. The free functions that edit chains and states come
 * first: chord naming, presets, pitch toggling, grid snapping, adding and removing states and
 * edges, velocity and root steps, slot creation, edge bending, walker dots and labels. Then the
 * inspector's Markov tab is driven frame by frame through the MarkovTab fixture, which resets and
 * publishes the sequence stores around each test and opens the tab. Most tab tests check an edit
 * twice: in sequenceStores(), which the tab writes, and in published(), the audio-side copy the
 * players read. So each edit must also be published before the frame ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "inspector/inspector_test_support.h"
#include "inspector/markov_chains.h"
#include "inspector/markov_tab.h"
#include "inspector/tabs.h"
#include "nodes/control/players.h"
#include "patch/node_data.h"

namespace vt {
namespace {

// Copies only the first pitch_count entries, so a state's pitches compare in their stored order
// against an expected vector.
std::vector<int16_t> pitchesOf(const ChainState& s) { return {s.pitches, s.pitches + s.pitch_count}; }

ChainState stateWith(std::initializer_list<int16_t> pitches) {
    // pitch_count is zeroed before filling, so the state holds exactly the listed pitches,
    // whatever a default state starts with.
    ChainState s;
    s.pitch_count = 0;
    for (int16_t p : pitches) s.pitches[s.pitch_count++] = p;
    return s;
}

// ---- Operations on chains and states ------------------------------------------

TEST(MarkovChains, RecognizeChordNamesTheIntervalsAboveTheLowestPitch) {
    // Intervals are taken above the lowest pitch, so input order does not matter: {67, 60, 64}
    // gives 4 and 7 above 60, a Major. {57, 60, 64} gives 3 and 7, a Minor. {64, 67, 72} gives 3
    // and 8 and {60, 72} gives 12, and neither matches a named chord.
    const struct {
        std::initializer_list<int16_t> pitches;
        std::string_view name;
    } cases[] = {
        {{60, 64, 67}, "Major"},     {{64, 67, 72}, "Custom"},  // an inversion: the lowest pitch is no root
        {{60, 64, 67, 70}, "Dom7"},  {{}, "Empty"},
        {{62}, "Single"},            {{60, 72}, "Custom"},
        {{67, 60, 64}, "Major"},     {{57, 60, 64}, "Minor"},
        {{60, 64, 67, 76}, "Custom"},  // a doubled pitch class
    };
    for (const auto& c : cases) EXPECT_EQ(recognizeChord(stateWith(c.pitches)), c.name) << c.name;
}

TEST(MarkovChains, ChordPresetsAreBuiltOnTheLowestPitch) {
    // Table entry 1 acts as the major preset, with steps 4 and 7. Entry 5 adds 4, 7 and 11 above
    // the root.
    const auto& major = kChordPresetTable[1];
    const struct {
        std::initializer_list<int16_t> before;
        const ChordPreset& preset;
        std::vector<int16_t> after;
    } cases[] = {
        {{64}, major, {64, 68, 71}},
        {{}, major, {60, 64, 67}},  // no pitch: built on 60
        {{72, 65}, kChordPresetTable[5], {65, 69, 72, 76}},
        {{120}, kChordPresetTable[5], {120, 124, 127}},  // 131 would leave the MIDI range
    };
    // Each case replaces the state's pitches with the preset built on its lowest pitch: {72, 65}
    // is built on 65, giving 65, 69, 72, 76. From 120, the step of 11 would give 131, so that
    // pitch is dropped and only three remain.
    for (const auto& c : cases) {
        ChainState s = stateWith(c.before);
        applyChordPreset(s, c.preset.steps());
        EXPECT_EQ(pitchesOf(s), c.after) << c.preset.name;
    }
}

TEST(MarkovChains, TogglingAPitchRemovesItsFirstOccurrenceOrAppendsIt) {
    ChainState s = stateWith({60, 64, 67});
    // The first toggle finds 60 and removes it. The second finds none and appends 60 at the end,
    // not in sorted order.
    toggleStatePitch(s, 60);
    EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{64, 67}));
    toggleStatePitch(s, 60);
    EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{64, 67, 60}));
    EXPECT_EQ(recognizeChord(s), "Major");  // the lowest pitch decides the root

    // With eight pitches stored, toggling a ninth changes nothing, so the count stays at eight.
    ChainState full = stateWith({1, 2, 3, 4, 5, 6, 7, 8});
    toggleStatePitch(full, 9);
    EXPECT_EQ(full.pitch_count, 8);
}

TEST(MarkovChains, SnapToTheSquareAndTheHexGrid) {
    // Square snapping rounds each coordinate alone. The hex cases put rows 0.866 apart, with odd
    // rows shifted by half a unit. (2.2, 0.9) is nearest row 1, so its x snaps to 2.5. (2.2, 1.6)
    // is nearest row 2 at 1.732, with whole x, so it snaps to 2. (-0.2, -0.9) lands on row -1, at
    // x -0.5.
    const struct {
        ChainGrid grid;
        float x, y, sx, sy;
    } cases[] = {
        {ChainGrid::Square, 1.4f, -2.5f, 1, -3},  // halves away from zero
        {ChainGrid::Hex, 2.2f, 0.9f, 2.5f, 0.866f},
        {ChainGrid::Hex, 2.2f, 1.6f, 2, 1.732f},
        {ChainGrid::Hex, -0.2f, -0.9f, -0.5f, -0.866f},
    };
    for (const auto& c : cases) {
        const ChainPoint p = snapToChainGrid(c.grid, c.x, c.y);
        EXPECT_FLOAT_EQ(p.x, c.sx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.sy) << c.x << "," << c.y;
    }
}

TEST(MarkovChains, RemovingAStateDeactivatesItsEdgesAndKeepsTheOtherIndices) {
    Chain c;
    // States take indices 0 to 3 in order, and the edges 1→0, 2→1, 1→3 and 2→3 take edge indices 0
    // to 3.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(addChainState(c, static_cast<float>(i), 0), i);
    ASSERT_EQ(addChainEdge(c, 1, 0), 0);
    ASSERT_EQ(addChainEdge(c, 2, 1), 1);
    ASSERT_EQ(addChainEdge(c, 1, 3), 2);
    ASSERT_EQ(addChainEdge(c, 2, 3), 3);
    // Every edge touching state 1 (edges 0, 1 and 2) is deactivated, and 2→3 keeps index 3. No
    // slot is compacted, so indices held elsewhere stay valid.
    removeChainState(c, 1);
    EXPECT_FALSE(c.states[1].active);
    EXPECT_TRUE(c.states[0].active && c.states[2].active && c.states[3].active);
    EXPECT_FALSE(c.edges[0].active || c.edges[1].active || c.edges[2].active);
    EXPECT_TRUE(c.edges[3].active);
    // The freed slots are taken again first.
    EXPECT_EQ(addChainState(c, 9, 9), 1);
    EXPECT_EQ(addChainEdge(c, 0, 2), 0);
    // 64 is one past the 64 state slots filled in the next test.
    removeChainState(c, 64);  // out of range: nothing
}

TEST(MarkovChains, FullChainsAndDuplicateEdgesAddNothing) {
    Chain c;
    // ASSERT_TRUE holds even for index 0, so addChainState returns an optional index, not a bare
    // number. The 65th state is refused.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(addChainState(c, static_cast<float>(i), 0));
    EXPECT_FALSE(addChainState(c, 100, 0));
    ASSERT_TRUE(addChainEdge(c, 0, 1));
    EXPECT_FALSE(addChainEdge(c, 0, 1));
    EXPECT_TRUE(addChainEdge(c, 1, 0));  // the other direction is another edge
    // The loop adds 254 edges, each from i % 64 to i / 64 + 10. These pairs are all distinct and
    // never 0→1 or 1→0, so together with those two the 256 edge slots fill. The new pair 5→6 is
    // then refused.
    for (int i = 2; i < 256; ++i) ASSERT_TRUE(addChainEdge(c, static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 64 + 10)));
    EXPECT_FALSE(addChainEdge(c, 5, 6));
}

TEST(MarkovChains, VelocityAndRootButtonsStayInRangeAndInOrder) {
    // The buttons step by 5, stay within 1 to 127 and keep min at or below max. Raising min from
    // 120/120 pushes max to 125. Lowering max from 80/80 pulls min to 75. Lowering min from 3
    // stops at 1, and raising min from 125 stops at 127. With min 40 above max 1, lowering max
    // leaves both at 1.
    const struct {
        void (*press)(ChainState&);
        uint8_t min, max, want_min, want_max;
    } cases[] = {
        {raiseVelMin, 120, 120, 125, 125}, {lowerVelMax, 80, 80, 75, 75}, {lowerVelMin, 3, 50, 1, 50},
        {raiseVelMin, 125, 127, 127, 127}, {lowerVelMax, 40, 1, 1, 1},    {raiseVelMax, 10, 124, 10, 127},
    };
    for (const auto& c : cases) {
        ChainState s;
        s.vel_min = c.min;
        s.vel_max = c.max;
        c.press(s);
        EXPECT_EQ(s.vel_min, c.want_min) << int{c.min} << "/" << int{c.max};
        EXPECT_EQ(s.vel_max, c.want_max) << int{c.min} << "/" << int{c.max};
    }
    const struct {
        int16_t root;
        int delta;
        int16_t want;
    } roots[] = {{115, 12, 127}, {116, 12, 116}, {0, -1, 0}, {11, -12, 11}, {127, 1, 127}, {60, -12, 48}};
    for (const auto& r : roots) {
        ChainState s = stateWith({r.root, 64});
        stepRootPitch(s, r.delta);
        EXPECT_EQ(s.pitches[0], r.want) << r.root << " " << r.delta;
        EXPECT_EQ(s.pitches[1], 64);
    }
    // A drag gives one semitone per 8 units: going from 100 to 84 raises 60 by 2. Unlike the step
    // buttons, a drag clamps: 120 plus 12.5 semitones gives 127, and 3 dragged 100 units the other
    // way gives 0.
    EXPECT_EQ(rootPitchDragged(60, 100, 84), 62);
    EXPECT_EQ(rootPitchDragged(120, 100, 0), 127);
    EXPECT_EQ(rootPitchDragged(3, 0, 100), 0);
}

TEST(MarkovChains, CreatingAChainTakesTheFirstFreeSlotUntilAllSixteenAreUsed) {
    // Stores are reset before use. Slot 0 is marked in use, so creation starts at slot 1.
    SequenceStores& s = *new SequenceStores;  // too large for the stack
    resetStores(s);
    s.chains[0].in_use = true;
    s.chains[2].temporal = false;
    EXPECT_EQ(createChain(s), 1u);
    EXPECT_EQ(createChain(s), 2u);
    EXPECT_EQ(std::string_view(s.chains[2].name, s.chains[2].name_len), "Chain 3");
    // Slot 2 had temporal cleared while free. createChain restores the defaults, and its name
    // comes from the slot number plus one.
    EXPECT_TRUE(s.chains[2].temporal);  // a new chain starts from the defaults
    for (size_t i = 3; i < kChainSlots; ++i) ASSERT_TRUE(createChain(s));
    EXPECT_EQ(std::string_view(s.chains[15].name, s.chains[15].name_len), "Chain 16");
    // With all 16 slots used, creation returns an empty result.
    EXPECT_FALSE(createChain(s));
    delete &s;
}

TEST(MarkovChains, OppositeEdgesBendToTheLeftOfTheirDirection) {
    const ChainPoint a{100, 100}, b{200, 100};
    // The bend point lies 12 units from the midpoint (150, 100), perpendicular to the edge and to
    // the left of its direction. For a→b that gives y 112, and the reversed edge bends to y 88.
    // With bending off, the point is the plain midpoint.
    const ChainPoint ab = edgeBendPoint(a, b, true), ba = edgeBendPoint(b, a, true);
    EXPECT_FLOAT_EQ(ab.x, 150);
    EXPECT_FLOAT_EQ(ab.y, 112);  // looking right, left is up
    EXPECT_FLOAT_EQ(ba.y, 88);
    EXPECT_FLOAT_EQ(edgeBendPoint(a, b, false).y, 100);
}

TEST(MarkovChains, AWalkerAimsAlongItsMoveAndItsDotCatchesUp) {
    Chain c;
    addChainState(c, 0, 0);
    addChainState(c, 4, 2);
    WalkerView w;
    w.active = w.moving = true;
    w.state = 1;
    w.previous_state = 0;
    w.move_time = 1;
    // A quarter of a one-second move from state 0 at (0, 0) to state 1 at (4, 2) has elapsed.
    w.move_elapsed = 0.25f;
    updateWalkerView(w, c);  // first seen: it jumps to its aim
    // P(1) + 0.75 (P(0) - P(1))
    EXPECT_FLOAT_EQ(w.draw_x, 1);
    EXPECT_FLOAT_EQ(w.draw_y, 0.5f);
    EXPECT_TRUE(w.visible && w.placed);
    w.moving = false;  // arrived: aims at (4, 2)
    updateWalkerView(w, c);
    // After arrival the aim is (4, 2), and each update moves the dot 0.22 of the gap from (1,
    // 0.5): 1 + 0.22 × 3 and 0.5 + 0.22 × 1.5.
    EXPECT_FLOAT_EQ(w.draw_x, 1 + 0.22f * 3);
    EXPECT_FLOAT_EQ(w.draw_y, 0.5f + 0.22f * 1.5f);
    // A walker on an inactive state is hidden and unplaced, so when it shows again it jumps to its
    // aim instead of gliding.
    c.states[1].active = false;
    updateWalkerView(w, c);
    EXPECT_FALSE(w.visible || w.placed);
}

TEST(MarkovChains, LabelsOfWalkersAndStates) {
    char a[12], b[32];
    // Each formatter writes into the caller's buffer and returns an optional view, so "?" would
    // show a failure. Notes follow octave = floor(pitch / 12) − 1: 60 is C4, 1 is C#-1, and -1
    // falls to B-2.
    EXPECT_EQ(formatWalkerCount(a, 3).value_or("?"), "Walkers:3");
    EXPECT_EQ(formatStateLabel(b, 60).value_or("?"), "State: C4 (MIDI 60)");
    EXPECT_EQ(formatStateLabel(b, 1).value_or("?"), "State: C#-1 (MIDI 1)");
    EXPECT_EQ(formatStateLabel(b, -1).value_or("?"), "State: B-2 (MIDI -1)");
}

// ---- The tab, driven by scripted input -------------------------------------------

constexpr int kShift = kKeyLeftShift;
// These are the left modifier keys the scripted frames hold for linking (shift) and root dragging
// (ctrl).
constexpr int kCtrl = kKeyLeftControl;

struct MarkovTab : test::InspectorFixture {
    // The base SetUp must run first, since it installs the inspector. Resetting and then
    // publishing makes the audio copy start as empty as the editing copy.
    void SetUp() override {
        test::InspectorFixture::SetUp();
        resetStores(sequenceStores());
        publishSequenceStores();
        open(InspectorTab::Markov);
    }
    void TearDown() override {
        // Stores are cleared and published before the base teardown, so the next test never
        // inherits chains.
        resetStores(sequenceStores());
        publishSequenceStores();
        test::InspectorFixture::TearDown();
    }
    MarkovEditorState& m() { return e.signal_views.markov; }
    MarkovLayout layout() { return markovLayout(contentRect(inspectorLayout(e))); }
    // chain() indexes by the view's slot whether or not a chain was found, so it is meaningful
    // only after a chain is selected.
    Chain& chain() { return sequenceStores().chains[e.signal_views.chain.slot]; }
    // The canvas is rebuilt from the current layout on every call, so points follow changes to
    // panel_height, zoom or pan.
    ChainCanvas canvas() { return chainCanvas(layout().x, layout().Ct, m()); }
    ChainPoint centre(size_t state) { return chainToScreen(canvas(), chain().states[state].x, chain().states[state].y); }
    // Window point of a chain point.
    ChainPoint where(float cx, float cy) { return chainToScreen(canvas(), cx, cy); }

    // A shown chain with states at these chain points.
    void chainWith(std::initializer_list<ChainPoint> states) {
        // Takes the first free slot and points the view at it. Publishing and one frame let both
        // the tab and published() see the new states. A failed ASSERT here returns only from this
        // helper.
        const auto slot = createChain(sequenceStores());
        ASSERT_TRUE(slot);
        e.signal_views.chain.slot = *slot;
        e.signal_views.chain.found = true;
        for (const ChainPoint p : states) ASSERT_TRUE(addChainState(chain(), p.x, p.y));
        publishSequenceStores();
        frame();
    }
    void press(ChainPoint at, test::Frame held = {}) {
        // The pointer moves in one frame and the button goes down in the next, so the tab sees
        // hover before the press. The given keys stay held in both frames, and the button stays
        // down until release().
        pointAtUi(at.x, at.y);
        frame(held);
        held.left = true;
        frame(held);
    }
    void release(test::Frame held = {}) {
        // Only the button is lifted; the given keys stay held for the release frame.
        held.left = false;
        frame(held);
    }
    // Two clicks within half a second.
    void doubleClick(ChainPoint at) {
        // Each clickAt runs three frames, which the tab still counts as one double-click.
        clickAt(at.x, at.y);
        clickAt(at.x, at.y);
    }
    void rightClick(ChainPoint at) {
        // Mirrors clickAt with the right button: move, press, release.
        pointAtUi(at.x, at.y);
        frame();
        frame({.right = true});
        frame();
    }
    void toolbarClick(const ToolbarBox& b) {
        ASSERT_TRUE(b.shown);
        // Clicks the box's horizontal centre, 13 units below the layout's top T, where the toolbar
        // row sits. A hidden box fails the test.
        clickAt(b.x + b.w / 2, layout().T - 13);
    }
    // Presses the centre of a toolbar box picked from the layout as drawn now.
    template <class Pick>
    void toolbarClick(Pick pick) {
        // The toolbar is rebuilt with a null chain and state when none is found or selected,
        // because box positions shift with what is shown (see the toolbar test below).
        const Chain* c = e.signal_views.chain.found ? &chain() : nullptr;
        const ChainState* s = c && m().selected_state ? &c->states[*m().selected_state] : nullptr;
        const MarkovToolbar t(layout(), m(), c, s);
        toolbarClick(pick(t));
    }
    // Reads the audio-side copy, which changes only when the tab publishes.
    const Chain& published() { return audioSequenceStores().chains[e.signal_views.chain.slot]; }
};

TEST_F(MarkovTab, PlusCreatesAChainAndSelectsIt) {
    // With empty stores, + takes slot 0, names it "Chain 1", selects it and publishes it with
    // temporal and beat snap on.
    toolbarClick([](const MarkovToolbar& t) { return t.plus; });
    ASSERT_TRUE(e.signal_views.chain.found);
    EXPECT_EQ(e.signal_views.chain.slot, 0u);
    EXPECT_EQ(std::string_view(chain().name, chain().name_len), "Chain 1");
    EXPECT_TRUE(published().in_use);  // the players see it
    EXPECT_TRUE(published().temporal && published().beat_snap);
}

TEST_F(MarkovTab, ADoubleClickAddsAStateOnTheGridOnceOnly) {
    chainWith({});
    // On the square grid, (2.3, 1.8) snaps to (2, 2), and the new state becomes the selection.
    doubleClick(where(2.3f, 1.8f));
    ASSERT_TRUE(chain().states[0].active);
    EXPECT_EQ(chain().states[0].x, 2);
    EXPECT_EQ(chain().states[0].y, 2);
    EXPECT_EQ(m().selected_state, 0);
    EXPECT_TRUE(published().states[0].active);
    // The second double-click snaps to the same point, so no state is added.
    doubleClick(where(2.3f, 1.8f));
    EXPECT_FALSE(chain().states[1].active);  // the place is taken

    // The hex grid: near height 0.9 lands on row 1, half a unit across.
    toolbarClick([](const MarkovToolbar& t) { return t.hex; });
    // With the hex grid picked, 0.9 snaps to row 1 at 0.866, and that odd row shifts 5.1 to 5.5.
    doubleClick(where(5.1f, 0.9f));
    ASSERT_TRUE(chain().states[1].active);
    EXPECT_FLOAT_EQ(chain().states[1].x, 5.5f);
    EXPECT_FLOAT_EQ(chain().states[1].y, 0.866f);
}

TEST_F(MarkovTab, AShiftDragLinksTwoStatesOnceAndTheReverseIsDrawnBent) {
    chainWith({{1, 1}, {4, 2}});
    auto link = [&](size_t from, size_t to) {
        // Shift is held from the press through the release. The drop point lies 5 units off the
        // target's centre and still hits that state.
        press(centre(from), {.keys = {kShift}});
        pointAtUi(centre(to).x + 5, centre(to).y - 5);
        frame({.keys = {kShift}, .left = true});
        release({.keys = {kShift}});
    };
    link(0, 1);
    ASSERT_TRUE(chain().edges[0].active);
    EXPECT_EQ(chain().edges[0].from, 0);
    EXPECT_EQ(chain().edges[0].to, 1);
    EXPECT_EQ(chain().edges[0].weight, 1.0f);
    EXPECT_FALSE(m().selected_state);  // linking selects nothing
    EXPECT_FALSE(hasOppositeEdge(chain(), chain().edges[0]));
    // Repeating the same link adds nothing, so edge slot 1 stays free for the reverse link.
    link(0, 1);
    EXPECT_FALSE(chain().edges[1].active);
    link(1, 0);
    ASSERT_TRUE(chain().edges[1].active);
    EXPECT_TRUE(hasOppositeEdge(chain(), chain().edges[0]));
    EXPECT_TRUE(hasOppositeEdge(chain(), chain().edges[1]));
    EXPECT_TRUE(published().edges[1].active);
    EXPECT_EQ(m().drag, ChainDrag::None);
}

TEST_F(MarkovTab, ARightClickRemovesAStateWithItsEdges) {
    chainWith({{0, 0}, {3, 0}, {0, 3}, {3, 3}});
    // The edges 0→1, 2→0, 0→3 and 1→3 take indices 0 to 3. The first three touch state 0.
    for (auto [a, b] : {std::pair{0, 1}, {2, 0}, {0, 3}, {1, 3}}) addChainEdge(chain(), static_cast<uint8_t>(a), static_cast<uint8_t>(b));
    publishSequenceStores();
    // Right-clicking state 0 removes it and those three edges. Publishing afterwards carries the
    // removal to the audio copy.
    rightClick(centre(0));
    EXPECT_FALSE(chain().states[0].active);
    EXPECT_FALSE(chain().edges[0].active || chain().edges[1].active || chain().edges[2].active);
    EXPECT_TRUE(chain().edges[3].active);
    EXPECT_TRUE(chain().states[3].active);
    EXPECT_EQ(chain().states[3].x, 3);
    EXPECT_FALSE(published().states[0].active);
}

TEST_F(MarkovTab, TheWheelWeighsAnEdgeWithShiftAndZoomsWithout) {
    chainWith({{1, 1}, {5, 1}});
    addChainEdge(chain(), 0, 1);
    const ChainPoint mid = where(3, 1);
    pointAtUi(mid.x, mid.y);
    // A midpoint of the straight edge 0→1 is hit. Shift with one step of -1 raises the weight by
    // 0.1 and selects the edge.
    frame({.keys = {kShift}, .scroll = -1});  // one step towards the user
    EXPECT_FLOAT_EQ(chain().edges[0].weight, 1.1f);
    EXPECT_EQ(m().selected_edge, 0);
    EXPECT_FLOAT_EQ(published().edges[0].weight, 1.1f);
    // Weights clamp to 0.1 to 5.0, and zoom stays at 50 while shift is held.
    frame({.keys = {kShift}, .scroll = -100});
    EXPECT_FLOAT_EQ(chain().edges[0].weight, 5.0f);
    frame({.keys = {kShift}, .scroll = 100});
    EXPECT_FLOAT_EQ(chain().edges[0].weight, 0.1f);
    EXPECT_EQ(m().zoom, 50);

    // Without shift the wheel zooms instead: one step of -1 lowers zoom by 5. Zoom clamps at 15
    // and 200, and the wheel never reaches the node canvas.
    frame({.scroll = -1});
    EXPECT_EQ(m().zoom, 45);
    frame({.scroll = -100});
    EXPECT_EQ(m().zoom, 15);
    frame({.scroll = 100});
    EXPECT_EQ(m().zoom, 200);
    EXPECT_EQ(canvas_zoom, 2.0f);  // the node canvas did not zoom
}

TEST_F(MarkovTab, BentEdgesAreHitWhereTheyAreDrawn) {
    chainWith({{1, 1}, {5, 1}});
    addChainEdge(chain(), 0, 1);
    addChainEdge(chain(), 1, 0);
    publishSequenceStores();
    // A point of edge e's drawn line: `along` of the way from its start to
    // its bend, which lies 12 px to the left of the straight line.
    auto onLine = [&](size_t e, float along) {
        const ChainPoint a = centre(chain().edges[e].from), b = centre(chain().edges[e].to);
        // For these opposite edges the bend point is where each drawn line turns, 12 units to the
        // side, so a fraction of 1 clicks exactly on the bend.
        const ChainPoint m = edgeBendPoint(a, b, true);
        return ChainPoint{a.x + along * (m.x - a.x), a.y + along * (m.y - a.y)};
    };
    for (const size_t e : {0u, 1u}) {
        const ChainPoint p = onLine(e, 1);
        clickAt(p.x, p.y);
        EXPECT_EQ(m().selected_edge, e);
    }
    // The straight line between them is empty.
    const ChainPoint mid = where(3, 1);
    // Neither bent edge passes through the straight midpoint, so clicking there clears the edge
    // selection.
    clickAt(mid.x, mid.y);
    EXPECT_FALSE(m().selected_edge);

    const ChainPoint weigh = onLine(1, 0.8f);
    pointAtUi(weigh.x, weigh.y);
    // The point 0.8 along edge 1 lies only on that edge's line, so only its weight changes.
    frame({.keys = {kShift}, .scroll = -1});
    EXPECT_FLOAT_EQ(chain().edges[1].weight, 1.1f);
    EXPECT_FLOAT_EQ(chain().edges[0].weight, 1.0f);

    // A right-click on an edge removes only that edge, and the removal is published.
    rightClick(onLine(0, 0.7f));
    EXPECT_FALSE(chain().edges[0].active);
    EXPECT_TRUE(chain().edges[1].active);
    EXPECT_FALSE(published().edges[0].active);
}

TEST_F(MarkovTab, ACtrlDragSetsTheRootOneSemitonePerEightPixels) {
    chainWith({{2, 2}});
    const ChainPoint p = centre(0);
    // A ctrl-press on a state starts a root drag instead of a move.
    press(p, {.keys = {kCtrl}});
    EXPECT_EQ(m().drag, ChainDrag::RootPitch);
    // Moving up 16 units is two steps of 8, which raises the default root to 62 and publishes it.
    pointAtUi(p.x, p.y - 16);
    frame({.keys = {kCtrl}, .left = true});
    EXPECT_EQ(chain().states[0].pitches[0], 62);
    EXPECT_EQ(published().states[0].pitches[0], 62);
    // 2000 units up would be 250 semitones, so the root clamps at 127.
    pointAtUi(p.x, p.y - 2000);
    frame({.keys = {kCtrl}, .left = true});
    EXPECT_EQ(chain().states[0].pitches[0], 127);
    release();
    EXPECT_EQ(m().drag, ChainDrag::None);
    EXPECT_EQ(chain().states[0].x, 2);  // a root drag does not move the state
}

TEST_F(MarkovTab, ADragMovesAStateOnTheGridButNotOntoAnother) {
    chainWith({{1, 1}, {3, 1}});
    press(centre(0));
    // (2.2, 2.9) snaps to (2, 3) while the button is still held.
    const ChainPoint to = where(2.2f, 2.9f);
    pointAtUi(to.x, to.y);
    frame({.left = true});
    EXPECT_EQ(chain().states[0].x, 2);
    EXPECT_EQ(chain().states[0].y, 3);
    // Snapping lands on state 1's point, so the move is refused and the state keeps (2, 3).
    const ChainPoint other = where(3, 1);
    pointAtUi(other.x, other.y);
    frame({.left = true});
    EXPECT_EQ(chain().states[0].x, 2);  // stays where it was
    release();
    // The moved position reaches the audio copy by release at the latest.
    EXPECT_EQ(published().states[0].y, 3);
}

TEST_F(MarkovTab, TheStatePanelEditsPitchesChordsAndVelocities) {
    chainWith({{1, 1}});
    // A press and release without moving selects the state, which the panel edits.
    press(centre(0));
    release();
    ASSERT_EQ(m().selected_state, 0);
    ChainState& s = chain().states[0];
    applyChordPreset(s, kChordPresetTable[1].steps());  // {60, 64, 67}
    const MarkovStatePanel p = markovStatePanel(layout());
    // The C cell of the column labelled "5" is pitch 60.
    auto cell = [&](int n, int k) { clickAt(p.cellLeft(k) + 9, p.rowBottom(n) + p.row / 2); };
    cell(0, 3);
    EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{64, 67}));
    cell(0, 3);
    EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{64, 67, 60}));
    EXPECT_EQ(pitchesOf(published().states[0]), (std::vector<int16_t>{64, 67, 60}));

    // The chord box opens the preset list; "Minor" is its third entry.
    clickAt(p.px + 100, p.chordBottom() + 12);
    EXPECT_TRUE(m().chord_list_open);
    clickAt(p.listLeft(2) + 30, p.listBottom(2) + 11);
    EXPECT_FALSE(m().chord_list_open);
    EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{60, 63, 67}));

    const struct {
        uint8_t min, max;
        float bx, by;
        uint8_t want_min, want_max;
    } buttons[] = {
        {120, 120, p.plusLeft() + 9, p.minRowBottom() + 9, 125, 125},   // Min +
        {80, 80, p.minusLeft() + 9, p.maxRowBottom() + 9, 75, 75},      // Max -
    };
    // The button rows act like raiseVelMin and lowerVelMax above, and the result is published.
    for (const auto& b : buttons) {
        s.vel_min = b.min;
        s.vel_max = b.max;
        clickAt(b.bx, b.by);
        EXPECT_EQ(s.vel_min, b.want_min);
        EXPECT_EQ(s.vel_max, b.want_max);
        EXPECT_EQ(published().states[0].vel_max, b.want_max);
    }
}

TEST_F(MarkovTab, EveryPartOfTheStatePanelLiesInsideTheTabAtEveryPanelHeight) {
    chainWith({{1, 1}});
    press(centre(0));
    release();
    ChainState& s = chain().states[0];
    // For each panel height the layout and panel are rebuilt, so every position below is checked
    // at that height.
    for (const float height : {240.0f, 300.0f, 333.0f, 500.0f, 1130.0f}) {
        in().panel_height = height;
        const MarkovLayout l = layout();
        const MarkovStatePanel p = markovStatePanel(l);
        // Lower and upper edges of every part: chord box, grid, velocity
        // column and the open chord list.
        const struct {
            const char* part;
            float bottom, top;
        } parts[] = {
            {"chord box", p.chordBottom(), p.chordTop()},
            {"pitch grid", p.rowBottom(11), p.gridTop()},
            {"Max row", p.maxRowBottom(), p.maxRowBottom() + 18},
            {"Min row", p.minRowBottom(), p.minRowBottom() + 18},
            {"Vel line", p.velBottom(), p.velTop()},
            {"chord list", p.listBottom(0), p.listBottom(4) + p.kListRow},
        };
        // Each part must lie between the tab's bottom y and the canvas top Ct.
        for (const auto& part : parts) {
            EXPECT_GE(part.bottom, l.y) << part.part << " at " << height;
            EXPECT_LE(part.top, l.Ct) << part.part << " at " << height;
        }
        // Entry 9 is the list's last entry, so it bounds the right edge.
        EXPECT_LE(p.listLeft(9) + p.kListWidth, l.right);
        EXPECT_LE(p.plusLeft() + p.boxWidth(), l.right);
        EXPECT_GE(p.row, 10.0f) << height;  // cells stay large enough to hit

        // Each control takes its press at this height.
        s.vel_min = 80;
        s.vel_max = 120;
        s.pitch_count = 1;
        s.pitches[0] = 60;
        clickAt(p.plusLeft() + 9, p.minRowBottom() + 9);
        EXPECT_EQ(s.vel_min, 85) << height;
        clickAt(p.minusLeft() + 9, p.maxRowBottom() + 9);
        EXPECT_EQ(s.vel_max, 115) << height;
        clickAt(p.cellLeft(5) + 9, p.rowBottom(0) + p.row / 2);  // C in the column labelled "7"
        EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{60, 84})) << height;
        clickAt(p.px + 100, p.chordBottom() + 12);
        // Sus4 on 60 gives 60, 65 and 67, replacing the pitches the cell added.
        clickAt(p.listLeft(9) + 30, p.listBottom(9) + 11);  // "Sus4", the last entry
        EXPECT_EQ(pitchesOf(s), (std::vector<int16_t>{60, 65, 67})) << height;
    }
}

TEST_F(MarkovTab, ToolbarSwitchesAndTheRootButtons) {
    chainWith({{1, 1}});
    // Temporal is a setting of the chain and is published. Snap, in the next click, belongs only
    // to the editor state.
    toolbarClick([](const MarkovToolbar& t) { return t.temporal; });
    EXPECT_FALSE(chain().temporal);
    EXPECT_FALSE(published().temporal);
    toolbarClick([](const MarkovToolbar& t) { return t.snap; });
    EXPECT_FALSE(m().snap);
    press(centre(0));
    release();
    chain().states[0].pitches[0] = 115;
    // 115 + 12 reaches 127 exactly. A second octave up would give 139, so it is refused, and the
    // root stays at 127.
    toolbarClick([](const MarkovToolbar& t) { return t.oct_plus; });
    EXPECT_EQ(chain().states[0].pitches[0], 127);
    toolbarClick([](const MarkovToolbar& t) { return t.oct_plus; });
    EXPECT_EQ(chain().states[0].pitches[0], 127);
    // One semitone down gives 126, which is also published.
    toolbarClick([](const MarkovToolbar& t) { return t.pitch_minus; });
    EXPECT_EQ(published().states[0].pitches[0], 126);
}

TEST_F(MarkovTab, TheChainListChoosesAChain) {
    chainWith({});
    createChain(sequenceStores());
    // Slot 1 gets an empty name, which the list still shows as a row.
    setStoreName(sequenceStores().chains[1].name, sequenceStores().chains[1].name_len, "");
    toolbarClick([](const MarkovToolbar& t) { return t.name; });
    EXPECT_TRUE(m().chain_list_open);
    const MarkovLayout l = layout();
    // Rows are listed from the top, so 30 units below Ct picks the second row: slot 1.
    clickAt(l.x + 40, l.Ct - 30);  // the second row from the top
    EXPECT_FALSE(m().chain_list_open);
    EXPECT_EQ(e.signal_views.chain.slot, 1u);
}

TEST_F(MarkovTab, TheChainListOpenedWithNoChainIsDrawnAndPicks) {
    // Chains exist, but the view was never pointed at one, so no chain is found.
    createChain(sequenceStores());
    createChain(sequenceStores());
    publishSequenceStores();
    frame();
    ASSERT_FALSE(e.signal_views.chain.found);
    toolbarClick([](const MarkovToolbar& t) { return t.name; });  // "No Chain"
    ASSERT_TRUE(m().chain_list_open);
    resetDrawList();
    drawInspectorPanel(e);
    const auto texts = test::pushedTexts();
    for (const char* name : {"Chain 1", "Chain 2"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
    const MarkovChainList list = markovChainList(layout());
    // Picking a row both selects the slot and marks the chain found.
    clickAt(list.rowLeft(1) + 40, list.rowBottom(1) + 10);
    EXPECT_FALSE(m().chain_list_open);
    ASSERT_TRUE(e.signal_views.chain.found);
    EXPECT_EQ(e.signal_views.chain.slot, 1u);
}

TEST_F(MarkovTab, EveryRowOfAFullChainListLiesInsideTheTabAndPicksItsChain) {
    // All 16 slots are filled and each is checked at a short, a middle and a tall panel.
    for (size_t i = 0; i < kChainSlots; ++i) createChain(sequenceStores());
    publishSequenceStores();
    for (const float height : {240.0f, 300.0f, 1130.0f}) {
        in().panel_height = height;
        const MarkovLayout l = layout();
        const MarkovChainList list = markovChainList(l);
        for (size_t k = 0; k < kChainSlots; ++k) {
            EXPECT_GE(list.rowBottom(k), l.y) << k << " at " << height;
            EXPECT_LE(list.rowBottom(k) + 20, l.Ct) << k << " at " << height;
            EXPECT_LE(list.rowLeft(k) + 80, l.x + l.canvas_w()) << k << " at " << height;
            // A pick closes the list, so it is reopened before each click.
            m().chain_list_open = true;
            clickAt(list.rowLeft(k) + 40, list.rowBottom(k) + 10);
            EXPECT_EQ(e.signal_views.chain.slot, k) << height;
        }
    }
}

TEST_F(MarkovTab, TheFollowedNodesWalkersAreCopiedAndItsCountSet) {
    chainWith({{0, 0}, {4, 2}});
    const NodeId id = add(NodeType::MarkovChain, 40, 20);
    // last_node and last_valid make the tab follow this node's walkers.
    e.signal_views.chain.last_node = id;
    e.signal_views.chain.last_valid = true;
    auto& st = wg.node(id).stateAs<MarkovChain::State>();
    st.shown_count = 1;
    // Elapsed time is travel minus countdown: 1 − 0.75 = 0.25. That matches the pure walker test,
    // so the dot is placed at (1, 0.5).
    st.shown[0] = {.countdown = 0.75f, .travel = 1, .active = 1, .state = 0, .next = 1, .moving = 1};
    frame();
    const WalkerView& w = m().walker_views[0];
    EXPECT_EQ(m().walker_count, 1);
    EXPECT_EQ(w.state, 1);
    EXPECT_EQ(w.previous_state, 0);
    EXPECT_FLOAT_EQ(w.move_elapsed, 0.25f);
    EXPECT_FLOAT_EQ(w.draw_x, 1);
    EXPECT_FLOAT_EQ(w.draw_y, 0.5f);
    // Half the move left puts the aim at (2, 1). The dot moves 0.22 of the x gap of 1.
    st.shown[0].countdown = 0.5f;
    frame();
    EXPECT_FLOAT_EQ(w.draw_x, 1 + 0.22f * 1);

    const struct {
        uint8_t shown;
        bool plus;
        uint8_t requested;
    } counts[] = {{1, false, 1}, {2, false, 1}, {8, true, 8}, {3, true, 4}};
    for (const auto& c : counts) {
        st.shown_count = c.shown;
        frame();
        toolbarClick([&](const MarkovToolbar& t) { return c.plus ? t.walkers_plus : t.walkers_minus; });
        EXPECT_EQ(st.requested_count, c.requested) << int{c.shown};
    }
}

// The node takes a new walker count at its next block, and no block runs
// while the transport is paused: the count asked for is what a save keeps
// all the same, and the node takes it up when it runs again.
TEST_F(MarkovTab, AWalkerCountAskedForWhilePausedIsSaved) {
    chainWith({{0, 0}, {4, 2}});
    const NodeId id = add(NodeType::MarkovChain, 40, 20);
    e.signal_views.chain.last_node = id;
    e.signal_views.chain.last_valid = true;
    Node& node = wg.node(id);
    auto& st = node.stateAs<MarkovChain::State>();
    // Copying the chain's name into the node lets process() find this chain.
    std::memcpy(st.chain_name, chain().name, chain().name_len);
    st.chain_name_len = chain().name_len;
    wg.g().paused = 1;
    frame();
    toolbarClick([](const MarkovToolbar& t) { return t.walkers_plus; });
    // The snapshot's record already holds walker_count 2, although no block ran while paused.
    const NodeData saved = snapshotNodeData(node);
    ASSERT_TRUE(saved.record);
    EXPECT_EQ(static_cast<const MarkovChain::State*>(saved.record.get())->walker_count, 2);

    // One block run by hand takes up the count: two walkers are active.
    node.process(&node);
    EXPECT_EQ(st.active_count, 2);
    EXPECT_EQ(st.walker_count, 2);
}

TEST_F(MarkovTab, AChainThatIsGoneDropsTheSelection) {
    chainWith({{1, 1}});
    press(centre(0));
    // Pressing a state starts a move drag that is still in progress when the chain disappears.
    EXPECT_EQ(m().drag, ChainDrag::MoveState);
    sequenceStores().chains[0].in_use = false;  // as a patch load leaves it
    // The next frame sees the freed slot and drops both the selection and the drag, even with the
    // button still held.
    frame({.left = true});
    EXPECT_FALSE(m().selected_state);
    EXPECT_EQ(m().drag, ChainDrag::None);
    // Texts are collected from a fresh draw list, so only this draw's words count.
    resetDrawList();
    drawInspectorPanel(e);
    const auto texts = test::pushedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No Chain"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No chain selected. Click '+' to create one."), texts.end());
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST_F(MarkovTab, TheToolbarOffersTheChainSwitchesOnlyWithAChain) {
    const MarkovLayout l = layout();
    // With no chain, the chain's switches and pitch buttons are hidden, and the walker readout
    // starts 16 units after the snap box.
    const MarkovToolbar none(l, m(), nullptr, nullptr);
    EXPECT_FALSE(none.temporal.shown || none.beat_snap.shown || none.pitch_plus.shown);
    EXPECT_FLOAT_EQ(none.walkers_x, none.snap.x + none.snap.w + 16);
    EXPECT_EQ(none.walkers_text, "Walkers:0");

    Chain c;
    c.temporal = false;
    // Beat snap hides while temporal is off, so the readout moves up to 16 units after the
    // temporal box.
    const MarkovToolbar fixed(l, m(), &c, nullptr);
    EXPECT_TRUE(fixed.temporal.shown);
    EXPECT_FALSE(fixed.beat_snap.shown);  // "Beat Snap" only while temporal
    EXPECT_FLOAT_EQ(fixed.walkers_x, fixed.temporal.x + fixed.temporal.w + 16);

    const ChainState s;
    // A default state's label reads MIDI 60. The state label sits 28 units after walkers +, and
    // the octave buttons 20 after pitch +.
    const MarkovToolbar with_state(l, m(), &c, &s);
    EXPECT_EQ(with_state.state_text, "State: C4 (MIDI 60)");
    EXPECT_FLOAT_EQ(with_state.state_x, with_state.walkers_plus.x + 28);
    EXPECT_FLOAT_EQ(with_state.oct_x, with_state.pitch_plus.x + 20);
}

TEST_F(MarkovTab, TheCanvasIsClippedAndTheChainListDrawnOverIt) {
    chainWith({{1, 1}, {3, 1}});
    addChainEdge(chain(), 0, 1);
    addChainEdge(chain(), 1, 0);
    createChain(sequenceStores());
    setStoreName(sequenceStores().chains[1].name, sequenceStores().chains[1].name_len, "");
    // The state panel and both lists are open, so every overlay draws at once.
    m().chain_list_open = true;
    m().selected_state = 0;
    m().chord_list_open = true;
    test::gl_calls.clear();
    resetDrawList();
    drawInspectorPanel(e);
    const ContentRect c = contentRect(inspectorLayout(e));
    std::vector<test::GlCall> scissors;
    for (const test::GlCall& g : test::gl_calls)
        if (g.kind == test::GlCall::Scissor) scissors.push_back(g);
    // One scissor covers the canvas: the content rectangle less 220 units of width and 26 of
    // height.
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0].x, static_cast<GLint>(c.x));
    EXPECT_EQ(scissors[0].y, static_cast<GLint>(c.y));
    EXPECT_EQ(scissors[0].width, static_cast<GLsizei>(c.w - 220));
    EXPECT_EQ(scissors[0].height, static_cast<GLsizei>(c.h - 26));
    // Searching backwards finds the last clip switch, which must turn clipping off before the
    // lists are drawn.
    const auto last_switch = std::find_if(test::gl_calls.rbegin(), test::gl_calls.rend(), [](const test::GlCall& g) {
        return g.kind == test::GlCall::Enable || g.kind == test::GlCall::Disable;
    });
    ASSERT_NE(last_switch, test::gl_calls.rend());
    EXPECT_EQ(last_switch->kind, test::GlCall::Disable);  // the clip is off again
    // What is left after the canvas's flush: the chain list.
    EXPECT_EQ(test::pushedTexts(), (std::vector<std::string>{"Chain 1", "Untitled"}));
}

TEST_F(MarkovTab, AFarPannedGridIsStillDrawnInBoundedTime) {
    chainWith({{1, 1}});
    for (const ChainGrid grid : {ChainGrid::Square, ChainGrid::Hex}) {
        // Both grids are drawn far from the origin.
        m().grid = grid;
        m().pan_x = 3e8f;  // a float step there is 32 units
        m().pan_y = -3e8f;
        resetDrawList();
        // At that pan, adding one grid unit leaves the float unchanged, yet the draw must still
        // end with the commands below the cap.
        drawInspectorPanel(e);  // ends
        EXPECT_LT(draw_list.count + draw_list.frame_total, kMaxDrawCommands);
    }
}

}  // namespace
}  // namespace vt
