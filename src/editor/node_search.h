#pragma once
// The add-node search: a double-click on empty canvas opens a popup at the
// mouse, the typed text narrows a list of node types, plugins and subpatch
// files of the library, and the chosen entry is added where the popup opened.
#include <string_view>

#include "editor/editor_state.h"

namespace vt {

void openNodeSearch(EditorState& e);
// Rebuilds the result list from the query.
void nodeSearchUpdate(EditorState& e);
// Closes the popup without adding anything.
void closeNodeSearch(EditorState& e);
// Adds the selected entry and closes the popup.
void nodeSearchActivate(EditorState& e);
// The popup's input, in canvasFrame while it is open; the frame handles no
// other canvas input then.
void nodeSearchInput(EditorState& e);
// Pushed last in panelsFrame, over every bar and dialog.
void drawNodeSearch(const EditorState& e);

// The name a result row shows.
std::string_view searchResultName(const EditorState& e, const SearchResult& r);
// The popup's box in window pixels (y down from the top edge).
struct SearchBox {
    float left, top, width, height;
};
SearchBox nodeSearchBox(const EditorState& e);

// "error: Failed to create node from search: error.<Name>".
void logSearchCreateError(Error err);
// "error: Failed to load library subpatch: error.<Name>".
void logLibraryLoadError(Error err);

}  // namespace vt
