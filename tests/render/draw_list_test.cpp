/*
 * Exercises the draw list's limits and bookkeeping. A full command list silently drops pushes
 * until flushFrame empties it, and per-frame counters run across flushes until resetDrawList
 * clears them. The text arena accepts texts up to its exact end. drawText turns a position and
 * size into a stored, y-flipped text command, or culls it.
 */
#include <cmath>
#include <string>

#include "render/flush.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::RenderFixture;
using test::kWhite;

using DrawListTest = RenderFixture;

TEST_F(DrawListTest, FullListDropsCommandsUntilTheNextFlush) {
    // The one push past kMaxDrawCommands is dropped without growing the list.
    for (size_t i = 0; i < kMaxDrawCommands + 1; ++i) pushFilledRect(0, 0, 1, 1, kWhite, 0);
    EXPECT_EQ(draw_list.count, kMaxDrawCommands);

    // Flushing empties the list, so pushes are accepted again.
    flushFrame();
    EXPECT_EQ(draw_list.count, 0u);
    pushFilledRect(0, 0, 1, 1, kWhite, 0);
    EXPECT_EQ(draw_list.count, 1u);
}

TEST_F(DrawListTest, FrameStatisticsCountEveryFlushOfTheFrame) {
    for (int i = 0; i < 3000; ++i) pushFilledRect(0, 0, 1, 1, kWhite, 0);
    flushFrame();
    for (int i = 0; i < 500; ++i) pushFilledRect(0, 0, 1, 1, kWhite, 0);
    // The 3000 flushed commands and the 500 pending ones both count, so the statistic sums every
    // flush of the frame.
    EXPECT_EQ(drawCommandsThisFrame(), 3500u);

    resetDrawList();
    // resetDrawList starts the frame statistic again at zero.
    EXPECT_EQ(drawCommandsThisFrame(), 0u);
}

TEST_F(DrawListTest, TextArenaTakesTextsThatEndExactlyAtItsEnd) {
    struct Case {
        size_t first, second;
        bool second_kept;
    };
    // 65000 + 536 bytes ends exactly at the arena's end and is kept, while one byte more is
    // refused. The same holds for a single text of kTextArenaBytes and one byte over it.
    for (const Case c : {Case{65000, 536, true}, Case{65000, 537, false},
                         Case{0, kTextArenaBytes, true}, Case{0, kTextArenaBytes + 1, false}}) {
        SCOPED_TRACE(c.second);
        resetDrawList();
        const std::string a(c.first, 'a'), b(c.second, 'b');
        if (c.first) pushTextCommand(a.data(), a.size(), 0, 0, 12, 0, kWhite, 0);
        const uint64_t before = draw_list.count;
        pushTextCommand(b.data(), b.size(), 0, 0, 12, 0, kWhite, 0);
        // A refused text leaves both the command count and arena_used as they were.
        EXPECT_EQ(draw_list.count, before + (c.second_kept ? 1 : 0));
        EXPECT_EQ(draw_list.arena_used, c.first + (c.second_kept ? c.second : 0));
        if (c.second_kept) {
            const DrawTextRun& t = draw_list.commands[draw_list.count - 1].text;
            // The stored offset and length point at a copy of the text inside the arena.
            EXPECT_EQ(std::string(draw_list.text_arena + t.offset, t.length), b);
        }
    }
}

TEST_F(DrawListTest, TextDroppedForAFullListStillUsesItsArenaBytes) {
    for (size_t i = 0; i < kMaxDrawCommands; ++i) pushFilledRect(0, 0, 1, 1, kWhite, 0);
    // The list is full, so the text command is dropped. Its 5 bytes are still copied into the
    // arena and stay used until the next reset.
    pushTextCommand("hello", 5, 0, 0, 12, 0, kWhite, 0);
    EXPECT_EQ(draw_list.count, kMaxDrawCommands);
    EXPECT_EQ(draw_list.arena_used, 5u);
}

TEST_F(DrawListTest, DrawTextSizesPlacesAndCulls) {
    // The stored y is round(H - y - 1.15 * size) with the size as given, while the stored size is
    // truncated and at least 1. For size 13.7 at y 100 this gives round(1200 - 100 - 15.755) =
    // 1084 with size 13, and x 10.4 is stored as 10. Size 0.5 is stored as 1 but its y still uses
    // 0.575.
    const float H = 1200.0f;
    struct Case {
        const char* what;
        size_t length;
        float x, y, size;
        bool pushed;
        uint32_t stored_size;
        float stored_x, stored_y;
    };
    const Case cases[] = {
        {"size below 1 becomes 1", 3, 10, 100, 0.5f, true, 1, 10, std::round(H - 100 - 0.575f)},
        {"fractional size truncates, box top uses it", 3, 10.4f, 100, 13.7f, true, 13, 10,
         std::round(H - 100 - 15.755f)},
        {"x at the right edge is pushed", 3, 1600, 600, 14, true, 14, 1600,
         std::round(H - 600 - 16.1f)},
        {"x past the right edge is culled", 3, 1601, 600, 14, false},
        {"short text left of the window is culled", 10, -100, 600, 14, false},
        {"long text reaching into the window is pushed", 20, -100, 600, 14, true, 14, -100,
         std::round(H - 600 - 16.1f)},
        {"text above the window is culled", 3, 10, 1300, 14, false},
        {"text below the window is culled", 3, 10, -40, 14, false},
        {"empty text inside the window is pushed", 0, 10, 100, 14, true, 14, 10,
         std::round(H - 100 - 16.1f)},
    };
    const std::string text(32, 'x');
    // Ten characters at x -100 are culled while twenty are pushed, so culling takes the text's
    // width from its length. x 1600 is still inside the window and 1601 is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDrawList();
        // y 1300 flips to 1200 - 1300 - 16.1, above the top, and y -40 flips to 1223.9, below the
        // bottom.
        drawText(text.data(), c.length, c.x, c.y, c.size, {1, 2, 3, 4}, 3);
        ASSERT_EQ(draw_list.count, c.pushed ? 1u : 0u);
        if (!c.pushed) continue;
        const DrawCommand& cmd = draw_list.commands[0];
        EXPECT_EQ(cmd.kind, DrawKind::Text);
        EXPECT_EQ(cmd.text.size, c.stored_size);
        EXPECT_EQ(cmd.text.x, c.stored_x);
        EXPECT_EQ(cmd.text.y, c.stored_y);
        // drawText leaves the flags at 0, and the colour {1, 2, 3, 4} is stored unscaled.
        EXPECT_EQ(cmd.text.flags, 0);
        EXPECT_EQ(cmd.layer, 70.0f);
        EXPECT_EQ(cmd.color[0], 1.0f);
        EXPECT_EQ(cmd.color[3], 4.0f);
    }
}

}  // namespace
}  // namespace vt
