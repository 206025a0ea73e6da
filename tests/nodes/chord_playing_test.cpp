// A chord played through Unpack and Poly Note Pack into an instrument, as a
// patch wires it: every voice's pitch from an Unpack output, every voice's
// gate from one clock. A voice whose lane the list has never carried reads
// 0 and must stay silent; the notes the list does carry all play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "nodes/common/lists.h"
#include "nodes/common/notes.h"
#include "nodes/harmony/tonal.h"

namespace vt {
namespace {

constexpr uint8_t kVoices = 4;  // Poly Note Pack's voices at creation

struct Played {
    std::set<int> notes;  // every note-on the pack sent
    float peak = 0;       // the instrument's loudest sample
};

struct ChordPatch : test::WiredGraph {
    NodeId chord = 0, pack = 0, piano = 0;

    // `source` makes the list; Tonal Chord gets its Root wired from a Pitch
    // node, as the reporter had it.
    ChordPatch(NodeType source, int32_t extensions) : WiredGraph(256) {
        allocGlobalBuffers(arena.allocator());
        chord = add(source);
        if (source == NodeType::TonalChord) {
            node(chord).stateAs<TonalChord::State>().extensions.value = extensions;
            EXPECT_EQ(connect(add(NodeType::Pitch), 0, chord, 0), Error::None);
        }
        const NodeId unpack = add(NodeType::Unpack4), clock = add(NodeType::Clock);
        pack = add(NodeType::PolyNoteMaker);
        piano = add(NodeType::ElectricPiano);
        EXPECT_EQ(connect(chord, 0, unpack, 0), Error::None);
        for (uint8_t j = 0; j < kVoices; ++j) {
            EXPECT_EQ(connect(unpack, j, pack, 3 * j + 1), Error::None);
            EXPECT_EQ(connect(clock, 0, pack, 3 * j), Error::None);
        }
        EXPECT_EQ(connect(pack, 0, piano, 0), Error::None);
        EXPECT_EQ(connect(piano, 0, add(NodeType::AudioOutput), 0), Error::None);
    }
    ~ChordPatch() { freeGlobalBuffers(); }

    Played play(double seconds) {
        flag(g().paused).store(0);
        Played p;
        const auto blocks = static_cast<size_t>(seconds * sample_rate / static_cast<double>(block_size));
        for (size_t b = 0; b < blocks; ++b) {
            EXPECT_EQ(processBlock(g()), Error::None);
            const NoteBuffer& notes = g().pool.notes(node(pack).outputs[0].buffer);
            for (size_t i = 0; i < notes.count; ++i)
                if (!isNoteOff(notes.events[i])) p.notes.insert(notes.events[i].note);
            const AudioBuffer& out = g().pool.audio(node(piano).outputs[0].buffer);
            for (size_t i = 0; i < block_size; ++i)
                p.peak = std::max({p.peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
        }
        return p;
    }
};

TEST(ChordPlaying, OnlyTheLanesTheListCarriesPlay) {
    struct Case {
        const char* name;
        NodeType source;
        int32_t extensions;
        std::set<int> want;
    };
    const Case cases[] = {
        {"three notes into four voices", NodeType::TonalChord, 3, {60, 64, 67}},
        {"a full chord", NodeType::TonalChord, 4, {60, 64, 67, 71}},
        {"an empty list", NodeType::NegativeHarmony, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChordPatch patch(c.source, c.extensions);
        const Played p = patch.play(3.0);
        EXPECT_EQ(p.notes, c.want);
        if (c.want.empty()) EXPECT_EQ(p.peak, 0.0f);
        else EXPECT_GT(p.peak, 0.01f);
        EXPECT_LT(p.peak, 1.0f);
    }
}

}  // namespace
}  // namespace vt
