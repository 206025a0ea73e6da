/*
 * Places a drop-down list beside its box and answers hit-tests and wheel scrolls from the same
 * OpenList, so a pick lands on the row drawn there. placeOpenList fixes the side, the rows shown
 * and a clamped first row; optionAt, scrollMark and scrolledFirst only read that result.
 */
#include "render/open_list.h"

#include <algorithm>
#include <cmath>

namespace vt {

std::optional<uint32_t> OpenList::optionAt(float y) const {
    if (shown == 0 || y < bottom || y > top()) return std::nullopt;
    // The lower edge belongs to the last row shown.
    const auto i = std::min(static_cast<uint32_t>(std::floor((top() - y) / row_h)), shown - 1);
    return first + i;
}

std::optional<ListMark> OpenList::scrollMark() const {
    // An empty list (shown and count both 0) also has no mark.
    if (shown >= count) return std::nullopt;
    const float extent = static_cast<float>(shown) * row_h;
    const float h = std::max(extent * static_cast<float>(shown) / static_cast<float>(count), row_h / 2);
    // Example: 5 of 20 rows at 20 high give extent 100 and a mark 25 high; at first 15, the last
    // page, down is 75, so the mark ends on the list's lower edge.
    const float down = (extent - h) * static_cast<float>(first) / static_cast<float>(count - shown);
    return ListMark{top() - down - h, h};
}

OpenList placeOpenList(float box_y, float box_h, float row_h, uint32_t count, ListSpan area, uint32_t first) {
    OpenList l;
    l.row_h = row_h;
    l.count = count;
    const float need = static_cast<float>(count) * row_h;
    const float below = box_y - area.bottom, above = area.top - (box_y + box_h);
    // A hair of slack, so that a list ending exactly on the edge counts as fitting.
    const float slack = row_h * 1e-4f;
    uint32_t shown = count;
    // Below is tried first, then above; only when neither fits is the list cut.
    if (need <= below + slack) {
        l.above = false;
    } else if (need <= above + slack) {
        l.above = true;
    } else {
        l.above = above > below;
        const float room = std::max(l.above ? above : below, 0.0f);
        // At least one row shows even with no room, unless there are no options.
        shown = std::clamp(static_cast<uint32_t>(std::floor(room / row_h + 1e-4f)), std::min(count, 1u), count);
    }
    l.shown = shown;
    // Clamped so the last page is full: first never passes count - shown.
    l.first = std::min(first, count - shown);
    l.bottom = l.above ? box_y + box_h : box_y - static_cast<float>(shown) * row_h;
    return l;
}

uint32_t scrolledFirst(const OpenList& list, float wheel) {
    if (wheel == 0) return list.first;
    // Any nonzero turn moves at least one row: 0.3 moves 1, -2.6 moves -3.
    const long step = wheel > 0 ? std::max(1L, std::lround(wheel)) : std::min(-1L, std::lround(wheel));
    const long last = static_cast<long>(list.count - list.shown);
    return static_cast<uint32_t>(std::clamp(static_cast<long>(list.first) + step, 0L, last));
}

}  // namespace vt
