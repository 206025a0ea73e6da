#pragma once
// Signal converters: audio to control and back, control to gate and back,
// control to integer, integer note number to frequency control. The engine
// inserts these itself between ports of incompatible kinds.
#include "engine/node_create.h"
#include "nodes/common/params.h"

namespace vt {

// ControlToInteger's state, also its saved parameter block. The knob's
// modulation input follows the "In" input.
struct ControlToIntegerState {
    ModParam range = ModParam::make(5, 1, 127, 5).withMod(1);
};

// Pitch's state, also its saved parameter block.
struct PitchState {
    IntModParam pitch = IntModParam::make(60, 0, 127, 60).withMod(0);
};

namespace Pitch {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Pitch

namespace AudioToControl {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace AudioToControl

namespace ControlToAudio {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace ControlToAudio

namespace ControlToGate {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace ControlToGate

namespace ControlToInteger {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace ControlToInteger

namespace GateToControl {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace GateToControl

namespace Pitch2Frequency {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Pitch2Frequency

}  // namespace vt
