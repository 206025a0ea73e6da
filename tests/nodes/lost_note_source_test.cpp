// A note that sounds when its Notes input loses its source gets no note-off
// from that source any more: the node must end it itself, whichever way the
// source went (cable removed, source node deleted, portal channel renamed),
// and a node that only passes the stream on must not keep it alive further
// down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/node_description.h"
#include "engine/portals.h"
#include "engine/wiring.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_harness.h"
#include "nodes/common/notes.h"
#include "nodes/common/sf2_builder.h"
#include "nodes/common/test_files.h"
#include "nodes/control/patterns.h"

namespace vt {
namespace {

// How much a node still sounds or holds this block: its audio peak, its
// first gate, or how many pitches its list carries.
enum class Held : uint8_t { Audio, Gate, List };

struct Holder {
    NodeType type;
    uint8_t notes_input;
    Held held;
    uint8_t output;  // the output that shows it
};

// Every type that holds the notes its Notes input brings.
constexpr Holder kHolders[] = {
    {NodeType::PolySynth, 0, Held::Audio, 0},       {NodeType::ModalSynth, 0, Held::Audio, 0},
    {NodeType::ElectricPiano, 0, Held::Audio, 0},   {NodeType::SoundFontPlayer, 0, Held::Audio, 0},
    {NodeType::MonoVoice, 0, Held::Gate, 1},        {NodeType::PolyVoice, 0, Held::Gate, 1},
    {NodeType::NotesToPitches, 0, Held::List, 0},
};

// Types with a Notes input that hold nothing of it: the drum rack plays a
// hit to its end whatever note-offs follow, Notes to Gates sends pulses,
// and the velocity normalizer passes the stream on, which the engine then
// ends at the nodes further down.
constexpr NodeType kHoldingNothing[] = {NodeType::DrumRack, NodeType::NotesToGates, NodeType::VelocityNormalizer};

// Types that pass the stream on and also keep it in a recording, whose
// begun notes need their ends.
constexpr NodeType kRecording[] = {NodeType::NoteLooper};

struct LostNoteSource : ::testing::Test {
    test::NodeHarness h;
    test::ScratchDir dir;

    Graph& g() { return h.fixture.g(); }
    NodeId add(NodeType t) {
        const auto id = takeNodeId(g());
        auto node = instantiateNode(t, *id, g().allocator, &h.pool());
        if (!node) throw std::runtime_error(errorName(node.error()));
        insertNode(g(), *node);
        return *id;
    }
    Node& node(NodeId id) { return g().node_slots[id]; }

    // A holder ready to sound: its shown output counted as connected, a font
    // for the SoundFont player.
    NodeId holder(const Holder& c) {
        const NodeId id = add(c.type);
        Node& n = node(id);
        n.outputs[c.output].connection_count++;
        if (c.type == NodeType::SoundFontPlayer) {
            const std::string path = dir.file("tiny.sf2");
            const std::vector<uint8_t> bytes = test::buildTinySf2({"Sine"});
            test::writeBytes(path, bytes.data(), bytes.size());
            EXPECT_EQ(SoundFontPlayer::chooseFile(g(), n, path), Error::None);
        }
        return id;
    }
    float held(NodeId id, const Holder& c) {
        Node& n = node(id);
        switch (c.held) {
        case Held::Audio: {
            const AudioBuffer& b = n.pool->audio(n.outputs[c.output].buffer);
            float p = 0;
            for (size_t i = 0; i < block_size; ++i) p = std::max({p, std::fabs(b.left[i]), std::fabs(b.right[i])});
            return p;
        }
        case Held::Gate: {
            const uint8_t* gate = n.pool->gate(n.outputs[c.output].buffer);
            return *std::max_element(gate, gate + block_size);
        }
        case Held::List: return listOut(n, c.output).count;
        }
        return 0;
    }
    // A note-on from the Note output of `source` in this block, then silence.
    void noteOn(NodeId source) {
        NoteBuffer& b = h.pool().notes(node(source).outputs[0].buffer);
        clearNotes(b);
        appendNoteOn(b, 0, 64, 100, kGraphChannel);
    }
    void quiet(NodeId source) { clearNotes(h.pool().notes(node(source).outputs[0].buffer)); }
    void run(std::initializer_list<NodeId> ids, double seconds) {
        const auto blocks = static_cast<size_t>(std::ceil(seconds * sample_rate / static_cast<double>(block_size)));
        for (size_t k = 0; k < blocks; ++k)
            for (NodeId id : ids) node(id).process(&node(id));
    }
};

// Two holders hear one source; one loses it. Half a second later the other
// still holds its note and the one that lost its source has let go.
TEST_F(LostNoteSource, EveryHolderEndsItsNotesWhenItsCableGoes) {
    for (const Holder& c : kHolders) {
        SCOPED_TRACE(std::string(nodeTypeName(c.type)));
        const NodeId source = add(NodeType::VelocityNormalizer);
        const NodeId kept = holder(c), cut = holder(c);
        ASSERT_EQ(connectPorts(g(), source, 0, kept, c.notes_input), Error::None);
        ASSERT_EQ(connectPorts(g(), source, 0, cut, c.notes_input), Error::None);
        noteOn(source);
        run({kept, cut}, 0);
        run({kept, cut}, 0.01);
        quiet(source);
        run({kept, cut}, 0.05);
        ASSERT_GT(held(cut, c), 0.0f) << "the note sounds";

        ASSERT_EQ(disconnectPorts(g(), source, 0, cut, c.notes_input), Error::None);
        run({kept, cut}, 0.5);
        EXPECT_GT(held(kept, c), 0.0f);
        EXPECT_LE(held(cut, c), 0.01f * held(kept, c));
    }
}

// The engine ends notes wherever an input loses its source, and along the
// Note cables of nodes that pass a stream on.
TEST_F(LostNoteSource, EveryWayOfLosingTheSourceEndsTheNote) {
    const Holder synth = kHolders[0];
    enum class Way { SourceDeleted, PortalRenamed, CableBeforeAPassThrough, CableBeforeALooper };
    for (const Way way : {Way::SourceDeleted, Way::PortalRenamed, Way::CableBeforeAPassThrough,
                          Way::CableBeforeALooper}) {
        SCOPED_TRACE(static_cast<int>(way));
        const NodeId source = add(NodeType::VelocityNormalizer);
        const NodeId held_by = holder(synth);
        NodeId middle = 0, portal_in = 0;
        switch (way) {
        case Way::SourceDeleted: ASSERT_EQ(connectPorts(g(), source, 0, held_by, 0), Error::None); break;
        case Way::PortalRenamed: {
            portal_in = add(NodeType::PortalIn);
            const NodeId portal_out = add(NodeType::PortalOut);
            test::setChannel(node(portal_in), "keys");
            test::setChannel(node(portal_out), "keys");
            ASSERT_EQ(connectPorts(g(), source, 0, portal_in, 0), Error::None);
            ASSERT_EQ(connectPorts(g(), portal_out, 0, held_by, 0), Error::None);
            ASSERT_EQ(node(held_by).inputs[0].buffer, node(source).outputs[0].buffer);
            break;
        }
        case Way::CableBeforeAPassThrough:
        case Way::CableBeforeALooper:
            middle = add(way == Way::CableBeforeALooper ? NodeType::NoteLooper : NodeType::VelocityNormalizer);
            ASSERT_EQ(connectPorts(g(), source, 0, middle, 0), Error::None);
            ASSERT_EQ(connectPorts(g(), middle, 0, held_by, 0), Error::None);
            break;
        }
        const auto runAll = [&](double seconds) {
            if (middle) run({middle, held_by}, seconds);
            else run({held_by}, seconds);
        };
        noteOn(source);
        runAll(0);
        runAll(0.01);
        quiet(source);
        runAll(0.05);
        ASSERT_GT(held(held_by, synth), 0.001f) << "the note sounds";

        switch (way) {
        case Way::SourceDeleted: removeNode(g(), source); break;
        case Way::PortalRenamed:
            test::setChannel(node(portal_in), "pads");
            rebuildPortalMap(g());
            break;
        case Way::CableBeforeAPassThrough:
        case Way::CableBeforeALooper: ASSERT_EQ(disconnectPorts(g(), source, 0, middle, 0), Error::None); break;
        }
        runAll(0.5);
        EXPECT_LT(held(held_by, synth), 1e-4f);
    }
}

// A looper that records while its source goes has begun notes whose
// note-offs will never come: each gets its end in the loop where the source
// went, or it sounds on every pass. With the table full there is no room for
// the end, and the note is left out of the loop instead.
TEST_F(LostNoteSource, ARecordingLooperEndsTheNotesItsLoopWouldHold) {
    struct Case {
        const char* name;
        bool overdub;       // on top of a loop with a whole note 60
        bool pass_through;  // the cut cable feeds a node that feeds the looper
        size_t filler;      // whole notes recorded first, two events each
        bool kept;          // the cut notes stay in the loop
    };
    constexpr Case cases[] = {
        {"recording", false, false, 0, true},
        {"overdubbing", true, false, 0, true},
        {"cable cut before a pass-through", false, true, 0, true},
        {"table full", false, false, (NoteLooper::kMaxEvents - 2) / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeId source = add(NodeType::VelocityNormalizer);
        const NodeId looper = add(NodeType::NoteLooper);
        const NodeId middle = c.pass_through ? add(NodeType::VelocityNormalizer) : 0;
        const NodeId fed = middle ? middle : looper;
        ASSERT_EQ(connectPorts(g(), source, 0, fed, 0), Error::None);
        if (middle) {
            ASSERT_EQ(connectPorts(g(), middle, 0, looper, 0), Error::None);
        }
        node(looper).outputs[0].connection_count++;
        uint8_t* rec = h.feedGate(node(looper), 1);
        NoteBuffer& in = h.pool().notes(node(source).outputs[0].buffer);
        const NoteBuffer& out = h.pool().notes(node(looper).outputs[0].buffer);

        // One block: a Rec press at its first frame or not, then `events`.
        const auto block = [&](bool press, std::initializer_list<std::pair<uint8_t, bool>> events = {}) {
            clearNotes(in);
            for (const auto& [note, off] : events)
                off ? appendNoteOff(in, in.count, note, kGraphChannel)
                    : appendNoteOn(in, in.count, note, 100, kGraphChannel);
            std::fill_n(rec, block_size, 0);
            rec[0] = press;
            if (middle) node(middle).process(&node(middle));
            node(looper).process(&node(looper));
        };
        if (c.overdub) {
            block(true);
            block(false, {{60, false}});
            block(false, {{60, true}});
            block(true);  // plays
        }
        block(true);  // records, or overdubs
        for (size_t k = 0; k < c.filler; k += kMaxNoteEvents / 2) {
            clearNotes(in);
            for (size_t j = k; j < std::min(c.filler, k + kMaxNoteEvents / 2); ++j) {
                appendNoteOn(in, in.count, 10, 100, kGraphChannel);
                appendNoteOff(in, in.count, 10, kGraphChannel);
            }
            std::fill_n(rec, block_size, 0);
            node(looper).process(&node(looper));
        }
        block(false, {{64, false}, {65, false}});
        block(false);
        ASSERT_EQ(disconnectPorts(g(), source, 0, fed, 0), Error::None);
        block(false);
        block(true);  // stops recording: the loop plays from its start

        const auto& s = node(looper).stateAs<NoteLooper::State>();
        ASSERT_EQ(s.looper_state, NoteLooper::Playing);
        ASSERT_GT(s.loop_length, 0u);
        // One whole pass, from the block that stopped the recording on.
        std::array<int, 128> ons{}, offs{};
        for (uint64_t played = 0;;) {
            for (size_t k = 0; k < readableNotes(out); ++k)
                ++(isNoteOff(out.events[k]) ? offs : ons)[out.events[k].note];
            played += block_size;
            if (played >= s.loop_length) break;
            block(false);
        }
        for (size_t note = 0; note < ons.size(); ++note) EXPECT_EQ(ons[note], offs[note]) << "note " << note;
        EXPECT_EQ(ons[64], c.kept ? 1 : 0);
        EXPECT_EQ(ons[65], c.kept ? 1 : 0);
        if (c.overdub) {
            EXPECT_EQ(ons[60], 1);
        }
        EXPECT_EQ(ons[10], static_cast<int>(c.filler));
    }
}

// A new type with a Notes input is a holder that ends its notes, a recorder
// that ends those of its recording, or one known to hold none.
TEST_F(LostNoteSource, EveryTypeWithANotesInputIsAccountedFor) {
    for (size_t t = 0; t < kNodeTypeCount; ++t) {
        const auto type = static_cast<NodeType>(t);
        const NodeTypeSpec* spec = nodeTypeSpec(type);
        if (!spec) continue;
        const bool notes_in = std::ranges::any_of(
            spec->ports, [](const PortDesc& p) { return !p.is_output && p.kind == PortKind::Note; });
        if (!notes_in) continue;
        const bool holds = std::ranges::any_of(kHolders, [&](const Holder& c) { return c.type == type; });
        const bool holds_nothing = std::ranges::find(kHoldingNothing, type) != std::end(kHoldingNothing);
        const bool records = std::ranges::find(kRecording, type) != std::end(kRecording);
        EXPECT_EQ(holds + holds_nothing + records, 1) << nodeTypeName(type);
        EXPECT_EQ(spec->hooks.end_notes != nullptr, holds || records) << nodeTypeName(type);
    }
}

}  // namespace
}  // namespace vt
