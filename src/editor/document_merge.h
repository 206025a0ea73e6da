#pragma once
// Adding the records of a document (a paste's clipboard, a subpatch file) to
// the open project under fresh node and subpatch ids. The caller holds the
// edit lock.
#include <unordered_map>
#include <vector>

#include "editor/editor_state.h"

namespace vt {

struct MergeRequest {
    // Where a box without a layout entry goes; with `offset_from_first`, the
    // cell the first layout entry lands on, the others keeping their offsets
    // from it. Otherwise boxes keep their saved cells.
    GridPos cell;
    bool offset_from_first = false;
    // Appended to the missing-plugin warning.
    const char* plugin_where = "";
    // Boxes that land on the level shown join the selection.
    bool select = false;
};

struct MergeResult {
    std::unordered_map<NodeId, NodeId> node_ids;          // saved -> new
    std::unordered_map<uint16_t, uint16_t> subpatch_ids;  // saved -> new
    std::vector<NodeId> added;                            // new ids, in document order
    std::vector<uint16_t> levels;                         // every subpatch made
};

// Subpatch entries (a saved parent outside the document becomes the level
// shown), nodes with their saved values and reloaded files, boxes, port
// kinds, cables and the shown modulation ports (those listed, and every one
// a cable ends at); then every added container is rebuilt from what was
// added inside it. A subpatch id the document does
// not bring never names one of the project's levels: a container holding
// one gets an empty level of its own, and an input, output or control
// belongs to the level its box lands on. A failure leaves in `out` what was
// added so far.
Error mergeDocument(EditorState& e, const PatchDocument& doc, const MergeRequest& request, MergeResult& out);

// Takes back everything a merge added: its nodes with their boxes and cables,
// and its subpatch entries.
void undoMerge(EditorState& e, const MergeResult& merged);

}  // namespace vt
