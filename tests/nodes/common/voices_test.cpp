#include "nodes/common/voices.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vt {
namespace {

// A voice with the fields the allocation uses, recording what reached it.
struct TestVoice {
    uint32_t age = 0;
    uint8_t active = 0;
    uint8_t released = 0;
    uint8_t note = 0;
    std::vector<size_t> on_frames, off_frames;
};

NoteEvent on(uint8_t note, uint16_t frame = 0, uint8_t channel = 0) { return {frame, 0, note, 100, channel}; }
NoteEvent off(uint8_t note, uint16_t frame = 0) { return {frame, kNoteOff, note, 0, 0}; }

struct Voices {
    std::array<TestVoice, kSynthVoices> v{};
    uint32_t counter = 0;

    // Walks one block of `frames` over these events, as an instrument does.
    void block(std::vector<NoteEvent> events, size_t frames = 256) {
        NoteCursor c(events.data(), events.size());
        for (size_t f = 0; f < frames; ++f)
            walkNoteEvents(
                c, f, v, counter, [&](TestVoice& x, uint8_t) { x.on_frames.push_back(f); },
                [&](TestVoice& x) {
                    x.released = 1;
                    x.off_frames.push_back(f);
                });
    }
    size_t voiceOf(uint8_t note) const {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].active && v[i].note == note) return i;
        return v.size();
    }
};

TEST(SynthVoices, TheNinthNoteStealsTheOldestVoice) {
    Voices s;
    std::vector<NoteEvent> eight;
    for (uint8_t k = 0; k < 8; ++k) eight.push_back(on(uint8_t(60 + k)));
    s.block(eight);
    s.block({on(72)});
    EXPECT_EQ(s.voiceOf(72), 0u);  // note 60's voice, the first taken
    EXPECT_EQ(s.v[0].age, 9u);
    EXPECT_EQ(s.voiceOf(60), kSynthVoices);
    s.block({off(60)});  // the stolen note finds no voice
    for (const TestVoice& x : s.v) EXPECT_TRUE(x.off_frames.empty());

    // Of equal ages (after the counter wrapped) the lowest index is taken.
    for (TestVoice& x : s.v) x.age = 5;
    s.v[3].age = 4;
    EXPECT_EQ(pickVoice(s.v, 99), 3u);
    s.v[3].age = 5;
    EXPECT_EQ(pickVoice(s.v, 99), 0u);
}

TEST(SynthVoices, ANoteHeldTwiceKeepsOneVoiceAcrossChannels) {
    Voices s;
    s.block({on(60), on(64)});
    s.v[0].released = 1;  // a releasing voice is retriggered too
    s.block({on(60, 0, 3)});
    EXPECT_EQ(s.voiceOf(60), 0u);
    EXPECT_EQ(s.v[0].on_frames.size(), 2u);
    EXPECT_EQ(s.v[0].released, 0);
    EXPECT_EQ(s.v[2].active, 0);
}

// Events take effect at their frames, those of one frame in buffer order,
// whatever order the frames come in.
TEST(SynthVoices, EventsTakeEffectAtTheirFrames) {
    struct Case {
        const char* what;
        std::vector<NoteEvent> events;
        std::vector<std::vector<size_t>> on_frames;  // per voice 0, 1, 2
        std::vector<std::vector<size_t>> off_frames;
    };
    const Case cases[] = {
        {"offsets 0, 5, 3 are handled at 0, 3, 5", {on(60, 0), on(61, 5), on(62, 3)}, {{0}, {3}, {5}}, {{}, {}, {}}},
        {"an offset past the block is passed over", {on(60, 300), on(61, 2)}, {{2}, {}, {}}, {{}, {}, {}}},
        {"voices written one after another, as a poly note pack does",
         {on(60, 0), off(60, 48), on(64, 0), off(64, 48), on(67, 0)},
         {{0}, {0}, {0}},
         {{48}, {48}, {}}},
        {"on then off at one frame: started and released", {on(60, 7), off(60, 7)}, {{7}, {}, {}}, {{7}, {}, {}}},
        {"off then on at one frame: the note holds", {off(60, 7), on(60, 7)}, {{7}, {}, {}}, {{}, {}, {}}},
        {"offset 256 is one past the last frame", {on(60, 255), on(61, 256)}, {{255}, {}, {}}, {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        Voices s;
        s.block(c.events);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s.v[i].on_frames, c.on_frames[i]) << c.what << ", voice " << i;
            EXPECT_EQ(s.v[i].off_frames, c.off_frames[i]) << c.what << ", voice " << i;
        }
    }
}

TEST(SynthVoices, AnOverfullCountIsHeldToTheBuffer) {
    NoteBuffer b{};
    b.count = 200;
    Port in;
    in.buffer = 5;
    in.connection_count = 1;
    BufferPool pool;
    std::array<NoteBuffer, 6> notes{};
    notes[5] = b;
    pool.note_buffers = notes;
    Node node;
    node.inputs = std::span<Port>(&in, 1);
    node.pool = &pool;
    EXPECT_EQ(noteEventsOf(node, 0).count, kMaxNoteEvents);
    in.connection_count = 0;
    EXPECT_FALSE(noteEventsOf(node, 0).pending());
}

}  // namespace
}  // namespace vt
