#pragma once
// The nodes that connect a patch to the global context: GlobalClock,
// GlobalClockReset and GlobalPitch show the engine's global clock, reset and
// root-pitch buffers as outputs; GlobalContext sets the tempo and the root
// and requests a global reset from signals of the patch.
#include <cstdint>

#include "engine/globals.h"
#include "engine/node_create.h"

namespace vt {

struct GlobalContextState {
    uint8_t prev_reset = 0;  // whether the previous block's "Reset" had a high frame
};

namespace GlobalClock {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace GlobalClock

namespace GlobalClockReset {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace GlobalClockReset

namespace GlobalPitch {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace GlobalPitch

namespace GlobalContext {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace GlobalContext

}  // namespace vt
