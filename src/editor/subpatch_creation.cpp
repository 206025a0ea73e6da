/*
 * Turns the selected boxes of the shown level into a new subpatch that sits behind one container
 * node. createSubpatch checks the selection, measures its bounding box, finds every cable with
 * exactly one end in the selection and counts the boundary and control nodes already selected.
 * group then makes the subpatch entry, the container and one boundary node per crossing cable, and
 * moves the boxes down. Each change group makes is written into an Undo record as it happens, so
 * rollBack can take it back when a step fails or memory runs out. Both run inside one graph edit,
 * and only a finished grouping is refreshed, recorded as one history step and entered.
 */
#include "editor/subpatch_creation.h"

#include <climits>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "editor/canvas_input.h"
#include "editor/connection_editing.h"
#include "editor/document_edits.h"
#include "editor/subpatch_navigation.h"
#include "engine/log.h"
#include "engine/node_create.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"

namespace vt {

namespace {

// One cable with exactly one end in the selection; each gets its own boundary node.
struct Crossing {
    Connection cable;
    bool input;  // the cable enters the selection
};

// What a grouping changed, so that a failure can take it back.
struct Undo {
    // Both counters as they stood before the grouping, written back by rollBack.
    uint16_t next_subpatch_id = 0;
    uint16_t next_node_id = 0;
    // The subpatch entry the grouping made; rollBack erases it.
    uint16_t entry = 0;
    // Nodes in the order they were made; when the container is made it comes first.
    std::vector<NodeId> made;
    std::vector<Connection> rerouted;
    std::vector<std::pair<NodeId, uint16_t>> moved_boxes;  // node, old subpatch
    std::vector<std::pair<uint16_t, uint16_t>> reparented;  // subpatch, old parent
    // Free boundary and control nodes: their state before they joined.
    std::vector<std::pair<NodeId, std::vector<unsigned char>>> states;
};

// Undoes in order: the made nodes, boundary nodes among them, go before the original cables are
// connected again, then box levels, parents and state bytes are set back. Each list holds only
// what was done before the failure, so a grouping that stopped halfway is undone just as far.
// invalidateOrder runs last, once nodes and cables are back.
void rollBack(EditorState& e, const Undo& u) {
    Graph& g = *e.graph;
    for (NodeId id : u.made) {
        removeNode(g, id);
        e.gui_nodes.erase(id);
    }
    for (const Connection& c : u.rerouted) connectPorts(g, c.source, c.source_port, c.target, c.target_port, true);
    for (const auto& [id, sub] : u.moved_boxes)
        if (auto it = e.gui_nodes.find(id); it != e.gui_nodes.end()) it->second.subpatch_id = sub;
    for (const auto& [sub, parent] : u.reparented)
        if (auto it = e.subpatch_entries.find(sub); it != e.subpatch_entries.end()) it->second.parent_id = parent;
    for (const auto& [id, bytes] : u.states)
        std::copy(bytes.begin(), bytes.end(), static_cast<unsigned char*>(g.node_slots[id].state));
    e.subpatch_entries.erase(u.entry);
    e.next_subpatch_id = u.next_subpatch_id;
    g.next_node_id = u.next_node_id;
    invalidateOrder(g);
}

// Inserts a node under the next free id and records it in u.made only once inserted, so rollBack
// never removes an id that was not taken; the counter moves only on success.
Result<NodeId> makeNode(Graph& g, NodeType type, Undo& u) {
    const NodeId id = g.next_node_id;
    if (id >= kMaxNodes) return std::unexpected(Error::TooManyNodes);
    auto node = instantiateNode(type, id, g.allocator, &g.pool);
    if (!node) return std::unexpected(node.error());
    insertNode(g, *node);
    g.next_node_id++;
    u.made.push_back(id);
    return id;
}

Error group(EditorState& e, const std::vector<NodeId>& selected, const std::vector<Crossing>& crossings,
            int32_t min_x, int32_t min_y, int32_t max_right, int32_t max_bottom, uint8_t num_inputs, uint8_t free_controls,
            uint8_t num_outputs, Undo& u) {
    Graph& g = *e.graph;
    // A failure here returns before any other change is made.
    auto id = takeSubpatchIds(e, 1);
    if (!id) return id.error();
    SubpatchEntry entry;
    entry.id = id->front();
    entry.parent_id = e.current_subpatch;
    std::memcpy(entry.name, "Subpatch", 8);
    entry.name_len = 8;
    // Registered and noted in u.entry before any node is made, so rollBack can erase it even if
    // the container fails.
    e.subpatch_entries[entry.id] = entry;
    u.entry = entry.id;

    // Made first, so u.made.front() is the container that createSubpatch puts into the history
    // step.
    auto container = makeNode(g, NodeType::SubpatchContainer, u);
    if (!container) return container.error();
    auto& cs = g.node_slots[*container].stateAs<SubpatchContainer::State>();
    // The counts come from createSubpatch: crossing cables plus boundary nodes already selected,
    // and the selected controls.
    cs = {.subpatch_id = entry.id, .num_inputs = num_inputs, .num_outputs = num_outputs, .num_knobs = free_controls};

    uint8_t in = 0, out = 0, ctl = 0;
    // Selected boundary and control nodes are renumbered for the new container. Inputs count up
    // from 0, outputs come after all inputs, and controls count on their own; selected nodes are
    // numbered before the crossings' new nodes. Example: one selected input, two entering cables
    // and one leaving cable give num_inputs 3, index 0 for the selected input, 1 and 2 for the new
    // inputs, and 3 for the new output.
    for (NodeId id : selected) {
        Node& n = g.node_slots[id];
        if (n.id != id || !showsOnContainer(n.node_type)) continue;
        uint16_t* sub = subpatchIdOf(n);
        const NodeTypeSpec* spec = nodeTypeSpec(n.node_type);
        const auto* bytes = static_cast<const unsigned char*>(n.state);
        // The state is saved before any field is written, for rollBack.
        u.states.emplace_back(id, std::vector<unsigned char>(bytes, bytes + spec->state_size));
        *sub = entry.id;
        if (n.node_type == NodeType::SubpatchInput) {
            n.stateAs<SubpatchPortState>().container_port_index = in++;
        } else if (n.node_type == NodeType::SubpatchOutput) {
            n.stateAs<SubpatchPortState>().container_port_index = static_cast<uint8_t>(num_inputs + out++);
        } else if (n.node_type == NodeType::SubpatchIntKnob) {
            n.stateAs<SubpatchIntKnob::State>().container_knob_index = ctl++;
        } else if (n.node_type == NodeType::SubpatchButton || n.node_type == NodeType::SubpatchSwitch) {
            n.stateAs<SubpatchButton::State>().container_knob_index = ctl++;
        } else {
            n.stateAs<SubpatchKnob::State>().container_knob_index = ctl++;
        }
    }

    int32_t row_in = 0, row_out = 0;
    // Each crossing cable is cut and led through a new boundary node: from the source into its
    // port 0, then from port 0 to the target. The old cable is recorded in rerouted before the two
    // new cables are made.
    for (const Crossing& c : crossings) {
        auto border = makeNode(g, c.input ? NodeType::SubpatchInput : NodeType::SubpatchOutput, u);
        if (!border) return border.error();
        auto& s = g.node_slots[*border].stateAs<SubpatchPortState>();
        s.subpatch_id = entry.id;
        s.container_port_index = c.input ? in++ : static_cast<uint8_t>(num_inputs + out++);
        const Connection& k = c.cable;
        disconnectPorts(g, k.source, k.source_port, k.target, k.target_port);
        u.rerouted.push_back(k);
        connectPorts(g, k.source, k.source_port, *border, 0, true);
        connectPorts(g, *border, 0, k.target, k.target_port, true);
        // A side's boxes stack with a free cell between them, in a column a
        // free cell away from the grouped boxes.
        const NodeTypeInfo box = getNodeTypeInfo(c.input ? NodeType::SubpatchInput : NodeType::SubpatchOutput);
        // Inputs stand left of the bounding box and outputs right of it. Example: min_y 10 and a
        // box 2 high put the rows at 10, 13 and 16.
        const int32_t x = c.input ? min_x - box.width - 1 : max_right + 1;
        const int32_t y = min_y + (box.height + 1) * (c.input ? row_in++ : row_out++);
        auto gui = dispatchSetupGUI(g.node_slots[*border], x, y);
        if (!gui) return gui.error();
        // Boundary boxes lie inside the new level, not on the shown one.
        gui->subpatch_id = entry.id;
        e.gui_nodes[*border] = *gui;
    }

    // Every selected box moves down; its old level is kept for rollBack.
    for (NodeId id : selected)
        if (auto it = e.gui_nodes.find(id); it != e.gui_nodes.end()) {
            u.moved_boxes.emplace_back(id, it->second.subpatch_id);
            it->second.subpatch_id = entry.id;
        }
    // A container moved down takes its subpatch along, so that leaving that
    // subpatch comes back to the new level.
    for (NodeId id : selected) {
        Node& n = g.node_slots[id];
        if (n.id != id || n.node_type != NodeType::SubpatchContainer) continue;
        auto it = e.subpatch_entries.find(*subpatchIdOf(n));
        if (it == e.subpatch_entries.end()) continue;
        u.reparented.emplace_back(it->first, it->second.parent_id);
        it->second.parent_id = entry.id;
    }

    // The container's box sits at the centre of the selection's bounding box on the shown level;
    // with min_x 10 and max_right 30 its x is 20.
    auto gui = dispatchSetupGUI(g.node_slots[*container], (min_x + max_right) / 2, (min_y + max_bottom) / 2);
    if (!gui) return gui.error();
    gui->subpatch_id = e.current_subpatch;
    logInfo("container GUI node: id=%u, ports=%zu, width=%u, height=%u, subpatch_id=%u", unsigned(*container),
            gui->ports.size(), unsigned(gui->width), unsigned(gui->height), unsigned(e.current_subpatch));
    e.gui_nodes[*container] = *gui;
    return Error::None;
}

}  // namespace

void logCreateSubpatchError(Error e) { logError("Failed to create subpatch: error.%s", errorName(e)); }

// For an empty selection, or any selected box on another level, nothing changes and Error::None is
// returned; other errors come from group, after rollBack.
Error createSubpatch(EditorState& e) {
    if (e.selection.empty()) return Error::None;
    const std::vector<NodeId> selected(e.selection.begin(), e.selection.end());
    for (NodeId id : selected)
        if (auto it = e.gui_nodes.find(id); it != e.gui_nodes.end() && it->second.subpatch_id != e.current_subpatch)
            return Error::None;
    const std::unordered_set<NodeId> in_selection(selected.begin(), selected.end());

    // Bounding box of the selected boxes; selected nodes without a box add nothing to it.
    int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_right = INT32_MIN, max_bottom = INT32_MIN;
    for (NodeId id : selected) {
        auto it = e.gui_nodes.find(id);
        if (it == e.gui_nodes.end()) continue;
        const NodeGUI& b = it->second;
        min_x = std::min(min_x, b.x);
        min_y = std::min(min_y, b.y);
        max_right = std::max(max_right, b.x + b.width);
        max_bottom = std::max(max_bottom, b.y + b.height);
    }

    std::vector<Crossing> crossings;
    size_t crossing_in = 0, crossing_out = 0;
    for (const Connection& c : e.connections) {
        const bool s = in_selection.contains(c.source), t = in_selection.contains(c.target);
        // A cable with both ends inside or both outside stays as it is; t being true means the
        // cable enters the selection.
        if (s == t) continue;
        crossings.push_back({c, t});
        (t ? crossing_in : crossing_out)++;
    }
    Graph& g = *e.graph;
    size_t existing_in = 0, existing_out = 0, free_controls = 0;
    for (NodeId id : selected) {
        Node& n = g.node_slots[id];
        // Boundary and control nodes join the new level, whichever level
        // they stood for before, as ones placed inside it would.
        if (n.id != id || !showsOnContainer(n.node_type)) continue;
        existing_in += n.node_type == NodeType::SubpatchInput;
        existing_out += n.node_type == NodeType::SubpatchOutput;
        free_controls += isSubpatchControl(n.node_type);
    }
    // num_inputs also fixes where output indices start in group.
    const auto num_inputs = static_cast<uint8_t>(crossing_in + existing_in);
    const auto num_outputs = static_cast<uint8_t>(crossing_out + existing_out);
    logInfo("createSubpatch: crossings=%zu, existing_in=%zu, existing_out=%zu, num_inputs=%u, num_outputs=%u, "
            "selected=%zu",
            crossings.size(), existing_in, existing_out, unsigned(num_inputs), unsigned(num_outputs),
            selected.size());

    // The selection as it is before it moves down: an undo brings it back
    // from this, after taking out what the grouping made.
    EditorAction before = EditorAction::removeNodes(selected, e.current_subpatch);
    // Captured before any change, so the history step holds the selection as it stood.
    if (editHistory().initialised) captureForRemoval(e, before);

    beginGraphEdit(g);
    Undo u;
    // The counters are saved before group can move them.
    u.next_subpatch_id = e.next_subpatch_id;
    u.next_node_id = g.next_node_id;
    Error err = Error::None;
    try {
        err = group(e, selected, crossings, min_x, min_y, max_right, max_bottom, num_inputs,
                    static_cast<uint8_t>(free_controls), num_outputs, u);
    } catch (const std::bad_alloc&) {
        err = Error::OutOfMemory;
    }
    // On failure, rollBack runs inside the same graph edit as group.
    if (!ok(err)) {
        rollBack(e, u);
    } else {
        // Both containers show at once what a reload would build: the new
        // one every port and control (the knobs' Mod inputs too), the level
        // shown without the boundary and control nodes that moved down.
        refreshContainerPorts(e, u.entry);
        // Level 0 is shown without a container, so only a nested level needs its container
        // refreshed.
        if (e.current_subpatch != 0) refreshContainerPorts(e, e.current_subpatch);
    }
    // The connection list is rebuilt whether or not the grouping held, before the edit closes.
    rebuildConnectionList(e);
    endGraphEdit(g);
    // The error is returned only after the graph edit is closed.
    if (!ok(err)) return err;

    clearSelection(e);
    if (editHistory().initialised) {
        // One step: the selection taken out, the container with its new
        // subpatch put in its place.
        std::vector<NodeId> made = {u.made.front()};
        const SubpatchTree tree = collectSubpatchTree(e, {u.entry});
        made.insert(made.end(), tree.nodes.begin(), tree.nodes.end());
        std::vector<EditorAction> steps;
        steps.push_back(std::move(before));
        steps.push_back(EditorAction::addNodes(std::move(made), e.current_subpatch));
        // A failed push is only logged; the grouping stays.
        if (Error pushed = undoPush(EditorAction::group(std::move(steps))); !ok(pushed))
            logError("Failed to record subpatch creation: error.%s", errorName(pushed));
    }
    // The new level is shown last, once everything else has succeeded.
    e.current_subpatch = u.entry;
    return Error::None;
}

}  // namespace vt
