#pragma once
// The File button's menu ("New", "Save", "Save As", "Settings" from the
// bottom up), the "Save before creating new project?" dialog, the "Save
// Project As" prompt, and what they run: saving, saving under a new name in
// "data/saves", and resetting the whole application to a new project.
//
// Geometry is in window pixels with y down (rows), as in editor/top_bar.h.
#include <string_view>

#include "editor/editor_state.h"

namespace vt {

namespace file_menu {
constexpr float kLeft = 8, kRight = 148;
constexpr float kTop = 35, kBottom = 147;
constexpr float kRowHeight = 28;
constexpr const char* kRows[4] = {"New", "Save", "Save As", "Settings"};
// Row i (0 "New" at the bottom) spans these rows of the window.
constexpr float rowTop(int i) { return kBottom - kRowHeight * static_cast<float>(i + 1); }
constexpr float rowBottom(int i) { return kBottom - kRowHeight * static_cast<float>(i); }

// The new-project dialog: a 350 x 100 box centred in the window; its three
// 70 x 30 buttons "Yes", "No", "Cancel" start at these offsets from its left
// edge, 55 px below its top.
constexpr float kDialogW = 350, kDialogH = 100;
constexpr float kDialogButtonX[3] = {100, 180, 260};
// The other questions ("Save before closing?", "Replace <name>?") look the
// same; a long one widens its box, up to 20 px from the window's sides, and
// is cut to it; the buttons keep their places from the box's right edge.
// "Replace <name>?" has "Yes" and "No" in the last two places.
float questionWidth(std::string_view text);
constexpr float questionButtonX(float w, int slot) { return w - kDialogW + kDialogButtonX[slot]; }
// The Save-As prompt: a 400 x 150 box centred; the name field 360 x 30 at
// (20, 50) from its top-left corner, the buttons "Save" and "Cancel" at
// x 230 and 310, 110 px below its top.
constexpr float kPromptW = 400, kPromptH = 150;
constexpr float kPromptButtonX[2] = {230, 310};
constexpr float kButtonW = 70, kButtonH = 30;
}  // namespace file_menu

// The frame's clicks and Escape for the File button, its menu and the two
// dialogs. Runs in the canvas frame before any canvas input.
void fileMenuClick(EditorState& e);
// The panel pass, before anything in it takes a press: while a File window
// is open, a press outside its box reaches nothing behind the overlay (the
// bars, the sidebar, the inspector).
void holdPressesBehindFileDialog(const EditorState& e);
// Draws the open menu, dialog or prompt and runs their buttons and the
// prompt's field (the panel pass, right after the top bar).
void fileMenuFrame(EditorState& e);

// Whether a window of the File menu that takes the whole input is open: the
// new-project dialog, a question, the Save-As prompt or a failed subpatch
// save's notice.
bool fileDialogOpen(const EditorState& e);

// Asks "Save before closing?" (Close) or "Save before opening?" (OpenPatch,
// `patch_to_open` set by the caller) in place of any other File window. "Yes"
// saves (through the prompt when the project has no file) and goes on, "No"
// goes on, "Cancel" keeps everything as it was.
void askSaveQuestion(EditorState& e, AfterSave what);
// The window was asked to close: true when it may close now; with unsaved
// changes the question is asked instead, and its answer sets close_confirmed.
bool mayCloseWindow(EditorState& e);
// Asks "Replace <name>?" before a save onto `path`, another existing file;
// "Yes" saves the prompt's patch (subpatch 0) or the subpatch.
void askReplace(EditorState& e, std::string name, std::string path, uint16_t subpatch);

// "Save": writes to the file last saved to or loaded from, or opens the
// prompt when there is none.
Error saveOrPromptName(EditorState& e);
// "Save As": opens the prompt with an empty name and the keyboard.
void openNamePrompt(EditorState& e);
// The prompt's "Save" or Enter: writes "data/saves/<name>.patch" and closes
// the prompt. A failed save keeps it open with the name; an empty name does
// nothing, and a name that would leave "data/saves" is refused with a line
// in the prompt, as is one too long for a file name (NameTooLong, before
// anything is written). A name of another existing file asks "Replace
// <name>?" first, the project's own file does not.
Error confirmSaveAs(EditorState& e);
// Why a typed name cannot name a file in "data/saves", or null.
const char* saveAsNameRefusal(std::string_view name);
// Resets everything to an empty project with one Audio Output node. A
// failure part-way keeps the edit lock and the transport paused.
Error newProject(EditorState& e);

// "error: Save error: error.<name>" and "error: New project error: error.<name>".
void logSaveError(Error err);
void logNewProjectError(Error err);

}  // namespace vt
