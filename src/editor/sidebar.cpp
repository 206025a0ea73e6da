#include "editor/sidebar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "editor/browser_open.h"
#include "editor/file_browser.h"
#include "editor/node_placement.h"
#include "editor/palette.h"
#include "engine/log.h"
#include "engine/sample_preview.h"
#include "nodes/common/plugin_registry.h"
#include "render/glyph_cache.h"
#include "render/icons.h"
#include "render/text_edit.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

constexpr uint32_t kLayer = 10;  // layer 210, over the canvas and its bars
constexpr Rgba8 kPanel = palette::kDark;
constexpr Rgba8 kLine = palette::kBorder;
constexpr Rgba8 kText = palette::kText;
constexpr Rgba8 kAccent = palette::kAccent;
constexpr Rgba8 kDim{102, 92, 84, 255};

// The bands, from the top of the window.
constexpr float kTop = 35;        // below the top bar
constexpr float kTabBottom = 70;  // the tab row ends, the search band begins
constexpr float kListTop = 112;   // where the list area begins
constexpr float kRowsTop = 110;   // top of row 0 with the list unscrolled
constexpr float kRow = 22;
constexpr float kStrip = 35;      // the collapsed strip, and the path bar's height
constexpr float kFooter = 115;    // nodes tab: the footer's top above the bottom edge

// The tab cells left to right, with their icons.
constexpr SidebarTab kTabCells[4] = {SidebarTab::Nodes, SidebarTab::Samples, SidebarTab::Subpatches,
                                     SidebarTab::Saves};
constexpr const Icon* kTabIcons[4] = {&kIconNodeType, &kIconSample, &kIconSubpatch, &kIconPatch};

// Names of the category bits as the footer lists them.
constexpr const char* kCategoryNames[35] = {
    "Audio",       "Control", "Gate",     "Integer",    "Note",       "List",        "Pitch",
    "Harmony",     "Random",  "Logic",    "Math",       "MIDI",       "Utility",     "UserControl",
    "Subpatch",    "Converter", "Portal", "Clock",      "AudioEffect", "Compression", "Oscillator",
    "Envelope",    "Sequencer", "LFO",    "Mixer",      "Simulation", "Global",      "Display",
    "Sampler",     "Filter",  "EQ",       "Delay",      "Stereo",     "Modulation",  "Legacy",
};

float windowW() { return static_cast<float>(window_width); }
float windowH() { return static_cast<float>(window_height); }
// The pointer in window pixels, y down.
float pointerX() { return ui_input.mouse_x; }
float pointerY() { return windowH() - ui_input.mouse_y; }

std::string_view filterText(const SidebarState& s) { return {s.filter, strnlen(s.filter, sizeof(s.filter))}; }

bool inFilterField(const EditorState& e, float x, float y) {
    return x >= kFilterInset && x <= e.sidebar_width - kFilterInset && y >= kFilterTop && y <= kFilterBottom;
}

// The samples tab's play/pause button in the player footer.
bool inPreviewButton(const EditorState& e, float x, float y) {
    (void)e;
    return x >= 6 && x <= 26 && y >= windowH() - 72 && y <= windowH() - 37;
}

std::string_view pluginName(const PluginRegistryEntry& p) { return pluginDisplayName(*p.descriptor); }

// Calls fn(row) for every row of the nodes tab in display order until it
// returns false. Nothing is stored: the rows follow the open flags and the
// filter as they are now.
template <class Fn>
void forEachPaletteRow(const EditorState& e, Fn&& fn) {
    const SidebarState& s = e.sidebar;
    const PaletteLists& lists = paletteLists();
    const size_t categories = std::min(paletteCategories().size(), kPaletteCategoryCount);
    const bool filtered = filterInEffect(e);
    const std::string_view filter = filterText(s);
    for (size_t c = 0; c < categories; ++c) {
        if (lists[c].empty()) continue;
        const auto index = static_cast<uint8_t>(c);
        if (!filtered) {
            if (!fn(PaletteRow{PaletteRow::Kind::Category, index})) return;
            if (!s.category_open[c]) continue;
        }
        for (NodeType t : lists[c]) {
            if (filtered && !matchesFilter(nodeDisplayName(t), filter)) continue;
            if (!fn(PaletteRow{PaletteRow::Kind::NodeType, index, t})) return;
        }
    }
    const PluginRegistry& reg = pluginRegistry();
    if (reg.count == 0) return;
    if (!filtered) {
        if (!fn(PaletteRow{PaletteRow::Kind::PluginGroup})) return;
        if (!s.plugin_group_open) return;
    }
    for (uint16_t i = 0; i < reg.count && i < kMaxPlugins; ++i) {
        const PluginRegistryEntry& p = reg.entries[i];
        if (!p.in_use || !p.descriptor) continue;
        if (filtered && !matchesFilter(pluginName(p), filter)) continue;
        if (!fn(PaletteRow{PaletteRow::Kind::Plugin, 0, NodeType::Empty, i})) return;
    }
}

std::optional<PaletteRow> paletteRowAt(const EditorState& e, size_t k) {
    std::optional<PaletteRow> found;
    size_t i = 0;
    forEachPaletteRow(e, [&](const PaletteRow& r) {
        if (i++ != k) return true;
        found = r;
        return false;
    });
    return found;
}

// The index of the list row under (x, y): inside the list area only; on a
// boundary between two rows the upper one.
std::optional<size_t> rowIndexAt(const EditorState& e, float x, float y) {
    if (x < 0 || x > e.sidebar_width || y < kListTop || y > windowH() - sidebarListMargin(e.sidebar.tab))
        return std::nullopt;
    const float d = y - kRowsTop + e.sidebar.scroll;  // > 0 inside the list area
    return static_cast<size_t>(std::max(std::ceil(d / kRow) - 1.0f, 0.0f));
}

// A text at its rounded top-left corner, skipped when wholly off the window.
void text(std::string_view t, float x, float y, uint32_t size, Rgba8 color) {
    const float X = std::round(x), Y = std::round(y), s = static_cast<float>(size);
    if (t.empty() || X > windowW() || Y > windowH() || Y + 1.5f * s < 0 ||
        X + static_cast<float>(t.size()) * s * 0.6f < 0)
        return;
    pushTextCommand(t.data(), t.size(), X, Y, size, 0, color, kLayer);
}
void icon(const Icon& glyph, float x, float y, uint32_t size, Rgba8 color) {
    text(glyph.utf8(), x, y, size, color);
}
void rect(float x0, float y0, float x1, float y1, Rgba8 color) {
    if (!offWindow(x0, y0, x1 - x0, y1 - y0)) pushFilledRect(x0, y0, x1 - x0, y1 - y0, color, kLayer);
}
void line(float x1, float y1, float x2, float y2) { pushVisibleLine(x1, y1, x2, y2, 1, kLine, kLayer); }

// One row of the unfiltered palette whose top is at `top`; a row under the
// pointer gets the accent dot and moves its icon and label right.
void drawPaletteRow(const EditorState& e, const PaletteRow& r, float top, bool under) {
    const float y = top + 0.9f;
    const float shift = under ? 12.0f : 0.0f;
    switch (r.kind) {
    case PaletteRow::Kind::Category:
    case PaletteRow::Kind::PluginGroup: {
        const bool category = r.kind == PaletteRow::Kind::Category;
        const bool open = category ? e.sidebar.category_open[r.category] : e.sidebar.plugin_group_open;
        if (under) pushFilledCircle(12, top + 11, 3, kAccent, kLayer);
        icon(open ? kIconFolderOpen : kIconFolderClosed, 8 + shift, y, 14, kText);
        text(category ? paletteCategories()[r.category].name : "Plugins", 24 + shift, y, 14, kText);
        return;
    }
    case PaletteRow::Kind::NodeType:
    case PaletteRow::Kind::Plugin: {
        const bool plugin = r.kind == PaletteRow::Kind::Plugin;
        if (under) pushFilledCircle(32, top + 11, 3, kAccent, kLayer);
        icon(plugin ? kIconPlugin : kIconNodeType, 28 + shift, y, 14, plugin ? kAccent : kText);
        text(plugin ? pluginName(pluginRegistry().entries[r.plugin]) : nodeDisplayName(r.type), 44 + shift, y, 14,
             kText);
        return;
    }
    }
}

// A row of the filtered palette: the toolkit's icon row, bottom edge in UI y.
void drawFilteredRow(const EditorState& e, const PaletteRow& r, float top) {
    const char* label = r.kind == PaletteRow::Kind::Plugin ? pluginName(pluginRegistry().entries[r.plugin]).data()
                                                           : nodeDisplayName(r.type).data();
    drawIconLabel(label, windowH() - (top + kRow), e.sidebar_width);
}

// The description in lines no wider than `width` at size 12, broken at the
// last space before the overflow; a word without an earlier space on its
// line is not broken.
template <class Emit>
void wrapDescription(std::string_view d, float width, Emit&& emit) {
    constexpr size_t kNone = std::string_view::npos;
    size_t start = 0, space = kNone;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] == ' ') space = i;
        if (space == kNone || space <= start) continue;
        if (measureText(d.data() + start, i + 1 - start, 12).width <= width) continue;
        emit(d.substr(start, space - start));
        start = space + 1;
        space = kNone;
    }
    emit(d.substr(start));
}

// The names of a category mask's bits, in bit order, joined by ", "; a name
// that would pass 256 bytes is left out.
std::string_view categoryList(uint64_t mask, std::span<char, 256> out) {
    size_t n = 0;
    for (size_t bit = 0; bit < std::size(kCategoryNames); ++bit) {
        if (!(mask & (1ull << bit))) continue;
        const std::string_view name = kCategoryNames[bit];
        const size_t sep = n ? 2 : 0;
        if (n + sep + name.size() > out.size()) continue;
        if (sep) std::memcpy(out.data() + n, ", ", 2);
        std::memcpy(out.data() + n + sep, name.data(), name.size());
        n += sep + name.size();
    }
    return {out.data(), n};
}

void selectTab(EditorState& e, float x) {
    SidebarState& s = e.sidebar;
    const float q = e.sidebar_width / 4;
    for (int k = 0; k < 4; ++k) {
        if (x < static_cast<float>(k) * q || x > static_cast<float>(k + 1) * q) continue;
        if (kTabCells[k] == s.tab) return;
        s.tab = kTabCells[k];
        std::memset(s.filter, 0, sizeof(s.filter));
        s.filter_cursor = 0;
        s.filter_active = false;
        s.filter_focused = false;
        s.scroll = 0;
        clearFilterResults(e);
        return;
    }
}

void loseFilterFocus(SidebarState& s) {
    s.filter_focused = false;
    if (s.filter[0] == 0) s.filter_active = false;
}

// What was typed, in its order. Each key is taken (and so hidden from the
// rest of the frame) even where it changes nothing.
void editFilter(EditorState& e) {
    SidebarState& s = e.sidebar;
    uint64_t len = filterText(s).size();
    uint64_t& cursor = s.filter_cursor;
    cursor = std::min<uint64_t>(cursor, len);
    bool changed = false;
    Typed t{};
    while (s.filter_focused && popTyped(&t)) {
        if (t.key == kKeyEscape) {
            std::memset(s.filter, 0, sizeof(s.filter));
            len = 0;
            cursor = 0;
            s.filter_focused = false;
            s.filter_active = false;
            clearFilterResults(e);
            changed = false;
        } else if (t.key == kKeyEnter) {
            loseFilterFocus(s);
        } else if (const uint64_t before = len; applyEditKey(t.key, s.filter, len, cursor)) {
            s.filter[len] = 0;
            changed |= len != before;
        } else if (t.key == 0 && t.codepoint != 0) {
            if (t.codepoint >= 128 || len >= sizeof(s.filter) - 1) continue;
            insertTextByte(s.filter, len, cursor, static_cast<char>(t.codepoint));
            s.filter[len] = 0;
            s.filter_active = true;
            changed = true;
        } else if (t.key == 0) {
            break;  // a codepoint 0: the rest waits for the next frame
        }
    }
    // A new text shows its matches from the top.
    if (changed) refreshFileBrowser(e);
}

}  // namespace

bool filterInEffect(const EditorState& e) { return e.sidebar.filter_active && e.sidebar.filter[0] != 0; }

bool matchesFilter(std::string_view name, std::string_view filter) {
    name = name.substr(0, 256);
    filter = filter.substr(0, 256);
    if (filter.empty()) return true;
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return std::ranges::search(name, filter, {}, fold, fold).begin() != name.end();
}

std::vector<PaletteRow> paletteRows(const EditorState& e) {
    std::vector<PaletteRow> rows;
    forEachPaletteRow(e, [&](const PaletteRow& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

float sidebarListMargin(SidebarTab tab) {
    switch (tab) {
    case SidebarTab::Nodes: return kFooter;
    case SidebarTab::Samples: return 72;
    case SidebarTab::Saves:
    case SidebarTab::Subpatches: break;
    }
    return kStrip;
}

void sidebarInput(EditorState& e) {
    SidebarState& s = e.sidebar;
    const float H = windowH(), x = pointerX(), y = pointerY();
    float& width = e.sidebar_width;

    // The right edge drags the width; pulled below 100 the sidebar folds away.
    const bool on_edge = !e.sidebar_collapsed && x >= width - 6 && x <= width + 6 && y >= kTop && y <= H - kStrip;
    if (on_edge && ui_input.click) {
        takeClick();
        s.resizing = true;
        s.resize_press_x = x;
        s.resize_start_width = width;
    }
    if (s.resizing) {
        if (!ui_input.left_down) {
            s.resizing = false;
        } else if (const float w = s.resize_start_width + (x - s.resize_press_x); w < 100) {
            e.sidebar_collapsed = true;
            width = 280;
            s.resizing = false;
        } else {
            width = std::clamp(w, kSidebarMinWidth, kSidebarMaxWidth);
        }
    }

    if (e.sidebar_collapsed) {
        if (ui_input.click && x < kStrip && y <= H - kStrip) {
            takeClick();
            e.sidebar_collapsed = false;
        }
        return;
    }

    if (s.filter_focused && ui_input.click && !inFilterField(e, x, y)) loseFilterFocus(s);

    if (x < width && e.wheel != 0) {
        s.scroll = std::clamp(s.scroll + 60 * e.wheel, 0.0f, s.scroll_max);
        e.wheel = 0;
    }

    advanceFileListTimer(e, ui_input.frame_dt);
    if (s.filter_focused) editFilter(e);
}

Error sidebarClick(EditorState& e, float x, float ui_y) {
    SidebarState& s = e.sidebar;
    const float y = windowH() - ui_y;
    if (e.sidebar_collapsed || x > e.sidebar_width) return Error::None;
    if (y >= kTop && y <= kTabBottom) {
        // Left for the frame to swallow with every other press on the sidebar.
        selectTab(e, x);
        return Error::None;
    }
    if (inFilterField(e, x, y)) {
        s.filter_focused = true;
        s.filter_active = true;
        takeClick();
        return Error::None;
    }
    if (s.tab == SidebarTab::Samples && inPreviewButton(e, x, y)) {
        samplePreviewTogglePlaying(samplePreview());
        takeClick();
        return Error::None;
    }
    if (y < kListTop) return Error::None;
    if (const auto k = rowIndexAt(e, x, y); k && s.tab != SidebarTab::Nodes) {
        std::vector<BrowserEntry>& list = shownBrowserList(e);
        if (*k < list.size()) {
            if (list[*k].kind == KindFolder && !filterInEffect(e)) return toggleBrowserFolder(e, *k);
            // A copy: opening a patch may drop the lists.
            const BrowserEntry entry = list[*k];
            return openBrowserEntry(e, entry);
        }
    } else if (k) {
        if (const auto row = paletteRowAt(e, *k)) {
            switch (row->kind) {
            case PaletteRow::Kind::Category:
                s.category_open[row->category] = !s.category_open[row->category];
                takeClick();
                return Error::None;
            case PaletteRow::Kind::PluginGroup:
                s.plugin_group_open = !s.plugin_group_open;
                takeClick();
                return Error::None;
            case PaletteRow::Kind::NodeType: return addNodeFromSidebar(e, row->type);
            case PaletteRow::Kind::Plugin: return addPluginNodeFromSidebar(e, row->plugin);
            }
        }
    }
    loseFilterFocus(s);
    return Error::None;
}

void logSidebarClickError(Error err) { logError("Error handling sidebar click: error.%s", errorName(err)); }

void drawSidebarFrame(const EditorState& e) {
    const SidebarState& s = e.sidebar;
    const float H = windowH();
    if (e.sidebar_collapsed) {
        rect(0, kTop, kStrip, H - kStrip, kPanel);
        line(kStrip, H - kStrip, kStrip, kTop);
        icon(kIconExpand, 3, H / 2 - 16.1f, 14, kText);
        return;
    }
    const float w = e.sidebar_width;
    rect(0, kTop, w, H - kStrip, kPanel);
    line(w, H - kStrip, w, kTop);
    rect(0, kTop, w, kTabBottom, kPanel);
    line(0, kTabBottom, w, kTabBottom);
    const float cell = w / 4;
    for (int k = 0; k < 4; ++k)
        icon(*kTabIcons[k], static_cast<float>(k) * cell + (cell - 20) / 2, 40, 20,
             kTabCells[k] == s.tab ? kAccent : kText);
    icon(kIconSearch, 8, 80, 14, s.filter_focused ? kAccent : kText);
    if (s.filter[0] != 0) {
        // A filter wider than its field is cut to it.
        text(fittingPrefix(filterText(s), 14, w - kFilterInset - 28), 28, 80, 14, kText);
    } else if (!s.filter_focused) {
        text("Search...", 28, 80, 14, kText);
    }
}

void drawSidebarList(EditorState& e) {
    SidebarState& s = e.sidebar;
    s.hovered = false;
    if (e.sidebar_collapsed) return;
    const float H = windowH();
    s.scroll_max = std::max(0.0f, 2 * (H - 132));
    if (s.tab != SidebarTab::Nodes) {
        SidebarView view{.width = e.sidebar_width, .scroll = s.scroll, .scroll_limit = s.scroll_max};
        const std::vector<BrowserEntry>& list = shownBrowserList(e);
        drawBrowserList(list, H - 132, H - 132, view);
        // A long folder scrolls to its last row, however many rows it holds.
        const float rows_below = kRow * static_cast<float>(list.size()) - (H - kListTop - sidebarListMargin(s.tab));
        s.scroll_max = std::max(view.scroll_limit, rows_below);
        return;
    }
    const std::optional<size_t> under = rowIndexAt(e, pointerX(), pointerY());
    const bool filtered = filterInEffect(e);
    size_t k = 0;
    forEachPaletteRow(e, [&](const PaletteRow& r) {
        const float top = kRowsTop - s.scroll + kRow * static_cast<float>(k);
        // Every later row lies lower still.
        if (top > H) return false;
        const bool is_under = under == k;
        if (is_under && r.kind == PaletteRow::Kind::NodeType) {
            s.hovered_type = r.type;
            s.hovered = true;
        }
        if (top + kRow >= 0) filtered ? drawFilteredRow(e, r, top) : drawPaletteRow(e, r, top, is_under);
        ++k;
        return true;
    });
}

namespace {

// The samples tab's player: the play/pause glyph and the preview's progress.
void drawPreviewPlayer(const EditorState& e) {
    const float H = windowH(), w = e.sidebar_width;
    const SamplePreview& p = samplePreview();
    rect(0, H - 74, w - 1, H - kStrip, kPanel);
    const float x = pointerX(), y = pointerY();
    const bool over = x >= 6 && x <= 26 && y >= H - 64.5f && y <= H - 44.5f;
    // Written by the audio thread; one block late at worst.
    const bool playing = std::atomic_ref<const uint8_t>(p.playing).load(std::memory_order_relaxed) != 0;
    const uint64_t position = std::atomic_ref<const uint64_t>(p.position).load(std::memory_order_relaxed);
    icon(playing ? kIconPause : kIconPlay, 8, H - 62.6f, 14, over ? kAccent : kText);
    rect(32, H - 56.5f, 32 + (w - 44), H - 52.5f, kLine);
    if (p.length == 0) return;
    const float done = (w - 44) * std::min(static_cast<float>(position) / static_cast<float>(p.length), 1.0f);
    if (done > 0) rect(32, H - 56.5f, 32 + done, H - 52.5f, kAccent);
}

void drawNodeFooter(const EditorState& e);

// The dragged sample's file name beside the cursor.
void drawDragLabel(const EditorState& e) {
    const SampleDrag& d = e.sample_drag;
    if (!d.active) return;
    const std::string_view path(d.path, std::min<uint64_t>(d.path_len, sizeof d.path));
    const size_t slash = path.rfind('/');
    std::string name = displayFileName(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (path.empty()) name = "Sample";
    text(name, pointerX() + 15, pointerY() - 6.1f, 14, kText);
}

}  // namespace

void drawSidebarFooter(const EditorState& e) {
    if (e.sidebar_collapsed) return;
    if (e.sidebar.tab == SidebarTab::Samples) drawPreviewPlayer(e);
    if (e.sidebar.tab == SidebarTab::Nodes) drawNodeFooter(e);
    // Over the footers and the canvas.
    drawDragLabel(e);
}

namespace {

void drawNodeFooter(const EditorState& e) {
    const SidebarState& s = e.sidebar;
    const float H = windowH(), w = e.sidebar_width;
    rect(0, H - kFooter, w - 1, H - kStrip, kPanel);
    line(0, H - kFooter, w - 1, H - kFooter);
    if (!s.hovered) return;
    const NodeTypeInfo info = getNodeTypeInfo(s.hovered_type);
    text(info.name, 8, H - 113.1f, 14, kAccent);
    float y = H - 94.8f;
    wrapDescription(info.description ? info.description : "", w - 17, [&](std::string_view l) {
        text(l, 8, y, 12, kText);
        y += 14;
    });
    char buf[256];
    text(categoryList(info.categories & kCategoryMask, buf), 8, H - 51.65f, 11, kDim);
}

}  // namespace

ScissorRect sidebarListClip(const EditorState& e) {
    const float H = windowH(), b = sidebarListMargin(e.sidebar.tab);
    return {0, static_cast<int32_t>(b), static_cast<int32_t>(e.sidebar_width), static_cast<int32_t>(H - kListTop - b)};
}

}  // namespace vt
