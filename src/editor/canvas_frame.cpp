#define GLFW_INCLUDE_NONE
#include "editor/canvas_frame.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/file_menu.h"
#include "editor/subpatch_navigation.h"
#include "editor/subpatch_creation.h"
#include "editor/subpatch_files.h"
#include "editor/clipboard.h"
#include "editor/node_placement.h"
#include "editor/node_search.h"
#include "editor/sample_drag.h"
#include "editor/canvas_input.h"
#include "editor/settings_dialog.h"
#include "editor/sidebar.h"
#include "engine/log.h"
#include "nodes/audio/io.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/control/players.h"
#include "nodes/control/subpatch.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// Down now, up last frame and not taken by anyone.
bool struck(int k) {
    const InputSnapshot& s = input_snapshot;
    return s.key_down[k] && !s.key_down_prev[k] && !s.key_latch[k];
}

int32_t roundHalfAway(float v) { return static_cast<int32_t>(std::lround(v)); }

// The point beside a converter's neighbour port, in grid cells.
std::pair<float, float> neighbourPoint(const NodeGUI& g, uint8_t port, bool is_output) {
    const GUIPort* p = findGuiPort(g, port, is_output);
    const float x = static_cast<float>(g.x), y = static_cast<float>(g.y);
    if (!p) return {x, y};
    const float a = p->position - 0.5f;
    switch (p->side) {
    case PortSide::Top: return {x + a, y + g.height};
    case PortSide::Right: return {x + g.width, y + a};
    case PortSide::Bottom: return {x + a, y};
    case PortSide::Left: break;
    }
    return {x, y + a};
}

// A converter the engine put into a cable gets its box halfway between the
// two ends, two cells lower, in the source's subpatch.
void converterBox(EditorState& e, const GraphReply& r) {
    if (e.gui_nodes.contains(r.converter)) return;
    // A converter whose cable was undone before this answer was read has just
    // been taken out again (its cables are off the list): no box for it.
    if (std::none_of(e.connections.begin(), e.connections.end(),
                     [&](const Connection& c) { return c.source == r.converter || c.target == r.converter; }))
        return;
    const auto s = e.gui_nodes.find(r.source);
    const auto t = e.gui_nodes.find(r.target);
    if (s == e.gui_nodes.end() || t == e.gui_nodes.end()) return;
    const auto [sx, sy] = neighbourPoint(s->second, r.source_port, true);
    const auto [tx, ty] = neighbourPoint(t->second, r.target_port, false);
    const int32_t x = roundHalfAway(0.5f * (sx + tx));
    const int32_t y = roundHalfAway(0.5f * (sy + ty) - 2.0f);
    auto gui = dispatchSetupGUI(e.graph->node_slots[r.converter], x, y);
    if (!gui) {
        logError("Failed to create GUI node for converter %u", static_cast<unsigned>(r.converter));
        return;
    }
    gui->subpatch_id = s->second.subpatch_id;
    try {
        e.gui_nodes[r.converter] = *gui;
    } catch (const std::bad_alloc&) {
        logError("Failed to add converter node %u to GUI nodes", static_cast<unsigned>(r.converter));
    }
}

void readInput(EditorState& e, double now_seconds, int64_t press_clock_ns) {
    updateUiInputAt(now_seconds, press_clock_ns);
    e.wheel = ui_input.scroll;
    const bool ctrl = ui_input.ctrl_down, shift = ui_input.shift_down;
    e.copy_requested = ctrl && struck(kKeyC);
    e.cut_requested = ctrl && struck(kKeyX);
    e.paste_requested = ctrl && struck(kKeyV);
    e.undo_requested = ctrl && !shift && struck(kKeyZ);
    e.redo_requested = ctrl && (struck(kKeyY) || (shift && struck(kKeyZ)));
    e.group_requested = ctrl && struck(kKeyG);
    e.save_subpatch_requested = ctrl && shift && struck(kKeyS);
}

// The probe follows the picked signal; a Generic port that took a kind after
// the click gives that kind to all three selections.
void publishProbe(EditorState& e) {
    SignalViews& v = e.signal_views;
    const SignalSelection& s = v.scope.selection;
    if (!s.valid) return;
    Graph& g = *e.graph;
    SignalProbe& p = g.probe;
    // Every way a node goes (delete, cut, undo, its container taken) takes its
    // box with it. Its id is not used again in this graph, so a signal whose
    // node is gone is let go of and the probe stops.
    if (s.node >= kMaxNodes || g.node_slots[s.node].id != s.node || !e.gui_nodes.contains(s.node)) {
        dropSignal(v);
        std::atomic_ref<uint8_t>(p.enabled).store(0, std::memory_order_relaxed);
        std::atomic_ref<NodeId>(p.probed_node).store(0, std::memory_order_relaxed);
        return;
    }
    std::atomic_ref<NodeId>(p.probed_node).store(s.node, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p.probed_port).store(s.port, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p.is_output).store(s.is_output, std::memory_order_relaxed);
    std::atomic_ref<PortKind>(p.kind).store(s.kind, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p.enabled).store(1, std::memory_order_release);
    const Node& n = g.node_slots[s.node];
    const auto& ports = s.is_output ? n.outputs : n.inputs;
    if (s.port >= ports.size()) return;
    const auto k = static_cast<PortKind>(static_cast<uint8_t>(ports[s.port].kind) & 15);
    if (k != s.kind && static_cast<uint8_t>(k) >= 2) {
        v.scope.selection.kind = k;
        v.spectrum.selection.kind = k;
        v.spectrogram.selection.kind = k;
    }
}

// A newly selected sequencer node points its editor at its store entry and
// opens its tab; a node already seen does nothing.
template <class Find>
void sequencerTarget(EditorState& e, NodeType type, SignalViews::Target& t, InspectorTab tab, Find find) {
    for (NodeId id : e.selection) {
        const Node& n = e.graph->node_slots[id];
        if (n.id != id || n.node_type != type) continue;
        if (t.last_valid && t.last_node == id) return;
        t.last_node = id;
        t.last_valid = true;
        find(n, t);
        e.inspector.selected_tab = tab;
        e.inspector.open = true;
        return;
    }
}

void inspectorFeeds(EditorState& e, double now) {
    SignalViews& v = e.signal_views;
    publishProbe(e);

    // A single selected container shows its Subpatching tab once.
    bool one_container = false;
    if (e.selection.size() == 1) {
        const NodeId id = *e.selection.begin();
        const Node& n = e.graph->node_slots[id];
        if (n.id == id && n.node_type == NodeType::SubpatchContainer) {
            one_container = true;
            if (v.container != id || !v.container_shown) {
                v.container = id;
                v.container_subpatch = n.stateAs<SubpatchContainer::State>().subpatch_id;
                std::memset(v.container_name, 0, sizeof v.container_name);
                v.container_name_len = 0;
                if (const auto it = e.subpatch_entries.find(v.container_subpatch); it != e.subpatch_entries.end()) {
                    v.container_name_len = std::min<uint64_t>(it->second.name_len, sizeof v.container_name);
                    std::memcpy(v.container_name, it->second.name, v.container_name_len);
                }
                v.name_field = {v.container_name, sizeof v.container_name, &v.container_name_len,
                                v.container_name_len, 0.0f};
                v.controls_scroll = 0;
                v.label_edit_control = 0;
            }
            if (!v.container_shown) {
                e.inspector.selected_tab = InspectorTab::Subpatching;
                e.inspector.open = true;
            }
            v.container_shown = true;
        }
    }
    if (!one_container) {
        v.container_shown = false;
        // The hidden name field gives the keyboard back.
        v.label_edit_control = 0;
        if (focused_text_field == &v.name_field || focused_text_field == &v.label_field) focused_text_field = nullptr;
    }

    const SequenceStores& stores = sequenceStores();
    auto slotOf = [](const auto& slots, size_t count, const char* name, uint64_t len, SignalViews::Target& t,
                     bool set_when_missing) {
        if (len == 0) return;
        const std::string_view wanted(name, std::min<uint64_t>(len, kStoreNameBytes));
        for (size_t i = 0; i < count; ++i) {
            if (slots[i].in_use && std::string_view(slots[i].name, slots[i].name_len) == wanted) {
                t.slot = i;
                t.found = true;
                return;
            }
        }
        if (set_when_missing) t.found = false;
    };
    sequencerTarget(e, NodeType::PianoRoll, v.clip, InspectorTab::PianoRoll, [&](const Node& n, auto& t) {
        const auto& s = n.stateAs<PianoRoll::State>();
        slotOf(stores.clips, kClipSlots, s.clip_name, s.clip_name_len, t, false);
    });
    sequencerTarget(e, NodeType::StepSequencer, v.step_sequence, InspectorTab::StepSeq, [&](const Node& n, auto& t) {
        const auto& s = n.stateAs<StepSequencer::State>();
        slotOf(stores.step_sequences, kStepSequenceSlots, s.sequence_name, s.sequence_name_len, t, true);
    });
    sequencerTarget(e, NodeType::MarkovChain, v.chain, InspectorTab::Markov, [&](const Node& n, auto& t) {
        const auto& s = n.stateAs<MarkovChain::State>();
        slotOf(stores.chains, kChainSlots, s.chain_name, s.chain_name_len, t, false);
    });

    // The Parameters tab shows the single selected node; another node starts
    // it afresh (scroll and drag).
    InspectorState& in = e.inspector;
    if (e.selection.size() == 1) {
        const NodeId id = *e.selection.begin();
        if (!in.param_node_valid || in.param_node != id) {
            in.param_scroll = 0;
            in.param_drag_row = 0;
            in.param_dragging = false;
        }
        in.param_node = id;
        in.param_node_valid = true;
    } else {
        in.param_node = 0;
        in.param_node_valid = false;
        in.param_drag_row = 0;
        in.param_dragging = false;
    }

    if (!in.open) return;
    const InspectorTab tab = in.selected_tab;
    // An editor whose store entry was deleted lets go of it.
    auto stale = [](SignalViews::Target& t, const auto& slots, size_t count) {
        if (t.found && (t.slot >= count || !slots[t.slot].in_use)) t.found = false;
    };
    if (tab == InspectorTab::PianoRoll) {
        stale(v.clip, stores.clips, kClipSlots);
        if (!v.clip.found) {
            v.clip_editor.selected_note = -1;
            v.clip_editor.drag = ClipDrag::None;
        }
    }
    if (tab == InspectorTab::StepSeq && v.step_sequence.found) {
        stale(v.step_sequence, stores.step_sequences, kStepSequenceSlots);
        if (!v.step_sequence.found) v.step_seq.selected_channel.reset();
    }
    if (tab == InspectorTab::Markov) {
        stale(v.chain, stores.chains, kChainSlots);
        const Node& n = e.graph->node_slots[v.chain.last_node];
        if (v.chain.last_valid && n.id == v.chain.last_node && n.node_type == NodeType::MarkovChain) {
            const auto& st = n.stateAs<MarkovChain::State>();
            slotOf(stores.chains, kChainSlots, st.chain_name, st.chain_name_len, v.chain, false);
        }
    }
    if (tab == InspectorTab::Performance) {
        ProcessTimeByType& t = e.graph->process_time;
        v.perf_ms[0] = static_cast<float>(std::atomic_ref<int64_t>(t.audio_ctrl_ns).load(std::memory_order_relaxed)) / 1e6f;
        v.perf_ms[1] = static_cast<float>(std::atomic_ref<int64_t>(t.gate_int_ns).load(std::memory_order_relaxed)) / 1e6f;
        v.perf_ms[2] = static_cast<float>(std::atomic_ref<int64_t>(t.note_ns).load(std::memory_order_relaxed)) / 1e6f;
        return;
    }
    // The transforms run only for the tab that shows them.
    updateSignalViews(v, tab, e.graph->probe, now);
}

// The top bar and the path bar lie over the canvas's top and bottom strips;
// presses and the wheel there are theirs, not the canvas's.
bool overEdgeBars(float uy) { return uy <= 35 || uy >= static_cast<float>(window_height) - 35; }

void wheelZoom(EditorState& e) {
    // A wheel turn something took (an open list scrolled by it) does not zoom.
    if (ui_input.scroll == 0) e.wheel = 0;
    if (e.wheel == 0) return;
    if (overEdgeBars(ui_input.mouse_y)) {
        e.wheel = 0;
        return;
    }
    zoomStep(e.wheel < 0 ? 1 : -1, ui_input.mouse_x, ui_input.mouse_y);
}

void keyView() {
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    if (ui_input.ctrl_down) {
        if (struck(kKeyEqual) || struck(kKeyKpAdd)) zoomStep(1, W / 2, H / 2);
        if (struck(kKeyMinus) || struck(kKeyKpSubtract)) zoomStep(-1, W / 2, H / 2);
    }
    // An arrow a field took (its press applied from the typed stream, its
    // edge shown only after the field let go) is not the view's.
    const float step = ui_input.frame_dt * 500.0f / canvas_zoom;
    if (keyHeld(kKeyLeft)) canvas_pan_x -= step;
    if (keyHeld(kKeyRight)) canvas_pan_x += step;
    if (keyHeld(kKeyUp)) canvas_pan_y += step;
    if (keyHeld(kKeyDown)) canvas_pan_y -= step;
}

void pointerPan(EditorState& e) {
    if (ui_input.middle_down) {
        e.middle_panning = true;
        // The view follows the pointer from where the button went down: what
        // the pointer did before the press (the window may have read it ahead
        // of the press) is not part of the drag.
        if (!ui_input.middle_pressed) {
            canvas_pan_x += ui_input.mouse_dx / canvas_zoom;
            canvas_pan_y += ui_input.mouse_dy / canvas_zoom;
        }
    } else {
        e.middle_panning = false;
    }
    if (e.canvas_mode != CanvasMode::DraggingCable && e.canvas_mode != CanvasMode::MovingNodes) return;
    const float edge = sidebarEdge(e);
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    const float x = ui_input.mouse_x, y = ui_input.mouse_y;
    if (x > edge && x <= edge + 100) canvas_pan_x += 10;
    if (x >= W - 100) canvas_pan_x -= 10;
    if (y <= 100) canvas_pan_y += 10;
    if (y >= H - 100) canvas_pan_y -= 10;
}

void canvasPointer(EditorState& e) {
    switch (e.canvas_mode) {
    case CanvasMode::Idle: {
        if (isCanvasCovered(e, sidebarEdge(e)) || overEdgeBars(ui_input.mouse_y) || active_slider || e.file_menu_open)
            return;
        if (Error err = canvasPress(e); !ok(err)) logError("Error handling node selection: error.%s", errorName(err));
        return;
    }
    case CanvasMode::MovingNodes: return movingNodesStep(e);
    case CanvasMode::DraggingCable: return draggingCableStep(e);
    case CanvasMode::RubberBand: return rubberBandStep(e);
    case CanvasMode::PlacingNode: return placementModeStep(e);
    }
}

void portHooks(EditorState& e) {
    Graph& g = *e.graph;
    advanceChannelClaimFrames();
    for (auto& [id, gui] : e.gui_nodes) {
        Node& node = g.node_slots[id];
        if (node.id == 0) continue;
        if (node.gui_ports) node.gui_ports(&gui, &node);
        if (node.flags & kPortsChanged) {
            copyPortKinds(gui, node);
            node.flags &= static_cast<uint8_t>(~kPortsChanged);
        }
    }
}

void endOfFrameShortcuts(EditorState& e) {
    // The transport: a plain read-modify-write of the byte the audio thread reads.
    if (takeKey(kKeySpace)) {
        auto paused = flag(e.graph->paused);
        paused.store(paused.load() ? 0 : 1);
    }
    if (e.current_subpatch != 0 && takeKey(kKeyEscape)) {
        leaveSubpatch(e);
        clearSelection(e);
    }
    if (e.group_requested && !e.selection.empty())
        if (Error err = createSubpatch(e); !ok(err)) logCreateSubpatchError(err);
    if (Error err = copyCutPaste(e); !ok(err)) logError("Copy/paste error: error.%s", errorName(err));
    if (e.save_subpatch_requested && e.current_subpatch != 0)
        if (Error err = saveSubpatch(e, e.current_subpatch); !ok(err)) saySaveSubpatchError(e, err);
    if (e.undo_requested)
        if (Error err = undo(); !ok(err)) logError("Error undoing: error.%s", errorName(err));
    if (e.redo_requested)
        if (Error err = redo(); !ok(err)) logError("Error redoing: error.%s", errorName(err));
}

}  // namespace

ListSpan canvasViewSpan(const EditorState& e) {
    const float H = static_cast<float>(window_height);
    return {inspectorTop(e.inspector, H), H - 35};
}

void resetCanvasView() {
    canvas_zoom_index = 4;
    canvas_zoom = kZoomLevels[4];
    canvas_pan_x = canvas_pan_y = 0;
}

void zoomStep(int direction, float ux, float uy) {
    const float old_zoom = canvas_zoom;
    const int32_t i = std::clamp(static_cast<int32_t>(canvas_zoom_index) + direction, 0,
                                 static_cast<int32_t>(kZoomLevels.size()) - 1);
    canvas_zoom_index = static_cast<uint32_t>(i);
    canvas_zoom = kZoomLevels[canvas_zoom_index];
    canvas_pan_x += ux * (1.0f / canvas_zoom - 1.0f / old_zoom);
    canvas_pan_y += uy * (1.0f / canvas_zoom - 1.0f / old_zoom);
}

void drainGraphReplies(EditorState& e) {
    writeHeldLogLines();
    while (const auto r = e.graph->reply_ring->pop()) {
        switch (r->kind()) {
        case GraphReplyKind::nodeAdded: placePendingNode(e, r->id(), r->ok != 0); break;
        case GraphReplyKind::nodeRemoved: break;
        case GraphReplyKind::connected:
            applyConnectionReply(e, *r);
            if (r->ok && r->converter != 0) converterBox(e, *r);
            break;
        case GraphReplyKind::disconnected: applyConnectionReply(e, *r); break;
        }
    }
}

void canvasFrameAt(EditorState& e, double now_seconds, int64_t press_clock_ns) {
    drainGraphReplies(e);
    readInput(e, now_seconds, press_clock_ns);
    refreshSubpatchContainers(e);
    // A boundary or control node added or removed inside the level shown
    // shows on its container's box from the next frame on.
    if (e.current_subpatch != 0) refreshContainerPorts(e, e.current_subpatch);
    e.panel.graph = e.graph;
    e.panel.panels = &e.gui_nodes;
    e.panel.current_subpatch = e.current_subpatch;

    // The open search popup takes the frame's input whole.
    if (e.search.open) return nodeSearchInput(e);
    // The open Settings dialog is modal; a file dialog takes the frame's input whole.
    if (settingsDialogInput(e)) return;
    if (fileDialogOpen(e)) return fileMenuClick(e);
    fileMenuClick(e);

    sidebarInput(e);
    inspectorFeeds(e, now_seconds);
    if (inspector_input_pass) inspector_input_pass(e, now_seconds);

    // The sidebar takes the presses over it, so the canvas behind never sees them.
    if (ui_input.click && ui_input.mouse_x < sidebarEdge(e)) {
        if (Error err = sidebarClick(e, ui_input.mouse_x, ui_input.mouse_y); !ok(err)) logSidebarClickError(err);
        if (ui_input.click && ui_input.mouse_y >= 35) takeClick();
    }
    sampleDragStep(e);

    // Lists that drop from node panels stay on the canvas as it is now.
    canvas_view_span = canvasViewSpan(e);
    dispatchWidgetInput(e.panel);

    wheelZoom(e);
    const bool focus = textHasFocus(e);
    if (!focus) keyView();
    pointerPan(e);

    if (ui_input.right_pressed) {
        if (const PortHit p = hitTestPort(e); p.hit) disconnectPortFromUi(e, {p.node, p.port, p.is_output});
        clearSelection(e);
    }

    if (!focus && ui_input.delete_shortcut && !e.selection.empty()) {
        deleteSelection(e);
        clearSelection(e);
    }

    canvasPointer(e);
    portHooks(e);
    if (focus) return;
    endOfFrameShortcuts(e);
}

void canvasFrame(EditorState& editor) { canvasFrameAt(editor, glfwGetTime(), pressClockNs()); }

}  // namespace vt
