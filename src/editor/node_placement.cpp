#include "editor/node_placement.h"

namespace vt {

Error addNodeFromSidebar(EditorState&, NodeType) { return Error::None; }
Error addPluginNodeFromSidebar(EditorState&, uint16_t) { return Error::None; }
GridPos findFreePlacement(const EditorState&, GridPos pos, uint8_t, uint8_t, uint16_t, NodeId, bool) { return pos; }
void placementModeStep(EditorState&) {}
void cancelNodePlacement(EditorState&) {}
void placePendingNode(EditorState&, NodeId, bool) {}
int32_t worldToCell(float world) { return static_cast<int32_t>(world / 10.0f); }

}  // namespace vt
