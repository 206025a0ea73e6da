// Every registered type, with every saved field away from its default (and
// each entry of every enumeration), saves, loads and then sounds the same as
// the node it was saved from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nodes/common/node_description.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"
#include "nodes/common/random.h"
#include "patch/node_data.h"

namespace vt {
namespace {

// A value inside the range other than the one held: a step up, or down at the top.
template <class T>
T stepInside(T v, T lo, T hi) {
    if (lo == hi) return v;
    return v < hi ? static_cast<T>(v + 1) : static_cast<T>(v - 1);
}

template <class T>
void moveInteger(const FieldDesc& d, void* at) {
    T& v = *static_cast<T*>(at);
    if (d.held) v = stepInside<T>(v, static_cast<T>(d.low), static_cast<T>(d.high));
    else v = v > 0 ? static_cast<T>(v - 1) : static_cast<T>(v + 1);
}

// Moves every saved field of a record off its default; an enumeration takes
// entry `variant` of its table (modulo its size).
void moveFields(std::span<const FieldDesc> fields, void* record, size_t variant) {
    for (const FieldDesc& d : fields) {
        auto* at = static_cast<std::byte*>(d.at(record));
        if (d.kind == FieldKind::Text) {
            const size_t n = std::min<size_t>(4, d.count);
            std::memcpy(at, "note", n);
            *static_cast<uint64_t*>(d.length_at(record)) = n;
            continue;
        }
        if (d.kind == FieldKind::FixedText) {
            std::memset(at, 'k', d.count);
            continue;
        }
        if (d.kind == FieldKind::Records) {
            for (size_t i = 0; i < d.count; ++i) moveFields({d.members, d.member_count}, at + i * d.stride, variant);
            continue;
        }
        const size_t stride = fieldElementSize(d.kind);
        for (size_t i = 0; i < d.count; ++i) {
            void* el = at + i * stride;
            switch (d.kind) {
                case FieldKind::Float: {
                    float& v = *static_cast<float*>(el);
                    v = v != 0 ? v * 0.75f : 0.25f;
                    break;
                }
                case FieldKind::Bool: *static_cast<bool*>(el) = !*static_cast<bool*>(el); break;
                case FieldKind::U8: moveInteger<uint8_t>(d, el); break;
                case FieldKind::I8: moveInteger<int8_t>(d, el); break;
                case FieldKind::U16: moveInteger<uint16_t>(d, el); break;
                case FieldKind::I32: moveInteger<int32_t>(d, el); break;
                case FieldKind::U64: moveInteger<uint64_t>(d, el); break;
                case FieldKind::Enum:
                    *static_cast<int32_t*>(el) = static_cast<int32_t>(variant % d.names.size());
                    break;
                case FieldKind::ModParam: {
                    ModParam& p = *static_cast<ModParam*>(el);
                    const float step = (p.max - p.min) / 4;
                    p.value = p.value + step <= p.max ? p.value + step : p.value - step;
                    break;
                }
                case FieldKind::IntModParam: {
                    IntModParam& p = *static_cast<IntModParam*>(el);
                    p.value = stepInside(p.value, p.min, p.max);
                    break;
                }
                case FieldKind::BoolParam: {
                    BoolParam& p = *static_cast<BoolParam*>(el);
                    p.value = !p.value;
                    break;
                }
                default: break;
            }
        }
    }
}

// The largest enumeration table of a type: the number of variants it needs.
size_t variantsOf(std::span<const FieldDesc> fields) {
    size_t n = 1;
    for (const FieldDesc& d : fields) {
        if (d.kind == FieldKind::Enum) n = std::max(n, d.names.size());
        if (d.kind == FieldKind::Records) n = std::max(n, variantsOf({d.members, d.member_count}));
    }
    return n;
}

struct SavedCatalogue : ::testing::Test {
    test::NodeHarness h{64};
    std::map<std::pair<PortKind, size_t>, uint64_t> inputs;  // shared by every node

    // The same signals for every node: what input `port` of kind `kind` holds in block `b`.
    void fill(PortKind kind, size_t port, uint64_t buffer, size_t b) {
        BufferPool& p = h.pool();
        for (size_t i = 0; i < block_size; ++i) {
            const size_t t = b * block_size + i;
            const float x = std::sin(0.05f * float(t) * float(port + 1));
            switch (kind) {
                case PortKind::Audio:
                    p.audio(buffer).left[i] = x;
                    p.audio(buffer).right[i] = -x;
                    break;
                case PortKind::Control: p.control(buffer)[i] = 0.5f + 0.5f * x; break;
                case PortKind::Gate: p.gate(buffer)[i] = (t / 24 + port) % 2; break;
                default: break;
            }
        }
        if (kind == PortKind::Integer)
            for (size_t e = 0; e < block_size / 4; ++e) p.integer(buffer)[e] = static_cast<int16_t>(60 + (b + e) % 12);
        if (kind == PortKind::Note) {
            NoteBuffer& n = p.notes(buffer);
            n.count = 2;
            n.events[0] = {0, 0, static_cast<uint8_t>(60 + b % 5), 100, 0};
            n.events[1] = {32, kNoteOff, static_cast<uint8_t>(60 + b % 5), 0, 0};
        }
    }

    uint64_t inputBuffer(PortKind kind, size_t port) {
        auto [it, fresh] = inputs.try_emplace({kind, port}, 0);
        if (fresh) it->second = *allocPortBuffer(h.pool(), kind);
        return it->second;
    }

    // Appends what a buffer holds over the block; a list, the values of the
    // element buffers its lanes name (their indices differ from node to node).
    void hear(std::string& heard, PortKind kind, uint64_t buffer) {
        BufferPool& p = h.pool();
        auto bytes = [&](const void* at, size_t size) { heard.append(static_cast<const char*>(at), size); };
        switch (kind) {
            case PortKind::Audio:
                bytes(p.audio(buffer).left.data(), block_size * sizeof(float));
                bytes(p.audio(buffer).right.data(), block_size * sizeof(float));
                return;
            case PortKind::Control: return bytes(p.control(buffer), block_size * sizeof(float));
            case PortKind::Gate: return bytes(p.gate(buffer), block_size);
            case PortKind::Integer: return bytes(p.integer(buffer), block_size / 4 * sizeof(int16_t));
            case PortKind::Note: {
                const NoteBuffer& notes = p.notes(buffer);
                bytes(&notes.count, 1);
                return bytes(notes.events, std::min<size_t>(notes.count, kMaxNoteEvents) * sizeof(NoteEvent));
            }
            default: break;
        }
        const std::optional<PortKind> element = elementKind(kind);
        if (!element || *element == PortKind::Note) return;
        const ListBuffer& list = listAt(p, kind, buffer);
        const size_t lanes = laneCount(list);
        heard += static_cast<char>(lanes);
        for (size_t lane = 0; lane < lanes; ++lane)
            for (size_t f = 0; f < block_size; ++f) {
                const uint64_t e = laneIndex(p, *element, list.frames[f].lanes[lane]);
                switch (*element) {
                    case PortKind::Audio:
                        bytes(&p.audio(e).left[f], sizeof(float));
                        bytes(&p.audio(e).right[f], sizeof(float));
                        break;
                    case PortKind::Control: bytes(&p.control(e)[f], sizeof(float)); break;
                    case PortKind::Gate: bytes(&p.gate(e)[f], 1); break;
                    case PortKind::Integer: bytes(&p.integer(e)[f / 4], sizeof(int16_t)); break;
                    default: break;
                }
            }
    }

    // Runs a node for a few blocks over the shared signals; answers every
    // byte its outputs held after each block.
    std::string render(Node& n) {
        test::NodeHarness::resetGlobals();
        GlobalRandom::seed(12345);
        std::string heard;
        for (size_t b = 0; b < 6; ++b) {
            for (size_t k = 0; k < n.inputs.size(); ++k) {
                Port& port = n.inputs[k];
                if (port.kind < PortKind::Audio || port.kind > PortKind::Note) continue;
                port.buffer = inputBuffer(port.kind, k);
                port.connection_count = 1;
                fill(port.kind, k, port.buffer, b);
            }
            n.process(&n);
            for (const Port& out : n.outputs)
                if (out.buffer >= kFirstPoolIndex) hear(heard, out.kind, out.buffer);
        }
        return heard;
    }

    // A node of the type with its Generic ports carrying Control.
    Node make(NodeType t) {
        Node n = h.make(t);
        h.resolve(n, PortKind::Control);
        return n;
    }

    // Calls f(type, name, node) with a node of every type whose saved fields
    // are moved off their defaults as a load would leave them, once per
    // variant its enumerations need, and releases the node after. A plugin node is left out: its payload is
    // its module's, which this build does not have.
    template <class F>
    void forEachMovedNode(F&& f) {
        for (uint16_t t = 0; t < kNodeTypeCount; ++t) {
            const auto type = static_cast<NodeType>(t);
            const NodeTypeSpec* spec = nodeTypeSpec(type);
            if (!spec || !spec->init_state || spec->hooks.payload.read_payload) continue;
            const std::string name(nodeTypeName(type));
            for (size_t v = 0; v < variantsOf(spec->fields); ++v) {
                Node n = make(type);
                moveFields(spec->fields, n.state, v);
                followLoadedFields(*spec, n.state);
                f(type, name + " variant " + std::to_string(v), n);
                releaseNode(n, h.fixture.g().allocator);
            }
        }
    }
};

TEST_F(SavedCatalogue, EveryTypeSoundsTheSameAfterASaveAndALoad) {
    size_t checked = 0;
    forEachMovedNode([&](NodeType type, const std::string& name, Node& before) {
        JsonWriter w;
        writeNodeData(w, snapshotNodeData(before));
        auto data = parseNodeData(std::string_view(w.out));
        ASSERT_TRUE(data.has_value()) << w.out << ": " << errorName(data.error());
        Node after = make(type);
        EXPECT_TRUE(applyNodeData(after, *data)) << name;
        JsonWriter again;
        writeNodeData(again, snapshotNodeData(after));
        EXPECT_EQ(again.out, w.out) << name;
        EXPECT_TRUE(render(before) == render(after)) << name << ": " << w.out;
        releaseNode(after, h.fixture.g().allocator);
        ++checked;
    });
    EXPECT_GT(checked, 150u);
}

// A save copies what the panels, the inspector and the loads wrote, and no
// block runs while the transport is paused: a saved field that only the
// audio thread brings up to date would save a stale value then. So running a
// node leaves its saved data as it was, but for a Matrix Sequencer, which
// saves the cell its gates moved it to.
TEST_F(SavedCatalogue, RunningANodeLeavesWhatItSavesAsItWas) {
    forEachMovedNode([&](NodeType type, const std::string& name, Node& n) {
        if (type == NodeType::MatrixSequencer) return;
        JsonWriter before;
        writeNodeData(before, snapshotNodeData(n));
        render(n);
        JsonWriter after;
        writeNodeData(after, snapshotNodeData(n));
        EXPECT_EQ(after.out, before.out) << name;
    });
}

}  // namespace
}  // namespace vt
