/*
 * Keeps the sidebar's Samples, Saves and Subpatches tabs as flat lists read from fixed folders. An
 * opened folder's items go in right below it, one depth deeper, and a typed filter swaps the list
 * for the results of a recursive search. Each tab's FileLists slots work together: loaded and
 * missing gate browserScanDirectory, and listed holds every folder that was read, with its time
 * and the root first. advanceFileListTimer checks those times every three seconds and rereads a
 * changed tab, reopening the folders that were open.
 */
#include "editor/file_browser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "editor/sidebar.h"
#include "engine/files.h"

namespace vt {

namespace {

constexpr float kRefreshPeriod = 3.0f;  // seconds between checks of the listed and the missing folders
constexpr uint32_t kResultDepth = 99;    // marks a search result: drawn without indent

// Masks the stored tab value to 0..3 so it always indexes the four per-tab arrays; Nodes gives 0,
// a slot the listings never fill.
size_t tabIndex(SidebarTab tab) { return static_cast<size_t>(tab) & 3; }

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Folds ASCII capitals only; the bytes of multibyte UTF-8 names pass unchanged, so by unsigned
// value they sort after every ASCII letter.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Folders first; then the names byte by byte with ASCII letters folded, a
// prefix before the longer name.
bool listedBefore(const BrowserEntry& a, const BrowserEntry& b) {
    const bool fa = a.kind == KindFolder, fb = b.kind == KindFolder;
    if (fa != fb) return fa;
    // Compares what follows the last '/'; with no slash rfind gives npos, and npos + 1 wraps to 0,
    // so the whole path counts. Example: "data/saves/Beat.patch" against
    // "data/saves/ambient.patch" compares 'b' with 'a', so ambient comes first.
    return std::lexicographical_compare(a.path.begin() + static_cast<std::ptrdiff_t>(a.path.rfind('/') + 1),
                                        a.path.end(),
                                        b.path.begin() + static_cast<std::ptrdiff_t>(b.path.rfind('/') + 1),
                                        b.path.end(), [](char x, char y) {
                                            return static_cast<unsigned char>(fold(x)) <
                                                   static_cast<unsigned char>(fold(y));
                                        });
}

// The shown name is made printable, while the kind and the path use the raw name, so a file shown
// with '?' still opens by its real path.
BrowserEntry makeEntry(std::string_view dir, const FolderItem& item, uint32_t depth) {
    BrowserEntry b;
    b.name = displayFileName(item.name);
    b.depth = depth;
    b.kind = item.is_folder ? KindFolder : browserFileKind(item.name);
    b.path = joinPath(dir, item.name);
    return b;
}

bool keptOnSamplesTab(uint8_t kind) { return kind == KindFolder || kind == KindWav || kind == KindSf2; }

// A folder's time as it is read; 0 when it cannot be had, which any later
// time differs from.
int64_t modifiedNow(const std::string& path) { return modificationTime(path).value_or(0); }

// Opens the folder at `index` of tab t's list: its items go in below it.
Error openFolder(FileLists& f, SidebarTab tab, size_t index) {
    // Path and depth are copied because the insert below can reallocate the list and leave
    // `folder` dangling. The time is read before the listing, so a change made during the listing
    // shows up later as a difference.
    std::vector<BrowserEntry>& list = f.tabs[tabIndex(tab)];
    BrowserEntry& folder = list[index];
    folder.expanded = true;
    const std::string path = folder.path;
    const uint32_t depth = folder.depth;
    const int64_t modified = modifiedNow(path);
    auto items = listFolder(path);
    if (!items) return items.error();
    try {
        std::vector<BrowserEntry> children;
        for (const FolderItem& item : *items) {
            BrowserEntry b = makeEntry(path, item, depth + 1);
            // Only the Samples tab filters here: it keeps folders, .wav and .sf2; the other tabs
            // show every item.
            if (tab == SidebarTab::Samples && !keptOnSamplesTab(b.kind)) continue;
            children.push_back(std::move(b));
        }
        sortBrowserEntries(children);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::make_move_iterator(children.begin()),
                    std::make_move_iterator(children.end()));
        // From now on the refresh timer watches this folder; the tab's root stays first in listed,
        // put there by browserScanDirectory.
        f.listed[tabIndex(tab)].push_back({path, modified});
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

// Reads tab t's folder again and opens the folders that were open, where
// they still are.
void rereadTab(EditorState& e, SidebarTab tab) {
    FileLists& f = e.files;
    const size_t t = tabIndex(tab);
    std::vector<std::string> open;
    // Index 0 is the root, which is reread anyway; the open folders' paths are moved out because
    // browserScanDirectory clears listed.
    for (size_t i = 1; i < f.listed[t].size(); ++i) open.push_back(std::move(f.listed[t][i].path));
    // Needed because browserScanDirectory returns at once for a tab that is already loaded.
    f.loaded[t] = false;
    browserScanDirectory(e, tab);
    // A reference to the vector itself survives openFolder's inserts, and the loop rereads its
    // size, so children just inserted are checked in turn.
    std::vector<BrowserEntry>& list = f.tabs[t];
    // Opened in list order, so a folder opened inside another is met after its parent.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].kind == KindFolder && std::find(open.begin(), open.end(), list[i].path) != open.end())
            (void)openFolder(f, tab, i);  // an unreadable folder stays open and empty, as when it was opened
}

// True when any watched folder's time now differs. One that has become unreadable reads as 0, so
// it counts as changed unless it was already unreadable when it was read.
bool changedSinceRead(const FileLists& f, size_t t) {
    return std::any_of(f.listed[t].begin(), f.listed[t].end(),
                       [](const ListedFolder& l) { return modifiedNow(l.path) != l.modified; });
}

// Depth-first search of `dir` for files whose name holds the filter; links
// are never folders (listFolder), and the walk stops at kMaxSearchDepth.
void scanDirectory(EditorState& e, const std::string& dir, std::string_view filter, uint32_t depth) {
    // An unreadable folder adds nothing, and the caller's search goes on with its siblings.
    auto items = listFolder(dir);
    if (!items) return;
    for (const FolderItem& item : *items) {
        if (item.is_folder) {
            // With the root at depth 0, a sub-folder is entered only while its depth, depth + 1,
            // stays below kMaxSearchDepth.
            if (depth + 1 < kMaxSearchDepth) scanDirectory(e, joinPath(dir, item.name), filter, depth + 1);
            continue;
        }
        const BrowserEntryKind kind = browserFileKind(item.name);
        // Folders are never results; the Samples tab takes only WAV and SF2 files, and the other
        // tabs take every matching file.
        if (e.sidebar.tab == SidebarTab::Samples && kind != KindWav && kind != KindSf2) continue;
        if (!matchesFilter(item.name, filter)) continue;
        try {
            e.files.results.push_back(makeEntry(dir, item, kResultDepth));
        } catch (const std::bad_alloc&) {
            // Running out of memory ends only this folder's loop; the caller's loop goes on with
            // its next item.
            return;
        }
    }
}

}  // namespace

// Suffix matches are case-sensitive, so "Kick.WAV" is KindOther; a .json file counts as a patch,
// and any name under four bytes is KindOther.
BrowserEntryKind browserFileKind(std::string_view n) {
    if (n.size() < 4) return KindOther;
    if (n.size() >= 5 && endsWith(n, ".node")) return KindNode;
    if (endsWith(n, ".wav")) return KindWav;
    if (endsWith(n, ".sf2")) return KindSf2;
    if ((n.size() >= 6 && endsWith(n, ".patch")) || (n.size() >= 5 && endsWith(n, ".json"))) return KindPatch;
    if (n.size() >= 9 && endsWith(n, ".subpatch")) return KindSubpatch;
    return KindOther;
}

// Each control byte, and each byte that does not start a well-formed sequence, becomes one '?',
// and the scan resumes at the next byte. Example: 'a', byte C3, '(' gives "a?(", since '(' is no
// continuation byte. Lead bytes C0, C1 and F5 to FF are never accepted.
std::string displayFileName(std::string_view n) {
    std::string out;
    out.reserve(n.size());
    for (size_t i = 0; i < n.size();) {
        const auto c = static_cast<unsigned char>(n[i]);
        if (c < 0x20 || c == 0x7F) {
            out.push_back('?');
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence (no overlong forms, no surrogates).
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool good = len != 0 && i + len <= n.size();
        for (size_t k = 1; good && k < len; ++k) good = (static_cast<unsigned char>(n[i + k]) & 0xC0) == 0x80;
        if (good && len >= 3) {
            const auto c1 = static_cast<unsigned char>(n[i + 1]);
            // Second-byte limits: after E0 at least A0 and after F0 at least 90, after ED below
            // A0, and after F4 below 90, which keeps code points at or below U+10FFFF.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
                (c == 0xF4 && c1 >= 0x90))
                good = false;
        }
        if (!good) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.append(n.substr(i, len));
        i += len;
    }
    return out;
}

void sortBrowserEntries(std::span<BrowserEntry> entries) {
    // Stable, so names that are equal after folding, such as "Kick.wav" and "kick.wav", keep the
    // order listFolder gave them.
    std::stable_sort(entries.begin(), entries.end(), listedBefore);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string p;
    p.reserve(dir.size() + 1 + name.size());
    // Always puts one '/' between the two: ("data/saves", "a.patch") gives "data/saves/a.patch".
    p.append(dir).append("/").append(name);
    return p;
}

const char* browserFolder(SidebarTab tab) {
    switch (tab) {
    case SidebarTab::Samples: return "data/samples";
    case SidebarTab::Saves: return "data/saves";
    case SidebarTab::Subpatches: return "data/subpatches";
    case SidebarTab::Nodes: break;
    }
    // Nodes lists no files; browserScanDirectory and refreshFileBrowser both return before they
    // ask for its folder.
    return "";
}

void browserScanDirectory(EditorState& e, SidebarTab tab) {
    const size_t t = tabIndex(tab);
    FileLists& f = e.files;
    // Reads each tab once. A loaded tab is kept until rereadTab or dropFileListCaches clears
    // loaded, and a missing folder is not tried again until the refresh timer clears missing.
    if (t == 0 || f.loaded[t] || f.missing[t]) return;
    f.tabs[t].clear();
    f.listed[t].clear();
    const std::string dir = browserFolder(tab);
    const int64_t modified = modifiedNow(dir);
    auto items = listFolder(dir);
    if (!items) {
        // Without this flag, shownBrowserList would try the absent folder again on every call.
        f.missing[t] = true;
        return;
    }
    try {
        std::vector<BrowserEntry> list;
        list.reserve(items->size());
        for (const FolderItem& item : *items) list.push_back(makeEntry(dir, item, 0));
        sortBrowserEntries(list);
        f.tabs[t] = std::move(list);
        f.listed[t].push_back({dir, modified});
        f.loaded[t] = true;
    } catch (const std::bad_alloc&) {
        // loaded stays false, so the next call reads the folder again.
        f.tabs[t].clear();
    }
}

void dropFileListCaches(EditorState& e) {
    FileLists& f = e.files;
    for (size_t t = 1; t < 4; ++t) {
        // Swapping with an empty vector frees the storage, which clear would keep; tab 0 is left
        // as it is.
        std::vector<BrowserEntry>().swap(f.tabs[t]);
        std::vector<ListedFolder>().swap(f.listed[t]);
        f.loaded[t] = false;
        f.missing[t] = false;
    }
    f.refresh_timer = 0;
}

void clearFilterResults(EditorState& e) { std::vector<BrowserEntry>().swap(e.files.results); }

void refreshFileBrowser(EditorState& e) {
    // The results are always emptied. A new search runs only for a non-empty filter outside the
    // Nodes tab, and only then is filter_active set; strnlen keeps the read inside the buffer even
    // without a terminator.
    e.sidebar.scroll = 0;
    clearFilterResults(e);
    const std::string_view filter(e.sidebar.filter, strnlen(e.sidebar.filter, sizeof e.sidebar.filter));
    if (filter.empty() || e.sidebar.tab == SidebarTab::Nodes) return;
    scanDirectory(e, browserFolder(e.sidebar.tab), filter, 0);
    e.sidebar.filter_active = true;
}

// Frame times add up here; at 0.016 s a frame, the check runs about every 188 frames.
void advanceFileListTimer(EditorState& e, float seconds) {
    FileLists& f = e.files;
    f.refresh_timer += seconds;
    if (f.refresh_timer < kRefreshPeriod) return;
    // Reset to 0 rather than lowered by the period, so any overshoot is dropped.
    f.refresh_timer = 0;
    // Missing folders get another try on their tab's next scan.
    for (bool& m : f.missing) m = false;
    for (size_t t = 1; t < 4; ++t)
        if (f.loaded[t] && changedSinceRead(f, t)) rereadTab(e, static_cast<SidebarTab>(t));
}

std::vector<BrowserEntry>& shownBrowserList(EditorState& e) {
    // While a filter is in effect the search results are shown and no folder is read.
    if (filterInEffect(e)) return e.files.results;
    // A save drops the listings after the sidebar has drawn: a press in the
    // next frame, before anything is drawn again, reads the folder itself.
    browserScanDirectory(e, e.sidebar.tab);
    return e.files.tabs[tabIndex(e.sidebar.tab)];
}

// The index counts in the tab's own list, not in the search results; an index past the end, or one
// that names a file, does nothing and returns Error::None.
Error toggleBrowserFolder(EditorState& e, size_t index) {
    FileLists& f = e.files;
    const size_t t = tabIndex(e.sidebar.tab);
    std::vector<BrowserEntry>& list = f.tabs[t];
    if (index >= list.size() || list[index].kind != KindFolder) return Error::None;
    BrowserEntry& folder = list[index];
    if (!folder.expanded) return openFolder(f, e.sidebar.tab, index);
    folder.expanded = false;
    const std::string path = folder.path;
    const uint32_t depth = folder.depth;
    // The whole subtree goes, open sub-folders included; a sibling whose
    // name merely starts the same ("kick2" beside "kick") stays.
    const std::string prefix = path + "/";
    std::erase_if(list, [&](const BrowserEntry& b) {
        return b.depth > depth && b.path != path && b.path.starts_with(prefix);
    });
    // Removing the closed folders from listed stops the timer from watching them and keeps
    // rereadTab from reopening them.
    std::erase_if(f.listed[t], [&](const ListedFolder& l) { return l.path == path || l.path.starts_with(prefix); });
    return Error::None;
}

}  // namespace vt
