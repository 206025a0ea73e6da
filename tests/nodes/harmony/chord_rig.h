#pragma once
// One harmony node with its outputs connected, chord lists fed to its list
// inputs and its published chord read back as note numbers.
#include <gtest/gtest.h>

#include <vector>

#include "engine/global_buffers.h"

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"

namespace vt::test {

struct ChordRig {
    NodeHarness h;
    Node n;
    uint64_t lists[8] = {};

    explicit ChordRig(NodeType type) : n(h.make(type)) {
        for (Port& p : n.outputs) p.connection_count = 1;
        // The root the block driver would publish before any node runs.
        std::fill(globalPitchBuffer.begin(), globalPitchBuffer.end(), int16_t{60});
    }
    template <class S>
    S& state() { return n.stateAs<S>(); }

    // Feeds a chord list of these notes into input i.
    void feedChord(size_t i, const std::vector<int16_t>& notes) {
        if (!lists[i]) lists[i] = h.feed(n, i, PortKind::IntegerList);
        uint16_t lanes[kListLanes] = {};
        for (size_t j = 0; j < notes.size() && j < kListLanes; ++j) {
            const uint64_t e = *allocPortBuffer(h.pool(), PortKind::Integer);
            std::fill_n(h.pool().integer(e), integerEntries(), notes[j]);
            lanes[j] = static_cast<uint16_t>(e);
        }
        ListBuffer& l = h.pool().list(PortKind::IntegerList, lists[i]);
        writeConstantLanes(l, lanes, notes.size());
        l.count = static_cast<uint8_t>(notes.size());  // a writer may claim more than 16
    }
    // Feeds a constant Integer input and answers its buffer.
    int16_t* feedInteger(size_t i, int16_t v) {
        int16_t* b = h.feedInteger(n, i);
        std::fill_n(b, integerEntries(), v);
        return b;
    }
    void unplug(size_t i) {
        n.inputs[i].connection_count = 0;
        n.inputs[i].buffer = 0;
        if (i < std::size(lists)) lists[i] = 0;
    }

    void run() { NodeHarness::run(n); }

    const ListBuffer& out(size_t o = 0) { return h.pool().list(PortKind::IntegerList, n.outputs[o].buffer); }
    // The published notes at one integer entry, read through the lanes.
    std::vector<int16_t> chord(size_t o = 0, size_t entry = 0) {
        const ListBuffer& l = out(o);
        std::vector<int16_t> v;
        for (size_t j = 0; j < l.count; ++j) v.push_back(h.pool().integer(l.frames[4 * entry].lanes[j])[entry]);
        return v;
    }
    std::vector<int16_t> runChord() {
        run();
        return chord();
    }
};

using Notes = std::vector<int16_t>;

}  // namespace vt::test
