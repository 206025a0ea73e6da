#pragma once
// Stereo utilities: merge, split, mid/side encode and decode, and the Haas
// widener.
#include <cstdint>

#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "nodes/common/params.h"

namespace vt {

// 30 ms at 192 kHz, the longest delay the widener offers.
constexpr size_t kWidenerRing = 5761;

struct StereoWidenerState {
    ModParam delay = ModParam::make(8, 1, 30, 8).withMod(1);  // milliseconds
    ModParam width = ModParam::make(0.7f, 0, 1, 0.7f).withMod(2);
    uint64_t write_pos = 0;
    float ring[kWidenerRing] = {};
};

namespace StereoMerge {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace StereoMerge

namespace StereoSplit {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace StereoSplit

namespace MSEncode {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace MSEncode

namespace MSDecode {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace MSDecode

namespace StereoWidener {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace StereoWidener

}  // namespace vt
