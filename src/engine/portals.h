#pragma once

namespace vt {

struct Graph;

// Frees the portal map's table.
void releasePortalMap(Graph& g);

}  // namespace vt
