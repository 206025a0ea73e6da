// The library tabs of the sidebar over real folders in a scratch working
// directory: listing order, folders opened in place, the filter's search,
// links and odd names, and opening a saved patch with a press.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/browser_open.h"
#include "editor/edit_history.h"
#include "editor/file_browser.h"
#include "editor/file_test_support.h"
#include "editor/sidebar.h"
#include "engine/fifo_support.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

struct FileBrowser : test::WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        e.sidebar_collapsed = false;
        for (const char* d : {"data/samples", "data/saves", "data/subpatches"}) fs::create_directories(d);
    }
    static void touch(const fs::path& p, const std::string& bytes = "") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Tab cells left to right: nodes, samples, subpatches, saves.
    void tab(int cell) { click(70.0f * static_cast<float>(cell) + 35, 50); }
    void row(size_t k) { click(100, 110 + 22.0f * static_cast<float>(k) + 11); }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (const BrowserEntry& b : shownBrowserList(e)) n.push_back(b.name);
        return n;
    }
    void filter(const std::string& text) {
        click(100, 88);
        type(text);
    }
};

TEST_F(FileBrowser, FoldersFirstThenNamesWithCaseFoldedAndTheListIsReadOnce) {
    for (const char* f : {"b.patch", "A.patch", "a.json"}) touch(fs::path("data/saves") / f);
    fs::create_directories("data/saves/zeta");
    tab(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"zeta", "a.json", "A.patch", "b.patch"}));
    EXPECT_EQ(shownBrowserList(e)[1].path, "data/saves/a.json");
    // Cached: a new file shows only after the lists are dropped.
    touch("data/saves/c.patch");
    window();
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(FileBrowser, AFolderOpensInPlaceAndClosingItKeepsASiblingWithASimilarName) {
    touch("data/samples/kick/a.wav");
    touch("data/samples/kick/notes.txt");
    touch("data/samples/kick/b.sf2");
    touch("data/samples/kick2/c.wav");
    touch("data/samples/kick2/deep/d.wav");
    tab(1);
    ASSERT_EQ(names(), (std::vector<std::string>{"kick", "kick2"}));
    row(1);  // kick2
    row(2);  // kick2/deep
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "kick2", "deep", "d.wav", "c.wav"}));
    row(0);  // kick: only the files the samples tab keeps
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "a.wav", "b.sf2", "kick2", "deep", "d.wav", "c.wav"}));
    EXPECT_EQ(shownBrowserList(e)[1].depth, 1u);
    row(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "kick2", "deep", "d.wav", "c.wav"}));
    row(1);  // closing kick2 takes its open sub-folder with it
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "kick2"}));
}

TEST_F(FileBrowser, TheSamplesFilterSearchesSubfoldersForWavAndSf2Only) {
    touch("data/samples/KICK.sf2");
    touch("data/samples/kick.patch");
    touch("data/samples/Kick.WAV");
    touch("data/samples/Drums/Kick 01.wav");
    touch("data/samples/snare.wav");
    tab(1);
    filter("kick");
    std::vector<std::string> found = names();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"KICK.sf2", "Kick 01.wav"}));
    for (const BrowserEntry& b : shownBrowserList(e)) EXPECT_EQ(b.depth, 99u);
    // Another tab clears the filter and its results.
    tab(3);
    EXPECT_TRUE(e.files.results.empty());
    EXPECT_EQ(e.sidebar.filter[0], 0);
}

TEST_F(FileBrowser, ASaveDropsTheCachedListsSoTheNewFileAppears) {
    touch("data/saves/old.patch");
    tab(3);
    ASSERT_EQ(names(), (std::vector<std::string>{"old.patch"}));
    ASSERT_EQ(saveGraphState(e, "data/saves/new.patch"), Error::None);
    window();
    EXPECT_EQ(names(), (std::vector<std::string>{"new.patch", "old.patch"}));
}

TEST_F(FileBrowser, LinksToFoldersAreNotFollowedAndNestingIsCapped) {
    touch("data/samples/loop.wav");
    fs::create_directory_symlink(fs::absolute("data/samples"), "data/samples/self");
    fs::path deep = "data/samples";
    for (int i = 0; i < 40; ++i) deep /= "d";
    touch(deep / "loop deep.wav");
    tab(1);
    // The link is listed, but not as a folder: a press on it opens nothing.
    const auto listed = names();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "self"), listed.end());
    for (const BrowserEntry& b : shownBrowserList(e)) {
        if (b.name == "self") {
            EXPECT_NE(b.kind, KindFolder);
        }
    }
    filter("loop");
    EXPECT_EQ(names(), (std::vector<std::string>{"loop.wav"}));
}

TEST_F(FileBrowser, AMissingFolderIsTriedAgainOnlyAfterTheRefreshPeriod) {
    fs::remove_all("data/subpatches");
    tab(2);
    EXPECT_TRUE(names().empty());
    touch("data/subpatches/pad.subpatch");
    window();
    window();
    EXPECT_TRUE(names().empty());
    advanceFileListTimer(e, 3.0f);
    window();
    EXPECT_EQ(names(), (std::vector<std::string>{"pad.subpatch"}));
}

TEST_F(FileBrowser, AListedFolderThatChangesIsReadAgainWithItsOpenFoldersOpen) {
    touch("data/samples/kick/a.wav");
    touch("data/samples/kick/deep/x.wav");
    touch("data/samples/snare/s.wav");
    touch("data/samples/top.wav");
    // Times well in the past, so that any change below moves them whatever
    // the file system's clock step.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* d : {"data/samples", "data/samples/kick", "data/samples/kick/deep", "data/samples/snare"})
        fs::last_write_time(d, past);
    tab(1);
    row(0);  // kick
    row(1);  // kick/deep
    const std::vector<std::string> before{"kick", "deep", "x.wav", "a.wav", "snare", "top.wav"};
    ASSERT_EQ(names(), before);

    touch("data/samples/new.wav");
    touch("data/samples/kick/deep/y.wav");
    touch("data/samples/snare/t.wav");  // in a folder that is not open
    window();
    EXPECT_EQ(names(), before);  // checked once per refresh period
    advanceFileListTimer(e, 3.0f);
    window();
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "deep", "x.wav", "y.wav", "a.wav", "snare", "new.wav", "top.wav"}));

    // A removed file goes, and a folder closed meanwhile stays closed.
    row(1);  // closes kick/deep
    fs::remove("data/samples/top.wav");
    advanceFileListTimer(e, 3.0f);
    window();
    EXPECT_EQ(names(), (std::vector<std::string>{"kick", "deep", "a.wav", "snare", "new.wav"}));
}

TEST_F(FileBrowser, TheWheelReachesTheLastRowOfALongFolder) {
    for (int i = 0; i < 1000; ++i) touch("data/saves/song " + std::to_string(1000 + i) + ".patch");
    tab(3);
    pointAtPixel(100, 300);
    for (int i = 0; i < 500; ++i) window({.scroll = -1});
    const float list_bottom = H() - 35;
    const float last_top = 110 - e.sidebar.scroll + 22 * 999;
    EXPECT_LE(last_top + 22, list_bottom);
    EXPECT_GE(last_top + 22, list_bottom - 22);
}

TEST(FileNames, ControlBytesAndBrokenUtf8AreShownAsQuestionMarks) {
    EXPECT_EQ(displayFileName("ok \xC3\xA9.wav"), "ok \xC3\xA9.wav");
    EXPECT_EQ(displayFileName("a\x01\x1b[2Jb\x7f.wav"), "a??[2Jb?.wav");
    EXPECT_EQ(displayFileName("\xff\xC3x\xE2\x82"), "??x??");
    EXPECT_EQ(displayFileName("\xED\xA0\x80"), "???");  // a surrogate
    struct Case {
        const char* name;
        BrowserEntryKind kind;
    };
    for (const Case& c : {Case{"x.node", KindNode}, Case{".node", KindNode}, Case{"a.wav", KindWav},
                          Case{"a.WAV", KindOther}, Case{"a.sf2", KindSf2}, Case{"a.patch", KindPatch},
                          Case{"a.json", KindPatch}, Case{"a.subpatch", KindSubpatch}, Case{"wav", KindOther}})
        EXPECT_EQ(browserFileKind(c.name), c.kind) << c.name;
}

// A named pipe in the saves folder is listed like a patch; a press on it is
// refused at once with the usual line, and the window goes on.
TEST_F(FileBrowser, APressOnANamedPipeIsRefusedWithoutWaiting) {
    const test::Fifo fifo("data/saves/pipe.patch");
    e.current_patch_path = "data/saves/mine.patch";
    markProjectSaved(e);  // nothing unsaved: the press opens at once
    tab(3);
    ASSERT_EQ(names(), (std::vector<std::string>{"pipe.patch"}));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(test::returnsWithoutAWriter(fifo, [&] { row(0); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("error: Error handling sidebar click: error.InvalidFile"), std::string::npos) << log;
    EXPECT_EQ(e.current_patch_path, "data/saves/mine.patch");
}

struct OpeningPatch : FileBrowser {
    NodeId gain = 0;
    void SetUp() override {
        FileBrowser::SetUp();
        gain = add(NodeType::Gain, 10, 4);
        add(NodeType::Gain, 30, 8);
    }
};

TEST_F(OpeningPatch, APressOnASavedPatchLoadsItCentresTheCanvasAndClearsTheHistory) {
    const std::string name = "song \x01\xff.patch";  // an odd name still opens
    ASSERT_EQ(saveGraphState(e, "data/saves/" + name), Error::None);
    clearProject(e);
    EditorAction a = EditorAction::addNode(0, 0, NodeType::Gain, 0, 0);
    ASSERT_EQ(applyAction(a), Error::None);
    ASSERT_EQ(undoPush(std::move(a)), Error::None);
    e.current_patch_path.clear();
    tab(3);
    ASSERT_EQ(names(), (std::vector<std::string>{"song ??.patch"}));
    canvas_zoom_index = 7;
    canvas_zoom = kZoomLevels[7];
    markProjectSaved(e);  // nothing unsaved: the press opens at once
    row(0);
    EXPECT_EQ(e.current_patch_path, "data/saves/" + name);
    EXPECT_EQ(e.gui_nodes.size(), 2u);
    EXPECT_TRUE(editHistory().undo_list.empty());
    EXPECT_EQ(canvas_zoom, 2.0f);
    // The two boxes' mean centre lies in the middle of the window.
    double cx = 0, cy = 0;
    for (const auto& [id, g] : e.gui_nodes) {
        cx += (g.x + g.width / 2.0) * 10 / 2;
        cy += (g.y + g.height / 2.0) * 10 / 2;
    }
    EXPECT_NEAR((cx + canvas_pan_x) * canvas_zoom, W() / 2, 0.01);
    EXPECT_NEAR((cy + canvas_pan_y) * canvas_zoom, H() / 2, 0.01);
    EXPECT_TRUE(showsText("song ??"));  // the path bar names it
}

// Save As lists the saves folder again; a press that comes in the very next
// frame, before anything has been drawn since, still opens the row it is on.
TEST_F(OpeningPatch, APressInTheFrameRightAfterASaveAsOpensItsRow) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(e, "data/saves/other.patch"), Error::None);
    add(NodeType::Panner, 50, 8);
    tab(3);
    openNamePrompt(e);
    type("mine");
    window({.keys = {kKeyEnter}});  // saved as its frame draws
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(e.current_patch_path, "data/saves/mine.patch");
    pointAtPixel(100, 110 + 22 + 11);  // row 1: "other.patch"
    window({.left = true});
    EXPECT_EQ(e.current_patch_path, "data/saves/other.patch");
    EXPECT_EQ(e.gui_nodes.size(), 2u);
}

TEST_F(OpeningPatch, ABrokenPatchLeavesTheOpenProjectAndLogsTheError) {
    touch("data/saves/broken.patch", "{\"version\": 1, \"graph_data\": ");
    e.current_patch_path = "data/saves/mine.patch";
    markProjectSaved(e);
    tab(3);
    testing::internal::CaptureStderr();
    row(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("error: Error handling sidebar click: error."), std::string::npos) << log;
    EXPECT_EQ(e.gui_nodes.size(), 2u);
    EXPECT_TRUE(e.gui_nodes.contains(gain));
    EXPECT_EQ(e.current_patch_path, "data/saves/mine.patch");
}

TEST_F(OpeningPatch, OverUnsavedChangesAPressAsksFirstAndTheAnswerDecides) {
    struct Case {
        const char* name;
        int button;  // 0 Yes, 1 No, 2 Cancel, -1 Escape
        bool opens, saved_first;
    };
    for (const Case c : {Case{"Yes", 0, true, true}, Case{"No", 1, true, false}, Case{"Cancel", 2, false, false},
                         Case{"Escape", -1, false, false}}) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        fs::remove_all("data/saves");
        fs::create_directories("data/saves");
        clearProject(e);
        add(NodeType::Gain, 10, 4);
        ASSERT_EQ(saveGraphState(e, "data/saves/other.patch"), Error::None);
        ASSERT_EQ(saveGraphState(e, "data/saves/mine.patch"), Error::None);
        const NodeId panner = add(NodeType::Panner, 30, 8);
        tab(3);
        ASSERT_EQ(names(), (std::vector<std::string>{"mine.patch", "other.patch"}));
        row(1);
        window();
        EXPECT_TRUE(showsText("Save before opening?"));
        EXPECT_EQ(e.current_patch_path, "data/saves/mine.patch");
        c.button < 0 ? key(kKeyEscape) : clickDialogButton(c.button);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fileDialogOpen(e));
        EXPECT_EQ(e.current_patch_path, c.opens ? "data/saves/other.patch" : "data/saves/mine.patch");
        EXPECT_EQ(e.gui_nodes.contains(panner), !c.opens);
        EXPECT_EQ(e.gui_nodes.size(), c.opens ? 1u : 2u);
        EXPECT_EQ(fileText("data/saves/mine.patch").find("\"Panner\"") != std::string::npos, c.saved_first);
        EXPECT_TRUE(e.patch_to_open.empty());
    }
}

TEST_F(OpeningPatch, YesOnANeverSavedProjectSavesThroughThePromptThenOpens) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(e, "data/saves/other.patch"), Error::None);
    e.current_patch_path.clear();
    add(NodeType::Panner, 50, 8);
    tab(3);
    row(0);
    clickDialogButton(0);
    ASSERT_TRUE(e.save_as_open);
    type("kept");
    key(kKeyEnter);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(fileText("data/saves/kept.patch").find("\"Panner\""), std::string::npos);
    EXPECT_EQ(e.current_patch_path, "data/saves/other.patch");
    EXPECT_EQ(e.gui_nodes.size(), 2u);
    EXPECT_FALSE(hasUnsavedChanges(e));
}

}  // namespace
}  // namespace vt
