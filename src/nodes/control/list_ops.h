#pragma once
// List operations. Reordering, combining, splitting and building lists move
// lane indices only; selecting, mixing and stepping read element values out
// to a scalar output. Every list port is Generic and takes its kind from its
// first connection; a block in which a port is still untyped (or a needed
// port is unconnected) writes nothing, so outputs keep what they held.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"

namespace vt {

constexpr PortDesc genericIn(float position) { return inPort("", position, PortKind::Generic); }
constexpr PortDesc genericOut(float position) { return outPort("", position, PortKind::Generic); }
constexpr PortDesc amountIn(const char* name, float position) { return inPort(name, position, PortKind::Integer); }
constexpr PortDesc triggerIn(const char* name, float position) {
    return inPort(name, position, PortKind::Gate, PortRole::GateClock);
}

// A list type without state: its ports and its process.
#define VT_LIST_TYPE(Name, description, ...)                                                          \
    namespace Name {                                                                                   \
    inline constexpr PortDesc ports[] = {__VA_ARGS__};                                                 \
    void process(Node* node);                                                                          \
    inline constexpr NodeTypeSpec spec = nodeType(NodeType::Name, description, ports, {.process = process}); \
    }

VT_LIST_TYPE(ListSelect, "Selects a single channel from a list by index", genericIn(1), amountIn("i", 0),
             genericOut(1))
VT_LIST_TYPE(ListReverse, "Reverses the order of channels in a list", genericIn(0), genericOut(0))
VT_LIST_TYPE(ListRotate, "Circular shift of list channels by an integer amount", genericIn(1), amountIn("n", 0),
             genericOut(1))
VT_LIST_TYPE(ListMix, "Sums all channels of a list into a single output", genericIn(0), genericOut(0))
VT_LIST_TYPE(ListMerge, "Concatenates two lists into one", genericIn(0), genericIn(2), genericOut(1))
VT_LIST_TYPE(ListRepeat, "Duplicates a single signal into a list of N copies", genericIn(1), amountIn("n", 0),
             genericOut(1))
VT_LIST_TYPE(ListSplit, "Splits a list into two at a given index", genericIn(0), amountIn("n", 2), genericOut(0),
             genericOut(2))
VT_LIST_TYPE(ListZip, "Interleaves two lists element by element", genericIn(0), genericIn(2), genericOut(1))
VT_LIST_TYPE(ListNth, "Outputs every Nth channel from a list", genericIn(1), amountIn("n", 0), genericOut(1))
VT_LIST_TYPE(ListSwap, "Swaps two channels in a list by index", genericIn(0), amountIn("a", 1), amountIn("b", 2),
             genericOut(0))
VT_LIST_TYPE(ListCount, "Outputs the number of channels in a list", genericIn(0),
             outPort("", 0, PortKind::Integer))

#undef VT_LIST_TYPE

// The lane order ListShuffle and ListSwap2 apply: entry k is the input lane
// shown at output lane k. Changed only at trigger edges; not saved.
struct Permutation {
    uint8_t permutation[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t last_trigger = 0;
};

namespace ListShuffle {
using State = Permutation;
inline constexpr PortDesc ports[] = {genericIn(1), triggerIn("trig", 0), genericOut(1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::ListShuffle, "Randomly permutes list channels on gate trigger",
                                                     ports, {}, {}, {.process = process});
}  // namespace ListShuffle

namespace ListSeqSwitch {
struct State {
    uint8_t step = 0;
    uint8_t last_plus = 0;
    uint8_t last_minus = 0;
    uint8_t last_reset = 0;
    uint8_t last_random = 0;
};
inline constexpr PortDesc ports[] = {
    genericIn(4),          triggerIn("+", 0), triggerIn("-", 1), triggerIn("rst", 2), triggerIn("rnd", 3),
    genericOut(4),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::ListSeqSwitch, "Cycles through list channels on gate triggers",
                                                     ports, {}, {}, {.process = process});
}  // namespace ListSeqSwitch

namespace ListSwap2 {
using State = Permutation;
inline constexpr PortDesc ports[] = {genericIn(1), triggerIn("clk", 0), genericOut(1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::ListSwap2, "Two-phase pair swap on clock trigger", ports,
                                                     {}, {}, {.process = process});
}  // namespace ListSwap2

namespace ListDistribute {
struct State {
    IntModParam num_channels = IntModParam::make(4, 2, 16, 4);
    uint8_t active_lane = 0;  // the lane the signal is on
    uint8_t last_clock = 0;
};
inline constexpr PortDesc ports[] = {genericIn(1), triggerIn("clk", 0), genericOut(1)};
inline constexpr FieldDesc fields[] = {field<&State::num_channels>("num_channels")};
inline constexpr ParamDesc knobs[] = {intKnob("num_channels", {1.5f, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ListDistribute, "Routes a signal to one channel of a list, advancing on clock", ports,
                    fields, knobs, {.process = process});
}  // namespace ListDistribute

namespace ListInsert {
struct State {
    IntModParam num_channels = IntModParam::make(4, 1, 16, 4);
};
inline constexpr PortDesc ports[] = {genericIn(1), amountIn("i", 0), genericOut(1)};
inline constexpr FieldDesc fields[] = {field<&State::num_channels>("num_channels")};
inline constexpr ParamDesc knobs[] = {intKnob("num_channels", {1.5f, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::ListInsert, "Places a signal into a list at a given index",
                                                     ports, fields, knobs, {.process = process});
}  // namespace ListInsert

}  // namespace vt
