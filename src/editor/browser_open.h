#pragma once
// A press on a file of the sidebar's library tabs: a ".node" file adds its
// node type, a WAV or SoundFont file is made ready to drag onto the canvas
// (a WAV also plays in the preview), a ".subpatch" file is merged into the
// open project and a ".patch" or ".json" file replaces it.
#include <string>

#include "editor/editor_state.h"

namespace vt {

// Every entry of the subpatches tab is merged as a subpatch, whatever its
// kind. Errors of adding the node, loading the patch or merging the subpatch
// are returned; a failed patch load leaves the open project untouched. A
// patch opened over unsaved changes asks "Save before opening?" first.
Error openBrowserEntry(EditorState& e, const BrowserEntry& entry);

// Replaces the project by the patch at `path` and centres the view on it,
// without asking (the caller asked "Save before opening?" if need be).
Error openSavedPatch(EditorState& e, const std::string& path);

// Puts the mean centre of the top-level panels in the middle of the window
// at zoom 2; no panel: pan (0, 0).
void centreCanvasOnPanels(const EditorState& e);

}  // namespace vt
