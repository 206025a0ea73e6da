#pragma once
#include "engine/node_description.h"

namespace vt {

// Every node type this build can make, indexed by NodeType (null where none).
NodeTypeTable nodeTypeTable();

// Hands the table to the engine; done once at start-up, before the first
// graph is built.
void registerNodeTypes();

}  // namespace vt
