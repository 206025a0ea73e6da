/*
 * Declares the stereo utility node types: merge, split, mid/side encode and decode, and the
 * widener. Each one's process reads its audio inputs and writes its outputs once per block. Only
 * the widener keeps state between blocks: a ring of past right-channel samples and the position
 * where the next one is written.
 */
#pragma once
// Stereo utilities: merge, split, mid/side encode and decode, and the Haas
// widener.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace StereoMerge {
// Takes the left channel of L and the right channel of R; an unconnected input gives silence on
// its side.
inline constexpr PortDesc ports[] = {audioInPort("L", 0), audioInPort("R", 2), audioOutPort("Out", 1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::StereoMerge, "Takes left channel from input 1 and right channel from input 2, outputs stereo",
             ports, {.process = process});
}  // namespace StereoMerge

namespace StereoSplit {
// Output L carries the input's left channel on both its channels, and R the right; with no input,
// both outputs are silent.
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("L", 0), audioOutPort("R", 2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::StereoSplit, "Splits a stereo signal into two mono outputs (same signal on both channels)",
             ports, {.process = process});
}  // namespace StereoSplit

namespace MSEncode {
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Mid", 0), audioOutPort("Side", 2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::MSEncode, "Encodes a stereo signal into mid and side components. Mid = (L+R)/2, Side = (L-R)/2", ports,
    {.process = process});
}  // namespace MSEncode

namespace MSDecode {
// Only the left channel of Mid and of Side is read.
inline constexpr PortDesc ports[] = {audioInPort("Mid", 0), audioInPort("Side", 2), audioOutPort("Out", 1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::MSDecode, "Decodes mid and side signals back into stereo. L = Mid+Side, R = Mid-Side", ports,
             {.process = process});
}  // namespace MSDecode

namespace StereoWidener {
// 30 ms at 192 kHz, the longest delay the widener offers.
constexpr size_t kRing = 5761;
// After each block, write_pos lies in [0, kRing) and is where the next right-channel sample goes
// in the ring.
struct State {
    // The delay in samples is delay × width × rate / 1000, held to kRing - 1. For example, 8 ms ×
    // 0.7 at 48 kHz gives 268.8, so 268.
    ModParam delay = ModParam::make(8, 1, 30, 8);  // milliseconds
    ModParam width = ModParam::make(0.7f, 0, 1, 0.7f);
    uint64_t write_pos = 0;
    float ring[kRing] = {};
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {field<&State::delay>("delay"), field<&State::width>("width")};
inline constexpr ParamDesc knobs[] = {
    knob("delay", {1, 1, 2, 2}, "Delay").modulated(2),
    knob("width", {4, 1, 2, 2}, "Width").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::StereoWidener, "Widens a stereo signal using the Haas effect by delaying one side",
                    ports, fields, knobs, {.process = process});
}  // namespace StereoWidener

}  // namespace vt
