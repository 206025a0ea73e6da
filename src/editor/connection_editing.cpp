#include "editor/connection_editing.h"

namespace vt {

void rebuildConnectionList(EditorState&) {}
std::optional<NodeId> resolveContainerPort(const Graph&, NodeId, uint8_t, bool) { return std::nullopt; }
void refreshSubpatchContainers(EditorState&) {}
std::optional<NodeId> containerOfSubpatch(const EditorState&, uint16_t) { return std::nullopt; }
void connectPortsFromUi(EditorState&, PortRef, PortRef) {}
void disconnectPortFromUi(EditorState&, PortRef) {}
void disconnectModPort(EditorState&, NodeId, uint8_t) {}
void insertAttenuverter(EditorState&, Connection) {}
Error engineRemoveNode(EditorState&, NodeId) { return Error::NotInitialized; }
void deleteSelection(EditorState&) {}
void applyConnectionReply(EditorState&, const GraphReply&) {}
bool removeConnection(EditorState&, const Connection&) { return false; }
void initEditorServices(EditorState&) {}
Error sendGraphCommands(Graph&, const GraphCommand*, size_t) { return Error::CommandRingFull; }
bool commandRingHasRoom(const Graph&, size_t) { return false; }

}  // namespace vt
