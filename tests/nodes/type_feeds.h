#pragma once
// A headless graph built the way the editor builds one (every node and
// connection goes through the command ring and is applied by the audio
// thread's processBlock), and the running sources that feed every registered
// type's inputs. The all-types benchmark and the reference rendering test
// share both, so the rendering is checked with the inputs the benchmark times.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"
#include "engine/stream_config.h"
#include "engine/typing.h"
#include "nodes/audio/io.h"
#include "nodes/node_table.h"

namespace vt::test {

struct RingGraph {
    Arena arena{};
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    uint64_t refused = 0;              // commands answered not ok
    uint64_t refused_connections = 0;  // of those, connects

    explicit RingGraph(size_t frames) {
        block_size = frames;
        initArena(arena, processAllocator(), 64 << 20);
        initGraph(*g, commands.get(), replies.get(), arena.allocator());
        allocGlobalBuffers(arena.allocator());
        g->paused = 0;
    }
    ~RingGraph() {
        deinitGraph(*g);
        freeGlobalBuffers();
        arena.destroy();
    }
    RingGraph(const RingGraph&) = delete;
    RingGraph& operator=(const RingGraph&) = delete;

    // Queues one command; a block applies the queue before the ring fills.
    void send(GraphCommand c) {
        if (commands->size() >= 200) flush();
        commands->push(c);
    }
    // Applies every queued command, as the next block would.
    void flush() {
        processBlock(*g);
        while (auto r = replies->pop()) {
            if (r->kind() == GraphReplyKind::nodeRemoved || r->ok) continue;
            ++refused;
            if (r->kind() == GraphReplyKind::connected) ++refused_connections;
        }
    }
    NodeId add(NodeType t) {
        NodeId id = *takeNodeId(*g);
        send(GraphCommand::addNode(t, id));
        return id;
    }
    void connect(NodeId s, uint8_t so, NodeId t, uint8_t ti) { send(GraphCommand::connect(s, so, t, ti)); }
    Node& node(NodeId id) { return g->node_slots[id]; }
    size_t liveNodes() const {
        size_t n = 0;
        for (uint16_t i = 1; i < g->next_node_id; ++i) n += g->node_slots[i].id != 0;
        return n;
    }
};

// A source for a port kind: the node and output that carry it.
struct Source {
    NodeId node = 0;
    uint8_t port = 0;
};

// The sources: an Audio Input node playing a fixed wave from the device
// input, then, kind by kind, the first registered type whose inputs can all
// be fed and that has an output of a kind not yet fed. A candidate whose
// connections the engine refuses is removed again and passed over.
struct TypeFeeds {
    std::array<std::optional<Source>, kPortKindCount> by_kind{};

    explicit TypeFeeds(RingGraph& b) {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < kMaxBlockSize; ++i)
                inputChannelBuffers[c][i] = 0.5f * std::sin(0.05f * float(i) + float(c));
        const NodeId in = b.add(NodeType::AudioInput);
        b.flush();
        storeChannel(b.node(in).stateAs<AudioInput::State>().choices, 0);
        by_kind[kindIndex(PortKind::Audio)] = Source{in, 0};
        for (bool grew = true; grew;) {
            grew = false;
            for (const NodeTypeSpec* spec : nodeTypeTable()) {
                if (!spec || spec->type == NodeType::Empty) continue;
                // Inputs as a node gets them: the declared ones, then one per
                // modulated knob.
                std::vector<PortKind> ins;
                for (const PortDesc& p : spec->ports)
                    if (!p.is_output) ins.push_back(p.kind);
                for (const ParamDesc& k : spec->params)
                    if (k.has_mod_port) ins.push_back(k.mod_kind);
                bool all_fed = !ins.empty();
                for (PortKind k : ins) all_fed = all_fed && feed(spec->type, k).has_value();
                if (!all_fed) continue;
                uint8_t out_index = 0;
                for (const PortDesc& p : spec->ports) {
                    if (!p.is_output) continue;
                    if (p.kind != PortKind::Generic && !by_kind[kindIndex(p.kind)]) {
                        const NodeId id = b.add(spec->type);
                        for (uint8_t i = 0; i < ins.size(); ++i) {
                            const Source s = *feed(spec->type, ins[i]);
                            b.connect(s.node, s.port, id, i);
                        }
                        const uint64_t refused = b.refused;
                        b.flush();
                        if (b.refused != refused) {
                            b.send(GraphCommand::removeNode(id));
                            b.flush();
                            b.refused = refused;
                            b.refused_connections = 0;
                            break;
                        }
                        by_kind[kindIndex(p.kind)] = Source{id, out_index};
                        grew = true;
                    }
                    ++out_index;
                }
            }
        }
    }
    // The source for an input of kind k of a node of type t: a Generic input
    // takes the first fed kind its type accepts, Audio first.
    std::optional<Source> feed(NodeType t, PortKind k) const {
        if (k != PortKind::Generic) return by_kind[kindIndex(k)];
        for (PortKind c : {PortKind::Audio, PortKind::Control, PortKind::Gate, PortKind::Integer, PortKind::Note,
                           PortKind::AudioList, PortKind::ControlList, PortKind::GateList, PortKind::IntegerList,
                           PortKind::NoteList})
            if (acceptsKind(t, c) && by_kind[kindIndex(c)]) return by_kind[kindIndex(c)];
        return std::nullopt;
    }
    // Connects every input of node `id` (of type t) that a source can feed;
    // answers the inputs left unfed.
    std::vector<uint8_t> feedAll(RingGraph& b, NodeId id, NodeType t) const {
        std::vector<uint8_t> unfed;
        Node& n = b.node(id);
        for (uint8_t i = 0; i < n.inputs.size(); ++i) {
            if (const std::optional<Source> s = feed(t, n.inputs[i].kind))
                b.connect(s->node, s->port, id, i);
            else
                unfed.push_back(i);
        }
        return unfed;
    }
};

// One node of every registered type, in table order, each input fed where a
// source can feed it. A node the engine refused is no longer live at its id.
inline std::vector<std::pair<NodeType, NodeId>> addEveryTypeFed(RingGraph& b, const TypeFeeds& feeds) {
    std::vector<std::pair<NodeType, NodeId>> nodes;
    for (const NodeTypeSpec* spec : nodeTypeTable()) {
        if (!spec || spec->type == NodeType::Empty) continue;
        nodes.emplace_back(spec->type, b.add(spec->type));
    }
    b.flush();
    for (auto [type, id] : nodes)
        if (b.node(id).id == id) feeds.feedAll(b, id, type);
    b.flush();
    return nodes;
}

}  // namespace vt::test
