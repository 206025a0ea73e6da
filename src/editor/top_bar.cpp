/*
 * Draws the two bars around the canvas each frame and turns clicks on them into edits. topBarFrame
 * reads each process-wide transport value into its EditorState mirror, lets a slider change it and
 * writes it back, and flips the graph's paused byte. pathBarFrame draws the patch name and the
 * chain of subpatch levels, and enters a level when its name is clicked. swallowBarClicks runs
 * last in the path-bar pass, so a click left on a bar or on the open inspector panel is taken and
 * does not reach the canvas.
 */
#include "editor/top_bar.h"

#include "editor/file_browser.h"

#include <algorithm>
#include <cmath>

#include "editor/canvas_input.h"
#include "editor/subpatch_navigation.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "render/icons.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

using namespace top_bar;

constexpr uint32_t kBarLayer = 3;        // layer 70: fills and widgets
constexpr uint32_t kTopBorderLayer = 10; // layer 210
constexpr uint32_t kPathLayer = 11;      // layer 230

// Indexed by pitch modulo 12, starting at C.
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kSeparator = "  >  ";

float windowW() { return static_cast<float>(window_width); }
float windowH() { return static_cast<float>(window_height); }
// The pointer's row (window pixels, y down).
float pointerRow() { return windowH() - ui_input.mouse_y; }

// Text whose line has its top at `row`, in the path bar's layer.
void pathText(std::string_view t, float x, float row) {
    if (t.empty()) return;
    pushTextCommand(t.data(), t.size(), std::round(x), std::round(row), static_cast<uint32_t>(kPathTextSize), 0,
                    palette::kText, kPathLayer);
}

// Inclusive on all four edges, with rows as pointerRow gives them, so row0 is the upper edge.
bool pointerOver(float x0, float x1, float row0, float row1) {
    const float x = ui_input.mouse_x, r = pointerRow();
    return x >= x0 && x <= x1 && r >= row0 && r <= row1;
}

// The levels from the outermost down to the one shown; empty at the top level.
size_t subpatchChain(const EditorState& e, uint16_t (&chain)[16]) {
    // Walks parent_id upward from the shown level and stops at the top level (0), after 16 levels,
    // or after an id with no entry, which is still kept. The reverse puts the outermost level
    // first. Example: shown level 7, whose parent is 3, whose parent is 0, collects 7 then 3,
    // returns 3, 7 and n = 2. In a deeper tree the outermost levels are cut off.
    size_t n = 0;
    uint16_t id = e.current_subpatch;
    while (id != 0 && n < 16) {
        chain[n++] = id;
        const auto it = e.subpatch_entries.find(id);
        if (it == e.subpatch_entries.end()) break;
        id = it->second.parent_id;
    }
    std::reverse(chain, chain + n);
    return n;
}

// Takes a click on either bar (rows up to kHeight, or from H - kHeight on). With the inspector
// open it also takes a click in its panel: right of sidebarEdge, in a band of the panel's height
// just above the path bar.
void swallowBarClicks(const EditorState& e) {
    if (!ui_input.click) return;
    const float H = windowH(), r = pointerRow();
    if (r <= kHeight || r >= H - kHeight) return takeClick();
    if (!e.inspector.open) return;
    const float band = inspectorPanelHeight(e.inspector, H);
    if (ui_input.mouse_x >= sidebarEdge(e) && r >= H - kHeight - band && r <= H - kHeight) takeClick();
}

}  // namespace

// Clamped to 0..127. The octave is pitch / 12 - 1, so 60 gives "PITCH: C4" and 0 gives "PITCH:
// C-1".
std::string_view pitchLabel(int32_t pitch, std::span<char> buffer) {
    const int32_t p = std::clamp(pitch, 0, 127);
    return formatOr(buffer, "PITCH:", "PITCH: %s%d", kNoteNames[p % 12], p / 12 - 1);
}

// An out-of-range index is clamped to the first or last entry of ClockDivisionLabels, so the table
// is never read past its end.
std::string_view divisionLabel(int32_t index, std::span<char> buffer) {
    return formatOr(buffer, "DIV:", "DIV: %s", ClockDivisionLabels[std::clamp(index, 0, kClockDivisionCount - 1)]);
}

std::string_view bpmLabel(float bpm, std::span<char> buffer) { return formatOr(buffer, "BPM:", "BPM: %.0f", bpm); }

std::string_view volumeLabel(float gain, std::span<char> buffer) {
    // The gain is shown as a whole percentage: 0.8 gives "VOL: 80%" ("%%" prints one percent
    // sign).
    return formatOr(buffer, "VOL:", "VOL: %.0f%%", static_cast<double>(gain) * 100.0);
}

// Returns a view into `path`, so it lives only as long as the caller's string. Example:
// C:\songs\a.b.vt loses "C:", then everything up to the last slash or backslash, then ".vt", and
// gives "a.b". A path ending in a separator gives an empty title.
std::string_view patchTitle(std::string_view path) {
    if (path.empty()) return "Untitled";
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    if (const size_t slash = path.find_last_of("/\\"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (const size_t dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}

void topBarFrame(EditorState& e) {
    const float W = windowW(), H = windowH();
    uiFilledRect(0, H - kHeight, W, kHeight, palette::kPanel, kBarLayer);
    uiLine(0, H - kHeight, W, H - kHeight, 1, palette::kBorder, kTopBorderLayer);
    // The File button's face; its clicks belong to the File menu.
    for (const float row : {9.5f, 15.5f, 21.5f}) uiFilledRect(12, H - row - 2, 16, 2, palette::kText, kBarLayer);

    // The transport: the byte the space bar toggles too.
    auto paused = flag(e.graph->paused);
    // Playing shows Pause and paused shows Play. A press flips the byte from the value read
    // earlier in this frame.
    const bool was_paused = paused.load() != 0;
    if (iconButton((was_paused ? kIconPlay : kIconPause).text, playButtonX(W), H - kButtonRow, !was_paused))
        paused.store(was_paused ? 0 : 1);
    // Reset only raises transportResetRequest; the bar resets nothing itself.
    if (iconButton(kIconReset.text, resetButtonX(W), H - kButtonRow, false))
        transportResetRequest.store(true, std::memory_order_relaxed);

    // Each mirror is refreshed first, so a value changed elsewhere shows at once.
    char label[32];
    // One label buffer serves all four sliders, each label formatted just before its own slider
    // call.
    const float y = H - kSliderRow;
    // The mirror is a float because valueSlider edits a float. It is truncated back to an integer
    // when stored, and it is stored only when the slider reports a change.
    e.root_pitch = static_cast<float>(globalRootPitch.load(std::memory_order_relaxed));
    if (valueSlider(pitchLabel(static_cast<int32_t>(e.root_pitch), label).data(), &e.root_pitch, 0, 127,
                    sliderX(W, kPitch), y, true))
        globalRootPitch.store(static_cast<int32_t>(e.root_pitch), std::memory_order_relaxed);
    e.clock_division = static_cast<float>(clockDivisionIndex.load(std::memory_order_relaxed));
    if (valueSlider(divisionLabel(static_cast<int32_t>(e.clock_division), label).data(), &e.clock_division, 0,
                    kClockDivisionCount - 1, sliderX(W, kDivision), y, true))
        clockDivisionIndex.store(static_cast<int32_t>(e.clock_division), std::memory_order_relaxed);
    e.bpm = globalBpm.load(std::memory_order_relaxed);
    if (valueSlider(bpmLabel(e.bpm, label).data(), &e.bpm, 1, 400, sliderX(W, kBpm), y, true))
        globalBpm.store(e.bpm, std::memory_order_relaxed);
    e.volume = master_gain.load(std::memory_order_relaxed);
    if (valueSlider(volumeLabel(e.volume, label).data(), &e.volume, 0, 1, sliderX(W, kVolume), y, false))
        master_gain.store(e.volume, std::memory_order_relaxed);
}

void pathBarFrame(EditorState& e) {
    const float W = windowW(), H = windowH();
    uiFilledRect(0, 0, W, kHeight, palette::kPanel, kPathLayer);
    uiLine(0, kHeight, W, kHeight, 1, palette::kBorder, kPathLayer);

    uint16_t chain[16];
    const size_t levels = subpatchChain(e, chain);
    // Rows for the names' text and for their hover band; the click test compares them with
    // pointerRow.
    const float text_row = H - kPathTextTop, hover_top = H - 27.5f, hover_bottom = H - 7.5f;
    // A file name may hold control bytes or broken UTF-8.
    const std::string root = displayFileName(patchTitle(e.current_patch_path));
    const float root_w = measure(root, static_cast<uint32_t>(kPathTextSize)).width;
    pathText(root, kPathX, text_row);
    // The root name enters the top level only from inside a subpatch. A click on it skips drawing
    // the chain this frame, because the shown level has just changed.
    if (e.current_subpatch != 0 && ui_input.click && pointerOver(kPathX, kPathX + root_w, hover_top, hover_bottom)) {
        takeClick();
        enterSubpatch(e, 0);
    } else {
        float x = kPathX + root_w;
        const float sep_w = measure(kSeparator, static_cast<uint32_t>(kPathTextSize)).width;
        for (size_t i = 0; i < levels; ++i) {
            pathText(kSeparator, x, text_row);
            x += sep_w;
            // A level with no entry still gets its separator, but no name and no click area.
            const auto it = e.subpatch_entries.find(chain[i]);
            if (it == e.subpatch_entries.end()) continue;
            // name_len is capped at the array's size, so a damaged entry cannot read past the
            // name.
            const std::string_view name(it->second.name, std::min<size_t>(it->second.name_len, sizeof it->second.name));
            const float w = measure(name, static_cast<uint32_t>(kPathTextSize)).width;
            pathText(name, x, text_row);
            // The hit test uses this name's span before x moves on to the next level.
            const bool hit = ui_input.click && pointerOver(x, x + w, hover_top, hover_bottom);
            x += w;
            // The last level is the one shown, so a click on it is left untaken. After entering a
            // level the chain is stale, so the loop stops.
            if (hit && i + 1 < levels) {
                takeClick();
                enterSubpatch(e, chain[i]);
                break;
            }
        }
    }
    // Runs after the level clicks, so it only takes clicks they left.
    swallowBarClicks(e);
}

}  // namespace vt
