#include "editor/sidebar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "canvas_test_support.h"
#include "editor/palette.h"
#include "render/ui_draw.h"

namespace vt {
namespace {

using test::FakeWindow;
using test::Frame;

constexpr float kH = 1200;  // the fixture's window height

// The palette row index of a type inside the open category `category`.
size_t rowOf(size_t category, NodeType t) {
    const auto& list = paletteLists()[category];
    return static_cast<size_t>(std::find(list.begin(), list.end(), t) - list.begin());
}

struct Sidebar : test::CanvasFixture {
    void SetUp() override {
        CanvasFixture::SetUp();
        ASSERT_EQ(buildPaletteLists(paletteLists()), Error::None);
        e.sidebar_collapsed = false;
    }
    // The pointer at window pixel (x, y), y down, as the sidebar measures.
    void at(float x, float y) {
        input_snapshot.cursor_x = x;
        input_snapshot.cursor_y = y;
    }
    void click(float x, float y) {
        at(x, y);
        frame();
        frame({.left = true});
        frame();
    }
    void type(std::string_view text) {
        for (unsigned char c : text) pushTypedChar(c);
        frame();
    }
    void key(int k) {
        frame({.keys = {k}});
        frame();
    }
    // The draw-space top of row k with the list unscrolled, and its middle.
    static float rowTop(size_t k) { return 110.0f + 22.0f * static_cast<float>(k); }
    static float rowMiddle(size_t k) { return rowTop(k) + 11; }
    std::vector<GraphCommand> queued() {
        std::vector<GraphCommand> out;
        GraphCommandRing& r = *wg.g().command_ring;
        for (uint64_t i = r.read_index.load(); i != r.write_index.load(); i = (i + 1) % std::size(r.entries))
            out.push_back(r.entries[i]);
        return out;
    }
    // The texts pushed with their top-left corners.
    struct Text {
        std::string text;
        float x, y;
        bool operator==(const Text&) const = default;
    };
    static std::vector<Text> texts() {
        std::vector<Text> out;
        for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text))
            out.push_back({test::textOf(c), c.text.x, c.text.y});
        return out;
    }
    static std::optional<Text> textAt(const std::string& s) {
        for (const Text& t : texts())
            if (t.text == s) return t;
        return std::nullopt;
    }
};

TEST_F(Sidebar, HeadersFirstThenAnOpenCategoryListsItsTypesInPaletteOrder) {
    std::vector<PaletteRow> rows = paletteRows(e);
    ASSERT_EQ(rows.size(), kPaletteCategoryCount);  // every category has members; no plugins loaded
    for (size_t c = 0; c < rows.size(); ++c) EXPECT_EQ(rows[c], (PaletteRow{PaletteRow::Kind::Category, uint8_t(c)}));

    click(100, rowMiddle(1));  // "Audio Effects"
    rows = paletteRows(e);
    const auto& effects = paletteLists()[1];
    ASSERT_EQ(rows.size(), kPaletteCategoryCount + effects.size());
    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_EQ(rows[2 + i], (PaletteRow{PaletteRow::Kind::NodeType, 1, effects[i]}));
    EXPECT_EQ(rows[2 + effects.size()], (PaletteRow{PaletteRow::Kind::Category, 2}));

    click(100, rowMiddle(1));  // closed again
    EXPECT_EQ(paletteRows(e).size(), kPaletteCategoryCount);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Sidebar, RowsAreDrawnTwentyTwoPixelsApartAndTheRowUnderThePointerStandsOut) {
    click(100, rowMiddle(0));  // open "Audio"
    const size_t gain = 1 + rowOf(0, NodeType::Gain);
    at(150, rowMiddle(gain));
    frame();
    resetDrawList();
    drawSidebarList(e);
    // Headers at 8 / 24, types at 28 / 44, text tops at round(Tk + 0.9).
    EXPECT_EQ(textAt("Audio"), (Text{"Audio", 24, 111}));
    EXPECT_EQ(textAt("Audio Input")->x, 44);
    EXPECT_EQ(textAt("Audio Input")->y, std::round(rowTop(1 + rowOf(0, NodeType::AudioInput)) + 0.9f));
    // The row under the pointer: its label 12 pixels right and a dot at x 32.
    EXPECT_EQ(textAt("Gain"), (Text{"Gain", 56, std::round(rowTop(gain) + 0.9f)}));
    const auto dots = test::pushedOfKind(DrawKind::FilledCircle);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].circle.cx, 32);
    EXPECT_EQ(dots[0].circle.cy, rowMiddle(gain));
    EXPECT_TRUE(e.sidebar.hovered);
    EXPECT_EQ(e.sidebar.hovered_type, NodeType::Gain);
    // Rows past the window's bottom edge are not pushed.
    for (const Text& t : texts()) EXPECT_LE(t.y, kH) << t.text;

    // Scrolled, every row moves up.
    e.sidebar.scroll = 44;
    resetDrawList();
    drawSidebarList(e);
    EXPECT_EQ(textAt("Audio")->y, 111 - 44);
}

TEST_F(Sidebar, AClickOnTheGainRowSendsAddNodeAndStartsPlacing) {
    click(100, rowMiddle(0));
    const size_t gain = 1 + rowOf(0, NodeType::Gain);
    click(100, rowMiddle(gain));
    const std::vector<GraphCommand> cmds = queued();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].opcode(), GraphOpcode::addNode);
    EXPECT_EQ(cmds[0].a(), static_cast<uint16_t>(NodeType::Gain));
    EXPECT_EQ(e.canvas_mode, CanvasMode::PlacingNode);
    EXPECT_EQ(e.placement.waiting_id, cmds[0].b());

    // The box arrives, follows the pointer onto the canvas and a press there
    // sets it down.
    engine();
    at(900, 500);
    frame();
    ASSERT_TRUE(e.placement.has_gui);
    click(900, 500);
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
    EXPECT_TRUE(e.gui_nodes.contains(cmds[0].b()));
}

TEST_F(Sidebar, ClicksOnTheFooterAndBelowTheLastRowAddNothing) {
    click(100, rowMiddle(0));  // "Audio" runs on under the footer
    ASSERT_GT(rowTop(paletteRows(e).size()), kH - 115);
    click(100, kH - 100);  // inside the footer, over a hidden row
    e.sidebar.filter_active = true;
    std::strcpy(e.sidebar.filter, "gain");
    click(100, rowMiddle(5));  // two matches only
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(e.canvas_mode, CanvasMode::Idle);
    // The footer never describes a hidden row.
    e.sidebar.filter[0] = 0;
    at(100, kH - 100);
    frame();
    drawSidebarList(e);
    EXPECT_FALSE(e.sidebar.hovered);
}

TEST(SidebarFilter, MatchesARunOfBytesIgnoringAsciiCase) {
    struct Case {
        std::string_view name, filter;
        bool match;
    } const cases[] = {
        {"Gain", "gain", true},        {"Gain", "AI", true},          {"Stereo Widener", "o w", true},
        {"Gain", "gains", false},      {"Gain", "gn", false},         {"Gain", "", true},
        {"Audio → Control", "→ c", true}, {"Audio → Control", "→ C", true}, {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesFilter(c.name, c.filter), c.match) << c.name << " / " << c.filter;
    // Only the first 256 bytes of the name count.
    const std::string long_name = std::string(256, 'a') + "xyz";
    EXPECT_FALSE(matchesFilter(long_name, "xyz"));
    EXPECT_TRUE(matchesFilter(long_name, "aaa"));
}

TEST_F(Sidebar, TypingIntoTheFilterNarrowsThePaletteToMatchingRows) {
    click(100, 88);  // the filter field
    EXPECT_TRUE(e.sidebar.filter_focused);
    EXPECT_TRUE(e.sidebar.filter_active);
    type("gain");
    EXPECT_EQ(std::string(e.sidebar.filter), "gain");
    // "Gain" once for each of its two categories; nothing else has "gain".
    const std::vector<PaletteRow> rows = paletteRows(e);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (PaletteRow{PaletteRow::Kind::NodeType, 0, NodeType::Gain}));
    EXPECT_EQ(rows[1], (PaletteRow{PaletteRow::Kind::NodeType, 1, NodeType::Gain}));
    // Filtered rows are the toolkit's icon rows: label at 24.
    resetDrawList();
    drawSidebarList(e);
    EXPECT_EQ(texts().size(), 4u);  // two icons and two labels
    EXPECT_EQ(textAt("Gain"), (Text{"Gain", 24, 111}));

    // The caret edits in place: "gain" -> "gin" -> "ga" ... Escape ends it all.
    key(kKeyLeft);
    key(kKeyLeft);
    key(kKeyBackspace);
    EXPECT_EQ(std::string(e.sidebar.filter), "gin");
    key(kKeyHome);
    key(kKeyDelete);
    type("Ga");
    EXPECT_EQ(std::string(e.sidebar.filter), "Gain");
    key(kKeyEnd);
    type("s");
    EXPECT_EQ(std::string(e.sidebar.filter), "Gains");
    EXPECT_TRUE(paletteRows(e).empty());
    key(kKeyEscape);
    EXPECT_EQ(e.sidebar.filter[0], 0);
    EXPECT_FALSE(e.sidebar.filter_focused);
    EXPECT_FALSE(e.sidebar.filter_active);
    EXPECT_EQ(paletteRows(e).size(), kPaletteCategoryCount);
}

// A filter wider than its field is cut to the field, at every width the
// sidebar can be dragged to, as the other fields cut their texts.
TEST_F(Sidebar, ALongFilterIsCutToItsField) {
    const std::string typed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";  // 45 characters
    click(100, 88);
    type(typed.substr(0, 20));
    type(typed.substr(20));
    ASSERT_EQ(std::string(e.sidebar.filter), typed);
    for (const float width : {kSidebarMinWidth, 280.0f, 400.0f}) {
        e.sidebar_width = width;
        resetDrawList();
        drawSidebarFrame(e);
        std::optional<Text> shown;
        for (const Text& t : texts())
            if (t.x == 28 && t.y == 80) shown = t;
        ASSERT_TRUE(shown) << width;
        EXPECT_TRUE(typed.starts_with(shown->text)) << width << ": " << shown->text;
        EXPECT_GT(shown->text.size(), 0u) << width;
        EXPECT_LE(28 + measure(shown->text, 14).width, width - kFilterInset) << width << ": " << shown->text;
    }
    // Wide enough, it is drawn whole.
    e.sidebar_width = kSidebarMaxWidth;
    resetDrawList();
    drawSidebarFrame(e);
    EXPECT_TRUE(textAt(typed));
}

TEST_F(Sidebar, FilterKeepsTheFirst255CharactersAndLosesFocusToAClickElsewhere) {
    click(100, 88);
    for (int i = 0; i < 10; ++i) type(std::string(30, 'x'));
    EXPECT_EQ(std::string(e.sidebar.filter), std::string(255, 'x'));
    // A press outside the field takes the focus; the text keeps the filter on.
    click(900, 600);
    EXPECT_FALSE(e.sidebar.filter_focused);
    EXPECT_TRUE(e.sidebar.filter_active);
    // Emptied and left with Enter: the filter is off.
    click(100, 88);
    for (int i = 0; i < 255; ++i) key(kKeyBackspace);
    key(kKeyEnter);
    EXPECT_FALSE(e.sidebar.filter_focused);
    EXPECT_FALSE(e.sidebar.filter_active);
}

TEST_F(Sidebar, WhileTheFilterHasFocusSpaceAndBackspaceAreTheFieldsAlone) {
    const NodeId id = add(NodeType::Gain, 60, 20);
    e.selection.insert(id);
    flag(wg.g().paused).store(0);
    click(100, 88);
    frame({.keys = {kKeySpace}});
    pushTypedChar(' ');
    frame();
    key(kKeyBackspace);
    EXPECT_EQ(flag(wg.g().paused).load(), 0);  // the transport plays on
    EXPECT_TRUE(e.selection.contains(id));     // and nothing was deleted
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(e.sidebar.filter[0], 0);
}

// "a", "b", BackSpace, Space, Left and Return into the filter with a node
// selected, typed slowly and typed in one burst between two frames: either
// way the filter applies them all and lets go, and the presses it took
// reach nothing behind it when the frames after show their edges: no node
// deleted, no pause, no pan.
TEST_F(Sidebar, KeysThatEndTheFiltersEditingDoTheSameTypedInOneBurst) {
    const NodeId id = add(NodeType::Gain, 60, 20);
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "in one burst" : "slowly");
        std::memset(e.sidebar.filter, 0, sizeof e.sidebar.filter);
        e.sidebar.filter_cursor = 0;
        e.sidebar.filter_active = false;
        e.selection = {id};
        flag(wg.g().paused).store(0);
        resetCanvasView();
        windowClick(100, 88);
        ASSERT_TRUE(e.sidebar.filter_focused);
        FakeWindow::pointer_x = 900;
        FakeWindow::pointer_y = 600;
        const std::pair<int, uint32_t> typed[] = {{'A', 'a'},       {'B', 'b'},    {kKeyBackspace, 0},
                                                  {kKeySpace, ' '}, {kKeyLeft, 0}, {kKeyEnter, 0}};
        for (const auto& [key, c] : typed) {
            fake_window.tap(key, c);
            if (burst) continue;
            windowFrame();
            windowFrame();
        }
        for (int f = 0; f < 12; ++f) windowFrame();
        EXPECT_EQ(fake_window.queue.count, 0u);
        EXPECT_EQ(std::string(e.sidebar.filter), "a ");
        EXPECT_EQ(e.sidebar.filter_cursor, 1u);
        EXPECT_FALSE(e.sidebar.filter_focused);
        EXPECT_TRUE(e.selection.contains(id));
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(flag(wg.g().paused).load(), 0);
        EXPECT_EQ(canvas_pan_x, 0.0f);
        EXPECT_EQ(canvas_pan_y, 0.0f);
    }
    // After it, the canvas has the keys again.
    fake_window.tap(kKeySpace, ' ');
    windowFrame();
    windowFrame();
    EXPECT_EQ(flag(wg.g().paused).load(), 1);
}

TEST_F(Sidebar, ChangingTabsClearsTheFilterAndTheLibraryTabsListNothing) {
    click(100, 88);
    type("osc");
    e.sidebar.scroll = 30;
    click(100, 50);  // second cell of four: samples
    EXPECT_EQ(e.sidebar.tab, SidebarTab::Samples);
    EXPECT_EQ(e.sidebar.filter[0], 0);
    EXPECT_FALSE(e.sidebar.filter_focused || e.sidebar.filter_active);
    EXPECT_EQ(e.sidebar.scroll, 0);
    resetDrawList();
    drawSidebarList(e);
    EXPECT_TRUE(texts().empty());
    click(250, 50);  // fourth cell: saves
    EXPECT_EQ(e.sidebar.tab, SidebarTab::Saves);
    click(160, 50);  // third cell: subpatches
    EXPECT_EQ(e.sidebar.tab, SidebarTab::Subpatches);
    click(10, 50);
    EXPECT_EQ(e.sidebar.tab, SidebarTab::Nodes);
    // The current tab again keeps the filter and the scroll.
    click(100, 88);
    type("osc");
    e.sidebar.scroll = 30;
    click(10, 50);
    EXPECT_EQ(std::string(e.sidebar.filter), "osc");
    EXPECT_EQ(e.sidebar.scroll, 30);
}

TEST_F(Sidebar, TheWheelOverTheSidebarScrollsTheListWithinItsLimitAndDoesNotZoom) {
    drawSidebarList(e);  // sets the limit: 2 (H - 132)
    at(100, 600);
    frame({.scroll = -1});  // towards the user: the rows move up
    EXPECT_EQ(e.sidebar.scroll, 60);
    EXPECT_EQ(canvas_zoom, 2.0f);
    for (int i = 0; i < 50; ++i) frame({.scroll = -1});
    EXPECT_EQ(e.sidebar.scroll, 2 * (kH - 132));
    frame({.scroll = 1});
    EXPECT_EQ(e.sidebar.scroll, 2 * (kH - 132) - 60);
    at(600, 600);
    frame({.scroll = -1});  // over the canvas it zooms
    EXPECT_EQ(canvas_zoom, 1.5f);
}

TEST_F(Sidebar, TheEdgeResizesBetween200And500AndBelow100Collapses) {
    struct Case {
        float to;
        float width;
        bool collapsed;
    } const cases[] = {{330, 330, false}, {150, 200, false}, {700, 500, false}, {99, 280, true}};
    for (const Case& c : cases) {
        e.sidebar_width = 280;
        e.sidebar_collapsed = false;
        at(280, 600);
        frame();
        frame({.left = true});
        at(c.to, 600);
        frame({.left = true});
        frame();
        EXPECT_EQ(e.sidebar_width, c.width) << c.to;
        EXPECT_EQ(e.sidebar_collapsed, c.collapsed) << c.to;
        EXPECT_TRUE(e.selection.empty() && e.canvas_mode == CanvasMode::Idle) << "the canvas saw the press";
    }
    // Collapsed: the path bar does not expand it, the strip does.
    click(10, kH - 10);
    EXPECT_TRUE(e.sidebar_collapsed);
    click(10, 600);
    EXPECT_FALSE(e.sidebar_collapsed);
    EXPECT_EQ(e.sidebar_width, 280);
}

TEST_F(Sidebar, FooterDescribesTheTypeUnderThePointerInWrappedLines) {
    e.sidebar_width = 200;
    click(100, rowMiddle(0));
    at(100, rowMiddle(1 + rowOf(0, NodeType::Gain)));
    frame();
    resetDrawList();
    drawSidebarList(e);
    resetDrawList();
    drawSidebarFooter(e);
    const NodeTypeInfo info = getNodeTypeInfo(NodeType::Gain);
    EXPECT_EQ(textAt("Gain"), (Text{"Gain", 8, std::round(kH - 113.1f)}));
    EXPECT_EQ(textAt("Audio, AudioEffect"), (Text{"Audio, AudioEffect", 8, std::round(kH - 51.65f)}));
    // The description's lines: 14 pixels apart, each within the width unless
    // it is one word, and together the whole text.
    std::string joined;
    float y = std::round(kH - 94.8f);
    size_t lines = 0;
    for (const Text& t : texts()) {
        if (t.text == "Gain" || t.text == "Audio, AudioEffect") continue;
        EXPECT_EQ(t.y, y) << t.text;
        y += 14;
        if (t.text.find(' ') != std::string::npos) {
            EXPECT_LE(measureText(t.text.data(), t.text.size(), 12).width, 200 - 17) << t.text;
        }
        joined += (lines++ ? " " : "") + t.text;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(joined, info.description);
}

TEST_F(Sidebar, FrameShowsThePlaceholderAndTheCurrentTabInTheAccentColour) {
    drawSidebarFrame(e);
    EXPECT_EQ(textAt("Search..."), (Text{"Search...", 28, 80}));
    const auto all = test::pushedOfKind(DrawKind::Text);
    // Four tab icons at size 20, the nodes tab's alone in the accent colour.
    size_t icons = 0;
    for (const DrawCommand& c : all) {
        if (c.text.size != 20) continue;
        EXPECT_EQ(test::colourIs(c, {254, 128, 25, 255}), icons == 0);
        EXPECT_EQ(c.text.x, std::round(static_cast<float>(icons) * 70 + 25));
        ++icons;
    }
    EXPECT_EQ(icons, 4u);
    // Focused and empty: no placeholder.
    e.sidebar.filter_focused = true;
    resetDrawList();
    drawSidebarFrame(e);
    EXPECT_FALSE(textAt("Search..."));
    // Collapsed: the strip alone.
    e.sidebar_collapsed = true;
    resetDrawList();
    drawSidebarFrame(e);
    EXPECT_EQ(texts().size(), 1u);
}

TEST_F(Sidebar, TheListIsDrawnInABatchOfItsOwnUnderTheScissor) {
    click(100, rowMiddle(0));
    test::gl_calls.clear();
    panelsFrame(e);
    const auto& calls = test::gl_calls;
    auto find = [&](test::GlCall::Kind k) {
        return std::find_if(calls.begin(), calls.end(), [&](const test::GlCall& c) { return c.kind == k; });
    };
    const auto on = find(test::GlCall::Enable), clip = find(test::GlCall::Scissor), off = find(test::GlCall::Disable);
    ASSERT_TRUE(on != calls.end() && clip != calls.end() && off != calls.end());
    EXPECT_EQ(on->name, static_cast<GLuint>(GL_SCISSOR_TEST));
    EXPECT_EQ(off->name, static_cast<GLuint>(GL_SCISSOR_TEST));
    // x 0, from 115 above the bottom up to y 112 of the window.
    EXPECT_EQ((ScissorRect{clip->x, clip->y, clip->width, clip->height}), (ScissorRect{0, 115, 280, 1200 - 112 - 115}));
    // The frame was drawn before the clip, the list under it; the footer is
    // left in the list for the frame loop's last flush.
    EXPECT_TRUE(std::any_of(calls.begin(), on, [](const test::GlCall& c) { return c.kind == test::GlCall::DrawArrays; }));
    EXPECT_TRUE(std::any_of(clip, off, [](const test::GlCall& c) { return c.kind == test::GlCall::DrawArrays; }));
    EXPECT_TRUE(std::none_of(off, calls.end(), [](const test::GlCall& c) { return c.kind == test::GlCall::DrawArrays; }));
    EXPECT_GT(draw_list.count, 0u);
}

}  // namespace
}  // namespace vt
