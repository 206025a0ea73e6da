#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/rings.h"

namespace vt {
namespace {

TEST(Rings, HoldAtMost255AndDropTheRest) {
    auto ring = std::make_unique<GraphCommandRing>();
    for (uint16_t i = 0; i < 256; ++i) ring->push(GraphCommand::removeNode(i));
    EXPECT_EQ(ring->size(), 255u);
    for (uint16_t i = 0; i < 255; ++i) {
        auto c = ring->pop();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->a(), i);
    }
    EXPECT_FALSE(ring->pop());
}

TEST(Rings, IndicesWrapAsSlotNumbers) {
    auto ring = std::make_unique<GraphReplyRing>();
    for (int i = 0; i < 300; ++i) {
        ring->push(GraphReply::nodeRemoved(static_cast<NodeId>(i)));
        ASSERT_EQ(ring->pop()->id(), i);
    }
    EXPECT_EQ(ring->write_index.load(), 44u);
    EXPECT_EQ(ring->read_index.load(), 44u);
}

TEST(Rings, CommandAndReplyLayouts) {
    GraphCommand c = GraphCommand::connect(7, 1, 12, 2);
    EXPECT_EQ(c.bits, 7ull | 12ull << 16 | 1ull << 32 | 2ull << 40 | 3ull << 48);
    EXPECT_EQ(c.opcode(), GraphOpcode::connect);
    EXPECT_EQ(GraphCommand::addNode(NodeType::Gain, 9).b(), 9);
    GraphReply r = GraphReply::connected(1, 2, 3, 0, 1, true);
    EXPECT_EQ(r.kind(), GraphReplyKind::connected);
    EXPECT_EQ(r.converter, 3);
}

// Entries from one thread to another, the ring filled and emptied hundreds of
// times over, arrive complete and in order. Each time the ring is full or
// empty a thread gives up its turn, which on a busy machine costs a
// scheduler's time slice: a million entries took over a minute beside two busy
// loops a core.
TEST(Rings, TwoThreadStress) {
    auto ring = std::make_unique<SpscRing<uint64_t>>();
    constexpr uint64_t kCount = 100'000;
    std::thread producer([&] {
        for (uint64_t i = 0; i < kCount;) {
            if (ring->size() < 255) {
                ring->push(i);
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    uint64_t expected = 0;
    while (expected < kCount) {
        if (auto v = ring->pop()) {
            ASSERT_EQ(*v, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(ring->empty());
}

}  // namespace
}  // namespace vt
