/*
 * Immediate-mode widgets: each call pushes its draw commands and reads ui_input in the same frame,
 * in UI space with y up. Every press goes through pressed, which takes the frame's one click, so
 * the first widget called under the pointer wins it and later ones see none. Two kinds of state
 * outlive a frame: active_slider holds the value a slider captured until the left button goes up,
 * and open_selector with open_selector_first hold the one open option list and its scroll. The
 * sidebar row drawers take no press, and drawBrowserList writes the sidebar's scroll limit.
 */
#include "render/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/icons.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr uint32_t kSelectorLayer = 16;      // label and box, layer 330
constexpr uint32_t kSelectorListLayer = 17;  // the open list, layer 350
constexpr uint32_t kSidebarLayer = 10;       // layer 210

// Takes the frame's press when it lands on a hovered widget.
bool pressed(bool hovered) {
    // Taking the click clears ui_input.click, so a second widget under the same pointer in the
    // same frame gets false; without hover the press is left for others.
    if (!hovered || !ui_input.click) return false;
    takeClick();
    return true;
}

// The file tree's row icon by entry kind; null for a kind without one.
const Icon* browserIcon(const BrowserEntry& e) {
    // Kind 0 is a folder whose icon follows its expanded flag; kinds past 6 draw the name alone.
    switch (e.kind) {
        case 0: return e.expanded ? &kIconFolderOpen : &kIconFolderClosed;
        case 1: return &kIconNodeType;
        case 2: return &kIconSample;
        case 3: return &kIconSoundFont;
        case 4: return &kIconPatch;
        case 5: return &kIconSubpatch;
        case 6: return &kIconFile;
        default: return nullptr;
    }
}

}  // namespace

bool iconButton(const char* label, float x, float y, bool active) {
    // y is the centre and y grows upwards, so the 28-px hit box and the label span y - 14 to y +
    // 14.
    const bool hovered = pointerIn(x, y - 14, 28, 28);
    const Rgba8 color =
        active || (hovered && ui_input.left_down) ? palette::kAccent : palette::kText;
    uiTextCentred(label, 14, x, y - 14, 28, 28, color, kWidgetLayer);
    return pressed(hovered);
}

bool valueSlider(const char* label, float* value, float min, float max, float x, float y,
                 bool round_to_integer) {
    const float track_x = x + 62, track_w = 80;
    uiText(label, x + 56 - measure(label, 10).width, y - 4, 10, palette::kText, kWidgetLayer);
    uiFilledRect(track_x, y - 2, track_w, 4, palette::kBorder, kWidgetLayer);
    // The fill is the value's share of the track: min 0, max 100, value 25 fills 20 of 80 px. An
    // empty or inverted range draws no fill instead of dividing by zero.
    const float fill = max > min ? track_w * (*value - min) / (max - min) : 0.0f;
    uiFilledRect(track_x, y - 2, fill, 4, palette::kAccent, kWidgetLayer);

    // The hit band is 20 px tall around the 4-px bar. Capture is by the value's address, so this
    // slider keeps dragging after the pointer leaves the track, and every other slider returns
    // false meanwhile.
    if (pressed(pointerIn(track_x, y - 10, track_w, 20))) active_slider = value;
    if (active_slider != value) return false;
    // Letting go ends the capture without a last update.
    if (!ui_input.left_down) {
        active_slider = nullptr;
        return false;
    }
    // With x = 0 the track runs from 62 to 142, so mouse_x 82 gives t = 0.25 and, for 0 to 100, v
    // = 25; past either end t clamps to 0 or 1.
    const float t = std::clamp((ui_input.mouse_x - track_x) / track_w, 0.0f, 1.0f);
    float v = min + (max - min) * t;
    if (round_to_integer) v = std::round(v);
    // An unchanged value reports false, so callers act only on true.
    if (v == *value) return false;
    *value = v;
    return true;
}

bool textButton(const char* label, float x, float y, float w, float h, Rgba8 color,
                uint32_t layer_index) {
    const bool hovered = pointerIn(x, y, w, h);
    uiFilledRoundRect(x, y, w, h, 4, hovered ? palette::kBorder : color, layer_index);
    uiRoundRectOutline(x, y, w, h, 4, 1, palette::kBorder, layer_index);
    // Centred, but 2 px lower than the general rule.
    const TextSize m = measure(label, 14);
    uiText(label, x + (w - m.width) / 2, y + (h - m.height) / 2 - 3, 14, palette::kText,
           layer_index);
    return pressed(hovered);
}

bool smallButton(const char* label, float x, float y, float w, bool selected) {
    const bool hovered = pointerIn(x, y, w, 18);
    // Selected beats hover: a selected button stays accent, with dark text, under the pointer.
    const Rgba8 fill = selected ? palette::kAccent : hovered ? palette::kBorder : palette::kPanel;
    uiFilledRect(x, y, w, 18, fill, kWidgetLayer);
    uiRectOutline(x, y, w, 18, 1, palette::kBorder, kWidgetLayer);
    uiTextCentred(label, 10, x, y, w, 18, selected ? palette::kDark : palette::kText,
                  kWidgetLayer);
    return pressed(hovered);
}

void labelledValueField(const char* label, std::span<const char* const> options, int32_t* selected,
                        float x, float y, ListSpan area) {
    constexpr float kW = 250, kRow = 28;
    const TextSize lm = measure(label, 10);
    uiText(label, x - lm.width - 10, y + (kRow - lm.height) / 2 - 1, 10, palette::kText,
           kSelectorLayer);

    const bool hovered = pointerIn(x, y, kW, kRow);
    const bool was_open = open_selector == selected;
    uiFilledRoundRect(x, y, kW, kRow, 4, hovered || was_open ? palette::kBorder : palette::kPanel,
                      kSelectorLayer);
    uiRoundRectOutline(x, y, kW, kRow, 4, 1, palette::kBorder, kSelectorLayer);
    // An empty list has nothing to show or choose.
    const int32_t count = static_cast<int32_t>(options.size());
    if (count == 0) {
        // Clearing the open state matters because every other selector refuses to open while
        // open_selector is set.
        if (was_open) open_selector = nullptr;
        return;
    }
    // A name wider than the box is cut to it, clear of the list's mark.
    const auto fitted = [&](int32_t option) { return fittingPrefix(options[option], 10, kW - 16); };
    // The index is clamped for display only; *selected changes only when a row is chosen.
    uiTextCentred(fitted(std::clamp(*selected, 0, count - 1)), 10, x, y, kW, kRow, palette::kText,
                  kSelectorLayer);

    if (!was_open) {
        // While another list is open a press is that list's: it may lie over this box.
        if (open_selector || !pressed(hovered)) return;
        // Opening starts at the top row. The opening press was already taken, so the closing check
        // at the end does not fire this frame.
        open_selector = selected;
        open_selector_first = 0;
    }

    // The list is placed again after a scroll because its rows follow open_selector_first.
    const auto place = [&] {
        return placeOpenList(y, kRow, kRow, static_cast<uint32_t>(count), area, open_selector_first);
    };
    OpenList list = place();
    const float list_h = list.top() - list.bottom;
    // The wheel over the open list scrolls it; nothing behind sees the turn.
    if (ui_input.scroll != 0 && (hovered || pointerIn(x, list.bottom, kW, list_h))) {
        open_selector_first = scrolledFirst(list, ui_input.scroll);
        ui_input.scroll = 0;
        list = place();
    }
    uiFilledRoundRect(x, list.bottom, kW, list_h, 4, palette::kPanel, kSelectorListLayer);
    uiRoundRectOutline(x, list.bottom, kW, list_h, 4, 1, palette::kBorder, kSelectorListLayer);
    for (uint32_t i = 0; i < list.shown; ++i) {
        const float bottom = list.rowBottom(i);
        const auto option = static_cast<int32_t>(list.first + i);
        const bool row_hovered = pointerIn(x, bottom, kW, kRow);
        if (row_hovered) uiFilledRoundRect(x, bottom, kW, kRow, 4, palette::kBorder, kSelectorListLayer);
        // A separator on each row's edge towards the box, but the row touching it.
        if (!list.above && i > 0) uiLine(x, bottom + kRow, x + kW, bottom + kRow, 1, palette::kBorder, kSelectorListLayer);
        if (list.above && i + 1 < list.shown) uiLine(x, bottom, x + kW, bottom, 1, palette::kBorder, kSelectorListLayer);
        uiTextCentred(fitted(option), 10, x, bottom, kW, kRow, palette::kText, kSelectorListLayer);
        // Choosing returns at once, skipping the scroll mark and the closing check for this frame.
        if (pressed(row_hovered)) {
            *selected = option;
            open_selector = nullptr;
            return;
        }
    }
    uiListScrollMark(list, x + kW - 2, kSelectorListLayer);
    // A press anywhere else, the box included, closes the list unchanged.
    if (ui_input.click) {
        takeClick();
        open_selector = nullptr;
    }
}

void uiListScrollMark(const OpenList& list, float right, uint32_t layer_index) {
    // scrollMark is empty when every row fits; the bar fills the 3 px left of right.
    if (const std::optional<ListMark> m = list.scrollMark())
        uiFilledRect(right - 3, m->bottom, 3, m->height, palette::kMuted, layer_index);
}

void drawBrowserList(std::span<const BrowserEntry> entries, float y0, float extent,
                     SidebarView& sidebar) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const BrowserEntry& e = entries[i];
        // Row 0's bottom is y0 + scroll and each next row is 22 px lower; with y0 400 and scroll
        // 44, row 2's bottom is 400.
        const float b = y0 + sidebar.scroll - 22.0f * static_cast<float>(i);
        const bool hovered = pointerIn(0, b, sidebar.width, 22);
        float indent = e.depth == 99 ? 6.0f : 6.0f + 20.0f * static_cast<float>(e.depth);
        // The hover dot sits in the indent and pushes icon and name 14 px right.
        if (hovered) {
            uiFilledCircle(indent + 6, b + 11, 3, palette::kAccent, kSidebarLayer);
            indent += 14;
        }
        // An entry of unknown kind has no icon, but its name keeps its place at indent + 18.
        if (const Icon* icon = browserIcon(e))
            uiText(icon->utf8(), indent + 2, b + 5, 14, palette::kText, kSidebarLayer);
        uiText(e.name, indent + 18, b + 5, 14, palette::kText, kSidebarLayer);
    }
    sidebar.scroll_limit = std::max(y0 + extent, 0.0f);
}

void drawIconLabel(const char* label, float y, float sidebar_width) {
    const bool hovered = pointerIn(0, y, sidebar_width, 22);
    if (hovered) uiFilledCircle(12, y + 11, 3, palette::kAccent, kSidebarLayer);
    const float x = hovered ? 20.0f : 8.0f;
    uiText(kIconNodeType.utf8(), x, y + 5, 14, palette::kText, kSidebarLayer);
    uiText(label, x + 16, y + 5, 14, palette::kText, kSidebarLayer);
}

float drawSectionHeader(const char* label, float x, float w, float top) {
    uiFilledRect(x + 1, top - 24, w - 2, 24, palette::kPanel, kWidgetLayer);
    const TextSize m = measure(label, 12);
    uiText(label, x + 8, top - 24 + (24 - m.height) / 2 - 1, 12, palette::kAccent, kWidgetLayer);
    return top - 24;
}

void drawRowBand(float x, float y, float w) {
    uiFilledRect(x, y, w, 26, palette::kPanel, kWidgetLayer);
    // Since y grows upwards, y + 26 is the band's top edge.
    uiLine(x, y + 26, x + w, y + 26, 1, palette::kBorder, kWidgetLayer);
}

void drawToggleDot(float x, float w, float y, std::span<const GUIPort> ports, PanelPortRef port) {
    // An absent port, or an index past the panel's ports, draws nothing.
    if (!port.present || port.index >= ports.size()) return;
    const float cx = x + w - 16, cy = y + 11;
    uiFilledCircle(cx, cy, 7, ports[port.index].visible ? palette::kAccent : palette::kBorder,
                   kWidgetLayer);
    uiCircleOutline(cx, cy, 7, 1, palette::kBorder, kWidgetLayer);
}

}  // namespace vt
