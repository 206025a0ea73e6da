#include "editor/subpatch_files.h"

#include <algorithm>
#include <cmath>

#include "editor/connection_editing.h"
#include "editor/document_edits.h"
#include "editor/document_merge.h"
#include "editor/editor_state.h"
#include "editor/file_browser.h"
#include "editor/node_placement.h"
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

// The name becomes a file name: nothing in it may lead out of the folder or
// hide in a listing.
bool safeFileName(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

PatchSubpatchEntry savedEntry(const EditorState& e, uint16_t id, bool is_root) {
    PatchSubpatchEntry s{.id = id};
    if (auto it = e.subpatch_entries.find(id); it != e.subpatch_entries.end()) {
        s.parent_id = is_root ? 0 : it->second.parent_id;
        s.name.assign(it->second.name, std::min<size_t>(it->second.name_len, 64));
    }
    if (const NodeId c = findContainer(*e.graph, id)) {
        const auto& cs = e.graph->node_slots[c].stateAs<SubpatchContainer::State>();
        s.override_width = cs.override_width;
        s.override_height = cs.override_height;
    }
    return s;
}

}  // namespace

Error saveSubpatch(EditorState& e, uint16_t r) {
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
        doc.subpatches.push_back(savedEntry(e, r, true));
        for (uint16_t n : tree.subpatches) doc.subpatches.push_back(savedEntry(e, n, false));
        const std::string text = stringifyPatch(doc);
        if (Error err = createDirectory(kSubpatchFolder); !ok(err)) return err;
        const std::string path = std::string(kSubpatchFolder) + "/" + name + ".subpatch";
        if (Error err = writeFileAtomically(path, text); !ok(err)) return err;
        logInfo("Saved subpatch '%s' to %s", name.c_str(), path.c_str());
        // The subpatches tab shows the new file without a restart.
        dropFileListCaches(e);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

void logSaveSubpatchError(Error e) { logError("Failed to save subpatch: error.%s", errorName(e)); }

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
    try {
        err = mergeDocument(e, *doc, {.plugin_where = " in subpatch"}, merged);
        if (ok(err) && g.next_node_id >= kMaxNodes) err = Error::TooManyNodes;
        if (ok(err)) {
            auto node = instantiateNode(NodeType::SubpatchContainer, g.next_node_id, g.allocator, &g.pool);
            if (!node) {
                err = node.error();
            } else {
                container = node->id;
                insertNode(g, *node);
                g.next_node_id++;
                auto& cs = g.node_slots[container].stateAs<SubpatchContainer::State>();
                if (!doc->subpatches.empty()) {
                    const PatchSubpatchEntry& first = doc->subpatches.front();
                    cs.subpatch_id = merged.subpatch_ids.at(first.id);
                    cs.override_width = first.override_width;
                    cs.override_height = first.override_height;
                }
                const GridPos cell{static_cast<int32_t>(std::floor(ui_input.mouse_world_x / 10.0f)),
                                   static_cast<int32_t>(std::floor(ui_input.mouse_world_y / 10.0f))};
                auto gui = dispatchSetupGUI(g.node_slots[container], cell.x, cell.y);
                if (!gui) {
                    err = gui.error();
                } else {
                    gui->subpatch_id = e.current_subpatch;
                    e.gui_nodes[container] = *gui;
                    rebuildContainer(e, container);
                }
            }
        }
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
        // The container follows the mouse until it is set down, like a node
        // from the palette.
        e.placement = {.gui = e.gui_nodes.at(container), .node_id = container, .has_gui = true, .loaded = true};
        e.placement.loaded_nodes = merged.added;
        for (const auto& [saved, id] : merged.subpatch_ids) e.placement.loaded_subpatches.push_back(id);
        e.gui_nodes.erase(container);
        e.canvas_mode = CanvasMode::PlacingNode;
    }
    rebuildConnectionList(e);
    endGraphEdit(g);
    if (!ok(err)) return err;
    showCabledModulationInputs(e);
    if (ui_input.click) takeClick();
    logInfo("Loaded subpatch from %.*s: %zu nodes, %zu subpatches", static_cast<int>(path.size()), path.data(),
            doc->nodes.size(), doc->subpatches.size());
    return Error::None;
}

}  // namespace vt
