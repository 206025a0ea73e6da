/*
 * Tests the list helpers: which port kinds have lists, writing constant lanes, copying one element
 * out of a list frame by frame, what a lane beyond the pool reads, how Integer entries pick their
 * lane, and taking element buffers all or nothing. ListFixture gives each test a 256-frame
 * harness, and take draws a fresh buffer of a kind from its pool.
 */
#include <gtest/gtest.h>

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"

namespace vt {
namespace {

TEST(ListKinds, MapOnlyBetweenTheFiveScalarKindsAndTheirLists) {
    using K = PortKind;
    struct Case {
        K kind;
        std::optional<K> element, list;
    };
    // elementKind maps a list kind to its scalar and listKind maps a scalar to its list; Empty,
    // Generic and the out-of-range value 200 map to neither.
    const Case cases[] = {
        {K::Empty, {}, {}},
        {K::Generic, {}, {}},
        {K::Audio, {}, K::AudioList},
        {K::Note, {}, K::NoteList},
        {K::ControlList, K::Control, {}},
        {K::NoteList, K::Note, {}},
        {static_cast<K>(200), {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elementKind(c.kind), c.element) << portKindName(c.kind);
        EXPECT_EQ(listKind(c.kind), c.list) << portKindName(c.kind);
    }
}

struct ListFixture : ::testing::Test {
    test::NodeHarness h{256};
    BufferPool& pool() { return h.pool(); }
    uint64_t take(PortKind k) { return *allocPortBuffer(pool(), k); }
};

TEST_F(ListFixture, ConstantLanesReachEveryFrameAndLeaveHigherLanesAlone) {
    ListBuffer& l = pool().list(PortKind::GateList, take(PortKind::GateList));
    // Lane 3 is preset to 77 so the check below can show that writing three lanes leaves it alone.
    for (ListFrame& f : l.frames) f.lanes[3] = 77;
    const uint16_t lanes[] = {21, 22, 23};
    writeConstantLanes(l, lanes, 3);
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.frames[block_size - 1].lanes[2], 23);
    EXPECT_EQ(l.frames[block_size - 1].lanes[3], 77);
    const uint16_t many[20] = {};
    writeConstantLanes(l, many, 20);
    EXPECT_EQ(l.count, 16);  // never above 16
}

TEST_F(ListFixture, ElementValuesFollowTheLaneOfEachFrame) {
    const uint64_t old_buf = take(PortKind::Control), new_buf = take(PortKind::Control);
    std::fill_n(pool().control(old_buf), block_size, 1.0f);
    std::fill_n(pool().control(new_buf), block_size, 2.0f);
    ListBuffer& l = pool().list(PortKind::ControlList, take(PortKind::ControlList));
    l.count = 4;
    // The lane switches from old_buf to new_buf at frame 100, so output frame 99 reads 1 and frame
    // 100 reads 2: copyElement follows each frame's lane, not the first frame's.
    for (size_t f = 0; f < block_size; ++f) l.frames[f].lanes[3] = static_cast<uint16_t>(f < 100 ? old_buf : new_buf);
    const uint64_t out = take(PortKind::Control);
    copyElement(pool(), PortKind::Control, l, 3, out);
    EXPECT_EQ(pool().control(out)[99], 1.0f);
    EXPECT_EQ(pool().control(out)[100], 2.0f);
}

TEST_F(ListFixture, ALaneOutsideTheElementPoolReadsSilence) {
    for (PortKind k : {PortKind::Audio, PortKind::Control, PortKind::Gate, PortKind::Integer}) {
        SCOPED_TRACE(portKindName(k));
        ListBuffer& l = pool().list(*listKind(k), take(*listKind(k)));
        l.count = 1;
        for (ListFrame& f : l.frames) f.lanes[0] = 60000;  // beyond every pool
        const uint64_t out = take(k);
        copyPoolBuffer(pool(), k, 0, out);
        // A nonzero value is planted first, so the zero checked after copyElement shows that lane
        // 60000, which laneIndex maps to 0, wrote silence over it.
        switch (k) {
            case PortKind::Audio: pool().audio(out).left[5] = 3; break;
            case PortKind::Control: pool().control(out)[5] = 3; break;
            case PortKind::Gate: pool().gate(out)[5] = 1; break;
            default: pool().integer(out)[1] = 3;
        }
        copyElement(pool(), k, l, 0, out);
        EXPECT_EQ(laneIndex(pool(), k, 60000), 0u);
        switch (k) {
            case PortKind::Audio: EXPECT_EQ(pool().audio(out).left[5], 0.0f); break;
            case PortKind::Control: EXPECT_EQ(pool().control(out)[5], 0.0f); break;
            case PortKind::Gate: EXPECT_EQ(pool().gate(out)[5], 0); break;
            default: EXPECT_EQ(pool().integer(out)[1], 0);
        }
    }
}

TEST_F(ListFixture, IntegerEntriesReadTheLanesOfTheirFirstFrame) {
    const uint64_t a = take(PortKind::Integer), b = take(PortKind::Integer);
    std::fill_n(pool().integer(a), integerEntries(), int16_t{1});
    std::fill_n(pool().integer(b), integerEntries(), int16_t{2});
    ListBuffer& l = pool().list(PortKind::IntegerList, take(PortKind::IntegerList));
    l.count = 1;
    // The test's own notes give entry 1 frames 4..7 and entry 2 frames 8..11, and each entry reads
    // the lane of its first frame: with the switch at frame 9, entry 2 still reads a (1) and entry
    // 3 reads b (2).
    for (size_t f = 0; f < block_size; ++f) l.frames[f].lanes[0] = static_cast<uint16_t>(f < 9 ? a : b);
    const uint64_t out = take(PortKind::Integer);
    copyElement(pool(), PortKind::Integer, l, 0, out);
    EXPECT_EQ(pool().integer(out)[1], 1);  // frames 4..7
    EXPECT_EQ(pool().integer(out)[2], 1);  // frames 8..11: frame 8 still names a
    EXPECT_EQ(pool().integer(out)[3], 2);
}

TEST_F(ListFixture, ElementBuffersAreTakenWholeOrNotAtAll) {
    ElementBuffers mine;
    ASSERT_EQ(takeElementBuffers(pool(), PortKind::Gate, 4, mine), Error::None);
    EXPECT_EQ(mine.count, 4);
    EXPECT_EQ(pool().inUse(PortKind::Gate), 4u);
    EXPECT_NE(mine.index[0], mine.index[3]);
    releaseElementBuffers(pool(), mine);
    EXPECT_EQ(pool().inUse(PortKind::Gate), 0u);
    EXPECT_EQ(mine.count, 0);

    // Leave three Control buffers and ask for five.
    while (poolCapacity(PortKind::Control) - kFirstPoolIndex - pool().inUse(PortKind::Control) > 3)
        take(PortKind::Control);
    const uint64_t before = pool().inUse(PortKind::Control);
    ElementBuffers too_many;
    EXPECT_EQ(takeElementBuffers(pool(), PortKind::Control, 5, too_many), Error::OutOfBuffers);
    // The failed request takes nothing: the in-use count is unchanged and too_many stays empty. A
    // list kind is refused with UnsupportedType.
    EXPECT_EQ(pool().inUse(PortKind::Control), before);
    EXPECT_EQ(too_many.count, 0);
    EXPECT_EQ(takeElementBuffers(pool(), PortKind::ControlList, 1, too_many), Error::UnsupportedType);
}

}  // namespace
}  // namespace vt
