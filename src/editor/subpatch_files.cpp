#include "editor/subpatch_files.h"

#include <algorithm>
#include <cmath>

#include "editor/connection_editing.h"
#include "editor/document_merge.h"
#include "editor/editor_state.h"
#include "editor/file_browser.h"
#include "editor/file_menu.h"
#include "editor/node_placement.h"
#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/node_create.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "patch/patch_file.h"
#include "patch/snapshot.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr const char* kSubpatchFolder = "data/subpatches";
constexpr std::string_view kSubpatchExtension = ".subpatch";
// Every name a subpatch can have makes a file name the file system takes.
static_assert(sizeof(SubpatchEntry::name) + kSubpatchExtension.size() <= kMaxFileNameBytes);

// The name becomes a file name: nothing in it may lead out of the folder or
// hide in a listing.
bool safeFileName(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

// The container standing for the document's first subpatch, its box under
// the mouse on the level shown, rebuilt from what the merge put inside.
Error addContainer(EditorState& e, const PatchDocument& doc, const MergeResult& merged, GridPos cell,
                   NodeId& container) {
    Graph& g = *e.graph;
    if (g.next_node_id >= kMaxNodes) return Error::TooManyNodes;
    auto node = instantiateNode(NodeType::SubpatchContainer, g.next_node_id, g.allocator, &g.pool);
    if (!node) return node.error();
    container = node->id;
    insertNode(g, *node);
    g.next_node_id++;
    auto& cs = g.node_slots[container].stateAs<SubpatchContainer::State>();
    const PatchSubpatchEntry& first = doc.subpatches.front();
    cs.subpatch_id = merged.subpatch_ids.at(first.id);
    cs.override_width = first.override_width;
    cs.override_height = first.override_height;
    auto gui = dispatchSetupGUI(g.node_slots[container], cell.x, cell.y);
    if (!gui) return gui.error();
    gui->subpatch_id = e.current_subpatch;
    e.gui_nodes[container] = *gui;
    rebuildContainer(e, container);
    return Error::None;
}

}  // namespace

Error saveSubpatch(EditorState& e, uint16_t r, bool replace) {
    if (r == 0 || !e.subpatch_entries.contains(r)) return Error::None;
    const SubpatchEntry entry = e.subpatch_entries.at(r);
    const std::string name(entry.name, std::min<size_t>(entry.name_len, 64));
    if (!safeFileName(name)) {
        logWarning("Subpatch name '%s' cannot be used as a file name: it may not hold '/', '\\\\', '..' or "
                   "control characters",
                   name.c_str());
        return Error::InvalidCharacter;
    }
    try {
        const std::string path = std::string(kSubpatchFolder) + "/" + name + std::string(kSubpatchExtension);
        if (!replace && fileExists(path)) {
            const auto own = e.subpatch_saved_to.find(r);
            if (own == e.subpatch_saved_to.end() || own->second != path) {
                askReplace(e, name, path, r);
                return Error::None;
            }
        }
        Graph& g = *e.graph;
        const SubpatchTree tree = collectSubpatchTree(e, {r});
        PatchDocument doc;
        doc.version = 0;
        doc.bpm = 120.0f;
        doc.root_pitch = 60;
        beginGraphEdit(g);
        snapshotNodes(g, tree.nodes, doc.nodes, doc.connections);
        endGraphEdit(g);
        for (NodeId id : tree.nodes) {
            const NodeGUI& gui = e.gui_nodes.at(id);
            doc.layout.push_back({.node_id = id, .position = {gui.x, gui.y}, .subpatch_id = gui.subpatch_id});
        }
        doc.subpatches.push_back(subpatchDocumentEntry(e, r));
        doc.subpatches.front().parent_id = 0;
        for (uint16_t n : tree.subpatches) doc.subpatches.push_back(subpatchDocumentEntry(e, n));
        if (Error err = checkSubpatchIds(doc.subpatches); !ok(err)) return err;
        const std::string text = stringifyPatch(doc);
        // A fresh working folder has no "data" either.
        if (Error err = createFolders(kSubpatchFolder); !ok(err)) return err;
        if (Error err = writeFileAtomically(path, text); !ok(err)) return err;
        e.subpatch_saved_to[r] = path;
        logInfo("Saved subpatch '%s' to %s", name.c_str(), path.c_str());
        // The subpatches tab shows the new file without a restart.
        dropFileListCaches(e);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

void saySaveSubpatchError(EditorState& editor, Error e) {
    logError("Failed to save subpatch: error.%s", errorName(e));
    editor.subpatch_save_failure = std::string("Could not save subpatch: error.") + errorName(e);
}

Error loadSubpatchFile(EditorState& e, std::string_view path) {
    auto text = readRegularFile(std::string(path), kMaxPatchFileBytes);
    if (!text) return text.error();
    auto doc = deserializeGraphState(*text);
    if (!doc) return doc.error();

    if (e.canvas_mode == CanvasMode::PlacingNode) cancelNodePlacement(e);
    Graph& g = *e.graph;
    beginGraphEdit(g);
    MergeResult merged;
    NodeId container = 0;
    Error err = Error::None;
    const GridPos cell{static_cast<int32_t>(std::floor(ui_input.mouse_world_x / 10.0f)),
                       static_cast<int32_t>(std::floor(ui_input.mouse_world_y / 10.0f))};
    try {
        err = mergeDocument(e, *doc, {.plugin_where = " in subpatch"}, merged);
        // A document without subpatches has no level for a container to
        // stand for: its nodes join the level shown.
        if (ok(err) && !doc->subpatches.empty()) err = addContainer(e, *doc, merged, cell, container);
    } catch (const std::bad_alloc&) {
        err = Error::OutOfMemory;
    }
    if (!ok(err)) {
        // Nothing half-loaded stays behind, sounding where no box shows it.
        undoMerge(e, merged);
        if (container) {
            removeNode(g, container);
            e.gui_nodes.erase(container);
        }
    } else {
        // The container, or the first box of the level shown, follows the
        // mouse until it is set down, like a node from the palette; a cancel
        // takes back all the load added.
        NodeId lead = container;
        for (size_t i = 0; !lead && i < merged.added.size(); ++i)
            if (auto it = e.gui_nodes.find(merged.added[i]);
                it != e.gui_nodes.end() && it->second.subpatch_id == e.current_subpatch)
                lead = merged.added[i];
        if (lead) {
            NodePlacement p{.gui = e.gui_nodes.at(lead), .node_id = lead, .has_gui = true};
            for (NodeId id : merged.added) {
                if (id == lead) continue;
                p.loaded_nodes.push_back(id);
                const NodeGUI& gui = e.gui_nodes.at(id);
                if (!container && gui.subpatch_id == e.current_subpatch)
                    p.group.push_back({id, {gui.x - p.gui.x, gui.y - p.gui.y}});
            }
            p.loaded_subpatches = merged.levels;
            e.gui_nodes.erase(lead);
            e.placement = std::move(p);
            e.canvas_mode = CanvasMode::PlacingNode;
        }
    }
    rebuildConnectionList(e);
    endGraphEdit(g);
    if (!ok(err)) return err;
    if (ui_input.click) takeClick();
    logInfo("Loaded subpatch from %.*s: %zu nodes, %zu subpatches", static_cast<int>(path.size()), path.data(),
            doc->nodes.size(), doc->subpatches.size());
    return Error::None;
}

}  // namespace vt
