/*
 * Drives the File menu through whole window frames, using clicks, keys and typed text on a scratch
 * working folder, then checks the editor state, the files on disk, the texts drawn and the log
 * lines captured from stderr. The fixtures build on one another: FileMenu adds the menu's gestures
 * and a log grab; NewProject fills every store a reset should clear; Closing prepares a saved
 * project that has since changed. The tests cover the New, Save, Save As and Settings rows, the
 * checks on a typed name and its byte limit, saves blocked by files or folders in the way, the
 * question shown before closing, and replacing an existing patch or subpatch file. Two arena
 * walkers and an allocator with a budget measure memory across repeated resets and force an
 * allocation to fail partway through New.
 */
#include "editor/file_menu.h"

#include <gtest/gtest.h>

#include "editor/file_test_support.h"
#include "editor/node_search.h"
#include "editor/subpatch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/global_buffers.h"
#include "nodes/node_table.h"
#include "engine/memory.h"
#include "nodes/common/sequence_stores.h"
#include "render/ui_draw.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Each helper acts through whole frames, so every gesture passes through the same input path a
// user's gesture would.
struct FileMenu : test::WindowFixture {
    void openMenu() {
        // The menu opens only through the File button, so a test that sees it open knows the
        // button's click went through.
        clickFile();
        ASSERT_TRUE(e.file_menu_open);
    }
    void saveAs(const std::string& name) {
        openMenu();
        // Rows are counted from 0 (New, Save, Save As, Settings), so row 2 is Save As, which
        // always asks for a name.
        clickMenuRow(2);
        ASSERT_TRUE(e.save_as_open);
        type(name);
        key(kKeyEnter);
    }
    // File > Save, with no prompt.
    void saveFromMenu() {
        openMenu();
        // Quiet before the click, because Save writes info lines to stderr; loud keeps them in
        // `log` for later checks.
        quiet();
        clickMenuRow(1);
        loud();
        // The project already has a path at this point, so Save should write directly without
        // opening the prompt.
        EXPECT_FALSE(e.save_as_open);
    }
    // A long text in bursts the typed-character ring holds, a frame each.
    void typeInBursts(const std::string& text) {
        // Twenty characters per frame. For example, 300 characters go in as 15 bursts, so no
        // single frame overfills the ring.
        for (size_t at = 0; at < text.size(); at += 20) type(text.substr(at, 20));
    }
    std::string log;
    // The two must be used in pairs: every quiet() needs a loud() later, or stderr stays captured.
    void quiet() { testing::internal::CaptureStderr(); }
    void loud() { log = testing::internal::GetCapturedStderr(); }
    // The field's buffer is not terminated, so the name is the first save_as_len bytes of
    // save_as_name.
    std::string name() const { return {e.save_as_name, e.save_as_len}; }
    static size_t filesIn(const fs::path& p) {
        // A folder that was never made holds nothing. Without this check, directory_iterator would
        // throw on a missing path.
        if (!fs::exists(p)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }
};

// Chunks and dedicated large blocks: what an arena has taken from its parent.
size_t chunkCount(const Arena& a) {
    // Walks both singly linked lists. Every chunk and every large block adds one, whatever its
    // size.
    size_t n = 0;
    for (const Arena::Chunk* c = a.chunks; c; c = c->next) ++n;
    for (const Arena::Large* l = a.large; l; l = l->next) ++n;
    return n;
}
size_t bytesUsed(const Arena& a) {
    // Only chunks are counted here. Large blocks have no `used` fill, so they are left out.
    size_t n = 0;
    for (const Arena::Chunk* c = a.chunks; c; c = c->next) n += c->used;
    return n;
}

TEST_F(FileMenu, TheFileButtonTogglesAMenuThatReadsNewSaveSaveAsSettingsFromTheBottomUp) {
    // The extra frame draws the open menu, so the row texts can be found among the draw commands.
    openMenu();
    window();
    // The rows are checked in reverse: each row's y must sit below the one before it. New is drawn
    // lowest and Settings highest.
    float last_row = 1e9f;
    for (const char* row : {"New", "Save", "Save As", "Settings"}) {
        const auto c = textCommand(row);
        ASSERT_TRUE(c.has_value()) << row;
        // The comparison is strict, so two rows at the same height would fail.
        EXPECT_LT(c->text.y, last_row) << row;
        last_row = c->text.y;
    }
    // A second click on the File button closes the menu instead of opening it again.
    clickFile();
    EXPECT_FALSE(e.file_menu_open);
    window();
    EXPECT_FALSE(showsText("New"));
}

TEST_F(FileMenu, AClickOnARowClosesTheMenuAndRunsTheRow) {
    struct Case {
        int row;
        bool dialog, prompt;
    };
    // On a never-saved project, both Save (row 1) and Save As (row 2) open the name prompt. New
    // (row 0) opens the question dialog. Settings (row 3) opens neither of the two.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, true}, Case{3, false, false}}) {
        openMenu();
        clickMenuRow(c.row);
        EXPECT_FALSE(e.file_menu_open) << c.row;
        EXPECT_EQ(e.new_project_open, c.dialog) << c.row;
        EXPECT_EQ(e.save_as_open, c.prompt) << c.row;
        // The flags and the keyboard focus are reset by hand, so the next case starts with no
        // dialog open and no field focused.
        e.new_project_open = false;
        e.save_as_open = false;
        focused_text_field = nullptr;
    }
}

TEST_F(FileMenu, AClickBelowOrBesideTheMenuClosesItAndDoesNothingElse) {
    const NodeId gain = add(NodeType::Gain, 40, 40);
    e.selection.insert(gain);
    // The four points lie below the menu's last row, to its right, at the window's left edge, and
    // far out on the canvas.
    for (const auto& [x, row] : {std::pair{60.0f, 148.0f}, std::pair{150.0f, 100.0f}, std::pair{4.0f, 100.0f},
                                 std::pair{700.0f, 600.0f}}) {
        openMenu();
        click(x, row);
        EXPECT_FALSE(e.file_menu_open) << x << "," << row;
        EXPECT_FALSE(e.new_project_open || e.save_as_open);
        // The selected Gain stays selected, which shows the canvas never handled the click,
        // because a click on empty canvas would clear the selection.
        EXPECT_TRUE(e.selection.contains(gain)) << "the canvas saw the click at " << x << "," << row;
    }
}

TEST_F(FileMenu, EscapeClosesTheMenuWithoutLeavingTheSubpatch) {
    // A level 1 is registered by hand, so the test can enter it without grouping any nodes.
    e.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
    enterSubpatch(e, 1);
    openMenu();
    key(kKeyEscape);
    // The first Escape is used up by the open menu and does not also reach subpatch navigation.
    EXPECT_FALSE(e.file_menu_open);
    EXPECT_EQ(e.current_subpatch, 1);
    key(kKeyEscape);  // with the menu closed it goes up a level
    EXPECT_EQ(e.current_subpatch, 0);
}

TEST_F(FileMenu, SaveOnANeverSavedProjectPromptsThenWritesStraightToThatFile) {
    add(NodeType::Gain, 40, 40);
    openMenu();
    // With no current path, Save falls back to the name prompt.
    clickMenuRow(1);
    ASSERT_TRUE(e.save_as_open);
    type("song");
    quiet();
    key(kKeyEnter);
    loud();
    EXPECT_FALSE(e.save_as_open);
    // The typed name becomes data/saves/<name>.patch, and that path is now the current one.
    EXPECT_EQ(e.current_patch_path, "data/saves/song.patch");
    const std::string first = fileText("data/saves/song.patch");
    EXPECT_NE(first.find("\"Gain\""), std::string::npos) << first;
    window();
    EXPECT_TRUE(showsText("song"));

    add(NodeType::Panner, 60, 40);
    saveFromMenu();
    EXPECT_NE(fileText("data/saves/song.patch").find("\"Panner\""), std::string::npos);
    // The second save overwrote song.patch in place and did not add a new file.
    EXPECT_EQ(filesIn("data/saves"), 1u);
}

TEST_F(FileMenu, SaveAfterALoadWritesToTheLoadedFile) {
    add(NodeType::Gain, 40, 40);
    fs::create_directories("elsewhere");
    quiet();
    // The patch is saved outside data/saves and loaded back, so the loaded file's path becomes the
    // current one.
    ASSERT_EQ(saveGraphState(e, "elsewhere/old.patch"), Error::None);
    ASSERT_EQ(loadPatchFile(e, "elsewhere/old.patch"), Error::None);
    loud();
    add(NodeType::Panner, 60, 40);
    saveFromMenu();
    EXPECT_NE(fileText("elsewhere/old.patch").find("\"Panner\""), std::string::npos);
    // No data/saves folder exists, which shows the menu's Save never fell back to the default
    // folder.
    EXPECT_FALSE(fs::exists("data/saves"));
}

TEST_F(FileMenu, AnEmptyNameDoesNothingAndEscapeOrCancelClosesThePrompt) {
    openMenu();
    clickMenuRow(2);
    // Neither Return nor the Save button acts on an empty name. The prompt stays open, nothing is
    // written, and no message appears.
    key(kKeyEnter);
    clickPromptButton(0);
    EXPECT_TRUE(e.save_as_open);
    EXPECT_FALSE(fs::exists("data/saves"));
    EXPECT_TRUE(e.save_as_message.empty());
    // Escape closes the prompt and also takes the keyboard away from its field.
    key(kKeyEscape);
    EXPECT_FALSE(e.save_as_open);
    EXPECT_EQ(focused_text_field, nullptr);
    openMenu();
    clickMenuRow(2);
    // Prompt button 1 is Cancel; button 0 is Save.
    clickPromptButton(1);
    EXPECT_FALSE(e.save_as_open);
    EXPECT_EQ(focused_text_field, nullptr);
}

// Letters and Escape typed in one burst, faster than frames: the field
// takes the letters, and the Escape closes the prompt, as typed slowly.
TEST_F(FileMenu, LettersAndEscapeTypedInOneBurstCloseThePrompt) {
    openMenu();
    clickMenuRow(2);
    ASSERT_TRUE(e.save_as_open);
    ASSERT_EQ(focused_text_field, &e.save_as_field);
    // Both taps are queued before any frame runs, so the letters and the Escape arrive in the same
    // burst.
    fake_window.tapText("ab");
    fake_window.tap(kKeyEscape);
    // Eight frames give the fake window time to deliver everything it has queued.
    for (int f = 0; f < 8; ++f) windowFrame();
    EXPECT_FALSE(e.save_as_open);
    EXPECT_EQ(focused_text_field, nullptr);
}

TEST_F(FileMenu, AFailingSaveIsLoggedAndKeepsThePromptOpenWithTheName) {
    // A folder with the file's name makes the write fail after the name itself has passed its
    // checks.
    fs::create_directories("data/saves/taken.patch");  // a folder where the file would go
    quiet();
    saveAs("taken");
    loud();
    EXPECT_TRUE(e.save_as_open);
    EXPECT_EQ(name(), "taken");
    EXPECT_NE(log.find("error: Save error: error."), std::string::npos) << log;
    // A failed save does not take on the path it tried to write.
    EXPECT_TRUE(e.current_patch_path.empty());
    // The user changes the name and saves.
    type("2");
    quiet();
    clickPromptButton(0);
    loud();
    EXPECT_FALSE(e.save_as_open);
    EXPECT_TRUE(fs::is_regular_file("data/saves/taken2.patch"));
}

// Something in a save's way, in a "data" made afresh, and what the window
// then says.
struct InTheWay {
    // The path is a plain file holding "x", made along with any parent folders it needs.
    const char* plain_file;  // where a file stands in the way, or null
    const char* folder;      // a folder made where the file would go, or null
    const char* message;
};
void putInTheWay(const InTheWay& c) {
    // All of "data" is removed first, so cases do not build on each other's leftovers.
    fs::remove_all("data");
    if (c.plain_file) {
        const fs::path p(c.plain_file);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // This folder sits where the save's file or folder would have to be made.
    if (c.folder) fs::create_directories(c.folder);
}

// A save that cannot be written says so in the prompt, as a refused name
// is said, and typing takes the line away again.
TEST_F(FileMenu, ASaveThatCannotBeWrittenIsSaidInThePrompt) {
    const InTheWay cases[] = {
        {"data", nullptr, "Could not save: error.NotDir"},
        {"data/saves", nullptr, "Could not save: error.NotDir"},
        {nullptr, "data/saves/song.patch", "Could not save: error.IsDir"},
    };
    for (const InTheWay& c : cases) {
        SCOPED_TRACE(c.message);
        putInTheWay(c);
        quiet();
        saveAs("song");
        window();
        loud();
        EXPECT_TRUE(e.save_as_open);
        EXPECT_EQ(name(), "song");
        EXPECT_TRUE(showsText(c.message)) << testing::PrintToString(test::pushedTexts()) << "\n" << log;
        // Skipping 16 characters drops "Could not save: ", which leaves only the error name, e.g.
        // "error.NotDir", to look for in the log line.
        EXPECT_NE(log.find(std::string("error: Save error: ") + (c.message + 16)), std::string::npos) << log;
        // A single typed character clears the message, even though the name is still blocked.
        type("z");
        EXPECT_FALSE(showsText(c.message));
        key(kKeyEscape);
        EXPECT_FALSE(e.save_as_open);
    }
    // A plain, empty "data" folder is left behind, so the fixture's teardown finds the working
    // folder as it expects.
    fs::remove_all("data");
    fs::create_directories("data");
}

TEST_F(FileMenu, ANameThatWouldLeaveTheSavesFolderIsRefusedInThePrompt) {
    const std::pair<std::string, const char*> refused[] = {
        {"../escape", "A name cannot contain / or \\"},
        {"a/b", "A name cannot contain / or \\"},
        {"a\\b", "A name cannot contain / or \\"},
        {"..", "A name cannot contain .."},
        {"x..y", "A name cannot contain .."},
        {std::string("a\x01" "b"), "A name cannot contain control characters"},
        {std::string("tab\tname"), "A name cannot contain control characters"},
        {"   ", "Enter a name"},
    };
    for (const auto& [typed, message] : refused) {
        saveAs(typed);
        EXPECT_TRUE(e.save_as_open) << typed;
        // The prompt keeps the refused name exactly as typed, so the user can edit it.
        EXPECT_EQ(name(), typed);
        window();
        EXPECT_TRUE(showsText(message)) << typed;
        // Typing takes the message away.
        type("z");
        EXPECT_FALSE(showsText(message)) << typed;
        key(kKeyEscape);
    }
    EXPECT_EQ(filesIn("data/saves"), 0u);
    // At most one entry may exist in the working folder, and that only if it is "data". A refused
    // name that was written anyway would show up here.
    EXPECT_EQ(filesIn("."), fs::exists("data") ? 1u : 0u);
}

// A file name has at most 255 bytes, ".patch" included. Typed as a user
// would (the field keeps 255 characters of 300), a longer name is refused
// before anything is written: the prompt says why and keeps the name, the
// log names the error. Refused by Return or by the Save button, the field
// keeps the keyboard, so BackSpaces cut the name at once; cut to the limit,
// Return saves it.
TEST_F(FileMenu, ANameTooLongForAFileIsRefusedInThePromptAndKeptForEditing) {
    // The limit is 255 bytes for a file name, minus the 6 bytes of ".patch", which leaves 249.
    const char* const why = "A name cannot be longer than 249 characters";
    const struct {
        const char* how;
        char letter;
        bool by_button;
    } ways[] = {{"Return", 'n', false}, {"the Save button", 'b', true}};
    // Counts the files saved so far, because the second case runs in the same folder as the first.
    size_t saved = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const std::string path_before = e.current_patch_path;
        openMenu();
        clickMenuRow(2);
        typeInBursts(std::string(300, way.letter));
        // The field stops at 255 characters, so the last 45 of the 300 typed are dropped.
        ASSERT_EQ(name(), std::string(255, way.letter));
        quiet();
        if (way.by_button) clickPromptButton(0);
        else key(kKeyEnter);
        loud();
        EXPECT_TRUE(e.save_as_open);
        EXPECT_EQ(name(), std::string(255, way.letter));
        EXPECT_EQ(focused_text_field, &e.save_as_field);
        EXPECT_NE(log.find("error: Save error: error.NameTooLong\n"), std::string::npos) << log;
        EXPECT_EQ(filesIn("data/saves"), saved);
        EXPECT_EQ(e.current_patch_path, path_before);
        // Only before anything has been saved: a refused name must not even create the "data"
        // folder.
        if (saved == 0) {
            EXPECT_FALSE(fs::exists("data"));
        }
        window();
        const auto message = textCommand(why);
        ASSERT_TRUE(message.has_value()) << testing::PrintToString(test::pushedTexts());
        // The message and the name stay inside the box.
        const float left = (W() - file_menu::kPromptW) / 2;
        EXPECT_LE(message->text.x + measure(why, 12).width, left + file_menu::kPromptW - 20);
        for (const std::string& t : test::pushedTexts()) {
            // Any drawn text starting with three of the typed letters is the name itself. Its
            // drawn form must be shorter than 255, which means it was cut to fit the box.
            if (t.starts_with(std::string(3, way.letter))) {
                EXPECT_LT(t.size(), 255u);
            }
        }

        // Six Backspaces cut 255 down to 249, exactly the limit. The field still has focus, so no
        // click is needed first.
        for (int i = 0; i < 6; ++i) key(kKeyBackspace);
        EXPECT_EQ(name(), std::string(249, way.letter));
        EXPECT_FALSE(showsText(why));
        quiet();
        key(kKeyEnter);
        loud();
        EXPECT_FALSE(e.save_as_open) << log;
        EXPECT_TRUE(fs::is_regular_file("data/saves/" + std::string(249, way.letter) + ".patch"));
        // Each case adds one file, so after the second case there are two.
        EXPECT_EQ(filesIn("data/saves"), ++saved);
    }
}

// The limit is on bytes, so a name of characters of two bytes each reaches
// it at half the characters.
TEST_F(FileMenu, TheNameLimitCountsBytes) {
    std::string two_byte;
    // There are 124 two-byte characters, 248 bytes in all. Adding "c" makes 249 and passes; adding
    // one more two-byte character makes 250 and is refused.
    for (int i = 0; i < 124; ++i) two_byte += "\xC3\xA9";
    const std::pair<std::string, bool> cases[] = {
        {std::string(249, 'a'), true},
        {std::string(250, 'b'), false},
        {two_byte + "c", true},
        {two_byte + "\xC3\xA9", false},
    };
    for (const auto& [typed, saved] : cases) {
        SCOPED_TRACE(typed.size());
        openNamePrompt(e);
        // The name is written straight into the field's buffer and confirmed directly, so the test
        // checks the byte rule without going through typing.
        std::copy(typed.begin(), typed.end(), e.save_as_name);
        e.save_as_len = typed.size();
        quiet();
        EXPECT_EQ(confirmSaveAs(e), saved ? Error::None : Error::NameTooLong);
        loud();
        std::error_code too_long;  // asked of the file system, a name past its limit is an error
        // For a name that is too long, the error_code overload returns false instead of throwing.
        EXPECT_EQ(fs::is_regular_file("data/saves/" + typed + ".patch", too_long), saved);
        EXPECT_EQ(e.save_as_open, !saved);
        // A refused name keeps the prompt open with a message shown; an accepted one closes the
        // prompt and clears the message.
        EXPECT_EQ(!e.save_as_message.empty(), !saved);
    }
    // Two of the four names are within the limit, and each is saved once.
    EXPECT_EQ(filesIn("data/saves"), 2u);
}

TEST_F(FileMenu, EveryOtherNameIsSavedExactlyAsTyped) {
    // "." is accepted even though its file, "..patch", holds two dots. The ".." rule applies to
    // the typed name, not to the file name.
    for (const std::string typed : {"my song", " padded ", "v1.2", "-dash", "a.b.c", "#1 (take 2)", "."}) {
        quiet();
        saveAs(typed);
        loud();
        EXPECT_FALSE(e.save_as_open) << typed << "\n" << log;
        EXPECT_TRUE(fs::is_regular_file("data/saves/" + typed + ".patch")) << typed;
    }
    EXPECT_EQ(filesIn("data/saves"), 7u);
}

// An allocator over the graph arena that refuses everything past a budget.
struct Budget {
    // Allocations that pass the budget check, and every release, go on to this allocator.
    Allocator inner;
    int left = -1;  // -1: no limit
    int used = 0;
    Allocator allocator() {
        // The allocator keeps a pointer to this Budget, so the Budget must outlive every use of
        // the allocator. That is why the one below is a global.
        return {this,
                [](void* c, size_t size, size_t align, bool zeroed) -> void* {
                    Budget& b = *static_cast<Budget*>(c);
                    // Once the budget is used up, every later request gets null and nothing
                    // reaches the inner allocator.
                    if (b.left == 0) return nullptr;
                    // A negative `left` is never decremented, so it never reaches 0 and there is
                    // no limit.
                    if (b.left > 0) --b.left;
                    // Only requests that reach the inner allocator are counted. A probe with no
                    // limit therefore counts every allocation it makes.
                    ++b.used;
                    return b.inner.allocate(size, align, zeroed);
                },
                [](void* c, void* p, size_t size) { static_cast<Budget*>(c)->inner.release(p, size); }};
    }
};
Budget budget;

struct NewProject : FileMenu {
    // A project with something in every store New resets.
    void fill() {
        const NodeId gain = add(NodeType::Gain, 40, 40);
        const NodeId out = add(NodeType::AudioOutput, 60, 40);
        // The connection runs from the Gain's port 0 to the output's port 0, so there is a cable
        // for New to clear.
        e.connections.push_back({gain, out, 0, 0});
        e.selection.insert(gain);
        ASSERT_EQ(undoPush(EditorAction::addNode(40, 40, NodeType::Gain, gain, 0)), Error::None);
        // This placement is still waiting to be set down, and New must drop it.
        e.pending_placements.push_back({10, 10, 77, NodeType::Gain, 0, 0, false});
        // This command is pushed but never drained, so a reset that left the command ring alone
        // would still have it queued.
        wg.g().command_ring->push(GraphCommand::addNode(NodeType::Gain, 78));
        e.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
        e.next_subpatch_id = 2;
        e.current_subpatch = 1;
        e.canvas_mode = CanvasMode::RubberBand;
        e.current_patch_path = "data/saves/old.patch";
        sequenceStores().clips[3].in_use = true;
        sequenceStores().chains[2].in_use = true;
        // Each global below gets a value different from the one New sets, so a missed reset shows
        // up as a failure.
        setGlobalBpm(200);
        globalRootPitch.store(30);
        master_gain.store(0.1f);
        clockDivisionIndex.store(9);
        transportResetRequest.store(true);
        zoomStep(1, 0, 0);
        canvas_pan_x = 40;
        // The graph is left paused; New must resume it.
        wg.g().paused = 1;
    }
    void expectNewProject() {
        ASSERT_EQ(e.gui_nodes.size(), 1u);
        // The one box left must be the Audio Output that New creates, at 36,12. Node ids start
        // again right after it.
        const auto& [id, gui] = *e.gui_nodes.begin();
        EXPECT_EQ(wg.g().node_slots[id].node_type, NodeType::AudioOutput);
        EXPECT_EQ(gui.x, 36);
        EXPECT_EQ(gui.y, 12);
        EXPECT_EQ(wg.g().next_node_id, id + 1);
        EXPECT_TRUE(editHistory().undo_list.empty() && editHistory().redo_list.empty());
        EXPECT_TRUE(e.connections.empty() && e.selection.empty() && e.pending_placements.empty());
        EXPECT_FALSE(wg.g().command_ring->pop().has_value());
        EXPECT_TRUE(e.subpatch_entries.empty());
        EXPECT_EQ(e.next_subpatch_id, 1);
        EXPECT_EQ(e.current_subpatch, 0);
        EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
        EXPECT_TRUE(e.current_patch_path.empty());
        EXPECT_FALSE(sequenceStores().clips[3].in_use || sequenceStores().chains[2].in_use);
        EXPECT_EQ(globalBpm.load(), 120.0f);
        EXPECT_EQ(globalRootPitch.load(), 60);
        EXPECT_EQ(master_gain.load(), 0.8f);
        EXPECT_EQ(clockDivisionIndex.load(), 4);
        EXPECT_FALSE(transportResetRequest.load());
        EXPECT_EQ(canvas_zoom, 2.0f);
        EXPECT_EQ(canvas_pan_x, 0.0f);
        EXPECT_EQ(wg.g().paused, 0);
        // `editing` back at 0 means New took the graph's edit lock and released it again.
        EXPECT_EQ(wg.g().editing, 0);
        window();
        // The top bar must show the defaults again, so the drawn values follow the reset stores.
        for (const char* t : {"VOL: 80%", "BPM: 120", "DIV: 1/4", "PITCH: C4", "Untitled"})
            EXPECT_TRUE(showsText(t)) << t;
    }
    void openDialog() {
        openMenu();
        clickMenuRow(0);
        ASSERT_TRUE(e.new_project_open);
        window();
        // Even with only an unsaved change, New always asks before doing anything else.
        EXPECT_TRUE(showsText("Save before creating new project?"));
    }
};

TEST_F(NewProject, NoResetsEverythingToOneAudioOutput) {
    fill();
    openDialog();
    quiet();
    clickDialogButton(1);
    loud();
    EXPECT_FALSE(e.new_project_open);
    // Both log lines must appear, the start message and the success message, so a reset that
    // stopped partway would show.
    EXPECT_NE(log.find("info: Creating new project\n"), std::string::npos) << log;
    EXPECT_NE(log.find("info: New project created successfully\n"), std::string::npos) << log;
    expectNewProject();
}

TEST_F(NewProject, CancelAndEscapeChangeNothing) {
    const NodeId gain = add(NodeType::Gain, 40, 40);
    openDialog();
    clickDialogButton(2);
    EXPECT_FALSE(e.new_project_open);
    openDialog();
    key(kKeyEscape);
    EXPECT_FALSE(e.new_project_open);
    EXPECT_TRUE(e.gui_nodes.contains(gain));
}

TEST_F(NewProject, YesSavesToTheCurrentFileFirst) {
    add(NodeType::Gain, 40, 40);
    quiet();
    saveAs("first");
    loud();
    add(NodeType::Panner, 60, 40);
    openDialog();
    quiet();
    clickDialogButton(0);
    // Yes saves to the current path first, and only then resets the project.
    loud();
    EXPECT_NE(fileText("data/saves/first.patch").find("\"Panner\""), std::string::npos);
    EXPECT_EQ(e.gui_nodes.size(), 1u);
    EXPECT_TRUE(e.current_patch_path.empty());
}

TEST_F(NewProject, YesOnAnUnsavedProjectAsksForANameSavesAndThenResets) {
    add(NodeType::Gain, 40, 40);
    openDialog();
    clickDialogButton(0);
    EXPECT_TRUE(e.save_as_open);
    // The prompt remembers that a New is waiting, so confirming the name saves first and then
    // resets.
    EXPECT_TRUE(e.pending_new_project);
    type("kept");
    quiet();
    key(kKeyEnter);
    loud();
    EXPECT_FALSE(e.pending_new_project);
    EXPECT_NE(fileText("data/saves/kept.patch").find("\"Gain\""), std::string::npos);
    expectNewProject();
}

TEST_F(NewProject, AFailedSaveOnYesStartsNoNewProject) {
    const NodeId gain = add(NodeType::Gain, 40, 40);
    // The folder does not exist, so the save on Yes fails with FileNotFound.
    e.current_patch_path = "missing/folder/x.patch";
    openDialog();
    quiet();
    clickDialogButton(0);
    loud();
    EXPECT_NE(log.find("error: Save error: error.FileNotFound"), std::string::npos) << log;
    // A save that fails leaves the project as it was; no reset happens.
    EXPECT_TRUE(e.gui_nodes.contains(gain));
}

TEST_F(NewProject, AThousandNewProjectsInARowKeepTheirMemory) {
    quiet();
    add(NodeType::Mixer, 40, 40);
    // One New before the baseline, so allocations made only the first time are already in the
    // counts.
    ASSERT_EQ(newProject(e), Error::None);
    const size_t gui = chunkCount(guiArena()), graph = chunkCount(graphArena()), used = bytesUsed(guiArena());
    for (int i = 0; i < 1000; ++i) {
        add(NodeType::Mixer, 40, 40);
        ASSERT_EQ(newProject(e), Error::None);
    }
    loud();
    // The chunk counts and the bytes used are the same after a thousand resets, so each New reuses
    // the memory the last one freed.
    EXPECT_EQ(chunkCount(guiArena()), gui);
    EXPECT_EQ(bytesUsed(guiArena()), used);
    EXPECT_EQ(chunkCount(graphArena()), graph);
    EXPECT_EQ(e.gui_nodes.size(), 1u);
}

TEST_F(NewProject, AFailureInsideKeepsTheEditLockAndTheTransportPaused) {
    // What building an empty graph takes, then exactly that: the new graph is
    // built, its Audio Output node is not.
    quiet();
    // The probe has no limit and counts how many allocations an empty graph's init makes on a
    // scratch graph. The scratch graph is then torn down.
    Budget probe{graphArena().allocator()};
    auto scratch = std::make_unique<Graph>();
    ASSERT_EQ(initGraph(*scratch, &wg.commands, &wg.replies, probe.allocator()), Error::None);
    deinitGraph(*scratch);
    add(NodeType::Gain, 40, 40);
    // The budget allows exactly that many allocations. The new graph can be built, but the Audio
    // Output node's allocation is refused.
    budget = Budget{graphArena().allocator(), probe.used};
    // From here on the live graph draws from the budget, so New's rebuild runs into the limit.
    wg.g().allocator = budget.allocator();
    openDialog();
    clickDialogButton(1);
    loud();
    EXPECT_NE(log.find("error: New project error: error.OutOfMemory"), std::string::npos) << log;
    // After the failure, the transport stays paused and the edit lock stays held, so the engine
    // never runs a half-built graph.
    EXPECT_EQ(wg.g().paused, 1);
    EXPECT_EQ(wg.g().editing, 1);
    // The boxes were already cleared before the failure, and they are not put back.
    EXPECT_TRUE(e.gui_nodes.empty());
    // The arena's own allocator is restored, so teardown and later tests are not bound by the
    // spent budget.
    wg.g().allocator = graphArena().allocator();
}

// ---- Unsaved changes: the question on closing --------------------------------

struct Closing : FileMenu {
    NodeId gain = 0;
    // A project saved as "song", then changed.
    void changedAfterSave() {
        // Each call starts from a new folder and an empty project, so the loop's cases never see
        // an earlier case's files.
        fs::remove_all("data");
        clearProject(e);
        e.current_patch_path.clear();
        e.close_confirmed = false;
        gain = add(NodeType::Gain, 40, 40);
        quiet();
        saveAs("song");
        loud();
        ASSERT_FALSE(hasUnsavedChanges(e));
        // Moving the box after saving makes an unsaved change without touching the file.
        gui(gain).x = 70;
    }
    bool asksToClose() {
        // mayCloseWindow refuses while there are unsaved changes and opens the question. A frame
        // is then drawn so the question's text can be found.
        const bool may = mayCloseWindow(e);
        window();
        return !may && showsText("Save before closing?");
    }
    bool savedMove() {
        // This text appears in the file only if a save wrote the box at its new x of 70.
        return fileText("data/saves/song.patch").find("\"x\":70,\"y\":40") != std::string::npos;
    }
};

TEST_F(Closing, WithoutUnsavedChangesTheWindowClosesAtOnce) {
    add(NodeType::Gain, 40, 40);
    quiet();
    saveAs("song");
    loud();
    // With nothing unsaved, the window may close straight away and no dialog opens.
    EXPECT_TRUE(mayCloseWindow(e));
    window();
    EXPECT_FALSE(showsText("Save before closing?"));
    EXPECT_FALSE(fileDialogOpen(e));
}

TEST_F(Closing, TheAnswerDecidesWhetherTheWindowClosesAndWhatIsSaved) {
    struct Case {
        const char* name;
        int button;  // 0 Yes, 1 No, 2 Cancel, -1 Escape
        bool closes, saved;
    };
    for (const Case c : {Case{"Yes", 0, true, true}, Case{"No", 1, true, false}, Case{"Cancel", 2, false, false},
                         Case{"Escape", -1, false, false}}) {
        SCOPED_TRACE(c.name);
        changedAfterSave();
        ASSERT_TRUE(asksToClose());
        quiet();
        // Button 0 is Yes, 1 is No, 2 is Cancel. A negative button stands for pressing Escape
        // instead.
        c.button < 0 ? key(kKeyEscape) : clickDialogButton(c.button);
        loud();
        EXPECT_EQ(e.close_confirmed, c.closes);
        EXPECT_EQ(savedMove(), c.saved);
        EXPECT_FALSE(fileDialogOpen(e));
        // What the project holds is never touched by the question.
        EXPECT_EQ(gui(gain).x, 70);
        // Only Yes writes the move; after No or Cancel the project still has unsaved changes.
        EXPECT_EQ(hasUnsavedChanges(e), !c.saved);
    }
}

TEST_F(Closing, YesOnANeverSavedProjectSavesThroughThePromptAndThenCloses) {
    add(NodeType::Gain, 40, 40);
    ASSERT_TRUE(asksToClose());
    clickDialogButton(0);
    // With no path to save to, Yes opens the name prompt first and does not close yet.
    ASSERT_TRUE(e.save_as_open);
    EXPECT_FALSE(e.close_confirmed);
    type("kept");
    quiet();
    key(kKeyEnter);
    loud();
    // Confirming the name both saves and confirms the close that is waiting.
    EXPECT_TRUE(e.close_confirmed);
    EXPECT_NE(fileText("data/saves/kept.patch").find("\"Gain\""), std::string::npos);
}

TEST_F(Closing, CancellingThePromptKeepsTheProgramAndALaterSaveAsDoesNotClose) {
    add(NodeType::Gain, 40, 40);
    ASSERT_TRUE(asksToClose());
    clickDialogButton(0);
    // Cancelling the prompt drops the waiting close, so the Save As after it only saves.
    clickPromptButton(1);
    EXPECT_FALSE(e.close_confirmed);
    quiet();
    saveAs("later");
    loud();
    EXPECT_FALSE(e.close_confirmed);
    EXPECT_TRUE(fs::is_regular_file("data/saves/later.patch"));
}

TEST_F(Closing, AFailedSaveOnYesKeepsTheProgramRunning) {
    add(NodeType::Gain, 40, 40);
    e.current_patch_path = "missing/folder/x.patch";
    ASSERT_TRUE(asksToClose());
    quiet();
    clickDialogButton(0);
    loud();
    EXPECT_NE(log.find("error: Save error: error.FileNotFound"), std::string::npos) << log;
    EXPECT_FALSE(e.close_confirmed);
    // Closing still asks, because the changes were never saved.
    EXPECT_FALSE(mayCloseWindow(e));
}

TEST_F(Closing, TheQuestionTakesThePlaceOfAnOpenMenuOrPromptAndBlocksTheCanvas) {
    const NodeId gain = add(NodeType::Gain, 40, 40);
    openMenu();
    clickMenuRow(2);
    ASSERT_TRUE(e.save_as_open);
    ASSERT_TRUE(asksToClose());
    // The question replaces the open prompt and menu instead of stacking on top of them.
    EXPECT_FALSE(e.save_as_open || e.file_menu_open);
    // A press on the box behind the dialog does not reach the canvas.
    pointAt(gui(gain).x * 10.0f + 5, gui(gain).y * 10.0f + 5);
    window();
    window({.left = true});
    window();
    // The selection is empty because the press never reached the canvas.
    EXPECT_TRUE(e.selection.empty());
    // Asking again while the question is open changes nothing.
    EXPECT_FALSE(mayCloseWindow(e));
    // No answers the question and closes without saving.
    clickDialogButton(1);
    EXPECT_TRUE(e.close_confirmed);
}

// Frames after a load (panels settling their ports, replies drained) change
// nothing a save writes: closing asks nothing.
TEST_F(Closing, APatchOfEveryTypeJustLoadedAsksNothing) {
    int32_t x = 0;
    for (const NodeTypeSpec* spec : nodeTypeTable()) {
        // Empty and PluginNode are skipped. Every other type in the table is placed once, each 20
        // units to the right of the last.
        if (!spec || spec->type == NodeType::Empty || spec->type == NodeType::PluginNode) continue;
        add(spec->type, x, 0);
        x += 20;
    }
    fs::create_directories("data/saves");
    quiet();
    ASSERT_EQ(saveGraphState(e, "data/saves/all.patch"), Error::None);
    ASSERT_EQ(loadPatchFile(e, "data/saves/all.patch"), Error::None);
    loud();
    // Ten rounds of the engine and the window let the loaded nodes send their replies and settle.
    for (int i = 0; i < 10; ++i) {
        engine();
        window();
    }
    // More than 150 boxes shows that the whole table was saved and loaded back.
    EXPECT_GT(e.gui_nodes.size(), 150u);
    // None of those frames changed anything a save writes, so closing asks nothing.
    EXPECT_TRUE(mayCloseWindow(e));
}

TEST_F(Closing, APressBesideTheQuestionReachesNothingBehindIt) {
    add(NodeType::Gain, 40, 40);
    ASSERT_TRUE(asksToClose());
    // The top bar's play button, drawn before the question.
    click(top_bar::playButtonX(W()) + 8, top_bar::kButtonRow);
    // The transport is still running, so the press never reached the play button drawn behind the
    // question.
    EXPECT_EQ(wg.g().paused, 0);
    // Inside the box but on no button: the question stays.
    click(W() / 2, H() / 2 - 30);
    EXPECT_EQ(e.save_question, AfterSave::Close);
    // With nothing open the same press pauses.
    clickDialogButton(2);
    click(top_bar::playButtonX(W()) + 8, top_bar::kButtonRow);
    // With the question gone, the same press toggles the transport to paused.
    EXPECT_EQ(wg.g().paused, 1);
}

TEST_F(Closing, TheQuestionClosesTheSettingsDialogOrTheSearchPopupItWouldHideBehind) {
    add(NodeType::Gain, 40, 40);
    // Listing the audio devices opens the settings dialog, as this assertion checks.
    listAudioDevices(e);
    ASSERT_TRUE(e.settings_dialog.open);
    ASSERT_TRUE(asksToClose());
    EXPECT_FALSE(e.settings_dialog.open);
    clickDialogButton(2);
    // The question must also close the search popup.
    openNodeSearch(e);
    ASSERT_TRUE(e.search.open);
    ASSERT_TRUE(asksToClose());
    EXPECT_FALSE(e.search.open);
    clickDialogButton(1);
    EXPECT_TRUE(e.close_confirmed);
}

// ---- Replacing a file ----------------------------------------------------------

TEST_F(FileMenu, SaveAsOntoAnotherExistingFileAsksFirstAndNoKeepsItAsItWas) {
    fs::create_directories("data/saves");
    // The file holds "theirs", so any write over it shows up in its text.
    std::ofstream("data/saves/other.patch") << "theirs";
    add(NodeType::Gain, 40, 40);
    quiet();
    saveAs("other");
    loud();
    window();
    // The name in the question is the one typed, without ".patch".
    EXPECT_TRUE(showsText("Replace other?"));
    EXPECT_EQ(fileText("data/saves/other.patch"), "theirs");
    // No: back to the prompt with the name, nothing written.
    clickDialogButton(2);
    EXPECT_FALSE(e.replace.open);
    EXPECT_TRUE(e.save_as_open);
    EXPECT_EQ(name(), "other");
    EXPECT_EQ(focused_text_field, &e.save_as_field);
    EXPECT_EQ(fileText("data/saves/other.patch"), "theirs");
    EXPECT_TRUE(e.current_patch_path.empty());
    // Enter again, then Escape: the same.
    key(kKeyEnter);
    ASSERT_TRUE(e.replace.open);
    key(kKeyEscape);
    EXPECT_TRUE(e.save_as_open);
    EXPECT_EQ(fileText("data/saves/other.patch"), "theirs");
    // Yes writes it.
    key(kKeyEnter);
    quiet();
    // Button 1 is Yes: the file is written and becomes the project's path.
    clickDialogButton(1);
    loud();
    EXPECT_FALSE(e.save_as_open || e.replace.open);
    EXPECT_NE(fileText("data/saves/other.patch").find("\"Gain\""), std::string::npos);
    EXPECT_EQ(e.current_patch_path, "data/saves/other.patch");
}

TEST_F(FileMenu, SaveAsOntoTheProjectsOwnFileAsksNothing) {
    add(NodeType::Gain, 40, 40);
    quiet();
    saveAs("mine");
    add(NodeType::Panner, 60, 40);
    // The second save goes to the project's own current file, so no question is asked.
    saveAs("mine");
    loud();
    EXPECT_FALSE(e.replace.open || e.save_as_open);
    EXPECT_NE(fileText("data/saves/mine.patch").find("\"Panner\""), std::string::npos);
}

TEST_F(FileMenu, ALongNameWidensTheQuestionAndItsButtonsFollowTheRightEdge) {
    fs::create_directories("data/saves");
    const std::string long_name(28, 'w');  // wider than the usual box, and the name field holds it
    std::ofstream("data/saves/" + long_name + ".patch") << "theirs";
    saveAs(long_name);
    const float w = file_menu::questionWidth("Replace " + long_name + "?");
    // The name makes the question wider than the usual dialog, so the box grows to fit the text.
    ASSERT_GT(w, file_menu::kDialogW);
    window();
    const auto text = textCommand("Replace " + long_name + "?");
    ASSERT_TRUE(text.has_value()) << testing::PrintToString(test::pushedTexts());
    // The text starts inside the wider box, whose left edge is at (W() - w) / 2.
    EXPECT_GE(text->text.x, (W() - w) / 2);
    quiet();
    // The click is 35 pixels into button 1 (Yes), measured from the widened box's left edge, and
    // 70 pixels below the box's top.
    click((W() - w) / 2 + file_menu::questionButtonX(w, 1) + 35, (H() - file_menu::kDialogH) / 2 + 70);
    loud();
    // The file changed, which shows Yes was pressed at the button's moved position.
    EXPECT_NE(fileText("data/saves/" + long_name + ".patch"), "theirs");
}

// A name at the limit is wider than the window: the question stays inside
// it, its line cut to the box, and its buttons can be pressed.
TEST_F(FileMenu, TheQuestionOfALongestNameStaysInsideTheWindow) {
    fs::create_directories("data/saves");
    const std::string long_name(249, 'w');
    std::ofstream("data/saves/" + long_name + ".patch") << "theirs";
    saveAs(long_name);
    ASSERT_TRUE(e.replace.open);
    const float w = file_menu::questionWidth("Replace " + long_name + "?");
    // For a name this long the width is capped at the window's width.
    EXPECT_LE(w, W());
    window();
    bool cut = false;
    for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text)) {
        const std::string t = test::textOf(c);
        if (!t.starts_with("Replace ")) continue;
        cut = true;
        // "Replace " plus 249 letters plus "?" is 258 characters. A drawn line shorter than that
        // was cut.
        EXPECT_LT(t.size(), long_name.size() + 9);
        // The drawn line must end at least 20 pixels inside the box's right edge.
        EXPECT_LE(c.text.x + measure(t, 14).width, (W() + w) / 2 - 20);
    }
    EXPECT_TRUE(cut);
    quiet();
    click((W() - w) / 2 + file_menu::questionButtonX(w, 1) + 35, (H() - file_menu::kDialogH) / 2 + 70);
    loud();
    EXPECT_FALSE(e.replace.open || e.save_as_open);
    EXPECT_NE(fileText("data/saves/" + long_name + ".patch"), "theirs");
}

TEST_F(FileMenu, SaveSubpatchOntoAnotherExistingFileAsksFirstAndItsOwnFileAgainDoesNot) {
    e.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
    e.next_subpatch_id = 2;
    add(NodeType::Gain, 40, 40, 1);
    fs::create_directories("data/subpatches");
    std::ofstream("data/subpatches/inner.subpatch") << "theirs";
    // The call returns None even though it only opened the question and wrote nothing yet.
    ASSERT_EQ(saveSubpatch(e, 1), Error::None);
    window();
    EXPECT_TRUE(showsText("Replace inner?"));
    EXPECT_EQ(fileText("data/subpatches/inner.subpatch"), "theirs");
    // After No, no dialog is left open and the file still says "theirs".
    clickDialogButton(2);  // No
    EXPECT_FALSE(fileDialogOpen(e));
    EXPECT_EQ(fileText("data/subpatches/inner.subpatch"), "theirs");
    ASSERT_EQ(saveSubpatch(e, 1), Error::None);
    quiet();
    clickDialogButton(1);  // Yes
    loud();
    EXPECT_NE(fileText("data/subpatches/inner.subpatch").find("\"Gain\""), std::string::npos);
    // Saved there once, it is this subpatch's own file.
    add(NodeType::Panner, 60, 40, 1);
    quiet();
    ASSERT_EQ(saveSubpatch(e, 1), Error::None);
    loud();
    EXPECT_FALSE(e.replace.open);
    EXPECT_NE(fileText("data/subpatches/inner.subpatch").find("\"Panner\""), std::string::npos);
    // Another subpatch of the same name would replace it: asked.
    e.subpatch_entries[2] = SubpatchEntry{2, 0, "inner", 5};
    add(NodeType::Mixer, 40, 40, 2);
    ASSERT_EQ(saveSubpatch(e, 2), Error::None);
    EXPECT_TRUE(e.replace.open);
    // The question is open and nothing has been written, so the Mixer is not in the file yet.
    EXPECT_EQ(fileText("data/subpatches/inner.subpatch").find("\"Mixer\""), std::string::npos);
}

// Ctrl+Shift+S inside a subpatch, in a working folder with no "data" yet,
// makes the folders its file goes in, as Save As makes its own.
TEST_F(FileMenu, CtrlShiftSInASubpatchMakesTheFoldersItsFileGoesIn) {
    e.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
    e.next_subpatch_id = 2;
    add(NodeType::Gain, 40, 40, 1);
    e.current_subpatch = 1;
    ASSERT_FALSE(fs::exists("data"));
    quiet();
    // All three keys go in one frame. The next frame lets the save and its log line finish.
    window({.keys = {kKeyLeftControl, kKeyLeftShift, kKeyS}});
    window();
    loud();
    EXPECT_NE(fileText("data/subpatches/inner.subpatch").find("\"Gain\""), std::string::npos) << log;
    EXPECT_NE(log.find("info: Saved subpatch 'inner' to data/subpatches/inner.subpatch"), std::string::npos) << log;
    EXPECT_FALSE(fileDialogOpen(e));
}

// A subpatch save that cannot be written is said in the window, as Save As
// says it in its prompt, until OK, Escape or Enter; the Escape does not also
// leave the subpatch. The same holds for the save a "Yes" to "Replace
// <name>?" starts.
TEST_F(FileMenu, ASubpatchSaveThatCannotBeWrittenIsSaidInTheWindow) {
    e.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
    e.next_subpatch_id = 2;
    add(NodeType::Gain, 40, 40, 1);
    e.current_subpatch = 1;
    const InTheWay cases[] = {
        {"data", nullptr, "Could not save subpatch: error.NotDir"},
        {"data/subpatches", nullptr, "Could not save subpatch: error.NotDir"},
        {nullptr, "data/subpatches/inner.subpatch", "Could not save subpatch: error.IsDir"},
    };
    enum class Close { Ok, Escape, Enter };
    for (const InTheWay& c : cases) {
        for (Close how : {Close::Ok, Close::Escape, Close::Enter}) {
            // The close method goes into the trace as a number: 0 for OK, 1 for Escape, 2 for
            // Enter.
            SCOPED_TRACE(std::string(c.message) + " closed by " + std::to_string(static_cast<int>(how)));
            putInTheWay(c);
            quiet();
            window({.keys = {kKeyLeftControl, kKeyLeftShift, kKeyS}});
            window();
            loud();
            // Skipping 25 characters drops "Could not save subpatch: ", which leaves the error
            // name to find in the log line.
            EXPECT_NE(log.find(std::string("error: Failed to save subpatch: ") + (c.message + 25)),
                      std::string::npos)
                << log;
            EXPECT_TRUE(showsText(c.message)) << testing::PrintToString(test::pushedTexts());
            EXPECT_TRUE(fileDialogOpen(e));
            switch (how) {
            case Close::Ok: {
                const float w = file_menu::questionWidth(c.message);
                // Button 2 of the message box is its OK, found by the same geometry the replace
                // question uses.
                click((W() - w) / 2 + file_menu::questionButtonX(w, 2) + 35, (H() - file_menu::kDialogH) / 2 + 70);
                break;
            }
            case Close::Escape: key(kKeyEscape); break;
            case Close::Enter: key(kKeyEnter); break;
            }
            EXPECT_FALSE(fileDialogOpen(e));
            EXPECT_FALSE(showsText(c.message));
            // Escape and Enter only close the message; the editor stays inside subpatch 1.
            EXPECT_EQ(e.current_subpatch, 1);
        }
    }
    // "Replace inner?", and the file turns into a folder before the "Yes".
    fs::remove_all("data");
    fs::create_directories("data/subpatches");
    std::ofstream("data/subpatches/inner.subpatch") << "theirs";
    ASSERT_EQ(saveSubpatch(e, 1), Error::None);
    ASSERT_TRUE(e.replace.open);
    // The file is replaced by a folder after the question but before Yes, so the save Yes starts
    // fails with IsDir.
    fs::remove("data/subpatches/inner.subpatch");
    fs::create_directories("data/subpatches/inner.subpatch");
    quiet();
    clickDialogButton(1);  // Yes
    loud();
    EXPECT_TRUE(showsText("Could not save subpatch: error.IsDir")) << testing::PrintToString(test::pushedTexts());
    key(kKeyEscape);
    EXPECT_FALSE(fileDialogOpen(e));
}

}  // namespace
}  // namespace vt
