#pragma once
// The lists behind the sidebar's library tabs: one cached, sorted listing per
// tab folder ("data/samples", "data/saves", "data/subpatches"), folders opened
// in place, and the results of the filter's recursive search. Folders are
// read relative to the working directory.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_state.h"

namespace vt {

enum BrowserEntryKind : uint8_t {
    KindFolder = 0, KindNode = 1, KindWav = 2, KindSf2 = 3, KindPatch = 4, KindSubpatch = 5, KindOther = 6
};

// The kind of a file by the end of its name, case-sensitive.
BrowserEntryKind browserFileKind(std::string_view name);
// A name as the sidebar shows it: control bytes and bytes that are not
// valid UTF-8 become "?".
std::string displayFileName(std::string_view name);
// Folders first, then names compared with ASCII letters folded; stable.
void sortBrowserEntries(std::span<BrowserEntry> entries);
// "<dir>/<name>".
std::string joinPath(std::string_view dir, std::string_view name);

// The folder a library tab lists; empty for the nodes tab.
const char* browserFolder(SidebarTab tab);
// Lists the tab's folder unless its list is loaded (or the folder was
// missing within the refresh period).
void browserScanDirectory(EditorState& e, SidebarTab tab);
// Forgets every tab's listing (and the folders opened in it): the next
// request reads the folders again.
void dropFileListCaches(EditorState& e);
// Rebuilds the filter's results for the current tab and text; scrolls to
// the top.
void refreshFileBrowser(EditorState& e);
// Clears the filter's results.
void clearFilterResults(EditorState& e);
// Every refresh period while the sidebar is open, the folders that were
// missing are tried again.
void advanceFileListTimer(EditorState& e, float seconds);

// The list the current library tab shows: the search results while the
// filter is in effect, else the tab's listing (read first if it is not).
std::vector<BrowserEntry>& shownBrowserList(EditorState& e);

// Opens or closes the folder at `index` of the current tab's list; an error
// of listing an opened folder is returned and leaves it open and empty.
Error toggleBrowserFolder(EditorState& e, size_t index);

// Nesting below which the search does not descend.
inline constexpr uint32_t kMaxSearchDepth = 16;

}  // namespace vt
