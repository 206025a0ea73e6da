/*
 * Adds a document's subpatch entries, nodes, boxes and cables to the open project under new ids,
 * and can take such an addition back. mergeDocument first gives every saved subpatch a new id,
 * then creates the nodes and moves their level ids onto this project's levels, then builds their
 * boxes, makes the cables, rebuilds the new containers and shows the modulation inputs. Every new
 * node id and level goes into the MergeResult as it is made, and undoMerge uses that record to
 * remove them again after a failure.
 */
#include "editor/document_merge.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/portals.h"
#include "engine/wiring.h"
#include "nodes/common/soundfont.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"

namespace vt {

namespace {

// The name is cut to the size of the entry's array and stored with its length.
SubpatchEntry makeEntry(uint16_t id, uint16_t parent, std::string_view name) {
    SubpatchEntry entry;
    entry.id = id;
    entry.parent_id = parent;
    entry.name_len = static_cast<uint8_t>(std::min(name.size(), sizeof entry.name));
    std::memcpy(entry.name, name.data(), entry.name_len);
    return entry;
}

}  // namespace

Error mergeDocument(EditorState& e, const PatchDocument& doc, const MergeRequest& request, MergeResult& out) {
    Graph& g = *e.graph;
    // All ids are taken before anything is added, so running out of ids leaves the project
    // unchanged.
    const auto ids = takeSubpatchIds(e, doc.subpatches.size());
    if (!ids) return ids.error();
    for (size_t i = 0; i < doc.subpatches.size(); ++i) out.subpatch_ids[doc.subpatches[i].id] = (*ids)[i];
    for (const PatchSubpatchEntry& s : doc.subpatches) {
        const auto parent = out.subpatch_ids.find(s.parent_id);
        // An entry whose parent is in the document takes that parent's new id; any other parent
        // becomes the level shown.
        const SubpatchEntry entry = makeEntry(out.subpatch_ids.at(s.id),
                                              parent != out.subpatch_ids.end() ? parent->second : e.current_subpatch,
                                              s.name);
        e.subpatch_entries[entry.id] = entry;
        out.levels.push_back(entry.id);
    }
    // A saved level that the document does not bring maps to the level shown, and so does a node
    // without a layout entry.
    auto mappedSubpatch = [&](uint16_t saved) {
        const auto it = out.subpatch_ids.find(saved);
        return it != out.subpatch_ids.end() ? it->second : e.current_subpatch;
    };
    auto layoutOf = [&](NodeId saved) -> const LayoutEntry* {
        const auto it = std::find_if(doc.layout.begin(), doc.layout.end(),
                                     [&](const LayoutEntry& l) { return l.node_id == saved; });
        return it != doc.layout.end() ? &*it : nullptr;
    };
    auto boxLevel = [&](NodeId saved) {
        const LayoutEntry* l = layoutOf(saved);
        return l ? mappedSubpatch(l->subpatch_id) : e.current_subpatch;
    };

    // Only the snapshots that produced a node, so the later loops skip the ones passed over.
    std::vector<const NodeSnapshot*> created;
    // Players naming one file share one decode, and the whole merge waits at
    // most one deadline for its SoundFonts.
    const SoundFontLoadScope sound_fonts;
    for (const NodeSnapshot& snap : doc.nodes) {
        auto id = createFromSnapshot(g, snap, request.plugin_where);
        // A node that cannot be created with NodeNotFound is skipped and the merge goes on; its
        // cables are dropped later because it has no new id. Any other error stops the merge.
        if (!id && id.error() == Error::NodeNotFound) continue;
        if (!id) return id.error();
        out.node_ids[snap.id] = *id;
        out.added.push_back(*id);
        created.push_back(&snap);
        uint16_t* sub = subpatchIdOf(g.node_slots[*id]);
        // Nodes without a level id need no remapping.
        if (!sub) continue;
        if (const auto it = out.subpatch_ids.find(*sub); it != out.subpatch_ids.end()) {
            *sub = it->second;
        } else if (snap.node_type == NodeType::SubpatchContainer) {
            // It named a level of the project it came from: standing for it
            // here would hand it one of this project's own levels.
            const auto own = takeSubpatchIds(e, 1);
            if (!own) return own.error();
            e.subpatch_entries[own->front()] = makeEntry(own->front(), boxLevel(snap.id), "Subpatch");
            out.levels.push_back(own->front());
            *sub = own->front();
        } else {
            *sub = boxLevel(snap.id);
        }
    }

    // The reference for offsets is the first layout entry, even if its node was not created. For
    // example, with cell (10,5), first at (2,2) and this box at (4,3), the box lands on (12,6).
    const LayoutEntry* first = doc.layout.empty() ? nullptr : &doc.layout.front();
    for (const NodeSnapshot* snap : created) {
        const NodeId id = out.node_ids.at(snap->id);
        const LayoutEntry* layout = layoutOf(snap->id);
        GridPos cell = request.cell;
        if (layout) {
            cell = request.offset_from_first
                       ? GridPos{request.cell.x + layout->position.x - first->position.x,
                                 request.cell.y + layout->position.y - first->position.y}
                       : GridPos{layout->position.x, layout->position.y};
        }
        const uint16_t sub = boxLevel(snap->id);
        auto gui = dispatchSetupGUI(g.node_slots[id], cell.x, cell.y);
        // A box that fails to build stops the merge; the node stays in `out` so it can be taken
        // back.
        if (!gui) return gui.error();
        gui->subpatch_id = sub;
        e.gui_nodes[id] = *gui;
        if (request.select && sub == e.current_subpatch) e.selection.insert(id);
    }

    // Port kinds are restored first, so the cables below are made between ports of their saved
    // kinds.
    restoreSavedKinds(g, doc.connections, out.node_ids);
    std::vector<Connection> cabled;
    for (const PatchConnection& c : doc.connections) {
        const auto s = out.node_ids.find(c.source_node), t = out.node_ids.find(c.target_node);
        // A cable is skipped when either end was not created; only cables the graph accepted are
        // kept for showing their inputs.
        if (s == out.node_ids.end() || t == out.node_ids.end()) continue;
        if (ok(connectPorts(g, s->second, c.source_port, t->second, c.target_port, true)))
            cabled.push_back({s->second, t->second, c.source_port, c.target_port});
    }
    rebuildPortalMap(g);

    // Containers are rebuilt only after their inner nodes and cables exist.
    for (NodeId id : out.added)
        if (g.node_slots[id].node_type == NodeType::SubpatchContainer) rebuildContainer(e, id);

    // After the containers are rebuilt, which sets their ports afresh.
    for (const Connection& c : cabled) showCabledInput(e, c);

    for (const LayoutEntry& l : doc.layout) {
        const auto id = out.node_ids.find(l.node_id);
        if (id == out.node_ids.end() || l.visible_mod_ports.empty()) continue;
        const auto gui = e.gui_nodes.find(id->second);
        if (gui == e.gui_nodes.end()) continue;
        // Each character is the index of a shown modulation port.
        for (char b : l.visible_mod_ports)
            showModulationPort(gui->second, g.node_slots[id->second].node_type, static_cast<uint8_t>(b));
    }
    return Error::None;
}

void undoMerge(EditorState& e, const MergeResult& merged) {
    Graph& g = *e.graph;
    for (NodeId id : merged.added) {
        // Every added node is removed, and its box and selection entry dropped.
        removeNode(g, id);
        e.gui_nodes.erase(id);
        e.selection.erase(id);
    }
    for (uint16_t id : merged.levels) e.subpatch_entries.erase(id);
    rebuildPortalMap(g);
}

}  // namespace vt
