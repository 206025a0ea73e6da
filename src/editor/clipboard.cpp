/*
 * Copies the selection of the viewed level into the editor's clipboard as a patch document,
 * optionally removing it as one undo step, and pastes it back by merging that document at the
 * mouse cell. A paste runs as one graph edit: the merge, moving the pasted boxes off occupied
 * space, then either taking the merge back on failure or refreshing the viewed container's ports,
 * and finally rebuilding the cable list. Only after the edit closes is the paste recorded as a
 * single addNodes step. copyCutPaste is the per-frame entry that reads the request flags.
 */
#include "editor/clipboard.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "editor/canvas_input.h"
#include "editor/connection_editing.h"
#include "editor/document_edits.h"
#include "editor/document_merge.h"
#include "editor/node_placement.h"
#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/log.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "patch/snapshot.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// Only the first 256 pasted boxes found in gui_nodes are taken out and moved; any beyond that stay
// where the merge put them.
constexpr size_t kMaxMovedPanels = 256;

// Half-open rectangles in grid cells: boxes that only share an edge do not overlap, e.g. a at x 0
// with width 4 and b at x 4.
bool overlaps(const NodeGUI& a, const NodeGUI& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Keeps a pasted group off the boxes already on the level shown: when one
// of them would cover an existing box, the whole group moves to the nearest
// free place of its size.
void moveOffExisting(EditorState& e, const std::vector<NodeId>& added) {
    // The pasted boxes leave gui_nodes for now, so the overlap test below compares them only with
    // boxes that were there before; the last loop puts every one back.
    std::vector<std::pair<NodeId, NodeGUI>> pasted;
    for (NodeId id : added) {
        if (pasted.size() == kMaxMovedPanels) break;
        auto it = e.gui_nodes.find(id);
        if (it == e.gui_nodes.end()) continue;
        pasted.emplace_back(id, it->second);
        e.gui_nodes.erase(it);
    }
    // Bounding box of the pasted boxes on the viewed level only; boxes merged into inner
    // subpatches keep their positions.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    bool any = false;
    for (const auto& [id, gui] : pasted) {
        if (gui.subpatch_id != e.current_subpatch) continue;
        any = true;
        left = std::min(left, gui.x);
        top = std::min(top, gui.y);
        right = std::max(right, gui.x + gui.width);
        bottom = std::max(bottom, gui.y + gui.height);
    }
    if (any) {
        // Once set, hit stays true, so the outer loop stops at the first pasted box that covers an
        // existing one.
        bool hit = false;
        for (const auto& [id, gui] : pasted) {
            if (gui.subpatch_id != e.current_subpatch) continue;
            for (const auto& [other_id, other] : e.gui_nodes)
                if (other.subpatch_id == gui.subpatch_id && overlaps(gui, other)) hit = true;
            if (hit) break;
        }
        if (hit) {
            // The group's size is clamped to 1-255 cells to fit uint8_t; a group 300 cells wide is
            // searched for as 255.
            const auto w = static_cast<uint8_t>(std::clamp(right - left, 1, 255));
            const auto h = static_cast<uint8_t>(std::clamp(bottom - top, 1, 255));
            const GridPos to = findFreePlacement(e, {left, top}, w, h, e.current_subpatch);
            for (auto& [id, gui] : pasted)
                if (gui.subpatch_id == e.current_subpatch) {
                    // Every box on the level shifts by the same offset, keeping the group's
                    // layout: left 12 and to.x 20 move each box 8 cells right.
                    gui.x += to.x - left;
                    gui.y += to.y - top;
                }
        }
    }
    for (auto& [id, gui] : pasted) e.gui_nodes[id] = gui;
}

}  // namespace

Error copySelection(EditorState& e, bool cut) {
    // The clipboard is reset first; if capture throws, copyCutPaste resets it again, so old
    // content never survives a failed copy.
    e.clipboard = {};
    const std::vector<NodeId> selected(e.selection.begin(), e.selection.end());
    PatchDocument doc = captureNodes(e, selected, e.current_subpatch);
    // The counts are read before the document is moved into the clipboard.
    const size_t nodes = doc.nodes.size(), cables = doc.connections.size(), subpatches = doc.subpatches.size();
    e.clipboard.content = std::move(doc);
    e.clipboard.valid = true;

    if (cut) {
        // As Delete does: one step that Ctrl+Z brings back whole.
        removeNodesAsOneStep(e, selected, "Failed to cut nodes: ");
        clearSelection(e);
    }
    logInfo("=== %s Data: %zu nodes, %zu connections, %zu subpatches ===", cut ? "Cut" : "Copied", nodes, cables,
            subpatches);
    return Error::None;
}

Error pasteClipboard(EditorState& e) {
    if (!e.clipboard.valid) return Error::None;
    logInfo("=== Starting Paste Operation ===");
    clearSelection(e);
    // Mouse world position to grid cell at 10 world units per cell, floored so negative positions
    // round down: -5 gives cell -1.
    const GridPos cell{static_cast<int32_t>(std::floor(ui_input.mouse_world_x / 10.0f)),
                       static_cast<int32_t>(std::floor(ui_input.mouse_world_y / 10.0f))};
    Graph& g = *e.graph;
    const PatchDocument& doc = e.clipboard.content;
    beginGraphEdit(g);
    MergeResult merged;
    Error err = Error::None;
    try {
        err = mergeDocument(e, doc, {.cell = cell, .offset_from_first = true, .select = true}, merged);
        if (ok(err)) moveOffExisting(e, merged.added);
    } catch (const std::bad_alloc&) {
        err = Error::OutOfMemory;
    }
    // A failure from the merge, the move or an allocation inside them takes back what the merge
    // added, still inside the same graph edit.
    if (!ok(err)) undoMerge(e, merged);
    // Pasted boundary and control nodes show on the level's container at
    // once, so a save before the next frame writes its ports as they are.
    else if (e.current_subpatch != 0) refreshContainerPorts(e, e.current_subpatch);
    // Rebuilt from the graph on success and failure alike, so the cable list matches what the
    // merge or its undo left.
    rebuildConnectionList(e);
    endGraphEdit(g);
    if (!ok(err)) return err;
    // Recorded only after the edit closes and only when something was added; a failed push is
    // logged but the paste stands.
    if (editHistory().initialised && !merged.added.empty())
        if (Error pushed = undoPush(EditorAction::addNodes(merged.added, e.current_subpatch)); !ok(pushed))
            logError("Failed to record paste: error.%s", errorName(pushed));
    logInfo("=== Paste Complete: %zu nodes, %zu subpatches ===", doc.nodes.size(), doc.subpatches.size());
    return Error::None;
}

Error copyCutPaste(EditorState& e) {
    try {
        // With both flags set, the cut flag decides, so the selection is removed; a paste
        // requested in the same frame then uses the content just copied.
        if ((e.copy_requested || e.cut_requested) && !e.selection.empty())
            if (Error err = copySelection(e, e.cut_requested); !ok(err)) return err;
    } catch (const std::bad_alloc&) {
        e.clipboard = {};
        return Error::OutOfMemory;
    }
    if (e.paste_requested) return pasteClipboard(e);
    return Error::None;
}

}  // namespace vt
