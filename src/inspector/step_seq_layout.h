#pragma once
// The Step Seq tab's geometry, computed each frame from the content rectangle
// and the shown sequence; the drawing and the input both use it, and so can a
// test that clicks where the tab draws. Heights are measured up from the
// window's bottom edge, like the mouse.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "inspector/inspector_panel.h"
#include "nodes/common/sequence_stores.h"

namespace vt {

struct StepSeqLayout {
    float L = 0, Wc = 0, Hc = 0;
    float top = 0;      // the content's upper edge
    float B = 0;        // lower edge of the toolbar band
    float tx = 0;       // left edge of the toolbar's first box
    float A = 0;        // height of the grid area (35 .. B)
    float gx = 0, gw = 0, R = 0;  // the step area: left edge, width, right edge
    size_t n = 0;       // channels shown
    float rh = 28, p = 32, bh = 24;  // row height, row pitch, row box height
    uint32_t M = 1;     // longest length among the channels shown
    uint32_t g = 4;     // steps per group (a stored 0 counts as 4)
    float cw = 0;       // step pitch
    uint32_t V = 0;     // steps that start inside the step area
    float row_offset = 0;

    // Left edge of step s.
    float stepX(size_t s) const { return gx + stepOffset(s); }
    // Offset of step s from gx: the 6-px gap before a group belongs to the
    // group's first step.
    float stepOffset(size_t s) const {
        return cw * static_cast<float>(s) + static_cast<float>(s / g) * 6.0f;
    }
    // Height of the lower edge of channel c's row.
    float rowBase(size_t c) const { return 41 + static_cast<float>(c) * p - row_offset; }
    bool rowDrawn(size_t c) const { return rowBase(c) + rh >= 35 && rowBase(c) <= B - 22; }
    // x of the length handle for a length m.
    float handleX(uint32_t m) const;
    // The step under x (63 past the last one).
    size_t stepAt(float x) const;
    // The channel whose row spans height y, if any.
    std::optional<size_t> channelAt(float y) const;
    // The same, only for a row that is drawn and not where the ruler lies over
    // it: rows above the grid area are not drawn, and a press there must not
    // set a step the user cannot see.
    std::optional<size_t> drawnChannelAt(float y) const;
    // The length a handle dragged to x gives: it grows to k + 1 once x passes
    // 70 % of step k's cell.
    uint8_t snappedLength(float x) const;
};

// The layout over content rectangle c; q is the shown sequence or null.
StepSeqLayout stepSeqLayout(const ContentRect& c, const StepSequence* q, float row_offset);

// The toolbar's x positions after the name box and "+": the channel-count
// buttons at x1, the group buttons at x3; with a channel selected its note
// buttons at x4, Clear at x4 + 46 and the Vel and Time slider tracks at xv
// and xt. They move with the width of the texts before them.
struct StepSeqToolbar {
    float x0 = 0, x1 = 0, x2 = 0, x3 = 0, x5 = 0, x4 = 0, xv = 0, xt = 0;
    bool channel = false;  // the channel controls are shown
};
StepSeqToolbar stepSeqToolbar(const StepSeqLayout& l, const StepSequence& q, std::optional<size_t> channel);

// The toolbar texts, "?" when one does not fit the caller's 16 bytes.
std::string_view formatChannelCountLabel(std::span<char, 16> buf, uint8_t count);
std::string_view formatGroupSizeLabel(std::span<char, 16> buf, uint8_t size);
std::string_view formatChannelLabel(std::span<char, 16> buf, size_t channel, std::string_view note_name);

}  // namespace vt
