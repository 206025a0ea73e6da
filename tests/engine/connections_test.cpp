/*
 * Checks the paired connection maps, both allocated from one arena. The outgoing map leads from a
 * source node and port to its targets, and the incoming map leads from a target node and port to
 * its sources. The Maps helper keeps the two in step by writing each connection to both sides. The
 * tests check the order a list takes after removals, and that random edits never leave an entry
 * without its twin.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/connections.h"

namespace vt {
namespace {

// The arena is initialised in the constructor body, after the member initialisers, so alloc is
// only usable once that body has run.
struct Maps {
    Arena arena{};
    Allocator alloc;
    std::unique_ptr<ConnectionMap> out = std::make_unique<ConnectionMap>();
    std::unique_ptr<ConnectionMap> in = std::make_unique<ConnectionMap>();
    Maps() {
        initArena(arena, processAllocator());
        alloc = arena.allocator();
    }
    ~Maps() { arena.destroy(); }
    void connect(NodeId s, uint8_t p, NodeId t, uint8_t q) {
        ASSERT_TRUE(listAppend(alloc, *findOrAddList(*out, alloc, s, p), {t, q}));
        ASSERT_TRUE(listAppend(alloc, *findOrAddList(*in, alloc, t, q), {s, p}));
    }
    bool disconnect(NodeId s, uint8_t p, NodeId t, uint8_t q) {
        // findOrAddList is used even for removal, so disconnecting a pair that was never connected
        // still adds empty keys. The EXPECT below checks that both sides agree on whether anything
        // was removed.
        ConnList* a = findOrAddList(*out, alloc, s, p);
        ConnList* b = findOrAddList(*in, alloc, t, q);
        bool ra = listRemove(*a, {t, q});
        bool rb = listRemove(*b, {s, p});
        EXPECT_EQ(ra, rb);
        return ra;
    }
    std::vector<NodeId> targets(NodeId s, uint8_t p) {
        std::vector<NodeId> v;
        if (const ConnList* l = findList(*out, s, p))
            for (const ConnectionEnd& e : *l) v.push_back(e.node);
        return v;
    }
};

TEST(ConnectionMaps, RemovalMovesTheLastEntryIntoTheGap) {
    Maps m;
    m.connect(1, 0, 10, 0);
    m.connect(1, 0, 11, 0);
    m.connect(1, 0, 12, 0);
    EXPECT_EQ(m.targets(1, 0), (std::vector<NodeId>{10, 11, 12}));
    m.disconnect(1, 0, 10, 0);
    // Removing 10 moves the last entry, 12, into slot 0, giving {12, 11}, so after a removal a
    // list is no longer in insertion order.
    EXPECT_EQ(m.targets(1, 0), (std::vector<NodeId>{12, 11}));
    m.disconnect(1, 0, 11, 0);
    m.disconnect(1, 0, 12, 0);
    // Keys stay, with empty lists.
    ASSERT_NE(findList(*m.out, 1, 0), nullptr);
    EXPECT_EQ(findList(*m.out, 1, 0)->len, 0u);
    EXPECT_EQ(nodeConnectionCount(*m.in, 10), 0u);
    EXPECT_EQ(findList(*m.out, 2, 0), nullptr);
}

TEST(ConnectionMaps, RandomEditsKeepEveryEntryPaired) {
    Maps m;
    std::mt19937 rng(7);
    struct C {
        NodeId s;
        uint8_t p;
        NodeId t;
        uint8_t q;
    };
    std::vector<C> live;
    // Runs 200 steps from a fixed seed. While connections exist, about one step in three removes a
    // random live one; otherwise a new one is added with nodes 1 to 30 and ports 0 to 2. The same
    // connection can be added twice, and live keeps each copy so the counts still match.
    for (int step = 0; step < 200; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            size_t i = rng() % live.size();
            C c = live[i];
            ASSERT_TRUE(m.disconnect(c.s, c.p, c.t, c.q));
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            C c{static_cast<NodeId>(1 + rng() % 30), static_cast<uint8_t>(rng() % 3),
                static_cast<NodeId>(1 + rng() % 30), static_cast<uint8_t>(rng() % 3)};
            m.connect(c.s, c.p, c.t, c.q);
            live.push_back(c);
        }
        // Every outgoing entry has its twin in the incoming map and vice versa.
        size_t out_total = 0, in_total = 0;
        for (NodeId n = 1; n <= 30; ++n) {
            if (const PortConnections* pc = findNode(*m.out, n))
                for (const PortEntry& pe : *pc)
                    for (const ConnectionEnd& e : pe.list) {
                        ++out_total;
                        const ConnList* twin = findList(*m.in, e.node, e.port);
                        ASSERT_NE(twin, nullptr);
                        bool found = false;
                        // The twin search only asks whether the twin is present; matching counts
                        // of duplicates is left to the totals compared after the loop.
                        for (const ConnectionEnd& t : *twin) found |= (t == ConnectionEnd{n, pe.port});
                        ASSERT_TRUE(found);
                    }
            in_total += nodeConnectionCount(*m.in, n);
        }
        // Each side must hold exactly one entry per live connection, duplicates included.
        ASSERT_EQ(out_total, live.size());
        ASSERT_EQ(in_total, live.size());
    }
}

}  // namespace
}  // namespace vt
