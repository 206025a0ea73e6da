#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/graph.h"

namespace vt {

// The plugin registry index the next plugin node hosts; set by the command
// drain (and the patch loader) just before a plugin node is created.
inline uint16_t pending_plugin_index = 0;

// The converter node type for a refused (source kind, target kind) pair, or
// Empty when there is none.
NodeType converterFor(uint8_t source_kind, uint8_t target_kind);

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

// Carries out every queued command and answers each one. Callers hold the
// graph: the two functions above, or a test.
void drainGraphCommands(Graph& g);

// GUI thread, holding the edit lock, before the graph is replaced: commands
// still queued were meant for the old graph and are dropped.
void discardPendingCommands(Graph& g);

// Appends the probed port's block to the probe's rings.
void probePort(Graph& g, const Node& node);

// Monotonic time in nanoseconds.
int64_t monotonicNs();

}  // namespace vt
