/*
 * Drives the Piano Roll tab through simulated frames and clicks and checks the clip stores it
 * edits. Covered are clip slot creation, the toolbar boxes, grid editing (adding, moving, resizing
 * and deleting notes, setting velocities), wheel scrolling and zooming, the clip list popup,
 * clipping while drawing, and an engine playing the edited clip. The fixture empties and publishes
 * the sequence stores around each test. Its helpers turn beats and pitches into screen points
 * through the same layout functions the tab draws with. UI edits are expected to reach
 * audioSequenceStores, the published copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/block.h"
#include "inspector/inspector_test_support.h"
#include "inspector/piano_roll_tab.h"
#include "nodes/control/players.h"

namespace vt {
namespace {

// The editor frame with the Piano Roll tab open over emptied stores; points
// on the grid are given in beats and pitches and clicked where the tab draws
// them.
struct PianoRollTab : test::InspectorFixture {
    // Resetting then publishing empties both the editor's stores and their published copy before
    // the tab opens.
    void SetUp() override {
        test::InspectorFixture::SetUp();
        resetStores(sequenceStores());
        publishSequenceStores();
        open(InspectorTab::PianoRoll);
    }
    // The same reset on the way out leaves both copies empty for whatever runs next.
    void TearDown() override {
        resetStores(sequenceStores());
        publishSequenceStores();
        test::InspectorFixture::TearDown();
    }
    ClipEditorState& ce() { return e.signal_views.clip_editor; }
    PianoRollLayout layout() { return pianoRollLayout(contentRect(inspectorLayout(e))); }
    // Rebuilt on every call, since clicks change the shown clip and with it the toolbar.
    PianoRollToolbar toolbar() { return pianoRollToolbar(layout(), ce(), shownClip(e.signal_views, sequenceStores())); }
    Clip& clip() {
        Clip* c = shownClip(e.signal_views, sequenceStores());
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // A new clip, shown, through the "+" box.
    Clip& newClip() {
        clickBox(toolbar().add);
        return clip();
    }
    // UI y grows upward here: the click lands at the box's horizontal centre, 13 px above l.tb.
    void clickBox(const ToolbarBox& b) { clickAt(b.x + b.w / 2, layout().tb + 13); }
    float xOf(float beat) { return clipBeatX(ce(), layout(), beat); }
    // Half a row is added so the point falls in the middle of the pitch's row, not on its edge.
    float yOf(float pitch) { return clipPitchY(ce(), layout(), pitch) + ce().row_height / 2; }
    void pointAtNote(float beat, float pitch) { pointAtUi(xOf(beat), yOf(pitch)); }
    // Writes straight into the shown clip, bypassing the UI and publishing nothing; a clip must be
    // shown and note_count must be below kClipNotes.
    void addNote(float start, float duration, uint8_t pitch, uint8_t velocity = 100) {
        Clip& c = clip();
        c.notes[c.note_count++] = {start, duration, pitch, velocity};
    }
    // A left drag from one (beat, pitch) to another, released there.
    void leftDrag(float b0, float p0, float b1, float p1, const std::vector<int>& keys = {}) {
        // The first frame with the button up lets the tab see the pointer before the press; the
        // last frame releases and ends the drag.
        pointAtNote(b0, p0);
        frame({.keys = keys});
        frame({.keys = keys, .left = true});
        pointAtNote(b1, p1);
        frame({.keys = keys, .left = true});
        frame({.keys = keys});
    }
};

// Slots 0, 1 and 3 are taken, so slot 2 is chosen despite its leftovers. It is cleared to no
// notes, 4 bars and no transpose, and named from its index plus one: "Clip 3".
TEST_F(PianoRollTab, ANewClipTakesTheLowestFreeSlotAndIsNamedAfterIt) {
    SequenceStores& s = sequenceStores();
    for (size_t i : {0, 1, 3}) {
        s.clips[i].in_use = true;
        setStoreName(s.clips[i].name, s.clips[i].name_len, "taken");
    }
    s.clips[2].note_count = 7;  // an empty slot holding leftovers
    s.clips[2].length_bars = 9;
    ASSERT_EQ(createClip(s), std::optional<size_t>(2));
    const Clip& c = s.clips[2];
    EXPECT_EQ(std::string_view(c.name, c.name_len), "Clip 3");
    EXPECT_EQ(c.note_count, 0);
    EXPECT_EQ(c.length_bars, 4);
    EXPECT_EQ(c.transpose, 0);

    // With no free slot createClip returns nullopt, and the memcmp shows the stores are left byte
    // for byte as they were.
    for (Clip& full : s.clips) full.in_use = true;
    const SequenceStores before = s;
    EXPECT_EQ(createClip(s), std::nullopt);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

// The first clip goes to slot 0, is shown, and can be found by name in the published copy.
TEST_F(PianoRollTab, ThePlusBoxShowsANewClipAndPublishesIt) {
    EXPECT_EQ(shownClip(e.signal_views, sequenceStores()), nullptr);
    newClip();
    EXPECT_EQ(e.signal_views.clip.slot, 0u);
    EXPECT_NE(findClip(audioSequenceStores(), "Clip 1"), nullptr);
    // With every slot full the box takes the press and changes nothing.
    for (Clip& c : sequenceStores().clips) c.in_use = true;
    // The press on a full store is still consumed, and the shown slot stays 0.
    clickBox(toolbar().add);
    EXPECT_EQ(e.signal_views.clip.slot, 0u);
}

// Starting from the default "1/8", seven clicks visit all seven divisions and come back.
TEST_F(PianoRollTab, TheSnapBoxCyclesThroughEveryDivisionBackToAnEighth) {
    std::vector<std::string_view> seen;
    for (int i = 0; i < 7; ++i) {
        clickBox(toolbar().snap);
        seen.push_back(snapDivision(ce().snap).label);
    }
    EXPECT_EQ(seen, (std::vector<std::string_view>{"1/16", "1/32", "Off", "1/1", "1/2", "1/4", "1/8"}));
}

// Bars stay within 1 to 32 and transpose within -48 to 48. An unchanged selected_note shows the
// toolbar took the click rather than the grid.
TEST_F(PianoRollTab, ToolbarSteppersStopAtTheirLimitsAndStillTakeTheClick) {
    newClip();
    struct Case {
        int32_t Clip::*field;
        int32_t from;
        ToolbarBox PianoRollToolbar::*box;
        int32_t want;
    };
    for (const Case& k : {Case{&Clip::length_bars, 1, &PianoRollToolbar::bars_minus, 1},
                          Case{&Clip::length_bars, 32, &PianoRollToolbar::bars_plus, 32},
                          Case{&Clip::length_bars, 4, &PianoRollToolbar::bars_plus, 5},
                          Case{&Clip::transpose, -48, &PianoRollToolbar::transpose_minus, -48},
                          Case{&Clip::transpose, 48, &PianoRollToolbar::transpose_plus, 48},
                          Case{&Clip::transpose, 0, &PianoRollToolbar::transpose_minus, -1}}) {
        // Member pointers let one loop cover both the field being stepped and the box pressed.
        clip().*k.field = k.from;
        ce().selected_note = 5;  // a press reaching the grid would change this
        clickBox(toolbar().*k.box);
        EXPECT_EQ(clip().*k.field, k.want);
        EXPECT_EQ(ce().selected_note, 5);
    }
    // h_plus from 195 ends at 200, and v_minus takes row_height from 5 to 4.
    ce().beat_width = 195;
    clickBox(toolbar().h_plus);
    EXPECT_EQ(ce().beat_width, 200);
    ce().row_height = 5;
    clickBox(toolbar().v_minus);
    EXPECT_EQ(ce().row_height, 4);
}

// The click is at beat 3.3, pitch 60. Snap index 3 ("1/4") gives start 3, length 1; index 4
// ("1/8") gives 3.5, the nearest half beat rather than 3.0; "Off" gives 53/16 = 3.3125, the
// nearest sixteenth, one sixteenth long; "Off" with Shift gives whole beats again.
TEST_F(PianoRollTab, AClickOnEmptyGridAddsANoteSnappedToTheNearestStep) {
    struct Case {
        uint8_t snap;
        bool shift;
        float start, duration;
    };
    for (const Case& k : {Case{3, false, 3, 1},             // "1/4"
                          Case{4, false, 3.5f, 0.5f},       // "1/8": the nearest multiple, not the one left
                          Case{0, false, 53.0f / 16, 1.0f / 16},  // "Off"
                          Case{0, true, 3, 1}}) {           // "Off" with Shift: whole beats
        // Each case starts from empty stores, so the new clip is slot 0 and the note is index 0.
        resetStores(sequenceStores());
        newClip();
        ce().snap = k.snap;
        const std::vector<int> keys = k.shift ? std::vector<int>{kKeyLeftShift} : std::vector<int>{};
        pointAtNote(3.3f, 60);
        frame({.keys = keys});
        frame({.keys = keys, .left = true});
        frame({.keys = keys});
        ASSERT_EQ(clip().note_count, 1);
        const ClipNote& n = clip().notes[0];
        EXPECT_FLOAT_EQ(n.start, k.start) << int(k.snap) << k.shift;
        EXPECT_FLOAT_EQ(n.duration, k.duration) << int(k.snap) << k.shift;
        EXPECT_EQ(n.pitch, 60);
        EXPECT_EQ(n.velocity, 100);
        EXPECT_EQ(ce().selected_note, 0);
        EXPECT_EQ(ce().drag, ClipDrag::None);
        // The click also publishes, so the audio copy already holds the note.
        EXPECT_EQ(audioSequenceStores().clips[0].note_count, 1);
    }
}

// Every note sits at beat 100, far from the click, so only the full count can refuse it: nothing
// is added or selected, and the press does not fall through to selecting nodes.
TEST_F(PianoRollTab, AFullClipTakesTheClickAndAddsNothing) {
    newClip();
    clip().note_count = kClipNotes;
    for (ClipNote& n : clip().notes) n = {100, 1, 0, 100};  // far away from the click
    ce().selected_note = -1;
    clickAt(xOf(1), yOf(60));
    EXPECT_EQ(clip().note_count, kClipNotes);
    EXPECT_EQ(ce().selected_note, -1);
    EXPECT_TRUE(e.selection.empty());
}

TEST_F(PianoRollTab, DraggingADrawnNoteSetsItsLength) {
    newClip();
    // With 1/8 snap the end at beat 2.9 snaps to 3.0, so the note drawn at beat 1 is 2 beats long.
    leftDrag(1, 60, 2.9f, 60);  // snap 1/8
    ASSERT_EQ(clip().note_count, 1);
    EXPECT_FLOAT_EQ(clip().notes[0].start, 1);
    EXPECT_FLOAT_EQ(clip().notes[0].duration, 2);
}

TEST_F(PianoRollTab, MovesStopAtBeatZeroAndAtTheEndsOfThePitchRange) {
    newClip();
    addNote(1, 1, 60);
    // Pressed half a beat into the note and dragged to beat -20, the start clamps at 0 and the
    // pitch is unchanged.
    leftDrag(1.5f, 60, -20, 60);  // far left, past the key column
    EXPECT_FLOAT_EQ(clip().notes[0].start, 0);
    EXPECT_EQ(clip().notes[0].pitch, 60);

    clip().notes[0] = {1, 1, 60, 100};
    pointAtNote(1.5f, 60);
    frame();
    frame({.left = true});
    // A pointer far above the grid clamps the pitch at 127.
    pointAtUi(xOf(1.5f), 1190);  // far above the grid
    frame({.left = true});
    EXPECT_EQ(clip().notes[0].pitch, 127);
    // Moving from beat 1.5 to 3.5 shifts the start by 2, from 1 to 3. At the window's bottom the
    // pitch stops at 40, the bottom row in view, not at 0.
    pointAtUi(xOf(3.5f), 0);
    frame({.left = true});
    frame();
    EXPECT_FLOAT_EQ(clip().notes[0].start, 3);
    EXPECT_EQ(clip().notes[0].pitch, 60 - 20);  // the bottom row in view is 48 - 95 / 12

    // With scroll_pitch at 0, pitch 0 is in view, so dragging below it clamps there.
    ce().scroll_pitch = 0;
    clip().notes[0] = {1, 1, 5, 100};
    leftDrag(1.5f, 5, 1.5f, -30);
    EXPECT_EQ(clip().notes[0].pitch, 0);
}

TEST_F(PianoRollTab, APressInALongNotesLastSixPixelsResizesIt) {
    newClip();
    // A press 7 px left of the end starts a Move, one 5 px left a Resize. A button-up frame
    // separates the two presses.
    addNote(0, 2, 60);  // 120 px at 60 px per beat
    pointAtUi(xOf(2) - 7, yOf(60));
    frame();
    frame({.left = true});
    EXPECT_EQ(ce().drag, ClipDrag::Move);
    frame();
    pointAtUi(xOf(2) - 5, yOf(60));
    frame({.left = true});
    EXPECT_EQ(ce().drag, ClipDrag::Resize);
    frame();
}

TEST_F(PianoRollTab, ResizingKeepsANoteAtLeastOneStepAndASixteenth) {
    newClip();
    // With 1/32 snap a step is 0.125 beats, the shortest length without Shift; with Shift the
    // floor is 1/16 beat. Dragging the end far left keeps the start at 1.
    ce().snap = 6;  // "1/32"
    for (const auto& [shift, least] : {std::pair{false, 0.125f}, std::pair{true, 1.0f / 16}}) {
        clip().note_count = 0;
        addNote(1, 2, 60);
        const std::vector<int> keys = shift ? std::vector<int>{kKeyLeftShift} : std::vector<int>{};
        leftDrag(2.95f, 60, -10, 60, keys);
        EXPECT_FLOAT_EQ(clip().notes[0].duration, least) << shift;
        EXPECT_FLOAT_EQ(clip().notes[0].start, 1);
    }
}

TEST_F(PianoRollTab, ARightDragDeletesEveryNoteItCrossesAndTheSelectionFollows) {
    struct Case {
        int32_t selected_before;
        int32_t selected_after;
    };
    // Notes 0-2 lie on the drag's path, note 3 away from it.
    for (const Case& k : {Case{3, 0}, Case{1, -1}}) {
        resetStores(sequenceStores());
        newClip();
        addNote(0, 1, 60);
        addNote(2, 1, 60);
        addNote(4, 1, 60);
        addNote(6, 1, 64);
        ce().selected_note = k.selected_before;
        pointAtNote(0.5f, 60);
        frame();
        frame({.right = true});
        for (float b : {1.5f, 2.5f, 3.5f, 4.5f}) {
            pointAtNote(b, 60);
            frame({.right = true});
        }
        frame();
        ASSERT_EQ(clip().note_count, 1);
        EXPECT_EQ(clip().notes[0].start, 6);
        EXPECT_EQ(ce().selected_note, k.selected_after);
        EXPECT_EQ(ce().drag, ClipDrag::None);
        EXPECT_EQ(audioSequenceStores().clips[0].note_count, 1);
    }
}

TEST_F(PianoRollTab, TheVelocityLaneSetsOneAtItsBottomAndIgnoresPressesFarFromAStart) {
    newClip();
    addNote(1, 1, 60, 90);
    const PianoRollLayout l = layout();
    // The lane picks a note only near its start: 12 px right of it misses, 3 px right takes it.
    clickAt(xOf(1) + 12, l.y + 20);  // 12 px off: nothing
    EXPECT_EQ(clip().notes[0].velocity, 90);
    EXPECT_EQ(ce().drag, ClipDrag::None);

    pointAtUi(xOf(1) + 3, l.y);
    frame();
    frame({.left = true});
    // The lane's bottom (l.y) gives velocity 1, l.y + 46 gives 127, and l.y + 25 gives 63; the
    // release clears velocity_note to -1.
    EXPECT_EQ(clip().notes[0].velocity, 1);
    EXPECT_EQ(ce().selected_note, 0);
    pointAtUi(xOf(1) + 3, l.y + 46);
    frame({.left = true});
    EXPECT_EQ(clip().notes[0].velocity, 127);
    pointAtUi(xOf(1) + 3, l.y + 4 + 21);
    frame({.left = true});
    frame();
    EXPECT_EQ(clip().notes[0].velocity, 63);
    EXPECT_EQ(ce().velocity_note, -1);
}

TEST_F(PianoRollTab, TheWheelScrollsPitchesByTwoAndWithShiftBeatsNeverBelowZero) {
    newClip();
    const PianoRollLayout l = layout();
    pointAtUi(l.gx + 100, l.gb + 50);
    // One wheel step moves pitches by two, here to 46. With Shift beats move by two a step: from
    // 1, -1 clamps at 0 and +2 reaches 4. Control changes row_height; Control with Shift takes
    // beat_width from 60 to 65.
    frame({.scroll = -1});  // one step toward the user
    EXPECT_EQ(ce().scroll_pitch, 46);
    ce().scroll_beats = 1;
    frame({.keys = {kKeyLeftShift}, .scroll = -1});
    EXPECT_EQ(ce().scroll_beats, 0);
    frame({.keys = {kKeyLeftShift}, .scroll = 2});
    EXPECT_EQ(ce().scroll_beats, 4);
    frame({.keys = {kKeyLeftControl}, .scroll = -1});
    EXPECT_EQ(ce().row_height, 13);
    frame({.keys = {kKeyLeftControl, kKeyLeftShift}, .scroll = -1});
    EXPECT_EQ(ce().beat_width, 65);
    // From 1, a step down clamps scroll_pitch at 0 rather than going negative.
    ce().scroll_pitch = 1;
    frame({.scroll = -1});
    EXPECT_EQ(ce().scroll_pitch, 0);
}

TEST_F(PianoRollTab, AnOpenClipListPicksARowOrOnlyClosesOnAMiss) {
    SequenceStores& s = sequenceStores();
    // Three clips fill slots 0 to 2. The list's rows run downward from under the toolbar, so l.tb
    // - 30 is the second row (slot 1) and l.tb - 70 the fourth, "+ New Clip", which makes slot 3.
    createClip(s);
    createClip(s);
    newClip();  // slot 2, shown
    clickBox(toolbar().clip);
    ASSERT_TRUE(ce().clip_list_open);
    const PianoRollLayout l = layout();
    clickAt(l.x + 50, l.tb - 30);  // the second row: slot 1
    EXPECT_FALSE(ce().clip_list_open);
    EXPECT_EQ(e.signal_views.clip.slot, 1u);
    clickBox(toolbar().clip);
    clickAt(l.x + 50, l.tb - 70);  // the "+ New Clip" row under three clips
    EXPECT_EQ(e.signal_views.clip.slot, 3u);
    clickBox(toolbar().clip);
    // A press outside the open list only closes it; no note is added.
    clickAt(xOf(2), yOf(60));  // a miss: no note
    EXPECT_FALSE(ce().clip_list_open);
    EXPECT_EQ(clip().note_count, 0);
}

// Twenty clips and "+ New Clip" do not fit under the toolbar: the open list
// stays inside the tab, cut to the rows that fit, and the wheel over it
// brings its last row up to be pressed.
TEST_F(PianoRollTab, ALongClipListStaysInTheTabAndScrollsToItsLastRow) {
    SequenceStores& s = sequenceStores();
    // Nineteen created clips plus the shown one fill slots 0 to 19, so with "+ New Clip" the list
    // has 21 rows and the last is cut off at first.
    for (int i = 0; i < 19; ++i) createClip(s);
    newClip();  // slot 19, shown
    clickBox(toolbar().clip);
    ASSERT_TRUE(ce().clip_list_open);
    const PianoRollLayout l = layout();
    const float H = static_cast<float>(window_height);
    expectListWithin(l.y, l.tb, "opened");
    EXPECT_FALSE(drawnText("+ New Clip"));

    pointAtUi(l.x + 50, l.tb - 30);
    // A large wheel step toward the user scrolls the list to its end while it stays open and
    // inside the tab.
    frame({.scroll = -40});  // towards the user
    EXPECT_TRUE(ce().clip_list_open);
    expectListWithin(l.y, l.tb, "scrolled");
    ASSERT_TRUE(drawnText("+ New Clip"));
    const std::optional<DrawCommand> last = textCommand("+ New Clip");
    // Text y is measured from the top of the window, so H - y gives the bottom-up UI y; the 5 px
    // move the click into that row. The press makes clip slot 20 and shows it.
    clickAt(l.x + 50, H - last->text.y - 5);
    EXPECT_FALSE(ce().clip_list_open);
    EXPECT_EQ(e.signal_views.clip.slot, 20u) << "a new clip, shown";
}

// Without a clip only the hint and "No Clip" are drawn. With one, a scissor at the grid's corner
// (gx, gb) clips the notes, and the draw ends with a Disable call.
TEST_F(PianoRollTab, DrawsTheHintWithoutAClipAndClipsTheGridWithOne) {
    resetDrawList();
    drawInspectorPanel(e);
    const auto texts = test::pushedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Create or select a clip"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No Clip"), texts.end());

    newClip();
    addNote(0, 1, 60);
    test::gl_calls.clear();
    resetDrawList();
    drawInspectorPanel(e);
    const PianoRollLayout l = layout();
    bool grid_clipped = false;
    for (const test::GlCall& c : test::gl_calls)
        if (c.kind == test::GlCall::Scissor && c.x == GLint(l.gx) && c.y == GLint(l.gb)) grid_clipped = true;
    EXPECT_TRUE(grid_clipped);
    EXPECT_EQ(test::gl_calls.back().kind, test::GlCall::Disable);
}

TEST_F(PianoRollTab, TheClipListShowsTheClipsInUseInSlotOrderAndAnEmptyNameAsUntitled) {
    SequenceStores& s = sequenceStores();
    newClip();                        // slot 0, shown
    // Slot 2 is in use with an empty name and slot 4 is named "bass". The list gives them in slot
    // order after "Clip 1", with the empty name shown as "Untitled".
    s.clips[2].in_use = true;         // a loaded clip without a name
    setStoreName(s.clips[4].name, s.clips[4].name_len, "bass");
    s.clips[4].in_use = true;
    clickBox(toolbar().clip);
    resetDrawList();
    drawInspectorPanel(e);  // the list comes last, above the clipped grid
    std::vector<std::string> texts = test::pushedTexts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Clip 1", "Untitled", "bass", "+ New Clip"}));
}

// The engine runs a Piano Roll node playing the shown clip; a note added by a
// click plays once the loop comes round to it.
TEST_F(PianoRollTab, ARunningPlayerPlaysANewNoteOnItsNextLoop) {
    newClip();
    // One bar is 4 beats. The player finds the clip by its name, and the synth is connected
    // because a player writes notes only to a cable.
    clip().length_bars = 1;  // 4 beats: 2 s at 120 BPM
    publishSequenceStores();
    const NodeId id = wg.add(NodeType::PianoRoll);
    auto& st = wg.node(id).stateAs<PianoRoll::State>();
    std::memcpy(st.clip_name, "Clip 1", 6);
    st.clip_name_len = 6;
    const NodeId synth = wg.add(NodeType::PolySynth);  // a player writes notes only to a cable
    ASSERT_EQ(wg.connect(id, 0, synth, 0), Error::None);
    Graph& g = wg.g();
    g.paused = 0;  // the transport plays
    const NoteBuffer& out = g.pool.notes(wg.node(id).outputs[0].buffer);
    // One engine block; the notes it started.
    auto block = [&] {
        EXPECT_EQ(processBlock(g), Error::None);
        std::vector<uint8_t> ons;
        for (uint8_t k = 0; k < out.count; ++k)
            if (!(out.events[k].flags & kNoteOff)) ons.push_back(out.events[k].note);
        return ons;
    };
    constexpr int kMaxBlocks = 20000;  // several loops at any block size
    int n = 0;
    // While the clip is empty no block starts a note; st.position reaching 1 shows the player is
    // running.
    for (; n < kMaxBlocks && st.position < 1; ++n) EXPECT_TRUE(block().empty());
    ASSERT_LT(n, kMaxBlocks) << "the player does not run";

    // Snap index 3 ("1/4") puts a click at beat 0.2 on beat 0, at pitch 55.
    ce().snap = 3;
    clickAt(xOf(0.2f), yOf(55));  // beat 0, G3
    ASSERT_EQ(clip().note_count, 1);
    double last = st.position;
    bool came_round = false;
    for (n = 0; n < kMaxBlocks && !came_round; ++n) {
        const std::vector<uint8_t> ons = block();
        // A position lower than the last one marks the loop wrapping to beat 0. Only that block
        // may start the new note.
        came_round = st.position < last;
        last = st.position;
        // Nothing until the loop comes round to beat 0, then the new note.
        EXPECT_EQ(ons, came_round ? std::vector<uint8_t>{55} : std::vector<uint8_t>{}) << st.position;
    }
    EXPECT_TRUE(came_round);
}

}  // namespace
}  // namespace vt
