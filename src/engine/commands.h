#pragma once
#include "engine/graph.h"

namespace vt {

// Carries out every queued command and answers each one. Callers hold the
// graph: processBlock and processPaused, or a test.
void drainGraphCommands(Graph& g);

// GUI thread, holding the edit lock, before the graph is replaced: commands
// still queued were meant for the old graph and are dropped.
void discardPendingCommands(Graph& g);

}  // namespace vt
