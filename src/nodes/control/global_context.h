#pragma once
// The nodes that connect a patch to the global context: GlobalClock,
// GlobalClockReset and GlobalPitch show the engine's global clock, reset and
// root-pitch buffers as outputs; GlobalContext sets the tempo and the root
// and requests a global reset from signals of the patch.
#include <cstdint>

#include "nodes/common/node_description.h"

namespace vt {

namespace GlobalClock {
inline constexpr PortDesc ports[] = {outPort("Clock", 0, PortKind::Gate, PortRole::GateClock)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::GlobalClock, "Outputs the global clock signal", ports, {.process = process});
}  // namespace GlobalClock

namespace GlobalClockReset {
inline constexpr PortDesc ports[] = {outPort("Reset", 0, PortKind::Gate, PortRole::Reset)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::GlobalClockReset, "Outputs the global clock reset signal", ports, {.process = process});
}  // namespace GlobalClockReset

namespace GlobalPitch {
inline constexpr PortDesc ports[] = {outPort("Pitch", 0, PortKind::Integer, PortRole::Pitch)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::GlobalPitch, "Outputs the global root pitch", ports, {.process = process});
}  // namespace GlobalPitch

namespace GlobalContext {
enum : size_t { kBpm = 0, kRoot = 1, kReset = 2 };
struct State {
    uint8_t prev_reset = 0;  // whether the previous block's "Reset" had a high frame
};
inline constexpr PortDesc ports[] = {
    inPort("BPM", 2, PortKind::Integer),
    inPort("Root", 1, PortKind::Integer, PortRole::Pitch),
    inPort("Reset", 0, PortKind::Gate, PortRole::Reset),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::GlobalContext, "Sets global BPM/root pitch and triggers global reset", ports, {}, {},
                    {.process = process});
}  // namespace GlobalContext

}  // namespace vt
