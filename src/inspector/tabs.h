#pragma once
// The tabs' entry points, called by the panel with this frame's layout.
#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "render/subpatch_rows.h"

namespace vt {

void parametersTabDraw(EditorState& e, const InspectorLayout& l);
void parametersTabInput(EditorState& e, const InspectorLayout& l);

// What the Performance tab shows besides the rings, computed each frame.
struct PerformanceFigures {
    float ui_mean = 0, graph_mean = 0, callback_mean = 0;  // ms
    float fps = 0;
    float frame_budget = 0, audio_budget = 0;  // ms
    float callback_share = 0;                  // % of the audio budget
    uint32_t live_nodes = 0;
    uint64_t pool_in_use[kPoolKinds] = {};     // by pool slot
};
PerformanceFigures performanceFigures(EditorState& e);
void performanceTabDraw(EditorState& e, const ContentRect& c);

// A control's box on the container: its size grown by (dw, dh) cells, an
// automatic size first taking the kind's default; its place moved by
// (dx, dy), an automatic one first taking the place the layout gives it.
void resizeSubpatchControlBox(Graph& g, NodeId control, float dw, float dh);
void setSubpatchControlBox(Graph& g, const SubpatchControlEntry& entry, float dx, float dy);

void scopeTabDraw(EditorState& e, const ContentRect& c);
void scopeTabWheel(EditorState& e, const ContentRect& c);

void subpatchContainerInspector(EditorState& e, const ContentRect& c);
// The "V" toggle of row `row` of the tab's Mod Ports column, the column
// scrolled by `scroll` (UI space: x, bottom, w, h).
ContentRect subpatchModPortToggle(const ContentRect& c, size_t row, float scroll);
// The box of the tab's name field (UI space: x, bottom, w, h).
ContentRect subpatchNameField(const ContentRect& c);
void subpatchingTabWheel(EditorState& e, const ContentRect& c);

// The Markov tab: the frame's preparation (the shown chain's selection, the
// followed node's walkers), its input and its drawing.
void markovTabPrepare(EditorState& e);
void markovTabInput(EditorState& e, const ContentRect& c);
void markovChainEditorPanel(EditorState& e, const ContentRect& c);
// The Step Seq tab (inspector/step_seq_tab.cpp).
void stepSeqTabInput(EditorState& e, const ContentRect& c);
void drawStepSeqTab(EditorState& e, const ContentRect& c);

}  // namespace vt
