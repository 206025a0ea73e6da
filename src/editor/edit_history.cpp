#include "editor/edit_history.h"

namespace vt {

EditorAction EditorAction::addNode(int32_t x, int32_t y, NodeType type, NodeId id, uint16_t subpatch) {
    EditorAction a;
    a.kind = EditorActionKind::AddNode;
    a.grid_x = x;
    a.grid_y = y;
    a.node_type = type;
    a.node_id = id;
    a.subpatch_id = subpatch;
    return a;
}
EditorAction EditorAction::removeNode(std::vector<Connection> cables, int32_t x, int32_t y, NodeId id, NodeType type,
                                      uint16_t subpatch) {
    EditorAction a = addNode(x, y, type, id, subpatch);
    a.kind = EditorActionKind::RemoveNode;
    a.connections = std::move(cables);
    return a;
}
EditorAction EditorAction::connect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port) {
    EditorAction a;
    a.kind = EditorActionKind::Connect;
    a.source = source;
    a.target = target;
    a.source_port = source_port;
    a.target_port = target_port;
    return a;
}
EditorAction EditorAction::disconnect(NodeId source, NodeId target, uint8_t source_port, uint8_t target_port) {
    EditorAction a = connect(source, target, source_port, target_port);
    a.kind = EditorActionKind::Disconnect;
    return a;
}
EditorAction EditorAction::group(std::vector<EditorAction> children) {
    EditorAction a;
    a.kind = EditorActionKind::Group;
    a.children = std::move(children);
    return a;
}

EditHistory& editHistory() {
    static EditHistory h;
    return h;
}

void initEditHistory(EditorState&) {}
void resetEditHistory(EditorState&) {}
void freeUndoHistory() {}
void freeEditorAction(EditorAction&) {}
Error undoPush(EditorAction) { return Error::NotInitialized; }
Error undo() { return Error::NotInitialized; }
Error redo() { return Error::NotInitialized; }
Error applyAction(EditorAction&) { return Error::NotInitialized; }
Error revertAction(EditorAction&) { return Error::NotInitialized; }
void openEditGroup() {}
Error closeEditGroup() { return Error::None; }
void recordInsertedConverter(NodeId, uint8_t, NodeId, uint8_t, NodeId) {}
NodeId resolveNodeAlias(NodeId id) { return id; }

}  // namespace vt
