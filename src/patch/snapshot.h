#pragma once
#include <span>
#include <vector>

#include "engine/graph.h"
#include "patch/document.h"

namespace vt {

// The saved parameters of the listed nodes (an id whose slot is empty gives
// nothing) and the connections that run between two of them, with the port
// kinds at this moment. The caller holds the edit lock: the audio thread
// changes the connection maps.
void snapshotNodes(const Graph& g, std::span<const NodeId> ids, std::vector<NodeSnapshot>& nodes,
                   std::vector<PatchConnection>& connections);

}  // namespace vt
