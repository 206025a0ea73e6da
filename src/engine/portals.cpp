#include "engine/portals.h"

#include "engine/graph.h"

namespace vt {

void releasePortalMap(Graph& g) { g.portals = nullptr; }

}  // namespace vt
