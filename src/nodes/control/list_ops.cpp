#include "nodes/control/list_ops.h"

#include <algorithm>
#include <optional>

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/random.h"

namespace vt {

namespace {

// Floored remainder: -1 mod 4 = 3.
constexpr int32_t wrapIndex(int32_t x, int32_t c) { return ((x % c) + c) % c; }

// Entry 0 of an Integer amount input, or `otherwise` when it is unconnected.
int32_t amount(const Node& n, size_t input, int32_t otherwise) {
    return inputConnected(n, input) ? int32_t{integerIn(n, input)[0]} : otherwise;
}

size_t framesOf(const ListBuffer& a, const ListBuffer& b) {
    return std::min({block_size, a.frames.size(), b.frames.size()});
}

// A list input and a list output of the same kind, both connected and typed:
// what the permuters, the splitter and ListNth work on. Null when the block
// is skipped.
struct ListThrough {
    const ListBuffer& in;
    size_t count;
    PortKind kind;
};
std::optional<ListThrough> listThrough(const Node& n) {
    if (!inputConnected(n, 0)) return std::nullopt;
    const PortKind kind = n.inputs[0].kind;
    if (!elementKind(kind)) return std::nullopt;
    const ListBuffer& in = listIn(n, 0);
    return ListThrough{in, laneCount(in), kind};
}
ListBuffer* writableOut(const Node& n, size_t output, PortKind kind) {
    if (!isConnected(n.outputs[output]) || !outputWritable(n, output, kind)) return nullptr;
    return &listOut(n, output);
}

// out[f][k] = in[f][order[k]] for the first c lanes of every frame; an entry
// at or above c leaves its output lane as it was.
void permuteFrame(const ListBuffer& in, ListBuffer& out, size_t f, const uint8_t* order, size_t c) {
    for (size_t k = 0; k < c; ++k)
        if (order[k] < c) out.frames[f].lanes[k] = in.frames[f].lanes[order[k]];
}
void permuteBlock(const ListBuffer& in, ListBuffer& out, const uint8_t* order, size_t c) {
    const size_t frames = framesOf(in, out);
    for (size_t f = 0; f < frames; ++f) permuteFrame(in, out, f, order, c);
}

// A stateless permuter: order(lanes, c) fills the lane order for c lanes.
template <class Order>
void permute(const Node& n, Order order) {
    const auto through = listThrough(n);
    if (!through) return;
    ListBuffer* out = writableOut(n, 0, through->kind);
    if (!out) return;
    const size_t c = through->count;
    out->count = static_cast<uint8_t>(c);
    if (c == 0) return;
    uint8_t lanes[kListLanes];
    order(lanes, c);
    permuteBlock(through->in, *out, lanes, c);
}

// ListShuffle and ListSwap2: the held order, changed by change(order, c) at
// each rising edge of the trigger while the list has two lanes or more.
template <class Change>
void permuteOnTrigger(const Node& n, Permutation& s, Change change) {
    const auto through = listThrough(n);
    if (!through) return;
    ListBuffer* out = writableOut(n, 0, through->kind);
    if (!out) return;
    const size_t c = through->count;
    out->count = static_cast<uint8_t>(c);
    if (!inputConnected(n, 1)) {
        if (c > 0) permuteBlock(through->in, *out, s.permutation, c);
        return;
    }
    const uint8_t* trigger = gateIn(n, 1);
    const size_t frames = framesOf(through->in, *out);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t level = trigger[f] != 0 ? 1 : 0;
        if (level && !s.last_trigger && c >= 2) change(s.permutation, c);
        s.last_trigger = level;
        permuteFrame(through->in, *out, f, s.permutation, c);
    }
}

// The list output of a builder or combiner, typed and connected, and its kind.
struct ListOut {
    ListBuffer& list;
    PortKind kind;
};
std::optional<ListOut> typedListOut(const Node& n) {
    const PortKind kind = n.outputs[0].kind;
    if (!elementKind(kind)) return std::nullopt;
    ListBuffer* out = writableOut(n, 0, kind);
    if (!out) return std::nullopt;
    return ListOut{*out, kind};
}

// The lanes of a combiner's input, read as a list of the output's kind; an
// unconnected input holds the silent list.
const ListBuffer& combinerIn(const Node& n, size_t input, PortKind kind) {
    return listAt(*n.pool, kind, inputConnected(n, input) ? n.inputs[input].buffer : 0);
}

// A value reader's list: connected, typed, not empty and of an element kind
// whose values are read. Its scalar output must be connected too.
struct ValueList {
    const ListBuffer& list;
    size_t count;
    PortKind element;
    uint64_t out;
};
std::optional<ValueList> valueList(const Node& n) {
    if (!inputConnected(n, 0) || !isConnected(n.outputs[0])) return std::nullopt;
    const auto element = elementKind(n.inputs[0].kind);
    if (!element || *element == PortKind::Note || !outputWritable(n, 0, *element)) return std::nullopt;
    const ListBuffer& list = listIn(n, 0);
    const size_t count = laneCount(list);
    if (count == 0) return std::nullopt;
    return ValueList{list, count, *element, n.outputs[0].buffer};
}

// Copies a chosen element into the scalar output: laneAt(f) gives the lane
// for each frame f (Audio, Control, Gate) or, for Integer elements, for each
// entry, whose lanes are read at the entry's first frame. laneAt is called
// once per frame or entry, in order, and answers a lane below the count.
template <class LaneAt>
void copyChosen(BufferPool& pool, const ValueList& v, LaneAt laneAt) {
    const size_t frames = std::min(block_size, v.list.frames.size());
    auto source = [&](size_t f, size_t lane) { return laneIndex(pool, v.element, v.list.frames[f].lanes[lane]); };
    switch (v.element) {
        case PortKind::Audio: {
            AudioBuffer& out = pool.audio(v.out);
            for (size_t f = 0; f < frames; ++f) {
                const AudioBuffer& in = pool.audio(source(f, laneAt(f)));
                out.left[f] = in.left[f];
                out.right[f] = in.right[f];
            }
            break;
        }
        case PortKind::Control: {
            float* out = pool.control(v.out);
            for (size_t f = 0; f < frames; ++f) out[f] = pool.control(source(f, laneAt(f)))[f];
            break;
        }
        case PortKind::Gate: {
            uint8_t* out = pool.gate(v.out);
            for (size_t f = 0; f < frames; ++f) out[f] = pool.gate(source(f, laneAt(f)))[f];
            break;
        }
        case PortKind::Integer: {
            int16_t* out = pool.integer(v.out);
            for (size_t e = 0; firstFrameOfEntry(e) + 3 < frames; ++e)
                out[e] = pool.integer(source(firstFrameOfEntry(e), laneAt(e)))[e];
            break;
        }
        default: break;
    }
}

}  // namespace

// ---- Permuters -----------------------------------------------------------------

namespace ListReverse {
void process(Node* node) {
    permute(*node, [](uint8_t* lanes, size_t c) {
        for (size_t k = 0; k < c; ++k) lanes[k] = static_cast<uint8_t>(c - 1 - k);
    });
}
}  // namespace ListReverse

namespace ListRotate {
// Lanes move towards lower indices: by 1, the input's lane 1 comes first.
void process(Node* node) {
    const int32_t by = amount(*node, 1, 0);
    permute(*node, [by](uint8_t* lanes, size_t c) {
        const auto count = static_cast<int32_t>(c);
        const int32_t start = wrapIndex(by, count);
        for (int32_t k = 0; k < count; ++k) lanes[k] = static_cast<uint8_t>((k + start) % count);
    });
}
}  // namespace ListRotate

namespace ListSwap {
void process(Node* node) {
    const Node& n = *node;
    permute(n, [&n](uint8_t* lanes, size_t c) {
        for (size_t k = 0; k < c; ++k) lanes[k] = static_cast<uint8_t>(k);
        if (c <= 1) return;
        const auto count = static_cast<int32_t>(c);
        const int32_t a = wrapIndex(amount(n, 1, 0), count);
        const int32_t b = wrapIndex(amount(n, 2, 1), count);
        std::swap(lanes[a], lanes[b]);
    });
}
}  // namespace ListSwap

namespace ListShuffle {
// Fisher-Yates from the top over the first c entries.
void process(Node* node) {
    permuteOnTrigger(*node, node->stateAs<State>(), [](uint8_t* order, size_t c) {
        for (size_t i = c - 1; i >= 1; --i) std::swap(order[i], order[xorshift32() % (i + 1)]);
    });
}
}  // namespace ListShuffle

namespace ListSwap2 {
// Pairs (0,1), (2,3)...; then the ends; then pairs (1,2), (3,4)... Two
// edges bring the order back.
void process(Node* node) {
    permuteOnTrigger(*node, node->stateAs<State>(), [](uint8_t* order, size_t c) {
        for (size_t i = 0; i + 1 < c; i += 2) std::swap(order[i], order[i + 1]);
        std::swap(order[0], order[c - 1]);
        if (c > 2)
            for (size_t i = 1; i + 1 < c; i += 2) std::swap(order[i], order[i + 1]);
    });
}
}  // namespace ListSwap2

// ---- Combiners and the splitter ---------------------------------------------------

namespace ListMerge {
void process(Node* node) {
    const Node& n = *node;
    const auto out = typedListOut(n);
    if (!out) return;
    const ListBuffer& a = combinerIn(n, 0, out->kind);
    const ListBuffer& b = combinerIn(n, 1, out->kind);
    const size_t ca = laneCount(a), cb = std::min(laneCount(b), kListLanes - ca);
    out->list.count = static_cast<uint8_t>(ca + cb);
    const size_t frames = std::min(framesOf(a, b), out->list.frames.size());
    for (size_t f = 0; f < frames; ++f) {
        uint16_t* lanes = out->list.frames[f].lanes;
        std::copy_n(a.frames[f].lanes, ca, lanes);
        std::copy_n(b.frames[f].lanes, cb, lanes + ca);
    }
}
}  // namespace ListMerge

namespace ListZip {
void process(Node* node) {
    const Node& n = *node;
    const auto out = typedListOut(n);
    if (!out) return;
    const ListBuffer& a = combinerIn(n, 0, out->kind);
    const ListBuffer& b = combinerIn(n, 1, out->kind);
    const size_t ca = laneCount(a), cb = laneCount(b);
    const size_t total = std::min(ca + cb, kListLanes);
    out->list.count = static_cast<uint8_t>(total);
    if (total == 0) return;
    const size_t frames = std::min(framesOf(a, b), out->list.frames.size());
    for (size_t f = 0; f < frames; ++f) {
        uint16_t* lanes = out->list.frames[f].lanes;
        size_t k = 0;
        for (size_t j = 0; k < total; ++j) {
            if (j < ca) lanes[k++] = a.frames[f].lanes[j];
            if (j < cb && k < total) lanes[k++] = b.frames[f].lanes[j];
        }
    }
}
}  // namespace ListZip

namespace ListSplit {
void process(Node* node) {
    const Node& n = *node;
    const auto through = listThrough(n);
    if (!through) return;
    const auto c = static_cast<int32_t>(through->count);
    const auto at = static_cast<size_t>(inputConnected(n, 1) ? std::clamp<int32_t>(integerIn(n, 1)[0], 0, c) : c / 2);
    const struct {
        size_t output, first, count;
    } parts[] = {{0, 0, at}, {1, at, through->count - at}};
    for (const auto& part : parts) {
        ListBuffer* out = writableOut(n, part.output, through->kind);
        if (!out) continue;
        out->count = static_cast<uint8_t>(part.count);
        const size_t frames = framesOf(through->in, *out);
        for (size_t f = 0; f < frames; ++f)
            std::copy_n(through->in.frames[f].lanes + part.first, part.count, out->frames[f].lanes);
    }
}
}  // namespace ListSplit

// ---- Builders ---------------------------------------------------------------------

namespace ListRepeat {
// Every lane names the signal's own buffer.
void process(Node* node) {
    const Node& n = *node;
    if (!inputConnected(n, 0)) return;
    const auto out = typedListOut(n);
    if (!out) return;
    const auto copies = static_cast<size_t>(std::clamp(amount(n, 1, 1), 1, 16));
    uint16_t lanes[kListLanes];
    std::fill_n(lanes, copies, static_cast<uint16_t>(n.inputs[0].buffer));
    writeConstantLanes(out->list, lanes, copies);
}
}  // namespace ListRepeat

namespace ListDistribute {
// The signal on one lane, the others silent; each clock edge moves it one
// lane up, wrapping to lane 0.
void process(Node* node) {
    const Node& n = *node;
    if (!isConnected(n.outputs[0])) return;
    auto& s = n.stateAs<State>();
    bindModInput(s.num_channels, n);
    const auto lanes_n = static_cast<size_t>(std::clamp(effectiveValue(s.num_channels), 2, 16));
    const auto out = typedListOut(n);
    if (!out) return;
    if (s.active_lane >= lanes_n) s.active_lane = 0;
    const auto signal = static_cast<uint16_t>(inputConnected(n, 0) ? n.inputs[0].buffer : 0);
    uint16_t lanes[kListLanes] = {};
    lanes[s.active_lane] = signal;
    if (!inputConnected(n, 1)) {
        writeConstantLanes(out->list, lanes, lanes_n);
        return;
    }
    out->list.count = static_cast<uint8_t>(lanes_n);
    const uint8_t* clock = gateIn(n, 1);
    const size_t frames = std::min(block_size, out->list.frames.size());
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t level = clock[f] != 0 ? 1 : 0;
        if (level && !s.last_clock) {
            lanes[s.active_lane] = 0;
            s.active_lane = static_cast<uint8_t>(size_t{s.active_lane} + 1 < lanes_n ? s.active_lane + 1 : 0);
            lanes[s.active_lane] = signal;
        }
        s.last_clock = level;
        std::copy_n(lanes, lanes_n, out->list.frames[f].lanes);
    }
}
}  // namespace ListDistribute

namespace ListInsert {
void process(Node* node) {
    const Node& n = *node;
    if (!isConnected(n.outputs[0])) return;
    auto& s = n.stateAs<State>();
    bindModInput(s.num_channels, n);
    const int32_t lanes_n = std::clamp(effectiveValue(s.num_channels), 1, 16);
    const auto out = typedListOut(n);
    if (!out) return;
    uint16_t lanes[kListLanes] = {};
    lanes[wrapIndex(amount(n, 1, 0), lanes_n)] = static_cast<uint16_t>(inputConnected(n, 0) ? n.inputs[0].buffer : 0);
    writeConstantLanes(out->list, lanes, static_cast<size_t>(lanes_n));
}
}  // namespace ListInsert

// ---- Selection and stepping ----------------------------------------------------------

namespace ListSelect {
// The index is signed and taken mod the count: -1 is the last element. It
// follows "i" at the integer signal's rate, four frames per entry.
void process(Node* node) {
    const Node& n = *node;
    const auto v = valueList(n);
    if (!v) return;
    const auto c = static_cast<int32_t>(v->count);
    const bool per_entry = v->element == PortKind::Integer;
    const int16_t* index = inputConnected(n, 1) ? integerIn(n, 1) : nullptr;
    copyChosen(*n.pool, *v, [&](size_t x) -> size_t {
        return index ? static_cast<size_t>(wrapIndex(index[per_entry ? x : entryOfFrame(x)], c)) : 0;
    });
}
}  // namespace ListSelect

namespace ListMix {
// A plain sum, lane by lane, without scaling; gates are or-ed and integers
// saturate after every element.
void process(Node* node) {
    const Node& n = *node;
    const auto v = valueList(n);
    if (!v) return;
    BufferPool& pool = *n.pool;
    const size_t frames = std::min(block_size, v->list.frames.size());
    auto source = [&](size_t f, size_t lane) { return laneIndex(pool, v->element, v->list.frames[f].lanes[lane]); };
    switch (v->element) {
        case PortKind::Audio: {
            AudioBuffer& out = pool.audio(v->out);
            for (size_t f = 0; f < frames; ++f) {
                float l = 0, r = 0;
                for (size_t k = 0; k < v->count; ++k) {
                    const AudioBuffer& in = pool.audio(source(f, k));
                    l += in.left[f];
                    r += in.right[f];
                }
                out.left[f] = l;
                out.right[f] = r;
            }
            break;
        }
        case PortKind::Control: {
            float* out = pool.control(v->out);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (size_t k = 0; k < v->count; ++k) sum += pool.control(source(f, k))[f];
                out[f] = sum;
            }
            break;
        }
        case PortKind::Gate: {
            uint8_t* out = pool.gate(v->out);
            for (size_t f = 0; f < frames; ++f) {
                uint8_t any = 0;
                for (size_t k = 0; k < v->count; ++k) any |= pool.gate(source(f, k))[f] != 0 ? 1 : 0;
                out[f] = any;
            }
            break;
        }
        case PortKind::Integer: {
            int16_t* out = pool.integer(v->out);
            for (size_t e = 0; firstFrameOfEntry(e) + 3 < frames; ++e) {
                int16_t sum = 0;
                for (size_t k = 0; k < v->count; ++k)
                    sum = saturate16(int32_t{sum} + pool.integer(source(firstFrameOfEntry(e), k))[e]);
                out[e] = sum;
            }
            break;
        }
        default: break;
    }
}
}  // namespace ListMix

namespace ListSeqSwitch {

namespace {

// The gate edges of frame f applied to the step, in the order reset,
// random, up, down; unconnected gates are neither read nor remembered.
void stepOnTriggers(const Node& n, State& s, size_t c, size_t f) {
    auto gate = [&](size_t input) { return inputConnected(n, input) ? gateIn(n, input) : nullptr; };
    const uint8_t* plus = gate(1);
    const uint8_t* minus = gate(2);
    const uint8_t* reset = gate(3);
    const uint8_t* random = gate(4);
    if (reset) {
        if (reset[f] != 0 && s.last_reset == 0) s.step = 0;
        s.last_reset = reset[f] != 0 ? 1 : 0;
    }
    if (random) {
        if (random[f] != 0 && s.last_random == 0)
            s.step = static_cast<uint8_t>(randomFraction(xorshift32()) * static_cast<float>(c));
        s.last_random = random[f] != 0 ? 1 : 0;
    }
    if (plus) {
        if (plus[f] != 0 && s.last_plus == 0) s.step = static_cast<uint8_t>(s.step + 1u < c ? s.step + 1u : 0u);
        s.last_plus = plus[f];
    }
    if (minus) {
        if (minus[f] != 0 && s.last_minus == 0) s.step = static_cast<uint8_t>(s.step == 0 ? c - 1 : s.step - 1u);
        s.last_minus = minus[f];
    }
}

}  // namespace

void process(Node* node) {
    const Node& n = *node;
    const auto v = valueList(n);
    if (!v) return;
    auto& s = n.stateAs<State>();
    const size_t c = v->count;
    auto chosen = [&]() -> size_t { return s.step < c ? s.step : 0; };
    if (v->element == PortKind::Integer) {
        copyChosen(*n.pool, *v, [&](size_t e) {
            for (size_t f = firstFrameOfEntry(e); f < firstFrameOfEntry(e + 1); ++f) stepOnTriggers(n, s, c, f);
            return chosen();
        });
        return;
    }
    copyChosen(*n.pool, *v, [&](size_t f) {
        stepOnTriggers(n, s, c, f);
        return chosen();
    });
}

}  // namespace ListSeqSwitch

namespace ListNth {
void process(Node* node) {
    const Node& n = *node;
    const auto through = listThrough(n);
    if (!through) return;
    ListBuffer* out = writableOut(n, 0, through->kind);
    if (!out) return;
    const size_t c = through->count;
    if (c == 0) {
        out->count = 0;
        return;
    }
    const auto every = static_cast<size_t>(std::clamp(amount(n, 1, 2), 1, 16));
    const size_t count = (c + every - 1) / every;
    out->count = static_cast<uint8_t>(count);
    const size_t frames = framesOf(through->in, *out);
    for (size_t f = 0; f < frames; ++f)
        for (size_t j = 0; j < count; ++j) out->frames[f].lanes[j] = through->in.frames[f].lanes[j * every];
}
}  // namespace ListNth

namespace ListCount {
void process(Node* node) {
    const Node& n = *node;
    if (!isConnected(n.outputs[0])) return;
    const bool counted = inputConnected(n, 0) && elementKind(n.inputs[0].kind).has_value();
    const auto count = static_cast<int16_t>(counted ? laneCount(listIn(n, 0)) : 0);
    std::fill_n(integerOut(n, 0), integerEntries(), count);
}
}  // namespace ListCount

}  // namespace vt
