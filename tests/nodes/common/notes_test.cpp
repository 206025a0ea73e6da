/*
 * Tests writing and reading NoteBuffer events: a block keeps at most 32, note-on and note-off lay
 * out their bytes differently, and both forEachNote and NoteCursor hold a count beyond the buffer
 * and skip events whose offset falls outside the block.
 */
#include "nodes/common/notes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

struct Applied {
    size_t frame;
    uint8_t note;
};

TEST(NoteWriting, TheThirtyThirdEventOfABlockIsDropped) {
    NoteBuffer b{};
    for (uint8_t k = 0; k < 33; ++k) {
        // Odd k append a note-off and even k a note-on, each at frame k with note k.
        const bool kept = k % 2 ? appendNoteOff(b, k, k, 0) : appendNoteOn(b, k, k, 100, 0);
        EXPECT_EQ(kept, k < 32) << int(k);
    }
    EXPECT_EQ(b.count, 32);
    EXPECT_EQ(b.events[31].note, 31);
    clearNotes(b);
    EXPECT_EQ(b.count, 0);
}

TEST(NoteWriting, ANoteOffCarriesItsChannelWhereANoteOnKeepsItsVelocity) {
    NoteBuffer b{};
    b.events[1].channel = 0xEE;  // whatever the slot held before
    appendNoteOn(b, 3, 60, 0, 5);
    appendNoteOff(b, 4, 60, 5);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&b.events[0]);
    // Each event is six bytes: frame offset, a byte that is 1 for a note-off, the note, then
    // velocity and channel for a note-on but channel and an untouched byte (0xEE) for a note-off.
    const std::vector<uint8_t> on(bytes, bytes + 6), off(bytes + 6, bytes + 12);
    EXPECT_EQ(on, (std::vector<uint8_t>{3, 0, 0, 60, 0, 5}));  // velocity 0 stays a note-on
    EXPECT_EQ(off, (std::vector<uint8_t>{4, 0, 1, 60, 5, 0xEE}));
    EXPECT_EQ(eventChannel(b.events[0]), 5);
    EXPECT_EQ(eventChannel(b.events[1]), 5);
    EXPECT_TRUE(isNoteOff(b.events[1]));
}

// A buffer a plugin filled: a count beyond 32 and offsets outside the block.
TEST(NoteReading, ReadersHoldTheCountAndSkipEventsOutsideTheBlock) {
    block_size = 64;
    NoteBuffer b{};
    // Odd k get offset 64 + k, outside the 64-frame block, so only the 16 even events are read, in
    // order, with note 2i; the last is k = 30 at frame 30.
    for (uint8_t k = 0; k < 32; ++k) b.events[k] = NoteEvent{uint16_t(k % 2 ? 64 + k : k), 0, k, 100, 0};
    b.count = 200;
    std::vector<uint8_t> seen;
    forEachNote(b, [&](const NoteEvent& e) { seen.push_back(e.note); });
    ASSERT_EQ(seen.size(), 16u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 2 * i);

    NoteCursor cursor(b);
    std::vector<Applied> timed;
    for (size_t f = 0; f < block_size; ++f) cursor.due(f, [&](const NoteEvent& e) { timed.push_back({f, e.note}); });
    ASSERT_EQ(timed.size(), 16u);
    EXPECT_EQ(timed.back().frame, 30u);
    EXPECT_TRUE(cursor.done());
}

TEST(NoteReading, ATimedReaderAppliesAnEarlierEventBehindALaterOneWithIt) {
    block_size = 64;
    NoteBuffer b{};
    appendNoteOn(b, 10, 60, 100, 0);
    appendNoteOn(b, 3, 64, 100, 0);
    NoteCursor cursor(b);
    std::vector<Applied> timed;
    for (size_t f = 0; f < block_size; ++f) cursor.due(f, [&](const NoteEvent& e) { timed.push_back({f, e.note}); });
    ASSERT_EQ(timed.size(), 2u);
    // The event at frame 3 sits behind the one at frame 10, so the cursor applies it together with
    // that later event instead of going back.
    EXPECT_EQ(timed[0].frame, 10u);
    EXPECT_EQ(timed[1].frame, 10u);
    EXPECT_EQ(timed[1].note, 64);
}

}  // namespace
}  // namespace vt
