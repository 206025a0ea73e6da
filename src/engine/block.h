#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/graph.h"

namespace vt {

// Audio thread: enters the graph (sets in_process) unless the GUI holds the
// edit lock, in which case it answers false and stays out.
bool enterGraph(Graph& g);
void leaveGraph(Graph& g);

// What the caller does with a block's results before processBlock lets go of
// the graph, never in a block that runs no node: `output` right after each
// Audio Output node has run (while its buffers are still in cache), `done`
// after the last node. The audio callback mixes the outputs here, so no edit
// can come between a block and its mix.
struct BlockSink {
    void (*output)(const OutputMix& mix, void* ctx) = nullptr;
    void (*done)(Graph& g, void* ctx) = nullptr;
    void* ctx = nullptr;
};

// Audio thread: one engine block of block_size frames while the transport
// runs. Applies queued commands, runs the resume hooks after a pause, fills
// the global buffers, rebuilds the order when needed, runs every node in
// order feeding the probe, then the sink. Times the nodes of one block in
// kTimedBlockInterval into process_time. Does nothing while the GUI holds the
// edit lock.
Error processBlock(Graph& g, BlockSink sink = {});

// One block in this many (counted by sample_counter, so a new graph's first
// block is one) has its nodes timed.
constexpr uint64_t kTimedBlockInterval = 16;

// Audio thread, once per host buffer while the transport is paused: applies
// queued commands and runs the pause hooks once per pause. Also does nothing
// while the GUI holds the edit lock.
void processPaused(Graph& g);

// Monotonic time in nanoseconds.
int64_t monotonicNs();

}  // namespace vt
