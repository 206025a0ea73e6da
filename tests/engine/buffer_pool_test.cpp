/*
 * Exercises the port-buffer pool of a test graph whose block length is 64 (66 in the last test).
 * It checks which index each take returns, when a kind runs out or is refused, what a retaken
 * buffer holds, and how buffers sit in memory. Takes go through allocPortBuffer, which yields an
 * index or an Error, and returns go through freePortBuffer. The tests then read the pool's own
 * counters, stacks and storage to check the state each call leaves.
 */
#include <gtest/gtest.h>

#include "engine/buffer_pool.h"

#include <cstddef>
#include <cstring>

#include "engine/test_support.h"
#include "nodes/common/plugin_abi.h"

namespace vt {
namespace {

class BufferPoolTest : public ::testing::Test {
protected:
    // The 64 sets each buffer's length: audio channels and control buffers hold 64 values, and
    // integer buffers hold 64 / 4 = 16.
    test::GraphFixture f{64};
    BufferPool& pool = f.g().pool;
};

TEST_F(BufferPoolTest, TakesAreLastInFirstOutBeforeNeverUsedIndices) {
    // Every kind's first never-used index is 20, so fresh takes count up from there.
    EXPECT_EQ(*allocPortBuffer(pool, PortKind::Audio), 20u);
    EXPECT_EQ(*allocPortBuffer(pool, PortKind::Audio), 21u);
    freePortBuffer(pool, PortKind::Audio, 20);
    freePortBuffer(pool, PortKind::Audio, 21);
    // Freed indices go on a stack: 20 was pushed, then 21, so 21 comes back first, then 20. Only
    // once the stack is empty does the pool hand out the next never-used index, 22.
    EXPECT_EQ(*allocPortBuffer(pool, PortKind::Audio), 21u);
    EXPECT_EQ(*allocPortBuffer(pool, PortKind::Audio), 20u);
    EXPECT_EQ(*allocPortBuffer(pool, PortKind::Audio), 22u);
    EXPECT_EQ(pool.inUse(PortKind::Audio), 3u);
}

TEST_F(BufferPoolTest, KindsRunOutAtTheirCapacity) {
    struct Case {
        PortKind kind;
        int takes_that_succeed;
    };
    // Counting from 20, 4980 takes reach index 4999 for Control, and 980 takes reach 999 for Note
    // and GateList; the next take then fails. Each kind has its own counter, so one case does not
    // use up another's indices.
    for (Case c : {Case{PortKind::Control, 4980}, Case{PortKind::Note, 980}, Case{PortKind::GateList, 980}}) {
        for (int i = 0; i < c.takes_that_succeed; ++i) ASSERT_TRUE(allocPortBuffer(pool, c.kind)) << int(c.kind);
        auto r = allocPortBuffer(pool, c.kind);
        ASSERT_FALSE(r) << int(c.kind);
        EXPECT_EQ(r.error(), Error::OutOfBuffers);
        // Freeing one index after running out makes exactly that index the next take.
        freePortBuffer(pool, c.kind, 500);
        EXPECT_EQ(*allocPortBuffer(pool, c.kind), 500u);
    }
}

TEST_F(BufferPoolTest, KindsWithoutAPoolAreRefusedAndChangeNothing) {
    // These values have no pool. The loop below checks that refusing them changed no kind's
    // counter or free stack.
    for (uint8_t kind : {0, 1, 12, 15}) {
        auto r = allocPortBuffer(pool, static_cast<PortKind>(kind));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::UnsupportedType);
    }
    for (size_t k = 0; k < kPoolKinds; ++k) {
        EXPECT_EQ(pool.next_unused[k], 20u);
        EXPECT_EQ(pool.free_stacks[k].count, 0u);
    }
}

TEST_F(BufferPoolTest, RetakenBuffersReadAsSilence) {
    uint64_t a = *allocPortBuffer(pool, PortKind::Audio);
    uint64_t l = *allocPortBuffer(pool, PortKind::ControlList);
    uint64_t n = *allocPortBuffer(pool, PortKind::Note);
    for (float& s : pool.audio(a).left) s = 1.0f;
    for (float& s : pool.audio(a).right) s = -1.0f;
    // The reference is kept across the free and retake. Because the retake returns the same index
    // l, it names the buffer that must then read as cleared.
    ListBuffer& lb = pool.list(PortKind::ControlList, l);
    for (ListFrame& fr : lb.frames)
        for (uint16_t& lane : fr.lanes) lane = 77;
    lb.count = 5;
    pool.notes(n).count = 3;
    pool.notes(n).events[0].note = 60;
    freePortBuffer(pool, PortKind::Audio, a);
    freePortBuffer(pool, PortKind::ControlList, l);
    freePortBuffer(pool, PortKind::Note, n);
    ASSERT_EQ(*allocPortBuffer(pool, PortKind::Audio), a);
    ASSERT_EQ(*allocPortBuffer(pool, PortKind::ControlList), l);
    ASSERT_EQ(*allocPortBuffer(pool, PortKind::Note), n);
    for (float s : pool.audio(a).left) ASSERT_EQ(s, 0.0f);
    for (float s : pool.audio(a).right) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(lb.count, 0);
    for (const ListFrame& fr : lb.frames)
        for (uint16_t lane : fr.lanes) ASSERT_EQ(lane, 0);
    // A retaken note buffer has its count reset to 0, while its event records keep their old
    // bytes.
    EXPECT_EQ(pool.notes(n).count, 0);
    EXPECT_EQ(pool.notes(n).events[0].note, 60);  // events are left as they were
}

TEST_F(BufferPoolTest, BuffersAreConsecutiveSlicesOfOneBlock) {
    // Audio buffer i takes two block-length slices of audio_storage, left then right, so buffer 3
    // starts 6 × 64 floats in.
    EXPECT_EQ(pool.audio(3).left.data(), pool.audio_storage.data() + 6 * 64);
    EXPECT_EQ(pool.audio(3).right.data(), pool.audio(3).left.data() + 64);
    EXPECT_EQ(pool.control_buffers[7].data.size(), 64u);
    EXPECT_EQ(pool.integer_buffers[7].data.size(), 16u);
}

// Plugins are handed note buffers in place and may write the whole 194-byte
// record (32 six-byte events, the count at byte 192, one spare byte).
TEST_F(BufferPoolTest, APluginWritingAWholeNoteBufferStaysInsideIt) {
    constexpr size_t kNoteBufferBytes = 194;
    EXPECT_EQ(sizeof(PluginNoteBuffer), kNoteBufferBytes);
    EXPECT_EQ(offsetof(PluginNoteBuffer, count), 192u);
    EXPECT_EQ(sizeof(PluginNoteEvent), 6u);
    EXPECT_EQ(offsetof(PluginNoteEvent, channel), 5u);
    // Consecutive takes give adjacent indices, so b's record directly follows a's. Filling all 194
    // bytes of a must leave b's event and count intact.
    const uint64_t a = *allocPortBuffer(pool, PortKind::Note), b = *allocPortBuffer(pool, PortKind::Note);
    ASSERT_EQ(b, a + 1);
    NoteBuffer& next = pool.notes(b);
    next.events[0] = {7, 0, 60, 100, 1};
    next.count = 1;
    std::memset(&pool.notes(a), 0xEE, kNoteBufferBytes);
    EXPECT_EQ(next.events[0].frame, 7);
    EXPECT_EQ(next.count, 1);
}

TEST(BufferPool, IntegerBuffersHoldAQuarterOfTheBlockRoundedDown) {
    test::GraphFixture f{66};
    // With a block of 66, integer buffers hold 66 / 4 = 16 values, rounded down, while gate
    // buffers hold the full 66.
    EXPECT_EQ(f.g().pool.integer_buffers[20].data.size(), 16u);
    EXPECT_EQ(f.g().pool.gate_buffers[20].data.size(), 66u);
}

}  // namespace
}  // namespace vt
