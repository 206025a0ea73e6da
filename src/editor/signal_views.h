#pragma once
// The inspector data the canvas frame keeps current: the signal the user
// picked on the canvas (for the Scope, Spectrum and Spectrogram tabs), the
// level meters and spectra computed from the engine's probe rings (the
// analysis is src/inspector/signal_analysis.cpp), the node
// the Parameters tab shows, the sequencer editors' targets, the container the
// Subpatching tab shows and the performance figures.
#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>

#include "editor/clip_editor_state.h"
#include "editor/markov_view.h"
#include "editor/step_seq_tab_state.h"
#include "engine/probe.h"
#include "nodes/common/node_gui.h"
#include "render/image_texture.h"
#include "render/inspector_draw.h"
#include "render/text_field.h"

namespace vt {

enum class InspectorTab : uint8_t {
    Subpatching = 0,
    Parameters = 1,
    Scope = 2,
    Spectrum = 3,
    Spectrogram = 4,
    PianoRoll = 5,
    StepSeq = 6,
    Performance = 7,
    Markov = 8,
};

// The signal a tab shows.
struct SignalSelection {
    NodeId node = 0;
    uint8_t port = 0;
    bool is_output = false;
    PortKind kind = PortKind::Empty;
    bool valid = false;
};

struct ScopeTab {
    uint64_t view_position = 0;
    uint64_t time_scale = 4;  // index into the Scope's time-scale table; 4 is factor 1
    bool frozen = false;
    bool sync = false;    // trigger on the latest rising zero crossing
    bool stereo = false;  // Audio: both rings
    StereoMeter meter;
    SignalSelection selection;
};

struct SpectrumTab {
    uint64_t position = 0;
    bool frozen = false;
    bool stereo = false;
    std::array<float, 2048> magnitudes_left{};
    std::array<float, 2048> magnitudes_right{};
    StereoMeter meter;
    SignalSelection selection;
};

constexpr uint32_t kSpectrogramRows = 96;
constexpr uint32_t kSpectrogramColumns = 512;

struct SpectrogramTab {
    uint8_t style = 2;  // 0 Heatmap, 1 Ridges, 2 Lines, 3 Rings (modulo 4)
    bool frozen = false;
    double row_time_64 = 0;
    double row_time_20 = 0;
    // The 2048-point transform's bins 0-1024 (the rest mirror them).
    std::array<std::complex<float>, 1025> spectrum{};
    std::array<float, 96> heat_values{};
    std::array<float, 64> values_64{};
    std::array<float, 20> values_20{};
    std::array<std::array<float, 64>, 80> history_64{};   // row 0 oldest
    std::array<std::array<float, 20>, 120> history_20{};
    // The heat map, RGBA, row = band (row 0 the lowest), as a ring of
    // columns: heat_column is where the next one goes, so the newest is the
    // one before it. Scrolling moves the index, not the pixels.
    std::array<uint8_t, kSpectrogramRows * kSpectrogramColumns * 4> heat_image{};
    uint16_t heat_column = 0;
    // Columns written since the texture took them, the newest last:
    // kSpectrogramColumns means the whole image.
    uint16_t heat_columns_changed = 0;
    ImageTexture heat_texture;
    SignalSelection selection;
};

// The inspector panel's own fields, shared by its tabs; the canvas frame
// applies the selection to them before the panel sees the frame's input.
struct InspectorState {
    double last_bar_click_time = 0;  // frame clock of the last click on empty tab bar; 0 none
    float panel_height = 300;        // stored height, tab bar included
    float resize_start_mouse_y = 0;
    float resize_start_height = 0;
    float param_scroll = 0;          // Parameters rows moved up, >= 0
    NodeId param_node = 0;
    bool param_node_valid = false;
    uint8_t param_drag_row = 0;
    bool param_dragging = false;
    ParamGlide param_glide;          // of a float row's drag
    InspectorTab selected_tab = InspectorTab::Subpatching;
    bool open = false;
    bool resizing = false;
};

// The panel's displayed height above the bottom bar: the stored height while
// open (never past the top bar of a window H high), the tab bar's 35 when
// collapsed.
inline float inspectorPanelHeight(const InspectorState& s, float H) {
    return s.open ? std::min(s.panel_height, H - 70.0f) : 35.0f;
}
// The height of the panel's top edge above the window's bottom edge.
inline float inspectorTop(const InspectorState& s, float H) { return 35.0f + inspectorPanelHeight(s, H); }

// What the canvas frame feeds the inspector.
struct SignalViews {
    ScopeTab scope;
    SpectrumTab spectrum;
    SpectrogramTab spectrogram;
    // Sequencer editors: the store slot each shows and the node last seen.
    struct Target {
        uint64_t slot = 0;
        bool found = false;
        NodeId last_node = 0;
        bool last_valid = false;
    } clip, step_sequence, chain;
    ClipEditorState clip_editor;
    MarkovEditorState markov;
    StepSeqTabState step_seq;
    // The Subpatching tab's container.
    NodeId container = 0;
    uint16_t container_subpatch = 0;
    bool container_shown = false;
    // The name field over a copy of the shown subpatch's name; every edit is
    // the subpatch's new name.
    char container_name[64] = {};
    uint64_t container_name_len = 0;
    TextFieldState name_field;
    float controls_scroll = 0;   // px, >= 0
    float mod_ports_scroll = 0;
    NodeId selected_control = 0;  // in the Controls grid; 0 none
    // The label field of the selected control while its label is typed.
    NodeId label_edit_control = 0;  // 0: none
    char label_text[16] = {};
    uint64_t label_len = 0;
    TextFieldState label_field;
    // Processing time per signal class, milliseconds.
    float perf_ms[3] = {};
};

// Points the three selections at a port or a cable's source: a selection that
// was unset or names another (node, port, direction) takes it and starts
// afresh (Scope position; Spectrum position and magnitudes; Spectrogram image,
// band values and histories).
void selectSignal(SignalViews& v, NodeId node, uint8_t port, bool is_output, PortKind kind);
// Lets go of the picked signal: the three tabs show no signal, as before the
// first pick, and the next pick starts each afresh.
void dropSignal(SignalViews& v);

// Updates a stereo meter from the 2,048 newest samples of both probe rings
// before `position`. Gates, integers and notes leave it as it is.
void updateLevelMeter(StereoMeter& meter, const SignalProbe& probe, uint64_t position, PortKind kind);

// One frame of the shown signal tab's analysis (Scope, Spectrum or
// Spectrogram; the other tabs do nothing here). `now` is the frame clock in
// seconds, which gates the spectrogram's history rows.
void updateSignalViews(SignalViews& v, InspectorTab tab, const SignalProbe& probe, double now);

}  // namespace vt
