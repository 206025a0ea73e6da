#pragma once
// Where an open list of options goes beside the box it drops from, for every
// dropdown and picker: below the box when it fits in the area it belongs to,
// else above it, else on the roomier side cut to the rows that fit and
// scrolled with the wheel. Drawing and hit-testing both ask this, so a row is
// picked where it is drawn. Units are the caller's (canvas cells, window
// pixels); y grows upward.
#include <cstdint>
#include <limits>
#include <optional>

namespace vt {

// The vertical extent a list must stay within; unbounded by default.
struct ListSpan {
    float bottom = -std::numeric_limits<float>::infinity();
    float top = std::numeric_limits<float>::infinity();
};

// A stretch of a list's height: its lower edge and its height.
struct ListMark {
    float bottom = 0, height = 0;
};

struct OpenList {
    float bottom = 0;     // the list's lower edge
    float row_h = 0;
    uint32_t first = 0;   // the option in the top row
    uint32_t shown = 0;   // rows shown, options first .. first + shown - 1
    uint32_t count = 0;   // options in all
    bool above = false;   // opened upward

    float top() const { return bottom + static_cast<float>(shown) * row_h; }
    // The lower edge of the i-th row shown, from the top.
    float rowBottom(uint32_t i) const { return top() - static_cast<float>(i + 1) * row_h; }
    // The option under height y, when y lies on the list.
    std::optional<uint32_t> optionAt(float y) const;
    // The box and the list together.
    float unionBottom(float box_y) const { return above ? box_y : bottom; }
    float unionHeight() const { return static_cast<float>(shown + 1) * row_h; }
    // On a cut list, the bar that says there is more: as long as the share
    // of the rows shown (half a row at the least), at the top while the first
    // option shows and at the bottom once the last does. None when all show.
    std::optional<ListMark> scrollMark() const;
};

// The list of `count` rows of `row_h` for a box at height box_y, box_h high,
// within `area`; `first` is the scroll kept by the owner (clamped here).
OpenList placeOpenList(float box_y, float box_h, float row_h, uint32_t count, ListSpan area, uint32_t first);

// The first row after a wheel turn of `wheel` notches (positive towards the
// user, which shows later options).
uint32_t scrolledFirst(const OpenList& list, float wheel);

}  // namespace vt
