#pragma once
// The bulk edits of the history: nodes taken out of the project as a
// document (with their settings, boxes, shown inputs and whatever lies in
// their subpatches) and merged back in again. Both work under the edit lock.
#include <cstdint>
#include <vector>

#include "editor/edit_history.h"

namespace vt {

// The nodes with everything inside the subpatches of containers among them,
// the cables among them all, their boxes and the subpatch entries (of the
// levels inside and of any level other than `level` a box lies on), as the
// records of a document whose node ids are the live ids.
PatchDocument captureNodes(EditorState& e, const std::vector<NodeId>& ids, uint16_t level);

// Fills a bulk record from the live nodes it names (resolved through the
// history's aliases): its document, its node list (now with everything
// inside their subpatches) and the cables between them and the rest of the
// project. A record whose nodes are all gone keeps its document.
void captureForRemoval(EditorState& e, EditorAction& a);

// Takes the record's nodes out (capturing them first) and brings them back
// from its document at its level under new ids, which the history's aliases
// then stand for. Bringing back onto a level that no longer exists is
// refused with a warning and changes nothing.
Error takeOutNodes(EditorState& e, EditorAction& a);
Error bringBackNodes(EditorState& e, EditorAction& a);

// Removes these nodes with their boxes and these subpatch entries, and
// leaves a level that no longer exists for `level` (the top level when that
// is gone too). Takes the edit lock.
void removeNodesAndLevels(EditorState& e, const std::vector<NodeId>& nodes, const std::vector<uint16_t>& subpatches,
                          uint16_t level);

// A node of `type` came or went on `level`: when the container shows it and
// the level is not the one shown (whose container is brought up to date
// when it is left), the container follows at once.
void refreshLevelOf(EditorState& e, NodeType type, uint16_t level);

// Shows every modulation input a cable of the editor's list ends at: an undone
// delete also brings back cables the merged document does not hold.
void showCabledModulationInputs(EditorState& e);

// Cut and the delete of a selection holding a container: the nodes go as
// one step that Ctrl+Z brings back whole. Errors are logged with `what`.
void removeNodesAsOneStep(EditorState& e, const std::vector<NodeId>& ids, const char* what);

}  // namespace vt
