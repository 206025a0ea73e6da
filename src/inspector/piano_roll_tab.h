#pragma once
// The Piano Roll tab: the clip store's editor. Its geometry, snap table and
// label texts live here so the drawing, the mouse handling and the tests
// place everything alike. Mouse positions are UI space (y up from the
// window's bottom edge).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "nodes/common/sequence_stores.h"

namespace vt {

// ---- The clip store ---------------------------------------------------------

// Takes the lowest slot not in use, empties it and names it "Clip <slot + 1>";
// none when all 32 are in use (nothing changes then).
std::optional<size_t> createClip(SequenceStores& s);

// Removes note i (later notes move down one, keeping their order); a selected
// note index follows its note and becomes -1 when its note goes.
void deleteClipNote(Clip& c, size_t i, int32_t& selected_note);

// Toolbar labels in fixed buffers; "?" when the text does not fit.
std::string_view formatVelocityLabel(std::span<char, 16> buf, uint8_t velocity);
std::string_view formatBarsLabel(std::span<char, 16> buf, int32_t length_bars);
std::string_view formatTransposeLabel(std::span<char, 24> buf, int32_t transpose);

// ---- Snap -------------------------------------------------------------------

struct SnapDivision {
    std::string_view label;
    float grid_step;   // beats between the drawn grid lines
    float edit_step;   // where notes are placed and sized
    float shift_step;  // the same with Shift held
};
inline constexpr std::array<SnapDivision, 7> kSnapDivisions = {{
    {"Off", 1, 1.0f / 16, 1},
    {"1/1", 4, 4, 1.0f / 16},
    {"1/2", 2, 2, 1.0f / 16},
    {"1/4", 1, 1, 1.0f / 16},
    {"1/8", 0.5f, 0.5f, 1.0f / 16},
    {"1/16", 0.25f, 0.25f, 1.0f / 16},
    {"1/32", 0.125f, 0.125f, 1.0f / 16},
}};
const SnapDivision& snapDivision(uint8_t snap);
float clipEditStep(uint8_t snap, bool shift);
// The nearest multiple of step (halves away from zero).
float snapToStep(float beats, float step);

// ---- Geometry ---------------------------------------------------------------

struct PianoRollLayout {
    float x = 0, y = 0, w = 0, h = 0;  // the content rect
    float tb = 0;                      // the toolbar's bottom edge (it is 26 high)
    float gx = 0, gw = 0, gb = 0, gh = 0;  // the note grid
};
PianoRollLayout pianoRollLayout(const ContentRect& r);
// The open clip list (the clips in use and "+ New Clip", rows of 20) below the
// toolbar, kept inside the tab: cut to the rows that fit and scrolled by the
// wheel when they do not.
OpenList clipListAt(const PianoRollLayout& l, const ClipEditorState& c);

float clipBeatAt(const ClipEditorState& c, const PianoRollLayout& l, float mx);
float clipBeatX(const ClipEditorState& c, const PianoRollLayout& l, float beat);
uint8_t clipPitchAt(const ClipEditorState& c, const PianoRollLayout& l, float my);
// The bottom edge of pitch p's row.
float clipPitchY(const ClipEditorState& c, const PianoRollLayout& l, float pitch);

// The toolbar's boxes, 18 px high from tb + 4, left edges and widths.
struct ToolbarBox {
    float x = 0, w = 0;
};
struct PianoRollToolbar {
    ToolbarBox clip{}, add{}, snap{};
    float snap_text_x = 0;      // "Snap:"
    float velocity_x = 0;       // the velocity label
    bool has_clip = false;      // the bars and transpose groups are there
    float bars_x = 0, transpose_x = 0, h_x = 0, v_x = 0;  // their labels
    ToolbarBox bars_minus{}, bars_plus{}, transpose_minus{}, transpose_plus{};
    ToolbarBox h_minus{}, h_plus{}, v_minus{}, v_plus{};
};
PianoRollToolbar pianoRollToolbar(const PianoRollLayout& l, const ClipEditorState& c, const Clip* clip);

// The clip the tab shows: the canvas frame's target when it names a slot in
// use, else null.
Clip* shownClip(SignalViews& v, SequenceStores& s);

// One frame of the tab's mouse input, then its drawing.
void clipEditorInput(EditorState& e, const ContentRect& r);
void clipEditorPanel(EditorState& e, const ContentRect& r);

}  // namespace vt
