#pragma once
#include "engine/error.h"

namespace vt {

struct Graph;

// Kahn's algorithm over the connection maps; ready nodes are taken last in,
// first out, starting in ascending id. Inputs of breaks_loop nodes impose no
// order. Fails with CyclicGraph (order left cleared) on any other loop.
// Also records each placed node's time class and lists the Audio Output
// nodes, and resolves what each of them mixes (ProcessingOrder::output_mixes).
Error rebuildProcessingOrder(Graph& g);

// Gives every shared output (ProcessingOrder::shared) and its readers their
// own buffer back and returns the shared buffers to the pool.
void unshareOutputBuffers(Graph& g);

}  // namespace vt
