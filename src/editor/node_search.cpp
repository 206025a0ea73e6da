/*
 * The add-node search popup. Opening it records the mouse's world and window positions and rescans
 * the library tab. Each change to the query rebuilds a list of up to 50 results, and activating
 * one adds the selected entry at the cell where the popup opened. Results hold only an index into
 * the type list, the plugin registry or the library listing, and that index is looked up again
 * when the row is named, drawn or activated. Hit testing and drawing both take their geometry from
 * nodeSearchBox, so rows sit at 22-pixel steps from 40 below the box's top in both.
 */
#include "editor/node_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/file_browser.h"
#include "editor/node_placement.h"
#include "editor/subpatch_files.h"
#include "engine/log.h"
#include "nodes/common/plugin_registry.h"
#include "render/glyph_cache.h"
#include "render/icons.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr uint32_t kLayer = 5;  // layer 110
// add refuses entries past this, so with a long query node types fill the list before plugins, and
// plugins before library files.
constexpr size_t kMaxResults = 50;
constexpr size_t kVisibleRows = 10;
constexpr Rgba8 kPopup{45, 43, 42, 255};
constexpr Rgba8 kLine{80, 73, 69, 255};
constexpr Rgba8 kText{235, 219, 178, 255};
constexpr Rgba8 kAccent{254, 128, 25, 255};
constexpr Rgba8 kDim{102, 92, 84, 255};
// The query's room: from its start to the divider's end, less the caret
// (1.5 wide, 1 behind the text).
constexpr float kQueryRoom = 330 - 30 - 2.5f;

// Listed first on an empty query. The loop that follows skips them, so none of them appears twice.
constexpr NodeType kFavourites[] = {NodeType::Attenuator,  NodeType::Attenuverter, NodeType::PortalIn,
                                    NodeType::PortalOut,   NodeType::GlobalPitch,  NodeType::GlobalClock,
                                    NodeType::GlobalClockReset, NodeType::Pack4,   NodeType::Unpack4};

// The category tag of a type: the first of these mask bits it has.
struct Tag {
    uint8_t bit;
    const char* name;
};
// Order matters, because typeTag takes the first listed bit a type has: a type with both bit 0 and
// bit 18 is tagged "Audio", not "Effect".
constexpr Tag kTags[] = {
    {0, "Audio"},   {18, "Effect"},     {29, "Filter"},  {20, "Oscillator"}, {21, "Envelope"}, {23, "LFO"},
    {22, "Sequencer"}, {17, "Clock"},   {1, "Control"},  {2, "Gate"},        {3, "Integer"},   {4, "Note"},
    {5, "List"},    {9, "Logic"},       {10, "Math"},    {7, "Harmony"},     {8, "Random"},    {24, "Mixer"},
    {31, "Delay"},  {12, "Utility"},    {15, "Converter"}, {11, "MIDI"},     {28, "Sampler"},  {25, "Simulation"},
    {27, "Display"}, {16, "Portal"},    {14, "Subpatch"}, {26, "Global"},    {34, "Legacy"},
};

const char* typeTag(NodeType t) {
    const uint64_t mask = getNodeTypeInfo(t).categories;
    for (const Tag& tag : kTags)
        if (mask & (1ull << tag.bit)) return tag.name;
    // No listed bit set: the row is drawn without a tag.
    return "";
}

// Lower-cases into `out` the first 256 bytes of `s`.
std::string_view lowered(std::string_view s, char (&out)[256]) {
    // Only ASCII A-Z is lowered, and text past 256 bytes is dropped, so a match that starts beyond
    // it is not found.
    const size_t n = std::min<size_t>(s.size(), sizeof out);
    for (size_t i = 0; i < n; ++i) out[i] = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] + 32) : s[i];
    return {out, n};
}

// Case-insensitive substring test. The query must already be lowered, as nodeSearchUpdate does.
bool holds(std::string_view name, std::string_view query) {
    char buf[256];
    return lowered(name, buf).find(query) != std::string_view::npos;
}

// A library file's name without ".patch" or ".json".
std::string_view libraryName(const BrowserEntry& b) {
    std::string_view n = b.name;
    if (n.ends_with(".patch")) n.remove_suffix(6);
    else if (n.ends_with(".json")) n.remove_suffix(5);
    return n;
}

const std::vector<BrowserEntry>& library(const EditorState& e) {
    return e.files.tabs[static_cast<size_t>(SidebarTab::Subpatches)];
}

bool add(NodeSearch& s, SearchResult r) {
    if (s.count >= kMaxResults) return false;
    s.results[s.count++] = r;
    return true;
}

std::string_view pluginName(uint64_t slot) {
    const PluginRegistry& reg = pluginRegistry();
    if (slot >= reg.count || slot >= kMaxPlugins) return "Unknown Plugin";
    const PluginRegistryEntry& p = reg.entries[slot];
    if (!p.in_use || !p.descriptor || !p.descriptor->name) return "Unknown Plugin";
    return p.descriptor->name;
}

// Only the length is reset; openNodeSearch clears the buffer itself.
void close(NodeSearch& s) {
    s.open = false;
    s.query_len = 0;
}

// Row r of the visible rows under the pointer, if any.
std::optional<uint64_t> rowUnderPointer(const EditorState& e) {
    const SearchBox b = nodeSearchBox(e);
    // Turns the mouse y into the box's top-down coordinates.
    const float x = ui_input.mouse_x, y = static_cast<float>(window_height) - ui_input.mouse_y;
    if (x < b.left || x > b.left + b.width) return std::nullopt;
    const uint64_t rows = std::min<uint64_t>(e.search.count, kVisibleRows);
    for (uint64_t r = 0; r < rows; ++r) {
        // Row 2, for example, spans top+84 to top+106. A y on a shared edge goes to the earlier
        // row.
        const float top = b.top + 40 + 22 * static_cast<float>(r);
        if (y >= top && y <= top + 22) return r;
    }
    return std::nullopt;
}

void text(std::string_view t, float x, float y, uint32_t size, Rgba8 c) {
    if (!t.empty()) pushTextCommand(t.data(), t.size(), std::round(x), std::round(y), size, 0, c, kLayer);
}

}  // namespace

void closeNodeSearch(EditorState& e) { close(e.search); }

void logSearchCreateError(Error err) { logError("Failed to create node from search: error.%s", errorName(err)); }
void logLibraryLoadError(Error err) { logError("Failed to load library subpatch: error.%s", errorName(err)); }

void openNodeSearch(EditorState& e) {
    NodeSearch& s = e.search;
    s.open = true;
    // Zeroed so the query stays NUL-terminated as typing appends to it.
    std::memset(s.query, 0, sizeof s.query);
    s.query_len = 0;
    s.selected = 0;
    s.scroll = 0;
    s.canvas_x = ui_input.mouse_world_x;
    s.canvas_y = ui_input.mouse_world_y;
    s.anchor_x = ui_input.mouse_x;
    s.anchor_y = ui_input.mouse_y;
    // Rescanned so that Library results list the files as they are now.
    browserScanDirectory(e, SidebarTab::Subpatches);
    nodeSearchUpdate(e);
}

void nodeSearchUpdate(EditorState& e) {
    NodeSearch& s = e.search;
    s.count = 0;
    char qbuf[256];
    const std::string_view query = lowered({s.query, s.query_len}, qbuf);
    const PluginRegistry& reg = pluginRegistry();
    if (query.empty()) {
        for (NodeType t : kFavourites) add(s, {static_cast<uint64_t>(t), SearchResultKind::NodeType});
        // Type 0 is skipped. The loop stops once the list holds 50.
        for (uint16_t t = 1; t < kNodeTypeCount && s.count < kMaxResults; ++t) {
            if (std::find(std::begin(kFavourites), std::end(kFavourites), NodeType(t)) != std::end(kFavourites))
                continue;
            add(s, {t, SearchResultKind::NodeType});
        }
    } else {
        // No early stop here: add simply refuses entries once the list is full.
        for (uint16_t t = 1; t < kNodeTypeCount; ++t)
            if (holds(nodeDisplayName(NodeType(t)), query)) add(s, {t, SearchResultKind::NodeType});
        for (uint16_t i = 0; i < reg.count && i < kMaxPlugins; ++i) {
            const PluginRegistryEntry& p = reg.entries[i];
            if (p.in_use && p.descriptor && p.descriptor->name && holds(p.descriptor->name, query))
                add(s, {i, SearchResultKind::Plugin});
        }
        const auto& lib = library(e);
        for (size_t i = 0; i < lib.size(); ++i)
            if (lib[i].kind != KindFolder && holds(libraryName(lib[i]), query))
                add(s, {i, SearchResultKind::Library});
    }
    // With no results the selection is left as it was; callers check count before activating.
    if (s.count > 0 && s.selected >= s.count) s.selected = s.count - 1;
}

void nodeSearchActivate(EditorState& e) {
    NodeSearch& s = e.search;
    // Assumes selected < count, which both callers check first.
    const SearchResult r = s.results[s.selected];
    // Uses the world position where the popup opened, not the current mouse; a world x of 123.4,
    // for example, gives cell 12.
    const int32_t gx = worldToCell(s.canvas_x), gy = worldToCell(s.canvas_y);
    switch (r.kind) {
    case SearchResultKind::NodeType: {
        // Node types go through the edit history, applied and then pushed, so undo can remove
        // them. Without history nothing is added, but the popup still closes.
        if (!editHistory().initialised) {
            logSearchCreateError(Error::NotInitialized);
            break;
        }
        EditorAction a = EditorAction::addNode(gx, gy, NodeType(r.value), 0, e.current_subpatch);
        if (Error err = applyAction(a); !ok(err)) {
            logSearchCreateError(err);
            break;
        }
        if (Error err = undoPush(std::move(a)); !ok(err)) logSearchCreateError(err);
        break;
    }
    case SearchResultKind::Plugin: {
        // Checks the ring for room before taking an id, so a full ring costs no id. The box is
        // built later, when the engine's reply reaches placePendingNode.
        Graph& g = *e.graph;
        if (!commandRingHasRoom(g, 1)) break;
        auto id = takeNodeId(g);
        if (!id) break;
        const GraphCommand cmd = GraphCommand::addPluginNode(*id, static_cast<uint16_t>(r.value));
        if (!ok(sendGraphCommands(g, &cmd, 1))) break;
        try {
            e.pending_placements.push_back(
                {gx, gy, *id, NodeType::PluginNode, e.current_subpatch, static_cast<uint16_t>(r.value), true});
        } catch (const std::bad_alloc&) {
        }
        break;
    }
    case SearchResultKind::Library: {
        const auto& lib = library(e);
        if (r.value < lib.size()) {
            const std::string path = lib[r.value].path;
            if (Error err = loadSubpatchFile(e, path); !ok(err)) logLibraryLoadError(err);
        }
        break;
    }
    }
    // Reached on success and on every failure alike.
    close(s);
}

namespace {

void moveSelection(NodeSearch& s, bool down) {
    if (s.count == 0) return;
    // Wraps from last to first and back. The scroll then follows so the selection stays inside the
    // ten visible rows; selecting 12 with scroll 0, for example, gives scroll 3.
    s.selected = down ? (s.selected + 1) % s.count : (s.selected == 0 ? s.count - 1 : s.selected - 1);
    if (s.selected < s.scroll) s.scroll = s.selected;
    if (s.selected >= s.scroll + kVisibleRows) s.scroll = s.selected - (kVisibleRows - 1);
}

}  // namespace

void nodeSearchInput(EditorState& e) {
    NodeSearch& s = e.search;
    // What was typed, in its order: a query typed with its corrections faster
    // than frames come is the query typed, and Return picks from its results.
    bool changed = false;
    // Rebuilds only when the query changed since the last rebuild, so several typed characters
    // cost one rebuild.
    auto update = [&] {
        if (changed) nodeSearchUpdate(e);
        changed = false;
    };
    bool escape = false;
    Typed t{};
    while (!escape && popTyped(&t)) {
        switch (t.key) {
        case 0:
            // Printable ASCII only, and one byte is always kept for the terminating zero.
            if (t.codepoint < 32 || t.codepoint > 126 || s.query_len >= sizeof s.query - 1) break;
            s.query[s.query_len++] = static_cast<char>(t.codepoint);
            // An edit makes a new list, so the selection goes back to its top.
            s.selected = s.scroll = 0;
            changed = true;
            break;
        case kKeyBackspace:
            if (s.query_len == 0) break;
            s.query[--s.query_len] = 0;
            s.selected = s.scroll = 0;
            changed = true;
            break;
        case kKeyDown:
        case kKeyUp:
            update();
            moveSelection(s, t.key == kKeyDown);
            break;
        case kKeyEnter:
            update();
            if (s.count > 0 && s.selected < s.count) {
                nodeSearchActivate(e);
                // Returns at once: keys still queued, the wheel and the click are left for later.
                return;
            }
            break;
        // Ends the loop; keys queued after Escape stay unread.
        case kKeyEscape: escape = true; break;
        default: break;
        }
    }
    update();
    if (escape) close(s);
    if (!escape && e.wheel != 0) {
        if (e.wheel < 0 && s.scroll > 0) --s.scroll;
        // Scroll runs from 0 to count-10; 14 results, for example, allow scroll 0 to 4. The wheel
        // is consumed only while the popup stays open.
        if (e.wheel > 0 && s.count > kVisibleRows && s.scroll + 1 <= s.count - kVisibleRows) ++s.scroll;
        e.wheel = 0;
    }
    if (!s.open) return;
    const auto row = rowUnderPointer(e);
    // Hovering a row moves the selection every frame, so the pointer overrides arrow keys while it
    // rests on a row.
    if (row && s.scroll + *row < s.count) s.selected = s.scroll + *row;
    if (!ui_input.click) return;
    const SearchBox b = nodeSearchBox(e);
    const float x = ui_input.mouse_x, y = static_cast<float>(window_height) - ui_input.mouse_y;
    // A click outside the box closes it; a click inside but on no row does nothing.
    if (x < b.left || x > b.left + b.width || y < b.top || y > b.top + b.height) {
        close(s);
    } else if (row && s.scroll + *row < s.count) {
        s.selected = s.scroll + *row;
        nodeSearchActivate(e);
    }
}

SearchBox nodeSearchBox(const EditorState& e) {
    const NodeSearch& s = e.search;
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    // 46 pixels for the query strip plus 22 per visible row; 3 results, for example, give 112.
    const float h = 22 * static_cast<float>(std::min<uint64_t>(s.count, kVisibleRows)) + 46;
    // The 340-wide box is centred 170 left of the anchor and clamped to stay 4 pixels inside both
    // window edges.
    const float left = std::max(4.0f, std::min(s.anchor_x - 170, W - 344));
    // Works bottom-up like the anchor, hanging the box below a point 14 above the pointer. With H
    // 800, anchor 400 and h 112, bottom is 302 and the returned top is 386.
    const float bottom = std::max(4.0f, std::min(s.anchor_y + 14, H - 4) - h);
    return {left, H - (bottom + h), 340, h};
}

std::string_view searchResultName(const EditorState& e, const SearchResult& r) {
    switch (r.kind) {
    case SearchResultKind::NodeType: return nodeDisplayName(NodeType(r.value));
    case SearchResultKind::Plugin: return pluginName(r.value);
    case SearchResultKind::Library: {
        const auto& lib = library(e);
        return r.value < lib.size() ? libraryName(lib[r.value]) : std::string_view("???");
    }
    }
    return "";
}

void drawNodeSearch(const EditorState& e) {
    const NodeSearch& s = e.search;
    if (!s.open) return;
    const SearchBox b = nodeSearchBox(e);
    const float l = b.left, t = b.top;
    pushFilledRoundRect(l, t, b.width, b.height, 8, kPopup, kLayer);
    pushRoundRectOutline(l, t, b.width, b.height, 8, 1, kLine, kLayer);
    text(kIconSearch.utf8(), l + 10, t + 10.9f, 14, kAccent);
    // A query wider than its room is cut to it; the caret, behind the
    // query, then stands at the cut's end, as in the other fields.
    const std::string_view query = fittingPrefix({s.query, s.query_len}, 13, kQueryRoom);
    if (query.empty()) text("Search nodes...", l + 30, t + 11.55f, 13, kDim);
    else text(query, l + 30, t + 11.55f, 13, kText);
    // With an empty query the caret stands at the placeholder's start, not after its text.
    const float caret = query.empty() ? l + 30 : l + 30 + measure(query, 13).width + 1;
    pushFilledRect(caret, t + 13.5f, 1.5f, 13, kAccent, kLayer);
    pushVisibleLine(l + 10, t + 36, l + 330, t + 36, 1, kLine, kLayer);
    const uint64_t rows = std::min<uint64_t>(s.count, kVisibleRows);
    for (uint64_t r = 0; r < rows && s.scroll + r < s.count; ++r) {
        const uint64_t index = s.scroll + r;
        const float fr = static_cast<float>(r);
        const bool selected = index == s.selected;
        // The selected row gets a dot, and its name is indented 6 pixels further.
        if (selected) pushFilledCircle(l + 10, t + 51 + 22 * fr, 3, kAccent, kLayer);
        const SearchResult& res = s.results[index];
        const char* tag = res.kind == SearchResultKind::Plugin    ? "Plugin"
                          : res.kind == SearchResultKind::Library ? "Library"
                                                                  : typeTag(NodeType(res.value));
        // The tag is right-aligned to end 14 pixels inside the box.
        const float tag_x = l + 326 - measure(tag, 10).width, name_x = selected ? l + 20 : l + 14;
        // A name too long for the row is cut clear of its tag.
        text(fittingPrefix(searchResultName(e, res), 13, tag_x - 8 - name_x), name_x, t + 42.55f + 22 * fr, 13,
             kText);
        if (*tag) text(tag, tag_x, t + 44.5f + 22 * fr, 10, kDim);
    }
}

}  // namespace vt
