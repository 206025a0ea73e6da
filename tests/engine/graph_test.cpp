/*
 * Checks the graph's shared state from outside. The tests cover a fresh graph's empty slots and
 * paused flags, and node ids handed out from 1 to 4999 once each, even across two threads. They
 * also check that initGraph returns every allocation when any one is refused, that the edit lock
 * waits on in_process, that an arena reset reuses its memory, and that installGraph keeps the live
 * graph's editing and in_process flags. Most tests build their graph through test::GraphFixture,
 * which sets block_size and owns the rings the graph points at.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/test_support.h"

namespace vt {
namespace {

TEST(Graph, FreshGraphIsEmptyAndPaused) {
    test::GraphFixture f;
    Graph& g = f.g();
    for (const Node& n : g.node_slots) {
        ASSERT_EQ(n.id, 0);
        ASSERT_EQ(n.node_type, NodeType::Empty);
        ASSERT_TRUE(n.inputs.empty());
        ASSERT_TRUE(n.outputs.empty());
        // An empty slot's port lists have no storage behind them, not just zero length.
        ASSERT_EQ(n.inputs.data(), nullptr);
        ASSERT_EQ(n.outputs.data(), nullptr);
        // Only the process hook has a default, nodeNoop; every other hook of an empty slot is
        // null.
        ASSERT_EQ(n.process, &nodeNoop);
        ASSERT_EQ(n.pause, nullptr);
        ASSERT_EQ(n.resume, nullptr);
        ASSERT_EQ(n.connections_changed, nullptr);
        ASSERT_EQ(n.release, nullptr);
        ASSERT_EQ(n.gui_ports, nullptr);
        ASSERT_EQ(n.restore, nullptr);
        ASSERT_EQ(n.flags, 0);
    }
    EXPECT_EQ(g.next_node_id, 1);
    EXPECT_EQ(g.paused, 1);
    EXPECT_EQ(g.pause_hooks_done, 1);
    EXPECT_EQ(g.in_process, 0);
    EXPECT_EQ(g.sample_counter, 0u);
    EXPECT_EQ(g.order.len, 0);
    EXPECT_EQ(g.order.valid, 0);
    for (NodeId id : g.order.ids) ASSERT_EQ(id, 0);
    for (auto* pc : g.outgoing.nodes) ASSERT_EQ(pc, nullptr);
    for (auto* pc : g.incoming.nodes) ASSERT_EQ(pc, nullptr);
    EXPECT_EQ(g.portals.len, 0u);
    for (size_t k = 0; k < kPoolKinds; ++k) {
        // Each pool kind hands out its first buffer at index 20, and no freed index is stacked
        // yet.
        EXPECT_EQ(g.pool.next_unused[k], 20u);
        EXPECT_EQ(g.pool.free_stacks[k].count, 0u);
    }
    EXPECT_EQ(g.command_ring, &f.commands);
    EXPECT_EQ(g.reply_ring, &f.replies);
    EXPECT_EQ(g.probe.is_output, 1);
    EXPECT_EQ(g.probe.enabled, 0);
}

TEST(Graph, NodeIdsAreHandedOutOnceUpTo4999) {
    test::GraphFixture f;
    Graph& g = f.g();
    EXPECT_EQ(*takeNodeId(g), 1);
    EXPECT_EQ(*takeNodeId(g), 2);
    for (int i = 3; i <= 4999; ++i) ASSERT_EQ(*takeNodeId(g), i);
    // The request after 4999 fails with TooManyNodes and leaves next_node_id at 5000. A second
    // failed request does not move it further.
    auto r = takeNodeId(g);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::TooManyNodes);
    EXPECT_EQ(g.next_node_id, 5000);
    EXPECT_FALSE(takeNodeId(g));
    EXPECT_EQ(g.next_node_id, 5000);
}

TEST(Graph, TwoThreadsNeverShareAnId) {
    test::GraphFixture f;
    Graph& g = f.g();
    std::vector<NodeId> got[2];
    int failures[2] = {0, 0};
    // Two threads make 5000 requests between them, one more than there are ids, so exactly one
    // fails. A set of 4999 that matches the summed vector sizes shows no id went to both threads.
    auto taker = [&](int t) {
        for (int i = 0; i < 2500; ++i) {
            auto r = takeNodeId(g);
            if (r)
                got[t].push_back(*r);
            else
                ++failures[t];
        }
    };
    std::thread a(taker, 0), b(taker, 1);
    a.join();
    b.join();
    std::set<NodeId> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    EXPECT_EQ(all.size(), 4999u);
    EXPECT_EQ(got[0].size() + got[1].size(), 4999u);
    EXPECT_EQ(failures[0] + failures[1], 1);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 4999);
}

// An allocator that refuses its nth request (none when fail_at is 0) and
// keeps count of the bytes it has handed out and not had back.
struct FailingAllocator {
    int calls = 0;
    int fail_at = 0;
    size_t taken = 0;
    // Counts the call before deciding, so with fail_at = 3 the first two calls are served and the
    // third gets nullptr. taken grows only when the underlying allocation succeeds.
    static void* alloc(void* ctx, size_t size, size_t align, bool zeroed) {
        auto* self = static_cast<FailingAllocator*>(ctx);
        if (++self->calls == self->fail_at) return nullptr;
        void* p = processAllocator().allocate(size, align, zeroed);
        if (p) self->taken += size;
        return p;
    }
    static void free(void* ctx, void* p, size_t size) {
        // Subtracts the size the caller gives back, so taken returns to 0 only if every byte
        // handed out was released with its own size.
        static_cast<FailingAllocator*>(ctx)->taken -= size;
        processAllocator().release(p, size);
    }
    Allocator allocator() { return Allocator{this, alloc, free}; }
};

// Whichever of its allocations is refused, initGraph fails with OutOfMemory,
// stops there and has given back everything it took before.
TEST(Graph, InitRefusedAnywhereFailsAndKeepsNothing) {
    // The global block_size is set before initGraph, as GraphFixture does.
    block_size = 64;
    GraphCommandRing commands;
    GraphReplyRing replies;
    FailingAllocator counting;
    {
        auto g = std::make_unique<Graph>();
        ASSERT_EQ(initGraph(*g, &commands, &replies, counting.allocator()), Error::None);
        deinitGraph(*g);
        ASSERT_EQ(counting.taken, 0u);
    }
    ASSERT_GT(counting.calls, 1);
    // With n = 2 the second allocation fails. initGraph must stop at that call (calls == n),
    // return the first call's bytes (taken == 0) and leave next_node_id and order.valid untouched.
    for (int n = 1; n <= counting.calls; ++n) {
        SCOPED_TRACE(n);
        FailingAllocator failing{0, n};
        auto g = std::make_unique<Graph>();
        EXPECT_EQ(initGraph(*g, &commands, &replies, failing.allocator()), Error::OutOfMemory);
        EXPECT_EQ(failing.calls, n);
        EXPECT_EQ(failing.taken, 0u);
        EXPECT_EQ(g->next_node_id, 1);
        EXPECT_EQ(g->order.valid, 0);
    }
}

TEST(Graph, EditLockWaitsForTheAudioThreadToLeave) {
    test::GraphFixture f;
    Graph& g = f.g();
    // Acts as if the audio thread is inside a block, so beginGraphEdit on the gui thread must not
    // return until in_process drops to 0.
    flag(g.in_process).store(1);
    std::atomic<bool> entered{false};
    std::thread gui([&] {
        beginGraphEdit(g);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    flag(g.in_process).store(0);
    gui.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(g.editing, 1);
    endGraphEdit(g);
    EXPECT_EQ(g.editing, 0);
}

TEST(Graph, ArenaResetKeepsCapacityAndZeroesLargeBlocks) {
    Arena a{};
    initArena(a, processAllocator(), 4096);
    // Asks for 1 MiB from an arena started with 4096 bytes. After reset the same request returns
    // the same address and, since zeroing is asked for, the 3.0 written earlier reads back as 0.
    auto* big = static_cast<float*>(a.allocate(1 << 20, 16, true));
    ASSERT_NE(big, nullptr);
    big[100] = 3.0f;
    void* small = a.allocate(100, 8, false);
    a.reset();
    auto* big2 = static_cast<float*>(a.allocate(1 << 20, 16, true));
    EXPECT_EQ(big2, big);
    EXPECT_EQ(big2[100], 0.0f);
    // The small request made after the large one also lands at its old address, so the reset keeps
    // the arena's layout and capacity.
    EXPECT_EQ(a.allocate(100, 8, false), small);
    a.destroy();
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// installGraph takes the built graph's content (next_node_id 42, its command ring) but keeps the
// live graph's editing and in_process, so an edit or block in progress still sees its own flags.
TEST(Graph, InstallingKeepsTheLiveHandshake) {
    test::GraphFixture built;
    built.g().next_node_id = 42;
    auto live = std::make_unique<Graph>();
    live->editing = 1;
    live->in_process = 1;
    installGraph(*live, built.g());
    EXPECT_EQ(live->next_node_id, 42);
    EXPECT_EQ(live->command_ring, &built.commands);
    EXPECT_EQ(live->editing, 1);
    EXPECT_EQ(live->in_process, 1);
}

}  // namespace
}  // namespace vt
