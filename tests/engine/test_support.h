#pragma once
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/globals.h"
#include "engine/graph.h"
#include "engine/midi_devices.h"

namespace vt::test {

// A graph built the way start-up builds one, in its own arena, with a small
// block so tests stay light. Rings belong to the fixture.
struct GraphFixture {
    Arena arena{};
    GraphCommandRing commands;
    GraphReplyRing replies;
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();

    explicit GraphFixture(size_t frames = 64) {
        block_size = frames;
        initArena(arena, processAllocator());
        Error e = initGraph(*graph, &commands, &replies, arena.allocator());
        if (!ok(e)) throw std::runtime_error(errorName(e));
    }
    ~GraphFixture() {
        deinitGraph(*graph);
        arena.destroy();
    }
    Graph& g() { return *graph; }
};

}  // namespace vt::test

#include "engine/node_create.h"
#include "engine/wiring.h"

namespace vt::test {

// A graph fixture that adds nodes the way a bulk edit does: takes an id,
// instantiates the type and stores it in its slot.
struct WiredGraph : GraphFixture {
    using GraphFixture::GraphFixture;

    NodeId add(NodeType t, uint16_t plugin_index = 0) {
        auto id = takeNodeId(g());
        if (!id) throw std::runtime_error("no id");
        auto node = instantiateNode(t, *id, arena_alloc(), &g().pool, plugin_index);
        if (!node) throw std::runtime_error(errorName(node.error()));
        insertNode(g(), *node);
        return *id;
    }
    Allocator& arena_alloc() { return g().allocator; }
    Node& node(NodeId id) { return g().node_slots[id]; }
    Error connect(NodeId s, uint8_t so, NodeId t, uint8_t ti) { return connectPorts(g(), s, so, t, ti); }
    Error disconnect(NodeId s, uint8_t so, NodeId t, uint8_t ti) { return disconnectPorts(g(), s, so, t, ti); }
};

// Names the channel of a Portal In or Portal Out, as its panel does.
inline void setChannel(Node& n, const char* name) {
    auto& s = n.stateAs<PortalState>();
    s.channel_name_len = std::strlen(name);
    std::memcpy(s.channel_name, name, s.channel_name_len);
}

}  // namespace vt::test
