/*
 * Handles a press on an entry of the sidebar's library tabs, choosing the action by tab and then
 * by the entry's kind. On the subpatches tab every entry is merged as a subpatch. Otherwise a node
 * file adds the node type its file name names, WAV and SoundFont files arm a drag onto the canvas
 * (a WAV also previews), and a patch replaces the project. If there are unsaved changes, the save
 * question is asked first. A patch that is actually loaded also recentres the canvas, and the
 * opening click is taken so it acts only once.
 */
#include "editor/browser_open.h"

#include <string>

#include "editor/canvas_frame.h"
#include "editor/file_browser.h"
#include "editor/file_menu.h"
#include "editor/node_placement.h"
#include "editor/patch_files.h"
#include "editor/sample_drag.h"
#include "editor/subpatch_files.h"
#include "engine/log.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// The part after the last slash, so "lib/osc.node" gives "osc.node"; a path with no slash is
// returned whole.
std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The press that opened the entry does nothing else this frame.
void takeOpeningClick() { takeClick(); }

Error openNodeFile(EditorState& e, const BrowserEntry& entry) {
    std::string_view name = fileNameOf(entry.path);
    // Drops the five characters of the suffix, so "osc.node" is looked up as the tag "osc".
    name.remove_suffix(5);  // ".node"
    const auto type = nodeTypeFromTag(name);
    if (!type) {
        logWarning("Unknown node type '%s' - this node may have been renamed or removed",
                   displayFileName(name).c_str());
        // An unknown type is only logged, so the press does not report an error.
        return Error::None;
    }
    return addNodeFromSidebar(e, *type);
}

Error openPatch(EditorState& e, const std::string& path) {
    if (hasUnsavedChanges(e)) {
        askSaveQuestion(e, AfterSave::OpenPatch);
        // The path waits here until the save question is answered; nothing is loaded yet.
        e.patch_to_open = path;
        takeOpeningClick();
        return Error::None;
    }
    return openSavedPatch(e, path);
}

}  // namespace

Error openSavedPatch(EditorState& e, const std::string& path) {
    if (Error err = loadPatchFile(e, path); !ok(err)) return err;
    centreCanvasOnPanels(e);
    takeOpeningClick();
    return Error::None;
}

void centreCanvasOnPanels(const EditorState& e) {
    double sx = 0, sy = 0;
    size_t n = 0;
    for (const auto& [id, gui] : e.gui_nodes) {
        if (gui.subpatch_id != 0) continue;
        // Each top-level panel adds its centre scaled by 10: x 10 with width 20 adds 200. Panels
        // inside a subpatch are skipped.
        sx += (static_cast<double>(gui.x) + gui.width / 2.0) * 10.0;
        sy += (static_cast<double>(gui.y) + gui.height / 2.0) * 10.0;
        ++n;
    }
    resetCanvasView();
    if (n == 0) return;
    // Pan is a quarter of the window minus the mean: 1600 wide and a mean of 200 give 200.
    canvas_pan_x = static_cast<float>(window_width) / 4.0f - static_cast<float>(sx / static_cast<double>(n));
    canvas_pan_y = static_cast<float>(window_height) / 4.0f - static_cast<float>(sy / static_cast<double>(n));
}

Error openBrowserEntry(EditorState& e, const BrowserEntry& entry) {
    if (e.sidebar.tab == SidebarTab::Subpatches) return loadSubpatchFile(e, entry.path);
    switch (entry.kind) {
    case KindNode: return openNodeFile(e, entry);
    case KindWav:
        armSampleDrag(e, entry.path);
        previewSample(entry.path);
        return Error::None;
    case KindSf2: armSampleDrag(e, entry.path); return Error::None;
    case KindPatch: return openPatch(e, entry.path);
    case KindSubpatch: return loadSubpatchFile(e, entry.path);
    default: return Error::None;
    }
}

}  // namespace vt
