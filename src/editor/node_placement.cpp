#include "editor/node_placement.h"

#include <algorithm>
#include <cmath>

#include "editor/connection_editing.h"
#include "editor/document_edits.h"
#include "editor/edit_history.h"
#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/log.h"
#include "engine/node_create.h"
#include "engine/portals.h"
#include "engine/wiring.h"
#include "nodes/audio/samplers.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "render/ui_input.h"

namespace vt {

namespace {

bool overlaps(GridPos a, uint8_t aw, uint8_t ah, const NodeGUI& b) {
    return a.x < b.x + b.width && b.x < a.x + aw && a.y < b.y + b.height && b.y < a.y + ah;
}

bool isFree(const EditorState& editor, GridPos p, uint8_t w, uint8_t h, uint16_t subpatch, NodeId excluded,
            bool exclude) {
    for (const auto& [id, gui] : editor.gui_nodes) {
        if (gui.subpatch_id != subpatch || (exclude && id == excluded)) continue;
        if (overlaps(p, w, h, gui)) return false;
    }
    return true;
}

void removePending(EditorState& editor, NodeId id) {
    auto& list = editor.pending_placements;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

// Sends the add command and remembers where the box goes.
Result<NodeId> requestPlacement(EditorState& editor, GraphCommand (*command)(NodeId, uint16_t, NodeType),
                                NodeType type, uint16_t plugin_index, bool is_plugin) {
    Graph& g = *editor.graph;
    // Take the id only once the command is sure to be sent, so that a full
    // ring costs no id and leaves no placement waiting for a node that was
    // never asked for.
    if (!commandRingHasRoom(g, 1)) return std::unexpected(reportCommandRingFull());
    auto id = takeNodeId(g);
    if (!id) return id;
    const GraphCommand cmd = command(*id, plugin_index, type);
    if (Error e = sendGraphCommands(g, &cmd, 1); !ok(e)) return std::unexpected(e);
    editor.pending_placements.push_back({worldToCell(ui_input.mouse_world_x), worldToCell(ui_input.mouse_world_y),
                                         *id, type, editor.current_subpatch, plugin_index, is_plugin});
    return *id;
}

Error startPlacement(EditorState& editor, Result<NodeId> id) {
    takeClick();
    if (!id) return id.error();
    editor.placement = {};
    editor.placement.waiting_id = *id;
    editor.placement.waiting = true;
    editor.canvas_mode = CanvasMode::PlacingNode;
    return Error::None;
}

// The placed box goes to `cell` and the boxes carried with it keep their
// offsets, the whole group moved to the nearest place where it covers no
// other box. Returns the placed box's cell.
GridPos moveGroup(EditorState& editor, GridPos cell) {
    NodePlacement& p = editor.placement;
    std::vector<NodeGUI> carried;
    int32_t right = cell.x + p.gui.width, bottom = cell.y + p.gui.height;
    int32_t left = cell.x, top = cell.y;
    for (const auto& [id, offset] : p.group) {
        auto it = editor.gui_nodes.find(id);
        if (it == editor.gui_nodes.end()) continue;
        left = std::min(left, cell.x + offset.x);
        top = std::min(top, cell.y + offset.y);
        right = std::max(right, cell.x + offset.x + it->second.width);
        bottom = std::max(bottom, cell.y + offset.y + it->second.height);
        carried.push_back(it->second);
        editor.gui_nodes.erase(it);
    }
    const GridPos free = findFreePlacement(editor, {left, top}, static_cast<uint8_t>(std::clamp(right - left, 1, 255)),
                                           static_cast<uint8_t>(std::clamp(bottom - top, 1, 255)),
                                           editor.current_subpatch);
    const GridPos at{cell.x + free.x - left, cell.y + free.y - top};
    size_t i = 0;
    for (const auto& [id, offset] : p.group) {
        if (i == carried.size() || carried[i].node_id != id) continue;
        NodeGUI gui = carried[i++];
        gui.x = at.x + offset.x;
        gui.y = at.y + offset.y;
        editor.gui_nodes[id] = gui;
    }
    return at;
}

// A placement that sets down what a subpatch file's load added.
bool carriesLoad(const NodePlacement& p) { return !p.loaded_nodes.empty() || !p.loaded_subpatches.empty(); }

void endPlacement(EditorState& editor) {
    editor.placement = {};
    editor.canvas_mode = CanvasMode::Idle;
}

}  // namespace

int32_t worldToCell(float world) { return static_cast<int32_t>(std::lround(world / 10.0f)); }

GridPos findFreePlacement(const EditorState& editor, GridPos pos, uint8_t width, uint8_t height, uint16_t subpatch,
                          NodeId excluded, bool exclude) {
    if (isFree(editor, pos, width, height, subpatch, excluded, exclude)) return pos;
    for (int32_t r = 1; r <= 50; ++r) {
        for (int32_t dx = -r; dx <= r; ++dx) {
            for (int32_t dy = -r; dy <= r; ++dy) {
                if (dx != -r && dx != r && dy != -r && dy != r) continue;
                const GridPos p{pos.x + dx, pos.y + dy};
                if (isFree(editor, p, width, height, subpatch, excluded, exclude)) return p;
            }
        }
    }
    return pos;
}

void cancelNodePlacement(EditorState& editor) {
    NodePlacement& p = editor.placement;
    if (p.has_gui && carriesLoad(p)) {
        // A subpatch file's load: everything it added goes with the placed
        // node, inside its subpatch or not, so nothing keeps sounding where
        // no box shows it.
        std::vector<NodeId> nodes = p.loaded_nodes;
        nodes.push_back(p.node_id);
        removeNodesAndLevels(editor, nodes, p.loaded_subpatches, editor.current_subpatch);
    } else if (p.has_gui) {
        if (Error e = engineRemoveNode(editor, p.node_id); !ok(e)) {
            // The node stays: its box goes back on the canvas where it is, so
            // nothing sounds that cannot be seen.
            logError("Failed to remove node %u: error.%s", unsigned(p.node_id), errorName(e));
            p.gui.subpatch_id = editor.current_subpatch;
            editor.gui_nodes[p.node_id] = p.gui;
        }
    } else if (p.waiting) {
        if (Error e = engineRemoveNode(editor, p.waiting_id); ok(e)) {
            removePending(editor, p.waiting_id);
        } else {
            // The node will arrive and the reply drain gives it its box.
            logError("Failed to remove node %u: error.%s", unsigned(p.waiting_id), errorName(e));
        }
    }
    endPlacement(editor);
}

Error addNodeFromSidebar(EditorState& editor, NodeType type) {
    if (editor.canvas_mode == CanvasMode::PlacingNode) cancelNodePlacement(editor);
    auto id = requestPlacement(
        editor, [](NodeId id, uint16_t, NodeType t) { return GraphCommand::addNode(t, id); }, type, 0, false);
    return startPlacement(editor, id);
}

Error addPluginNodeFromSidebar(EditorState& editor, uint16_t plugin_index) {
    if (editor.canvas_mode == CanvasMode::PlacingNode) cancelNodePlacement(editor);
    auto id = requestPlacement(
        editor, [](NodeId id, uint16_t plugin, NodeType) { return GraphCommand::addPluginNode(id, plugin); },
        NodeType::PluginNode, plugin_index, true);
    return startPlacement(editor, id);
}

void placementModeStep(EditorState& editor) {
    NodePlacement& p = editor.placement;
    if (p.waiting) {
        auto it = editor.gui_nodes.find(p.waiting_id);
        if (it == editor.gui_nodes.end()) {
            if (ui_input.right_pressed) cancelNodePlacement(editor);
            return;
        }
        p.gui = it->second;
        p.node_id = p.waiting_id;
        p.has_gui = true;
        p.waiting = false;
        p.waiting_id = 0;
        editor.gui_nodes.erase(it);
    }
    if (!p.has_gui) return;

    const GridPos cell{worldToCell(ui_input.mouse_world_x) - p.gui.width / 2,
                       worldToCell(ui_input.mouse_world_y) - p.gui.height / 2};
    const GridPos at = p.group.empty()
                           ? findFreePlacement(editor, cell, p.gui.width, p.gui.height, editor.current_subpatch)
                           : moveGroup(editor, cell);
    p.gui.x = at.x;
    p.gui.y = at.y;

    if (ui_input.click) {
        takeClick();
        p.gui.subpatch_id = editor.current_subpatch;
        editor.gui_nodes[p.node_id] = p.gui;
        if (editHistory().initialised && carriesLoad(p)) {
            // The load and the placement are one step: an undo takes out the
            // placed node with everything the load added.
            std::vector<NodeId> nodes = p.loaded_nodes;
            nodes.push_back(p.node_id);
            (void)undoPush(EditorAction::addNodes(std::move(nodes), editor.current_subpatch));
        } else if (editHistory().initialised) {
            const Node& node = editor.graph->node_slots[p.node_id];
            (void)undoPush(EditorAction::addNode(at.x, at.y, node.node_type, p.node_id, editor.current_subpatch));
        }
        endPlacement(editor);
    } else if (ui_input.right_pressed) {
        logLine("Cancelling node placement");
        cancelNodePlacement(editor);
    }
}

void createNodeForDroppedSample(EditorState& editor, std::string_view path, float ui_x) {
    const float edge = editor.sidebar_collapsed ? 35.0f : editor.sidebar_width;
    if (!(ui_x > edge) || path.empty()) return;
    const bool sf2 = path.ends_with(".sf2");
    const NodeType type = sf2 ? NodeType::SoundFontPlayer : NodeType::Sampler;
    Graph& g = *editor.graph;
    beginGraphEdit(g);
    Node* node = nullptr;
    if (auto id = takeNodeId(g)) {
        if (auto made = instantiateNode(type, *id, g.allocator, &g.pool)) {
            insertNode(g, *made);
            node = &g.node_slots[*id];
        }
    }
    endGraphEdit(g);
    if (!node) return;
    // The loaders print their own lines on failure.
    (void)(sf2 ? SoundFontPlayer::chooseFile(g, *node, path) : Sampler::loadFile(*node, path));
    auto gui = dispatchSetupGUI(*node, worldToCell(ui_input.mouse_world_x), worldToCell(ui_input.mouse_world_y));
    if (!gui) return;
    gui->subpatch_id = editor.current_subpatch;
    editor.gui_nodes[node->id] = *gui;
}

void placePendingNode(EditorState& editor, NodeId id, bool ok) {
    auto& list = editor.pending_placements;
    auto it = std::find_if(list.begin(), list.end(), [&](const PendingPlacement& p) { return p.id == id; });
    if (it == list.end()) return;
    if (!ok) {
        removePending(editor, id);
        return;
    }
    const PendingPlacement pending = *it;
    Graph& g = *editor.graph;
    if (id >= kMaxNodes || g.node_slots[id].id == 0) {
        // Removed again before its answer was read: no box for it.
        removePending(editor, id);
        return;
    }
    Node& node = g.node_slots[id];
    if (pending.data.record && pending.data.tag == node.node_type) {
        // A node the history re-created gets its kept values back before its
        // box is built from them. Files they name load after the lock is
        // released, as for a sample dropped on a live node, so the audio
        // thread is not held off during the read.
        beginGraphEdit(g);
        applyNodeData(node, pending.data);
        endGraphEdit(g);
        if (node.restore) node.restore(&node);
    }
    auto gui = dispatchSetupGUI(node, pending.grid_x, pending.grid_y);
    if (!gui) return;
    gui->subpatch_id = pending.subpatch_id;
    // The modulation inputs the box showed.
    for (char port : pending.visible_mod_ports) showModulationPort(*gui, node.node_type, static_cast<uint8_t>(port));
    const GridPos at =
        findFreePlacement(editor, {pending.grid_x, pending.grid_y}, gui->width, gui->height, pending.subpatch_id);
    gui->x = at.x;
    gui->y = at.y;
    editor.gui_nodes[id] = *gui;
    removePending(editor, id);
    // Every input a cable sent before the node arrived ends at, on its box
    // or, for a control inside a subpatch, on its container's.
    for (const Connection& c : editor.connections)
        if (c.target == id) showCabledInput(editor, c);
    // A boundary or control node the history re-created: its container
    // shows its port now, not only once the level is entered and left.
    refreshLevelOf(editor, node.node_type, pending.subpatch_id);
}

}  // namespace vt
