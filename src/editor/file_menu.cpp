#include "editor/file_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "editor/browser_open.h"
#include "editor/canvas_frame.h"
#include "editor/node_search.h"
#include "editor/patch_files.h"
#include "editor/settings_dialog.h"
#include "editor/sidebar.h"
#include "editor/subpatch_files.h"
#include "editor/top_bar.h"
#include "engine/files.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "nodes/common/sequence_stores.h"
#include "patch/patch_file.h"
#include "render/text_field.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

using namespace file_menu;

constexpr uint32_t kMenuLayer = 4;      // layer 90
constexpr uint32_t kOverlayLayer = 13;  // layer 270
constexpr uint32_t kDialogLayer = 14;   // layer 290
constexpr Rgba8 kDialogFill{45, 43, 42, 255};
constexpr Rgba8 kOverlay{0, 0, 0, 80};

constexpr const char* kSavesFolder = "data/saves";
constexpr std::string_view kSaveExtension = ".patch";
// The longest name whose file, the extension added, the file system takes.
constexpr size_t kMaxSaveNameBytes = kMaxFileNameBytes - kSaveExtension.size();
static_assert(kMaxSaveNameBytes == 249, "the prompt's refusal names the limit");
constexpr const char* kNameTooLong = "A name cannot be longer than 249 characters";

float windowW() { return static_cast<float>(window_width); }
float windowH() { return static_cast<float>(window_height); }
float pointerRow() { return windowH() - ui_input.mouse_y; }

// Text whose line has its top at `row` (window pixels, y down).
void textAtRow(std::string_view t, float x, float row, uint32_t size, Rgba8 color, uint32_t layer) {
    if (t.empty()) return;
    pushTextCommand(t.data(), t.size(), std::round(x), std::round(row), size, 0, color, layer);
}

// A box given by its top-left corner in rows, drawn in UI space.
void roundBox(float x, float top, float w, float h, float radius, Rgba8 fill, uint32_t layer) {
    const float y = windowH() - top - h;
    uiFilledRoundRect(x, y, w, h, radius, fill, layer);
    uiRoundRectOutline(x, y, w, h, radius, 1, palette::kBorder, layer);
}

bool button(const char* label, float x, float top) {
    return textButton(label, x, windowH() - top - kButtonH, kButtonW, kButtonH, palette::kPanel, kDialogLayer);
}

void closePrompt(EditorState& e) {
    e.save_as_open = false;
    e.save_as_message.clear();
    if (focused_text_field == &e.save_as_field) focused_text_field = nullptr;
}

// Cancel or Escape: what a "Yes" left waiting on the prompt is dropped, so a
// later Save As neither quits nor replaces the project.
void cancelPrompt(EditorState& e) {
    closePrompt(e);
    e.pending_new_project = false;
    e.pending_after_save = AfterSave::Nothing;
    e.patch_to_open.clear();
}

void goOn(EditorState& e, AfterSave what) {
    switch (what) {
    case AfterSave::Nothing: break;
    case AfterSave::Close: e.close_confirmed = true; break;
    case AfterSave::OpenPatch: {
        const std::string path = std::exchange(e.patch_to_open, {});
        if (Error err = openSavedPatch(e, path); !ok(err)) logSidebarClickError(err);
        break;
    }
    }
}

// A save from the prompt that failed: the prompt, which stays open, says so
// as well as the log.
Error saidInPrompt(EditorState& e, Error err) {
    e.save_as_message = std::string("Could not save: error.") + errorName(err);
    return err;
}

// The prompt's patch, saved onto `path`, and what waited on it.
Error saveAsTo(EditorState& e, const std::string& path) {
    if (Error err = saveGraphState(e, path); !ok(err)) return saidInPrompt(e, err);
    closePrompt(e);
    goOn(e, std::exchange(e.pending_after_save, AfterSave::Nothing));
    if (!e.pending_new_project) return Error::None;
    e.pending_new_project = false;
    return newProject(e);
}

void runRow(EditorState& e, int row) {
    switch (row) {
    case 0: e.new_project_open = true; break;
    case 1:
        if (Error err = saveOrPromptName(e); !ok(err)) logSaveError(err);
        break;
    case 2: openNamePrompt(e); break;
    case 3: listAudioDevices(); break;
    }
}

void drawMenu() {
    const float H = windowH();
    const float w = kRight - kLeft, h = kBottom - kTop;
    uiFilledRoundRect(kLeft, H - kBottom, w, h, 4, kDialogFill, kMenuLayer);
    uiRoundRectOutline(kLeft, H - kBottom, w, h, 4, 1, palette::kBorder, kMenuLayer);
    const float x = ui_input.mouse_x, r = pointerRow();
    for (int i = 0; i < 4; ++i) {
        if (x >= kLeft && x <= kRight && r >= rowTop(i) && r <= rowBottom(i))
            uiFilledRoundRect(kLeft, H - rowBottom(i), w, kRowHeight, 4, palette::kBorder, kMenuLayer);
        const float th = measure(kRows[i], 12).height;
        textAtRow(kRows[i], 20, rowTop(i) + (kRowHeight - th) / 2, 12, palette::kText, kMenuLayer);
    }
}

// The dimmed window and a w x h box centred in it; returns the box's left
// edge and top row.
std::pair<float, float> modalBox(float w, float h) {
    const float W = windowW(), H = windowH();
    uiFilledRect(0, 0, W, H, kOverlay, kOverlayLayer);
    const float L = (W - w) / 2, T = (H - h) / 2;
    roundBox(L, T, w, h, 6, kDialogFill, kDialogLayer);
    return {L, T};
}

enum class Answer : uint8_t { None, Yes, No, Cancel };

// The new-project dialog's look, as wide as `text` on its line needs: its
// width, left edge and top row.
struct QuestionBox {
    float w, L, T;
};
QuestionBox questionBox(std::string_view text) {
    const float w = questionWidth(text);
    const auto [L, T] = modalBox(w, kDialogH);
    textAtRow(fittingPrefix(text, 14, w - 40), L + 20, T + 18.9f, 14, palette::kText, kDialogLayer);
    return {w, L, T};
}

// A question with "Yes", "No" and, unless `two_buttons`, "Cancel" (the last
// two in the last two places then).
Answer question(std::string_view text, bool two_buttons) {
    const auto [w, L, T] = questionBox(text);
    const int first = two_buttons ? 1 : 0;
    if (button("Yes", L + questionButtonX(w, first), T + 55)) return Answer::Yes;
    if (button("No", L + questionButtonX(w, first + 1), T + 55)) return Answer::No;
    if (!two_buttons && button("Cancel", L + questionButtonX(w, 2), T + 55)) return Answer::Cancel;
    return Answer::None;
}

void answerSaveQuestion(EditorState& e, Answer a) {
    const AfterSave what = std::exchange(e.save_question, AfterSave::Nothing);
    switch (a) {
    case Answer::None: e.save_question = what; return;
    case Answer::Cancel: e.patch_to_open.clear(); return;
    case Answer::No: return goOn(e, what);
    case Answer::Yes:
        if (e.current_patch_path.empty()) {
            e.pending_after_save = what;
            return openNamePrompt(e);
        }
        // A failed save goes no further: nothing is lost unasked.
        if (Error err = saveGraphState(e, e.current_patch_path); !ok(err)) return logSaveError(err);
        return goOn(e, what);
    }
}

const char* saveQuestionText(AfterSave what) {
    return what == AfterSave::Close ? "Save before closing?" : "Save before opening?";
}

void saveQuestion(EditorState& e) { answerSaveQuestion(e, question(saveQuestionText(e.save_question), false)); }

std::string replaceText(const EditorState& e) { return "Replace " + e.replace.name + "?"; }

void answerReplace(EditorState& e, bool yes) {
    ReplaceQuestion r = std::exchange(e.replace, {});
    if (r.subpatch != 0) {
        if (!yes) return;
        if (Error err = saveSubpatch(e, r.subpatch, true); !ok(err)) saySaveSubpatchError(e, err);
        return;
    }
    if (yes) {
        const Error err = saveAsTo(e, r.path);
        if (ok(err)) return;
        logSaveError(err);
    }
    // Back to the prompt, its name kept, to choose another.
    if (e.save_as_open) focused_text_field = &e.save_as_field;
}

void replaceQuestion(EditorState& e) {
    switch (question(replaceText(e), true)) {
    case Answer::Yes: return answerReplace(e, true);
    case Answer::No: return answerReplace(e, false);
    default: return;
    }
}

// What went wrong, with "OK" in the last place.
void subpatchSaveFailure(EditorState& e) {
    const auto [w, L, T] = questionBox(e.subpatch_save_failure);
    if (button("OK", L + questionButtonX(w, 2), T + 55)) e.subpatch_save_failure.clear();
}

void newProjectDialog(EditorState& e) {
    const auto [L, T] = modalBox(kDialogW, kDialogH);
    textAtRow("Save before creating new project?", L + 20, T + 18.9f, 14, palette::kText, kDialogLayer);
    if (button("Yes", L + kDialogButtonX[0], T + 55)) {
        e.new_project_open = false;
        if (e.current_patch_path.empty()) {
            e.pending_new_project = true;
            openNamePrompt(e);
            return;
        }
        if (Error err = saveGraphState(e, e.current_patch_path); !ok(err)) return logSaveError(err);
        if (Error err = newProject(e); !ok(err)) logNewProjectError(err);
        return;
    }
    if (button("No", L + kDialogButtonX[1], T + 55)) {
        e.new_project_open = false;
        if (Error err = newProject(e); !ok(err)) logNewProjectError(err);
        return;
    }
    if (button("Cancel", L + kDialogButtonX[2], T + 55)) e.new_project_open = false;
}

void saveAsPrompt(EditorState& e) {
    const auto [L, T] = modalBox(kPromptW, kPromptH);
    textAtRow("Save Project As", L + 20, T + 23.9f, 14, palette::kText, kDialogLayer);
    const TextFieldResult r = textField(e.save_as_field, L + 20, windowH() - T - 80, 360, 30, kDialogLayer);
    if (r.changed) e.save_as_message.clear();
    textAtRow(e.save_as_message, L + 20, T + 88, 12, palette::kAccent, kDialogLayer);
    const bool save = button("Save", L + kPromptButtonX[0], T + 110);
    const bool cancel = button("Cancel", L + kPromptButtonX[1], T + 110);
    if (r.submitted || save) {
        if (Error err = confirmSaveAs(e); !ok(err)) logSaveError(err);
        // Refused, the name stays to be mended at once: the field keeps the
        // keyboard, which a press on Save, outside it, has taken away.
        if (e.save_as_open && !e.replace.open) focused_text_field = &e.save_as_field;
    } else if (cancel || r.escaped) {
        // An Escape typed in one burst with the name reaches the field
        // before the prompt's own Escape sees it; it cancels all the same.
        cancelPrompt(e);
    }
}

}  // namespace

float file_menu::questionWidth(std::string_view text) {
    // No wider than the window, so that its buttons stay on it.
    return std::max(kDialogW, std::min(measure(text, 14).width + 40, windowW() - 40));
}

bool fileDialogOpen(const EditorState& e) {
    return e.new_project_open || e.save_question != AfterSave::Nothing || e.save_as_open || e.replace.open ||
           !e.subpatch_save_failure.empty();
}

void askSaveQuestion(EditorState& e, AfterSave what) {
    // Whatever File window was open is given up unanswered: nothing of it
    // has been done yet.
    e.file_menu_open = false;
    e.new_project_open = false;
    if (e.save_as_open) cancelPrompt(e);
    e.replace = {};
    e.patch_to_open.clear();
    e.save_question = what;
}

bool mayCloseWindow(EditorState& e) {
    if (e.close_confirmed || !hasUnsavedChanges(e)) return true;
    if (e.save_question != AfterSave::Close) {
        askSaveQuestion(e, AfterSave::Close);
        // The question is modal over these too.
        closeSettingsDialog(e);
        closeNodeSearch(e);
    }
    return false;
}

void askReplace(EditorState& e, std::string name, std::string path, uint16_t subpatch) {
    e.replace = {true, std::move(name), std::move(path), subpatch};
    // The prompt's field waits beneath, out of the keyboard's way.
    if (focused_text_field == &e.save_as_field) focused_text_field = nullptr;
}

void fileMenuClick(EditorState& e) {
    if (!e.subpatch_save_failure.empty()) {
        if (takeKey(kKeyEscape) || takeKey(kKeyEnter)) e.subpatch_save_failure.clear();
        return;
    }
    if (e.replace.open) {
        if (takeKey(kKeyEscape)) answerReplace(e, false);
        return;
    }
    if (e.save_question != AfterSave::Nothing) {
        if (takeKey(kKeyEscape)) answerSaveQuestion(e, Answer::Cancel);
        return;
    }
    if (e.new_project_open) {
        if (takeKey(kKeyEscape)) e.new_project_open = false;
        return;
    }
    if (e.save_as_open) {
        if (takeKey(kKeyEscape)) cancelPrompt(e);
        return;
    }
    bool was_open = e.file_menu_open;
    if (was_open && takeKey(kKeyEscape)) {
        e.file_menu_open = false;
        was_open = false;
    }
    if (!ui_input.click) return;
    const float x = ui_input.mouse_x, r = pointerRow();
    if (x >= top_bar::kFileLeft && x <= top_bar::kFileRight && r >= top_bar::kFileTop && r <= top_bar::kFileBottom) {
        takeClick();
        e.file_menu_open = !was_open;
        return;
    }
    if (!was_open) return;
    takeClick();
    e.file_menu_open = false;
    if (x < kLeft || x > kRight) return;
    for (int i = 0; i < 4; ++i) {
        if (r >= rowTop(i) && r <= rowBottom(i)) return runRow(e, i);
    }
}

void holdPressesBehindFileDialog(const EditorState& e) {
    if (!ui_input.click || !fileDialogOpen(e)) return;
    // The box on top: the one drawn last.
    float w = kDialogW, h = kDialogH;
    if (!e.subpatch_save_failure.empty()) {
        w = questionWidth(e.subpatch_save_failure);
    } else if (e.replace.open) {
        w = questionWidth(replaceText(e));
    } else if (e.save_question != AfterSave::Nothing) {
        w = questionWidth(saveQuestionText(e.save_question));
    } else if (!e.new_project_open) {
        w = kPromptW;
        h = kPromptH;
    }
    const float L = (windowW() - w) / 2, T = (windowH() - h) / 2;
    const float x = ui_input.mouse_x, r = pointerRow();
    if (x < L || x > L + w || r < T || r > T + h) takeClick();
}

void fileMenuFrame(EditorState& e) {
    if (e.file_menu_open) drawMenu();
    // Over everything, and alone: nothing beneath takes a press meanwhile.
    if (!e.subpatch_save_failure.empty()) return subpatchSaveFailure(e);
    if (e.new_project_open) newProjectDialog(e);
    if (e.save_question != AfterSave::Nothing) saveQuestion(e);
    // Under the replace question the prompt neither shows nor takes input.
    if (e.replace.open) return replaceQuestion(e);
    if (e.save_as_open) saveAsPrompt(e);
}

Error saveOrPromptName(EditorState& e) {
    if (!e.current_patch_path.empty()) return saveGraphState(e, e.current_patch_path);
    openNamePrompt(e);
    return Error::None;
}

void openNamePrompt(EditorState& e) {
    e.save_as_open = true;
    e.save_as_len = 0;
    std::memset(e.save_as_name, 0, sizeof e.save_as_name);
    e.save_as_field = {e.save_as_name, sizeof e.save_as_name, &e.save_as_len, 0, 0.0f};
    e.save_as_message.clear();
    focused_text_field = &e.save_as_field;
}

const char* saveAsNameRefusal(std::string_view name) {
    // The name becomes part of a path: it must stay a file in the saves folder.
    if (name.find_first_of("/\\") != std::string_view::npos) return "A name cannot contain / or \\";
    if (name.find("..") != std::string_view::npos) return "A name cannot contain ..";
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        return "A name cannot contain control characters";
    if (name.find_first_not_of(" \t") == std::string_view::npos) return "Enter a name";
    return nullptr;
}

Error confirmSaveAs(EditorState& e) {
    const std::string_view name(e.save_as_name, e.save_as_len);
    if (name.empty()) return Error::None;
    if (const char* refusal = saveAsNameRefusal(name)) {
        e.save_as_message = refusal;
        return Error::None;
    }
    // Checked before anything is written, the folders included. The field
    // takes ASCII only, so the bytes counted are the characters the message
    // names.
    if (name.size() > kMaxSaveNameBytes) {
        e.save_as_message = kNameTooLong;
        return Error::NameTooLong;
    }
    // A fresh working folder has no "data" either.
    if (Error err = createFolders(kSavesFolder); !ok(err)) return saidInPrompt(e, err);
    std::string path;
    try {
        path = std::string(kSavesFolder) + "/" + std::string(name) + std::string(kSaveExtension);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (path != e.current_patch_path && fileExists(path)) {
        askReplace(e, std::string(name), path, 0);
        return Error::None;
    }
    return saveAsTo(e, path);
}

Error newProject(EditorState& e) {
    logInfo("Creating new project");
    Graph& g = *e.graph;
    // The edit lock: the audio thread stays out of the graph until the new
    // one is complete. A failure below leaves it held.
    flag(g.paused).store(1, std::memory_order_seq_cst);
    beginGraphEdit(g);
    std::string().swap(e.current_patch_path);
    e.skipped_on_load = 0;
    if (Error err = emptyGraph(e, 1); !ok(err)) return err;
    clearProject(e);

    globalClockPhase = 0;
    previousResetRequest = false;
    std::fill(globalClockBuffer.begin(), globalClockBuffer.end(), 0);
    std::fill(globalResetBuffer.begin(), globalResetBuffer.end(), 0);
    std::fill(globalPitchBuffer.begin(), globalPitchBuffer.end(), 0);
    globalBpm.store(120.0f, std::memory_order_relaxed);
    globalRootPitch.store(60, std::memory_order_relaxed);
    transportResetRequest.store(false, std::memory_order_relaxed);
    master_gain.store(0.8f, std::memory_order_relaxed);
    clockDivisionIndex.store(4, std::memory_order_relaxed);
    resetStores(sequenceStores());
    publishSequenceStores();
    resetCanvasView();

    if (Error err = addDefaultOutputNode(e, g); !ok(err)) return err;
    endGraphEdit(g);
    flag(g.paused).store(0, std::memory_order_seq_cst);
    markProjectSaved(e);
    logInfo("New project created successfully");
    return Error::None;
}

void logSaveError(Error err) { logError("Save error: error.%s", errorName(err)); }
void logNewProjectError(Error err) { logError("New project error: error.%s", errorName(err)); }

}  // namespace vt
