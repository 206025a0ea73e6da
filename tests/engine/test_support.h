#pragma once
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
