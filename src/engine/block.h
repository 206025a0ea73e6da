#pragma once
#include "engine/error.h"
#include "engine/graph.h"

namespace vt {

// Audio thread: one engine block of block_size frames. Applies queued
// commands, runs pause/resume hooks on a transport change, fills the global
// buffers, rebuilds the order when needed and runs every node in order.
Error processBlock(Graph& g);

// Audio thread: carries out every queued command and answers each one.
void drainGraphCommands(Graph& g);

}  // namespace vt
