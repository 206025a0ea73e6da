#pragma once
// The inspector: the panel along the bottom of the canvas with its tab bar,
// its resizing and collapsing, and the dispatch of each frame's input and
// drawing to the selected tab. Its state is the editor's InspectorState.
#include <array>
#include <optional>
#include <string_view>

#include "editor/editor_state.h"
#include "editor/sidebar.h"

namespace vt {

struct InspectorTabRow {
    std::string_view label;
    InspectorTab id;
};
// The tabs in display order.
inline constexpr std::array<InspectorTabRow, 9> kInspectorTabTable = {{
    {"Parameters", InspectorTab::Parameters},
    {"Subpatching", InspectorTab::Subpatching},
    {"Scope", InspectorTab::Scope},
    {"Spectrum", InspectorTab::Spectrum},
    {"Spectrogram", InspectorTab::Spectrogram},
    {"Piano Roll", InspectorTab::PianoRoll},
    {"Step Seq", InspectorTab::StepSeq},
    {"Markov", InspectorTab::Markov},
    {"Performance", InspectorTab::Performance},
}};

// A tab this wide keeps its label clear of the next tab's label and
// highlight dot (the widest neighbouring labels measure 78 and 68 px).
inline constexpr float kMinTabWidth = 84;

// The smallest window the layout holds together in: the widest sidebar beside
// nine tabs of kMinTabWidth (which leaves the top bar's sliders clear of the
// File button too), and the inspector at its start-up height between the two
// bars with a strip of canvas above it.
inline constexpr int kMinWindowWidth = static_cast<int>(kSidebarMaxWidth + 1 + 8 + 9 * kMinTabWidth);
inline constexpr int kMinWindowHeight = static_cast<int>(35 + InspectorState{}.panel_height + 35 + 230);

// The panel's geometry this frame; heights are measured up from the window's
// bottom edge, like the mouse.
struct InspectorLayout {
    float W = 0, H = 0;   // window
    float left = 0;       // the sidebar's edge
    float width = 0;      // Wp
    float h = 35;         // displayed height (35 collapsed); the tab bar spans h to h + 35
    float top = 70;       // T = 35 + h
};
InspectorLayout inspectorLayout(const EditorState& e);

// The area a tab draws in: x, the height of its lower edge, width, height.
struct ContentRect {
    float x = 0, y = 0, w = 0, h = 0;
};
inline ContentRect contentRect(const InspectorLayout& l) { return {l.left, 35, l.width, l.h - 35}; }

// The tab under the mouse on a bar whose lower edge is at height y.
std::optional<InspectorTab> inspectorTabHitTest(float x, float y, float width);

// One frame's input (the frame clock times the bar's double click).
void sequencingPanelInput(EditorState& e, double now_seconds);
// Appends the panel and the selected tab to the draw list.
void drawInspectorPanel(EditorState& e);

// Hooks both passes into the editor's frame.
void installInspector();

}  // namespace vt
