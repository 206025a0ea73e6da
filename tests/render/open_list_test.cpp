#include "render/open_list.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A box 10..12 high, rows of 2, in an area from 0 to 40.
TEST(OpenList, GoesBelowThenAboveThenOnTheRoomierSideCutAndScrolled) {
    const ListSpan area{0, 40};
    struct Case {
        const char* what;
        float box_y;
        uint32_t count, first;
        bool above;
        uint32_t shown, want_first;
        float bottom;
    };
    const Case cases[] = {
        {"fits below, exactly", 10, 5, 0, false, 5, 0, 0},
        {"fits above only", 10, 12, 0, true, 12, 0, 12},
        {"on the bottom edge", 0, 3, 0, true, 3, 0, 2},
        {"on the top edge", 38, 3, 0, false, 3, 0, 32},
        {"fits nowhere: the roomier side, above", 10, 20, 0, true, 14, 0, 12},
        {"fits nowhere: the roomier side, below", 27, 20, 0, false, 13, 0, 1},
        {"a scroll past the end is held at the last row", 10, 20, 99, true, 14, 6, 12},
        {"a list that fits does not scroll", 10, 5, 3, false, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const OpenList l = placeOpenList(c.box_y, 2, 2, c.count, area, c.first);
        EXPECT_EQ(l.above, c.above) << c.what;
        EXPECT_EQ(l.shown, c.shown) << c.what;
        EXPECT_EQ(l.first, c.want_first) << c.what;
        EXPECT_FLOAT_EQ(l.bottom, c.bottom) << c.what;
        EXPECT_GE(l.bottom, area.bottom) << c.what;
        EXPECT_LE(l.top(), area.top) << c.what;
    }
}

TEST(OpenList, RowsReadFromTheTopAndTheWheelMovesByNotches) {
    const OpenList l = placeOpenList(10, 2, 2, 20, {0, 40}, 2);  // above: 12 .. 40, options 2 .. 15
    EXPECT_EQ(l.optionAt(39.5f), 2u);
    EXPECT_EQ(l.optionAt(12), 15u) << "the lower edge is the last row's";
    EXPECT_EQ(l.optionAt(11.9f), std::nullopt);
    EXPECT_EQ(l.optionAt(40.1f), std::nullopt);
    EXPECT_FLOAT_EQ(l.rowBottom(0), 38);
    EXPECT_EQ(scrolledFirst(l, 1), 3u);
    EXPECT_EQ(scrolledFirst(l, -1), 1u);
    EXPECT_EQ(scrolledFirst(l, 0.2f), 3u) << "a touchpad's part notch still moves a row";
    EXPECT_EQ(scrolledFirst(l, -5), 0u);
    EXPECT_EQ(scrolledFirst(l, 50), 6u);
}

// A cut list marks where its rows stand among all: a bar as long as the
// share shown, from the list's top at the first row to its bottom at the last.
TEST(OpenList, ACutListMarksWhereItsRowsStand) {
    EXPECT_EQ(placeOpenList(10, 2, 2, 5, {0, 40}, 0).scrollMark(), std::nullopt) << "a list that fits";
    struct Case {
        uint32_t first;
        float bottom, height;
    };
    // Above the box: 12 .. 40, 14 of 20 rows shown, a bar 19.6 long.
    const Case cases[] = {{0, 20.4f, 19.6f}, {3, 16.2f, 19.6f}, {6, 12, 19.6f}};
    for (const Case& c : cases) {
        const std::optional<ListMark> m = placeOpenList(10, 2, 2, 20, {0, 40}, c.first).scrollMark();
        ASSERT_TRUE(m) << c.first;
        EXPECT_NEAR(m->bottom, c.bottom, 1e-4f) << c.first;
        EXPECT_NEAR(m->height, c.height, 1e-4f) << c.first;
    }
    // Of very many rows the bar keeps half a row.
    const std::optional<ListMark> m = placeOpenList(10, 2, 2, 10000, {0, 40}, 9986).scrollMark();
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->height, 1);
    EXPECT_FLOAT_EQ(m->bottom, 12);
}

}  // namespace
}  // namespace vt
