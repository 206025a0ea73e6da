#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/graph.h"

namespace vt {

// Audio thread: enters the graph (sets in_process) unless the GUI holds the
// edit lock, in which case it answers false and stays out.
bool enterGraph(Graph& g);
void leaveGraph(Graph& g);

// Audio thread: one engine block of block_size frames while the transport
// runs. Applies queued commands, runs the resume hooks after a pause, fills
// the global buffers, rebuilds the order when needed and runs every node in
// order, timing each and feeding the probe. Does nothing while the GUI holds
// the edit lock.
Error processBlock(Graph& g);

// Audio thread, once per host buffer while the transport is paused: applies
// queued commands and runs the pause hooks once per pause. Also does nothing
// while the GUI holds the edit lock.
void processPaused(Graph& g);

// Monotonic time in nanoseconds.
int64_t monotonicNs();

}  // namespace vt
