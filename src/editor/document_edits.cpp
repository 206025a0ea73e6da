/*
 * Takes nodes out of the project and brings them back as a PatchDocument, for the history's bulk
 * RemoveNodes and AddNodes records. captureForRemoval resolves the record's ids, captures the
 * nodes and everything in their subpatches through captureNodes, and lists the cables that cross
 * the boundary; takeOutNodes then deletes them through removeNodesAndLevels. bringBackNodes merges
 * the document back onto the record's level, links old ids to new ones through the history's
 * aliases and remakes the crossing cables. Graph reads and writes happen between beginGraphEdit
 * and endGraphEdit, while container port refreshes happen after the lock is released.
 */
#include "editor/document_edits.h"

#include <algorithm>
#include <unordered_set>

#include "editor/connection_editing.h"
#include "editor/document_merge.h"
#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/log.h"
#include "engine/portals.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "patch/snapshot.h"

namespace vt {

namespace {

// Cap on the shown modulation ports kept in one layout entry; any beyond it are trimmed when
// captured.
constexpr size_t kMaxModPorts = 32;

// A slot counts as live only while it still carries its own id, so an id whose slot was emptied or
// taken by another node reads as gone.
bool isLive(const Graph& g, NodeId id) { return id != 0 && id < kMaxNodes && g.node_slots[id].id == id; }

// A level that was taken out leaves the canvas on the record's level.
void leaveRemovedLevel(EditorState& e, uint16_t level) {
    // Nothing to do when the top level is shown or the shown level still exists; otherwise the
    // canvas moves, and the selection is cleared because its boxes lay on the level that went.
    if (e.current_subpatch == 0 || e.subpatch_entries.contains(e.current_subpatch)) return;
    e.current_subpatch = level == 0 || e.subpatch_entries.contains(level) ? level : 0;
    e.selection.clear();
}

}  // namespace

// Level 0 is the top level, which has no container to refresh.
void refreshLevelOf(EditorState& e, NodeType type, uint16_t level) {
    if (showsOnContainer(type) && level != 0 && level != e.current_subpatch) refreshContainerPorts(e, level);
}

void showCabledModulationInputs(EditorState& e) {
    for (const Connection& c : e.connections) showCabledInput(e, c);
}

// The subpatch ids of the containers among `ids` are the roots whose whole trees join the capture;
// a container whose id is 0 adds nothing.
PatchDocument captureNodes(EditorState& e, const std::vector<NodeId>& ids, uint16_t level) {
    Graph& g = *e.graph;
    std::vector<NodeId> capture = ids;
    std::vector<uint16_t> roots;
    for (NodeId id : capture) {
        Node& n = g.node_slots[id];
        if (n.id == id && n.node_type == NodeType::SubpatchContainer && *subpatchIdOf(n) != 0)
            roots.push_back(*subpatchIdOf(n));
    }
    const SubpatchTree tree = collectSubpatchTree(e, roots);
    // Keeps each node once, so a node that was both given and found inside a tree is snapshotted a
    // single time.
    std::unordered_set<NodeId> seen(capture.begin(), capture.end());
    for (NodeId id : tree.nodes)
        if (seen.insert(id).second) capture.push_back(id);
    std::vector<uint16_t> subpatches;
    for (uint16_t s : roots)
        if (std::find(subpatches.begin(), subpatches.end(), s) == subpatches.end()) subpatches.push_back(s);
    subpatches.insert(subpatches.end(), tree.subpatches.begin(), tree.subpatches.end());
    // A level that no container stands for (a subpatch file can place one)
    // goes with the nodes on it.
    for (NodeId id : capture) {
        auto gui = e.gui_nodes.find(id);
        if (gui == e.gui_nodes.end()) continue;
        const uint16_t s = gui->second.subpatch_id;
        // The record's own level is not captured (it stays in the project), and neither is an id
        // without a subpatch entry.
        if (s != level && e.subpatch_entries.contains(s) &&
            std::find(subpatches.begin(), subpatches.end(), s) == subpatches.end())
            subpatches.push_back(s);
    }

    PatchDocument doc;
    // The snapshot reads node state, so it is taken under the edit lock.
    beginGraphEdit(g);
    snapshotNodes(g, capture, doc.nodes, doc.connections);
    endGraphEdit(g);
    for (NodeId id : capture) {
        // A node without a box still gets an entry holding only its id, so the layout lists every
        // captured node.
        LayoutEntry l{.node_id = id};
        if (auto it = e.gui_nodes.find(id); it != e.gui_nodes.end()) {
            l.position = {it->second.x, it->second.y};
            l.subpatch_id = it->second.subpatch_id;
            l.visible_mod_ports = visibleModPorts(it->second, g.node_slots[id].node_type);
            if (l.visible_mod_ports.size() > kMaxModPorts) l.visible_mod_ports.resize(kMaxModPorts);
        }
        doc.layout.push_back(std::move(l));
    }
    for (uint16_t s : subpatches) {
        PatchSubpatchEntry entry{.id = s};
        if (auto it = e.subpatch_entries.find(s); it != e.subpatch_entries.end()) {
            entry.parent_id = it->second.parent_id;
            // The name is limited to its stored length, and never more than 64 characters.
            entry.name.assign(it->second.name, std::min<size_t>(it->second.name_len, 64));
        }
        // With no container for the level, the override sizes keep their defaults.
        if (const NodeId c = findContainer(g, s)) {
            const auto& cs = g.node_slots[c].stateAs<SubpatchContainer::State>();
            entry.override_width = cs.override_width;
            entry.override_height = cs.override_height;
        }
        doc.subpatches.push_back(std::move(entry));
    }
    return doc;
}

// Ids are resolved first, because the record may name nodes that an undo and redo have since
// re-created under new ids.
void captureForRemoval(EditorState& e, EditorAction& a) {
    Graph& g = *e.graph;
    std::vector<NodeId> live;
    for (NodeId id : a.nodes)
        if (const NodeId now = resolveNodeAlias(id); isLive(g, now)) live.push_back(now);
    if (live.empty()) {
        a.nodes.clear();
        return;
    }
    a.document = captureNodes(e, live, a.subpatch_id);
    a.nodes.clear();
    // The node list now holds every captured node, in capture order, including those found inside
    // subpatches.
    for (const LayoutEntry& l : a.document.layout) a.nodes.push_back(l.node_id);
    const std::unordered_set<NodeId> inside(a.nodes.begin(), a.nodes.end());
    a.connections.clear();
    beginGraphEdit(g);
    // Every source slot is scanned; a cable is kept only when exactly one end is inside. For
    // example, with nodes 4 and 5 taken out, 4→5 stays in the document's own cables, 4→9 is kept
    // here, and 8→9 is ignored.
    for (NodeId s = 1; s < kMaxNodes; ++s) {
        const PortConnections* ports = g.outgoing.nodes[s];
        if (!ports) continue;
        for (const PortEntry& p : *ports)
            for (const ConnectionEnd& t : p.list)
                if (inside.contains(s) != inside.contains(t.node)) a.connections.push_back({s, t.node, p.port, t.port});
    }
    endGraphEdit(g);
}

void removeNodesAndLevels(EditorState& e, const std::vector<NodeId>& nodes, const std::vector<uint16_t>& subpatches,
                          uint16_t level) {
    Graph& g = *e.graph;
    beginGraphEdit(g);
    for (NodeId id : nodes) {
        // A node that is no longer live is not removed again, but its box and selection entry are
        // still dropped.
        if (isLive(g, id)) removeNode(g, id);
        e.gui_nodes.erase(id);
        e.selection.erase(id);
    }
    for (uint16_t s : subpatches) e.subpatch_entries.erase(s);
    rebuildPortalMap(g);
    rebuildConnectionList(e);
    endGraphEdit(g);
    leaveRemovedLevel(e, level);
    // The container of the record's level follows the removal of its inner nodes.
    if (level != 0) refreshContainerPorts(e, level);
}

Error takeOutNodes(EditorState& e, EditorAction& a) {
    try {
        captureForRemoval(e, a);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (a.nodes.empty()) return Error::None;
    std::vector<uint16_t> subpatches;
    for (const PatchSubpatchEntry& s : a.document.subpatches) subpatches.push_back(s.id);
    removeNodesAndLevels(e, a.nodes, subpatches, a.subpatch_id);
    return Error::None;
}

Error bringBackNodes(EditorState& e, EditorAction& a) {
    const PatchDocument& doc = a.document;
    // A record whose document is empty brings nothing back.
    if (doc.nodes.empty() && doc.subpatches.empty()) return Error::None;
    if (a.subpatch_id != 0 && !e.subpatch_entries.contains(a.subpatch_id)) {
        logWarning("Not bringing back %zu nodes: their subpatch %u no longer exists", doc.nodes.size(),
                   unsigned(a.subpatch_id));
        return Error::None;
    }
    Graph& g = *e.graph;
    // The document's outermost nodes and subpatches go back onto the record's
    // level, whichever level is shown.
    const uint16_t shown = e.current_subpatch;
    // mergeDocument places outermost boxes and subpatches on the shown level, so the shown level
    // is switched to the record's level for the merge and restored before returning, on failure
    // too.
    e.current_subpatch = a.subpatch_id;
    beginGraphEdit(g);
    MergeResult merged;
    Error err = Error::None;
    try {
        err = mergeDocument(e, doc, {}, merged);
    } catch (const std::bad_alloc&) {
        err = Error::OutOfMemory;
    }
    if (ok(err)) {
        for (const auto& [saved, now] : merged.node_ids) {
            // Extend the chain from the id older records reach, unless that
            // one still lives (the record is then the only one naming it).
            const NodeId end = resolveNodeAlias(saved);
            addNodeAlias(isLive(g, end) ? saved : end, now);
        }
        for (const auto& [saved, now] : merged.subpatch_ids) {
            // Drops any alias that already leads out of the new id, so the chain ends at this
            // level instead of going on through an alias left by an earlier level with the same
            // id.
            editHistory().subpatch_alias.erase(now);
            addSubpatchAlias(resolveSubpatchAlias(saved), now);
        }
        // A cable end inside the document maps to its new id; an end outside it is resolved
        // through the aliases to the node alive now.
        auto mapped = [&](NodeId id) {
            const auto it = merged.node_ids.find(id);
            return it != merged.node_ids.end() ? it->second : resolveNodeAlias(id);
        };
        for (const Connection& c : a.connections) {
            const NodeId s = mapped(c.source), t = mapped(c.target);
            // A crossing cable comes back only when both of its ends are live; the others are
            // dropped.
            if (isLive(g, s) && isLive(g, t)) connectPorts(g, s, c.source_port, t, c.target_port, true);
        }
        rebuildPortalMap(g);
        // The record now names the live nodes, so the next takeOutNodes finds them.
        a.nodes = merged.added;
    } else {
        // A failed merge takes back whatever it had added so far.
        undoMerge(e, merged);
    }
    rebuildConnectionList(e);
    endGraphEdit(g);
    e.current_subpatch = shown;
    if (!ok(err)) return err;
    showCabledModulationInputs(e);
    if (a.subpatch_id != 0) refreshContainerPorts(e, a.subpatch_id);
    return Error::None;
}

void removeNodesAsOneStep(EditorState& e, const std::vector<NodeId>& ids, const char* what) {
    // The record is made for the shown level, since the nodes are taken from that level.
    EditorAction a = EditorAction::removeNodes(ids, e.current_subpatch);
    Error err = takeOutNodes(e, a);
    // With the history not initialised the nodes are still removed, but no record is kept.
    if (ok(err) && editHistory().initialised) err = undoPush(std::move(a));
    // The message is `what` directly followed by "error." and the error's name.
    if (!ok(err)) logError("%serror.%s", what, errorName(err));
}

}  // namespace vt
