/*
 * Tests the editor's top bar and bottom path bar by running whole frames through window(), placing
 * the pointer and clicking, then reading back the drawn text commands or the engine globals the
 * widgets touch. The label helpers format into a caller buffer and are checked directly. The
 * sliders show the current globals each frame and write them while dragged. The play and reset
 * buttons share the graph's pause flag and reset request with the space key. The path bar tests
 * load a patch file holding a nested subpatch chain and walk it by clicking its labels.
 */
#include "editor/top_bar.h"

#include <gtest/gtest.h>

#include "editor/file_test_support.h"
#include "editor/subpatch_navigation.h"
#include "engine/global_buffers.h"
#include "render/icons.h"
#include "render/ui_draw.h"

namespace vt {
namespace {

using TopBar = test::WindowFixture;
using namespace top_bar;

// MIDI numbering puts 0 at C-1 with twelve notes per octave, so 60 reads C4 and 127 reads G9. A
// division index past the last one (99) reads as the last, 1/16T, and volume shows the gain as a
// whole percent.
TEST(TopBarLabels, PitchOctavesDivisionsTempoAndVolumeReadAsTheBarShowsThem) {
    char b[32];
    const std::pair<int32_t, const char*> pitches[] = {
        {0, "PITCH: C-1"}, {1, "PITCH: C#-1"}, {11, "PITCH: B-1"}, {12, "PITCH: C0"},
        {60, "PITCH: C4"}, {69, "PITCH: A4"},  {127, "PITCH: G9"}};
    for (const auto& [p, text] : pitches) EXPECT_EQ(pitchLabel(p, b), text) << p;
    const std::pair<int32_t, const char*> divisions[] = {{0, "DIV: 1/1"}, {4, "DIV: 1/4"}, {12, "DIV: 1/16T"}, {99, "DIV: 1/16T"}};
    for (const auto& [d, text] : divisions) EXPECT_EQ(divisionLabel(d, b), text) << d;
    EXPECT_EQ(bpmLabel(120, b), "BPM: 120");
    EXPECT_EQ(volumeLabel(0.8f, b), "VOL: 80%");
    EXPECT_EQ(volumeLabel(0.0f, b), "VOL: 0%");
}

// Both slash and backslash end the directory part, and only the last dot starts the extension, so
// "a.b.patch" keeps "a.b". A name with no dot is kept whole, and an empty path reads "Untitled".
TEST(TopBarLabels, TheRootLabelIsTheFileNameWithoutItsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Untitled"},
        {"data/saves/song.patch", "song"},
        {"song.patch", "song"},
        {"data\\saves\\old.json", "old"},
        {"C:\\music\\a.b.patch", "a.b"},
        {"data/saves/plain", "plain"},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(patchTitle(path), title) << path;
}

TEST_F(TopBar, TheSlidersReadTheStartValuesAndFollowValuesChangedElsewhere) {
    window();
    for (const char* t : {"VOL: 80%", "BPM: 120", "DIV: 1/4", "PITCH: C4"}) EXPECT_TRUE(showsText(t)) << t;
    // These globals are written without going through the bar. The next frame must still show
    // them, so the bar reads the globals anew each frame rather than keeping copies.
    globalRootPitch.store(127);
    clockDivisionIndex.store(12);
    setGlobalBpm(87);
    master_gain.store(0.25f);
    window();
    for (const char* t : {"VOL: 25%", "BPM: 87", "DIV: 1/16T", "PITCH: G9"}) EXPECT_TRUE(showsText(t)) << t;
    // Labels end where the slider's track begins, 158 px apart.
    const DrawCommand bpm = *textCommand("BPM: 87");
    // The width is measured at text size 10, and one pixel of slack allows for rounding.
    EXPECT_LE(bpm.text.x + measure("BPM: 87", 10).width, sliderX(W(), kBpm) + 56 + 1);
}

TEST_F(TopBar, DraggingASliderWritesTheValueTheEngineReadsAtItsNextBlock) {
    // The track starts 62 px right of the slider's x, and a fraction maps onto 80 px of it. Each
    // drag hovers for one frame, presses on the next, moves while held, and releases on a last
    // frame, so a fraction of 1.5 lands 40 px past the track's end.
    auto drag = [&](Slider s, float from, float to) {
        const float track = sliderX(W(), s) + 62;
        pointAtPixel(track + 80 * from, kSliderRow);
        window();
        window({.left = true});
        pointAtPixel(track + 80 * to, kSliderRow);
        window({.left = true});
        window();
    };
    drag(kDivision, 0.5f, 1.5f);  // past the end: the last division
    EXPECT_EQ(clockDivisionIndex.load(), 12);
    window();
    EXPECT_TRUE(showsText("DIV: 1/16T"));
    drag(kPitch, 0.5f, 0.0f);
    EXPECT_EQ(globalRootPitch.load(), 0);
    drag(kBpm, 0.2f, 0.30f);
    // The tempo spans 1 to 400: 1 + 399 × 0.30 = 120.7, which rounds to 121.
    EXPECT_EQ(globalBpm.load(), std::round(1 + 399 * 0.30f));
    drag(kVolume, 0.5f, 0.3333f);
    const float v = master_gain.load();
    EXPECT_NEAR(v, 0.3333f, 1e-3f);
    EXPECT_NE(v, std::round(v * 100) / 100);  // continuous, not whole percent steps

}

TEST_F(TopBar, PlayPauseAndTheSpaceBarShareOneTransport) {
    const std::string play_glyph(kIconPlay.utf8()), pause_glyph(kIconPause.utf8());
    // Reads the pause flag straight from the graph that the window drives.
    auto paused = [&] { return wg.g().paused; };
    window();
    // With the transport running (flag 0) the button shows the pause glyph. The click below sets
    // the flag to 1, and the button then shows play.
    EXPECT_TRUE(showsText(pause_glyph));
    click(playButtonX(W()) + 14, kButtonRow);
    EXPECT_EQ(paused(), 1);
    EXPECT_TRUE(showsText(play_glyph));
    key(kKeySpace);
    EXPECT_EQ(paused(), 0);
    window();
    EXPECT_TRUE(showsText(pause_glyph));
    key(kKeySpace);
    // Space pauses again and the button click resumes, ending at 0, so both inputs toggle one
    // shared flag.
    click(playButtonX(W()) + 14, kButtonRow);
    EXPECT_EQ(paused(), 0);
    // Reset asks the engine for one block of reset gate.
    click(resetButtonX(W()) + 14, kButtonRow);
    EXPECT_TRUE(transportResetRequest.load());
}

// A click counts as taken when pathBarFrame clears ui_input.click. With mouse_y set to H() - row,
// rows 0 to 35 are taken at either end and row 36 from either end is not. An open 300 px inspector
// extends the taken band to row H() - 335, but only from x 280, where the expanded sidebar ends.
TEST_F(TopBar, ClicksOnEitherBarOrOnTheInspectorAreTakenAfterThePathBar) {
    struct Case {
        float x, row;
        bool inspector, taken;
    };
    e.sidebar_collapsed = false;  // the sidebar's edge at x 280
    e.inspector.panel_height = 300;
    const Case cases[] = {
        {700, 0, false, true},         {700, 35, false, true},          {700, 36, false, false},
        {700, H() - 35, false, true},  {700, H() - 36, false, false},   {700, H(), false, true},
        {700, H() - 335, true, true},  {700, H() - 336, true, false},   {280, H() - 100, true, true},
        {279, H() - 100, true, false}, {700, H() - 100, false, false},
    };
    for (const Case& c : cases) {
        e.inspector.open = c.inspector;
        // Clears the draws left by the previous case, since each case runs its own path bar frame.
        resetDrawList();
        ui_input.mouse_x = c.x;
        ui_input.mouse_y = H() - c.row;
        ui_input.click = true;
        pathBarFrame(e);
        EXPECT_EQ(!ui_input.click, c.taken) << c.x << "," << c.row << " inspector " << c.inspector;
    }
}

// Subpatches a > b > c > d > e, each inside the previous, as a patch file
// brings them.
struct PathBar : test::WindowFixture {
    // Writes a minimal patch file whose subpatch entries chain ids 1 to 5, each parented by the
    // one before. with_missing drops entry 5, so a current subpatch of 5 has no entry. Messages
    // written while loading go to stderr and are captured to keep them out of the test output.
    void loadChain(bool with_missing = false) {
        std::filesystem::create_directories("data/saves");
        std::string entries = "{\"id\":1,\"parent_id\":0,\"name\":\"a\"},{\"id\":2,\"parent_id\":1,\"name\":\"b\"},"
                              "{\"id\":3,\"parent_id\":2,\"name\":\"c\"},{\"id\":4,\"parent_id\":3,\"name\":\"d\"}";
        if (!with_missing) entries += ",{\"id\":5,\"parent_id\":4,\"name\":\"e\"}";
        std::ofstream("data/saves/song.patch")
            << "{\"version\":1,\"graph_data\":{\"nodes\":[],\"connections\":[],\"node_count\":0,"
               "\"connection_count\":0},\"layout_data\":[],\"subpatch_entries\":["
            << entries << "],\"bpm\":120,\"root_pitch\":60}";
        testing::internal::CaptureStderr();
        ASSERT_EQ(loadPatchFile(e, "data/saves/song.patch"), Error::None);
        testing::internal::GetCapturedStderr();
    }
    void clickText(std::string_view t) {
        window();
        const auto c = textCommand(t);
        ASSERT_TRUE(c.has_value()) << t;
        // The offsets put the click a few pixels inside the label's origin, so it lands on the
        // text.
        click(c->text.x + 2, c->text.y + 7);
    }
    std::vector<std::string> pathTexts() {
        std::vector<std::string> out;
        for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text))
            if (c.text.y > H() - kHeight) out.push_back(test::textOf(c));
        return out;
    }
};

TEST_F(PathBar, TheRootLabelNamesThePatchOnceSavedOrLoaded) {
    window();
    EXPECT_EQ(pathTexts(), std::vector<std::string>{"Untitled"});
    // The root label is the only crumb, and clicking it at the top level leaves the subpatch at 0.
    clickText("Untitled");  // at the top level: nothing happens
    EXPECT_EQ(e.current_subpatch, 0);
    loadChain();
    window();
    EXPECT_EQ(pathTexts(), std::vector<std::string>{"song"});
}

TEST_F(PathBar, EachLevelOfTheChainShowsItsSubpatchButTheLastOne) {
    loadChain();
    enterSubpatch(e, 5);
    window();
    EXPECT_EQ(pathTexts(), (std::vector<std::string>{"song", "  >  ", "a", "  >  ", "b", "  >  ", "c", "  >  ", "d",
                                                      "  >  ", "e"}));
    // Clicking the last label stays at subpatch 5. Clicking b moves up to 2, and the trail then
    // ends at b. Clicking the file name label returns to the top level.
    clickText("e");
    EXPECT_EQ(e.current_subpatch, 5);
    clickText("b");
    EXPECT_EQ(e.current_subpatch, 2);
    window();
    EXPECT_EQ(pathTexts(), (std::vector<std::string>{"song", "  >  ", "a", "  >  ", "b"}));
    clickText("song");
    EXPECT_EQ(e.current_subpatch, 0);
}

TEST_F(PathBar, ALevelWithoutAnEntryShowsOnlyItsSeparator) {
    loadChain(true);
    // After loadChain(true) subpatch 5 has no entry, so the trail stops at a separator with no
    // name after it.
    e.current_subpatch = 5;  // left over from a removed entry
    window();
    EXPECT_EQ(pathTexts(), (std::vector<std::string>{"song", "  >  "}));
}

}  // namespace
}  // namespace vt
