#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph.h"
#include "engine/stream_config.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "patch/document.h"
#include "patch/node_data.h"
#include "render/text_field.h"
#include "editor/canvas_records.h"
#include "editor/settings_dialog.h"
#include "editor/sidebar_records.h"
#include "editor/signal_views.h"

namespace vt {

// One cable as the editor lists it.
struct Connection {
    NodeId source = 0;
    NodeId target = 0;
    uint8_t source_port = 0;
    uint8_t target_port = 0;
};

// A node asked of the engine that still waits for its box: the reply drain
// builds the box at (grid_x, grid_y) in `subpatch_id` when the node arrives.
struct PendingPlacement {
    int32_t grid_x = 0;
    int32_t grid_y = 0;
    NodeId id = 0;
    NodeType type = NodeType::Empty;
    uint16_t subpatch_id = 0;
    uint16_t plugin_index = 0;  // registry entry of a plugin node, else 0
    bool is_plugin = false;
    // Field values a node re-created by the history gets back (empty: the
    // type's defaults), and the modulation inputs its box showed.
    NodeData data;
    std::string visible_mod_ports;
};

// The box being placed: taken out of the panel map while it follows the
// mouse (has_gui), or still awaited from the engine (waiting).
struct NodePlacement {
    NodeGUI gui{};
    NodeId node_id = 0;
    bool has_gui = false;
    NodeId waiting_id = 0;
    bool waiting = false;
    // What a subpatch file's load added besides the placed node: a cancel
    // takes it back with it.
    std::vector<NodeId> loaded_nodes;
    std::vector<uint16_t> loaded_subpatches;
    // Boxes carried with the placed one (the nodes of a subpatch file without
    // subpatches): they stay on the canvas, keeping their offsets from it.
    std::vector<std::pair<NodeId, GridPos>> group;
};

// Frame timings in milliseconds, in rings of 256 written at one index.
struct FrameTimings {
    uint32_t index = 0;
    float ui_ms[256] = {};
    float interval_ms[256] = {};
    float graph_ms[256] = {};
    float callback_ms[256] = {};
};

// The gesture in progress on the canvas.
enum class CanvasMode : uint8_t { Idle = 0, MovingNodes = 1, DraggingCable = 2, RubberBand = 3, PlacingNode = 4 };

// The tabs of the sidebar, by their stored value.
enum class SidebarTab : uint8_t { Nodes = 0, Samples = 1, Saves = 2, Subpatches = 3 };

// The sidebar's state beyond its width and collapsed flag (editor/sidebar.h).
struct SidebarState {
    SidebarTab tab = SidebarTab::Nodes;
    bool resizing = false;
    float resize_press_x = 0;
    float resize_start_width = 0;
    float scroll = 0;      // pixels the list is moved up, >= 0
    float scroll_max = 0;  // rewritten whenever the list is drawn
    char filter[256] = {};  // zero-terminated, at most 255 ASCII characters
    uint64_t filter_cursor = 0;
    bool filter_focused = false;
    bool filter_active = false;
    bool category_open[28] = {};
    bool plugin_group_open = false;
    // The palette row under the pointer in this frame (the footer shows it).
    NodeType hovered_type = NodeType::Empty;
    bool hovered = false;
};

// What waits on the question "Save before ...?" and on the Save-As prompt
// its "Yes" may open.
enum class AfterSave : uint8_t { Nothing = 0, Close = 1, OpenPatch = 2 };

// A save that would overwrite another existing file, waiting for "Yes".
struct ReplaceQuestion {
    bool open = false;
    std::string name;  // as the question shows it
    std::string path;
    uint16_t subpatch = 0;  // the subpatch to save; 0: the Save-As prompt's patch
};

// One subpatch of the tree; 0 is the top level, which has no entry.
struct SubpatchEntry {
    uint16_t id = 0;
    uint16_t parent_id = 0;
    char name[64] = {};
    uint8_t name_len = 0;
};

// What Ctrl+C or Ctrl+X took: the nodes with everything inside their
// subpatches, the cables among them, their boxes and the subpatch entries,
// as records of a patch document. A paste does nothing while `valid` is
// clear.
struct Clipboard {
    PatchDocument content;
    bool valid = false;
};

// The GUI thread's one record of what the editor knows.
struct EditorState {
    // Canvas model.
    Graph* graph = nullptr;
    std::map<NodeId, NodeGUI> gui_nodes;
    std::vector<Connection> connections;
    // Cables whose disconnect the editor sent and whose answer it has not read
    // yet: the list lost them when the command went, so the answer must not
    // take away an equal cable made since.
    std::vector<Connection> disconnects_sent;
    std::vector<PendingPlacement> pending_placements;
    std::string current_patch_path;
    std::set<NodeId> selection;
    // Sidebar.
    float sidebar_width = 280.0f;
    bool sidebar_collapsed = false;
    SidebarState sidebar;
    FileLists files;
    SampleDrag sample_drag;
    NodeSearch search;
    // Top bar mirrors.
    Graph* top_bar_graph = nullptr;
    float bpm = 120.0f;
    float volume = 0.8f;
    float root_pitch = 60.0f;
    float clock_division = 4.0f;
    // Settings dialog.
    AudioSettings settings;
    SettingsDialog settings_dialog;
    // Subpatch tree.
    std::map<uint16_t, SubpatchEntry> subpatch_entries;
    uint16_t next_subpatch_id = 1;
    uint16_t current_subpatch = 0;
    // Nodes the last patch load had to leave out; a save over that file
    // warns first that they are not in it.
    uint32_t skipped_on_load = 0;
    // Inspector panel (src/inspector draws it and takes its input).
    InspectorState inspector;
    // The panels' capture slots and what their handlers use of the editor.
    PanelContext panel;
    // Canvas gesture.
    float cable_thickness = 1.5f;
    CanvasMode canvas_mode = CanvasMode::Idle;
    FrameTimings timings;

    // ---- Canvas frame, pointer input, drawing and inspector feeds ----------
    // The frame's pointer and keyboard state is the toolkit's UiInput; these
    // are the canvas's own readings of it.
    float wheel = 0;  // minus the frame's vertical scroll; a consumer zeroes it
    bool copy_requested = false, cut_requested = false, paste_requested = false;
    bool undo_requested = false, redo_requested = false, group_requested = false;
    bool save_subpatch_requested = false;
    bool middle_panning = false;
    RubberBand rubber_band;
    NodeMove node_move;
    CableDrag cable_drag;
    SignalViews signal_views;
    // ---- end of canvas frame block ------------------------------------------

    // ---- Node placement and connection editing --------------------------------
    NodePlacement placement;
    // Subpatch id -> its SubpatchContainer, rebuilt once per frame by
    // refreshSubpatchContainers so that cables redirected to a container do
    // not each scan the node slots.
    std::unordered_map<uint16_t, NodeId> subpatch_containers;
    // ---- end of node placement and connection editing ---------------------------

    // ---- File menu, new-project dialog and Save-As prompt ----------------------
    bool file_menu_open = false;
    bool new_project_open = false;
    bool save_as_open = false;
    // "Yes" on an unsaved project: the confirmed Save As starts the new project.
    bool pending_new_project = false;
    // "Save before closing?" or "Save before opening?", shown while not
    // Nothing; and what a Save As started from its "Yes" goes on to do.
    AfterSave save_question = AfterSave::Nothing;
    AfterSave pending_after_save = AfterSave::Nothing;
    std::string patch_to_open;  // OpenPatch: the file chosen in the saves tab
    // The question's answer lets the window close: the frame loop ends.
    bool close_confirmed = false;
    // "Replace <name>?": a save onto another existing file waits for "Yes".
    ReplaceQuestion replace;
    char save_as_name[256] = {};
    uint64_t save_as_len = 0;
    TextFieldState save_as_field;
    // What the prompt says under the name: why the typed name was refused or
    // why the save failed; empty when nothing.
    std::string save_as_message;
    // "Could not save subpatch: error.<Name>": a subpatch save that failed,
    // said over the window until OK; empty when none.
    std::string subpatch_save_failure;
    // ---- end of File menu block ---------------------------------------------------

    // Copy, cut and paste (editor/clipboard.h).
    Clipboard clipboard;

    // The project as a save would write it when it was last saved, loaded or
    // made new; anything else now means unsaved changes (editor/patch_files.h).
    std::string saved_text;
    // The file each subpatch was last saved to: saving there again replaces
    // it without asking.
    std::map<uint16_t, std::string> subpatch_saved_to;
};

EditorState& editorState();
// Null while the editor is detached.
inline EditorState* g_editor = nullptr;

// Adds the first Audio Output node to a fresh graph, with its panel at grid
// cell (36, 12).
Error addDefaultOutputNode(EditorState& editor, Graph& g);

// Drops every panel and what the panels took of the GUI arena, with every
// panel capture (a loaded patch or a new project replaces them all).
void clearPanels(EditorState& editor);

// The editor's logic for one frame, before anything is drawn: the engine's
// replies, the frame's input and shortcuts, the view, the panels' input, the
// canvas gestures and the inspector's feeds (editor/canvas_frame.h).
void canvasFrame(EditorState& editor);
// The inspector's two passes, installed by the inspector at start-up (the
// editor does not depend on it): its input, run by the canvas frame after the
// selection is applied and before the sidebar and the canvas see a press, with
// the frame clock in seconds; and its drawing, run by the panel pass after the
// File menu's windows. Null: no inspector.
inline void (*inspector_input_pass)(EditorState& editor, double now_seconds) = nullptr;
inline void (*inspector_draw_pass)(EditorState& editor) = nullptr;

// Draws the editor: the cables, the boxes of the viewed subpatch, the box
// being placed, the rubber band, the sidebar, the top bar, the File menu
// with its dialogs, the inspector and the path bar.
void panelsFrame(EditorState& editor);

}  // namespace vt
