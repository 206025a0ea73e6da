#pragma once
// The fixed screen widgets of the top bar, dialogs, sidebar and inspector.
// Each is called once per frame: it pushes its draw commands, then tests the
// input (UI space, y up) and reports what happened. A widget that accepts the
// frame's press takes it, so later widgets of the frame do not see it.
#include <cstdint>
#include <span>
#include <string>

#include "nodes/common/node_gui.h"
#include "render/draw_list.h"
#include "render/open_list.h"

namespace vt {

// The selected-index variable of the option selector whose list is open, or
// none; at most one list is open at a time.
inline int32_t* open_selector = nullptr;
// The option in the open list's top row, when the list is cut and scrolls.
inline uint32_t open_selector_first = 0;

// A 28 x 28 icon button: x is its left edge, y its vertical centre.
bool iconButton(const char* label, float x, float y, bool active);

// A labelled horizontal slider whose 80-px track starts at x + 62; y is the
// track's vertical centre. A press on the track captures the value in
// active_slider until the button goes up. True when the value changed.
bool valueSlider(const char* label, float* value, float min, float max, float x, float y,
                 bool round_to_integer);

// A rounded button with a centred label at layer layer_index.
bool textButton(const char* label, float x, float y, float w, float h, Rgba8 color,
                uint32_t layer_index);

// An 18-px high toggle-style button.
bool smallButton(const char* label, float x, float y, float w, bool selected);

// A labelled selector over `options`: a 250 x 28 box at (x, y) showing the
// selected option; a press opens the list, a press on a row chooses it. The
// list stays within `area` (placeOpenList): below the box, else above, else
// cut and scrolled by the wheel. An empty option list shows an empty box that
// does not open.
void labelledValueField(const char* label, std::span<const char* const> options, int32_t* selected,
                        float x, float y, ListSpan area);

// The bar that marks an open list cut to the rows that fit (placeOpenList),
// 3 px wide with its right edge at `right`; nothing on a list that shows all.
void uiListScrollMark(const OpenList& list, float right, uint32_t layer_index);

// One entry of the sidebar's file tree.
struct BrowserEntry {
    std::string name;
    uint32_t depth = 0;     // nesting level; 99 draws without indent
    bool expanded = false;  // folders
    uint8_t kind = 0;       // 0 folder, 1-6 file kinds (the row's icon)
    // Where the entry lies, relative to the working directory, byte for byte
    // as the file system gave it; `name` is its last part made safe to show.
    std::string path = {};
};

// The sidebar's geometry as the list drawers read and set it.
struct SidebarView {
    float width = 280.0f;      // rows and their hover tests end here
    float scroll = 0.0f;       // added to the list's top
    float scroll_limit = 0.0f; // upper bound of scroll, set by the list drawers
};

// The file tree: row i has its bottom at y0 + scroll - 22 i. Sets the scroll
// limit to max(y0 + extent, 0).
void drawBrowserList(std::span<const BrowserEntry> entries, float y0, float extent,
                     SidebarView& sidebar);

// One 22-px row of the palette or search list, bottom at y.
void drawIconLabel(const char* label, float y, float sidebar_width);

// A 24-px header band below `top`; returns the band's bottom.
float drawSectionHeader(const char* label, float x, float w, float top);

// A 26-px row background with a line along its top edge.
void drawRowBand(float x, float y, float w);

// A reference to one of a panel's ports, which may be absent.
struct PanelPortRef {
    uint8_t index = 0;
    bool present = false;
};

// The dot that shows whether a port is visible: accent when it is.
void drawToggleDot(float x, float w, float y, std::span<const GUIPort> ports, PanelPortRef port);

}  // namespace vt
