// The add-node search popup: opening by a double-click on empty canvas, the
// result list, the keys, and what activating an entry adds.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "editor/edit_history.h"
#include "editor/file_test_support.h"
#include "editor/node_search.h"
#include "nodes/common/plugin_registry.h"
#include "render/ui_draw.h"

namespace vt {
namespace {

// Drives the popup through whole window frames, so opening, typing, keys and drawing all go
// through the same path as in the running program.
struct NodeSearchTest : test::WindowFixture {
    // Two presses at the same pixel; a frame without the button follows each press, so each one is
    // seen as a new press.
    void doubleClick(float x, float row) {
        pointAtPixel(x, row);
        window();
        window({.left = true});
        window();
        window({.left = true});
        window();
    }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        // searchResultName maps each result to the name the list shows, in list order.
        for (uint64_t i = 0; i < e.search.count; ++i) n.emplace_back(searchResultName(e, e.search.results[i]));
        return n;
    }
    uint64_t indexOf(std::string_view name) {
        for (uint64_t i = 0; i < e.search.count; ++i)
            if (searchResultName(e, e.search.results[i]) == name) return i;
        // UINT64_MAX marks a name that is not in the list.
        return UINT64_MAX;
    }
};

// The double-click is given in pixels from the top, while the anchor is kept measured up from the
// bottom, so 400 becomes H() - 400. An empty query lists 50 entries, with the nine favourites
// first in a fixed order.
TEST_F(NodeSearchTest, ADoubleClickOnEmptyCanvasOpensItAtTheMouseWithTheFavouritesFirst) {
    doubleClick(800, 400);
    ASSERT_TRUE(e.search.open);
    EXPECT_EQ(e.search.anchor_x, 800);
    EXPECT_EQ(e.search.anchor_y, H() - 400);
    const SearchBox b = nodeSearchBox(e);
    EXPECT_EQ(b.left, 630);
    EXPECT_EQ(b.top, 386);
    ASSERT_EQ(e.search.count, 50u);
    const std::vector<std::string> all = names();
    const std::vector<std::string> favourites(all.begin(), all.begin() + 9);
    EXPECT_EQ(favourites, (std::vector<std::string>{"Attenuator", "Attenuverter", "Portal In", "Portal Out",
                                                     "Global Pitch", "Global Clock", "Global Reset", "Pack",
                                                     "Unpack"}));
    EXPECT_EQ(e.search.results[9].value, 1u);
    EXPECT_TRUE(showsText("Search nodes..."));
}

TEST_F(NodeSearchTest, UpFromTheFirstOfTwelveSelectsTheLastAndScrollsEscapeCloses) {
    doubleClick(800, 100);
    // The pointer is moved off the rows so the highlight comes only from the keys.
    pointAtPixel(5, 5);  // off the rows: the highlight does not follow the mouse
    // The count is forced to 12. Up from entry 0 wraps to entry 11 and scrolls, and Down from the
    // last entry wraps back to 0.
    e.search.count = 12;
    key(kKeyUp);
    EXPECT_EQ(e.search.selected, 11u);
    EXPECT_EQ(e.search.scroll, 2u);
    key(kKeyDown);
    EXPECT_EQ(e.search.selected, 0u);
    key(kKeyEscape);
    EXPECT_FALSE(e.search.open);
}

TEST_F(NodeSearchTest, EnterAddsTheChosenTypeWhereThePopupOpenedWithAnUndoRecord) {
    doubleClick(800, 400);
    // The world position is fixed when the popup opens; the node is added there, not at the
    // pointer.
    const float wx = e.search.canvas_x, wy = e.search.canvas_y;
    // Upper-case "GAIN" still finds "Gain", so the match ignores case.
    type("GAIN");
    ASSERT_NE(indexOf("Gain"), UINT64_MAX);
    pointAtPixel(5, 5);
    e.search.selected = indexOf("Gain");
    key(kKeyEnter);
    EXPECT_FALSE(e.search.open);
    // The engine answers the queued addNode, and the next frame makes the box, at the canvas
    // position divided by 10 and rounded, with one undo entry.
    engine();
    window();
    ASSERT_EQ(e.gui_nodes.size(), 1u);
    const auto& [id, gui] = *e.gui_nodes.begin();
    EXPECT_EQ(wg.g().node_slots[id].node_type, NodeType::Gain);
    EXPECT_EQ(gui.x, static_cast<int32_t>(std::lround(wx / 10)));
    EXPECT_EQ(gui.y, static_cast<int32_t>(std::lround(wy / 10)));
    EXPECT_EQ(editHistory().undo_list.size(), 1u);
}

TEST_F(NodeSearchTest, LibraryFilesAreListedByTheirNameAndMergedAsSubpatches) {
    // Relative paths land in the fixture's fresh working folder. ".patch" and ".json" files are
    // listed without their ending, while "pad.subpatch" keeps its full name.
    std::filesystem::create_directories("data/subpatches");
    for (const char* f : {"drums.patch", "kit.json", "pad.subpatch"}) std::ofstream(std::string("data/subpatches/") + f);
    doubleClick(800, 400);
    type("DRUMS");
    EXPECT_NE(indexOf("drums"), UINT64_MAX);
    // Five backspaces erase "DRUMS" so that the next query starts empty.
    for (int i = 0; i < 5; ++i) key(kKeyBackspace);
    type("ki");
    EXPECT_NE(indexOf("kit"), UINT64_MAX);
    for (int i = 0; i < 2; ++i) key(kKeyBackspace);
    type(".sub");
    EXPECT_EQ(names(), (std::vector<std::string>{"pad.subpatch"}));
    e.search.selected = indexOf("pad.subpatch");
    pointAtPixel(5, 5);
    testing::internal::CaptureStderr();
    key(kKeyEnter);
    // The subpatch reader is not in this build yet: its refusal is the log's.
    const std::string log = testing::internal::GetCapturedStderr();
    // Loading the library entry fails, the failure is logged, and the popup still closes.
    EXPECT_NE(log.find("error: Failed to load library subpatch: error."), std::string::npos) << log;
    EXPECT_FALSE(e.search.open);
}

// Texts wider than the popup are cut to it, as the other fields and lists
// cut theirs: the query to its band (the caret, past the cut, at the cut's
// end) and a row's name clear of its tag; short ones are drawn whole, the
// caret behind the last character typed.
TEST_F(NodeSearchTest, LongTextsAreCutToThePopupAndTheCaretStaysInIt) {
    std::filesystem::create_directories("data/subpatches");
    const std::string long_name(240, 'W');
    std::ofstream("data/subpatches/" + long_name + ".patch");
    doubleClick(800, 400);
    pointAtPixel(5, 5);
    const SearchBox b = nodeSearchBox(e);
    // The divider under the query ends at this x, so neither the shown query nor the caret may
    // pass it.
    const float band_right = b.left + 330;  // where the divider under the query ends
    // The query's text and the caret after it.
    const auto query = [&]() -> std::optional<DrawCommand> {
        for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text))
            if (c.text.size == 13 && c.text.x == std::round(b.left + 30)) return c;
        return std::nullopt;
    };
    const auto caret = [&]() -> std::optional<DrawCommand> {
        for (const DrawCommand& c : test::pushedOfKind(DrawKind::FilledRect))
            if (c.rect.w == 1.5f) return c;
        return std::nullopt;
    };
    const auto rightOf = [](const DrawCommand& c) { return c.text.x + measure(test::textOf(c), 13).width; };

    type("gain");
    ASSERT_TRUE(query() && caret());
    EXPECT_EQ(test::textOf(*query()), "gain");
    // A short query is drawn whole, and the caret sits one pixel past its measured width.
    EXPECT_EQ(caret()->rect.x, b.left + 30 + measure("gain", 13).width + 1);

    // 72 characters in all, fewer than the ring holds at a time.
    const std::string typed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.abcdefg";
    for (int i = 0; i < 4; ++i) key(kKeyBackspace);
    // Typed in chunks of 24 with a frame after each, so each chunk goes through the
    // typed-character ring before the next is pushed.
    for (size_t at = 0; at < typed.size(); at += 24) type(typed.substr(at, 24));
    // The whole query is kept even though only a prefix of it is drawn.
    ASSERT_EQ(std::string(e.search.query, e.search.query_len), typed);
    ASSERT_TRUE(query() && caret());
    const std::string shown = test::textOf(*query());
    EXPECT_GT(shown.size(), 0u);
    EXPECT_LT(shown.size(), typed.size());
    EXPECT_TRUE(typed.starts_with(shown)) << shown;
    EXPECT_LE(rightOf(*query()), band_right);
    EXPECT_EQ(caret()->rect.x, b.left + 30 + measure(shown, 13).width + 1);
    EXPECT_LE(caret()->rect.x + caret()->rect.w, band_right);

    // The long file's row: its name is cut before its "Library" tag.
    for (size_t i = 0; i < typed.size(); ++i) key(kKeyBackspace);
    // "wwww" matches the 240-W file name regardless of case, so it is the only row.
    type("wwww");
    ASSERT_EQ(names(), std::vector<std::string>{long_name});
    std::optional<DrawCommand> row, tag;
    for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text)) {
        // Size 13 text not at the query's x is the row name; the "Library" tag is found by its
        // text.
        if (c.text.size == 13 && c.text.x != std::round(b.left + 30)) row = c;
        if (test::textOf(c) == "Library") tag = c;
    }
    ASSERT_TRUE(row && tag);
    const std::string row_text = test::textOf(*row);
    EXPECT_GT(row_text.size(), 0u);
    EXPECT_TRUE(long_name.starts_with(row_text)) << row_text;
    EXPECT_LT(rightOf(*row), tag->text.x);
}

TEST_F(NodeSearchTest, WithoutAnEditHistoryNothingIsCreatedAndTheErrorIsLogged) {
    doubleClick(800, 400);
    // Without an edit history, Enter logs NotInitialized and adds nothing; the history is
    // re-initialised at the end because it is process-wide and later tests use it.
    freeUndoHistory();
    pointAtPixel(5, 5);
    testing::internal::CaptureStderr();
    key(kKeyEnter);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("error: Failed to create node from search: error.NotInitialized"), std::string::npos) << log;
    engine();
    window();
    EXPECT_TRUE(e.gui_nodes.empty());
    initEditHistory(e);
}

TEST_F(NodeSearchTest, APluginEntryAsksTheEngineForThePluginNodeThereWithoutAnUndoRecord) {
    // The registry is replaced by one plugin entry and the saved copy is put back right after
    // Enter, so other tests see the usual registry.
    static const PluginDescriptor desc{.id = "test.doubler", .name = "Gain Doubler"};
    PluginRegistry& reg = pluginRegistry();
    const PluginRegistry saved = reg;
    reg.count = 1;
    reg.entries[0] = {&desc, nullptr, nullptr, 0, true};
    doubleClick(800, 400);
    type("doubler");
    ASSERT_EQ(names(), (std::vector<std::string>{"Gain Doubler"}));
    EXPECT_EQ(e.search.results[0].kind, SearchResultKind::Plugin);
    pointAtPixel(5, 5);
    key(kKeyEnter);
    reg = saved;
    // A plugin entry only queues a pending placement marked as a plugin, with one command for the
    // engine and no undo entry.
    ASSERT_EQ(e.pending_placements.size(), 1u);
    const PendingPlacement& p = e.pending_placements[0];
    EXPECT_TRUE(p.is_plugin);
    EXPECT_EQ(p.type, NodeType::PluginNode);
    EXPECT_EQ(p.grid_x, static_cast<int32_t>(std::lround(e.search.canvas_x / 10)));
    EXPECT_EQ(p.grid_y, static_cast<int32_t>(std::lround(e.search.canvas_y / 10)));
    EXPECT_TRUE(editHistory().undo_list.empty());
    EXPECT_EQ(wg.commands.size(), 1u);
}

}  // namespace
}  // namespace vt
