#pragma once
// The records behind the sidebar's library tabs, the sample dragged from them
// and the add-node search popup; they live in the EditorState.
#include <cstdint>
#include <string>
#include <vector>

#include "render/widgets.h"

namespace vt {

// The cached listings of the library tabs (indexed by SidebarTab: 1 samples,
// 2 saves, 3 subpatches; 0 is unused) and the filter's search results.
// A folder a tab lists and when it was modified as it was read.
struct ListedFolder {
    std::string path;
    int64_t modified = 0;  // ns since the epoch
};

struct FileLists {
    std::vector<BrowserEntry> tabs[4];
    bool loaded[4] = {};
    // A folder that could not be listed is tried again only when the refresh
    // period has passed (or the lists are dropped), not in every frame.
    bool missing[4] = {};
    // Each tab's own folder first, then the folders open in it: a tab whose
    // folder changed since it was read is read again once the refresh period
    // has passed, with the same folders open.
    std::vector<ListedFolder> listed[4];
    std::vector<BrowserEntry> results;
    float refresh_timer = 0;  // seconds since the folders were last checked
};

// A WAV or SoundFont entry pressed in the sidebar: armed until the mouse has
// moved past the threshold with the button down, then dragged until release.
struct SampleDrag {
    bool active = false;
    char path[512] = {};  // not zero-terminated
    uint64_t path_len = 0;  // 0: nothing to drag
    float press_x = 0, press_y = 0;  // UI pixels, y up
    float threshold = 5.0f;
};

// The add-node popup.
enum class SearchResultKind : uint8_t { NodeType = 0, Plugin = 1, Library = 2 };
struct SearchResult {
    uint64_t value = 0;  // a NodeType, a plugin slot or an index into the subpatch library
    SearchResultKind kind = SearchResultKind::NodeType;
    bool operator==(const SearchResult&) const = default;
};
struct NodeSearch {
    bool open = false;
    char query[128] = {};
    uint64_t query_len = 0;
    uint64_t selected = 0;
    SearchResult results[50] = {};
    uint64_t count = 0;
    uint64_t scroll = 0;
    float canvas_x = 0, canvas_y = 0;  // world units: where the node goes
    float anchor_x = 0, anchor_y = 0;  // UI pixels, y up: where the popup is drawn
};

}  // namespace vt
