#pragma once
// The sidebar along the window's left edge, between the top bar and the path
// bar: the tab row, the filter field, the node palette with the description
// footer of the node type under the pointer, scrolling, resizing by its right
// edge and collapsing to a 35-pixel strip. The library tabs (samples, saves,
// subpatches) show the lists of editor/file_browser.h; the samples tab's
// footer is the sample preview's player.
//
// Positions here are window pixels with y down from the top edge (W, H the
// window size, Ws the sidebar width); the pointer's UI y (up from the bottom)
// is turned into that first.
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/editor_state.h"

namespace vt {

// The widths the sidebar's right edge can be dragged between.
inline constexpr float kSidebarMinWidth = 200, kSidebarMaxWidth = 500;
// The filter field: this far in from either side of the sidebar, between
// these rows.
inline constexpr float kFilterInset = 6, kFilterTop = 76, kFilterBottom = 100;

// One row of the palette list, in display order.
struct PaletteRow {
    enum class Kind : uint8_t { Category, PluginGroup, NodeType, Plugin };
    Kind kind = Kind::Category;
    uint8_t category = 0;             // palette table index (Category and NodeType rows)
    NodeType type = NodeType::Empty;  // NodeType rows
    uint16_t plugin = 0;              // registry slot (Plugin rows)
    bool operator==(const PaletteRow&) const = default;
};

// The nodes tab's rows as they are shown now: headers with the types of the
// open categories and the plugin group, or, while the filter is in effect,
// one row per matching type (per category holding it) and plugin.
std::vector<PaletteRow> paletteRows(const EditorState& e);

// The filter narrows the lists: it is active and its text is not empty.
bool filterInEffect(const EditorState& e);
// Whether `name` holds `filter` as one run of bytes, ASCII case folded; only
// the first 256 bytes of each count. An empty filter matches every name.
bool matchesFilter(std::string_view name, std::string_view filter);

// Pixels between the list's bottom and the window's bottom on a tab: the
// nodes tab keeps room for its footer.
float sidebarListMargin(SidebarTab tab);

// The frame's sidebar step, before the click: the resize handle, expanding
// the collapsed strip, the filter losing its focus to a press elsewhere, the
// wheel over the sidebar and the filter's keys and typed characters.
void sidebarInput(EditorState& e);

// A left click not yet taken, left of the sidebar's edge, at UI (x, ui_y):
// tabs, the filter field, category headers, node and plugin rows (which
// start a placement), the preview button, and library rows (a folder opens
// or closes, a file is opened). Returns the error of adding a node, opening
// a folder or opening a file.
Error sidebarClick(EditorState& e, float x, float ui_y);
// "error: Error handling sidebar click: error.<name>".
void logSidebarClickError(Error err);

// What panelsFrame pushes, in its order: the frame with the canvas stage, the
// list (clipped to sidebarListClip, in a batch of its own), then the footer.
// The list pass records the node type under the pointer for the footer.
void drawSidebarFrame(const EditorState& e);
void drawSidebarList(EditorState& e);
void drawSidebarFooter(const EditorState& e);

// The list area as an OpenGL scissor rectangle (origin at the window's
// bottom-left).
struct ScissorRect {
    int32_t x, y, width, height;
    bool operator==(const ScissorRect&) const = default;
};
ScissorRect sidebarListClip(const EditorState& e);

}  // namespace vt
