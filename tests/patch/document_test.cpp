/*
 * Tests reading and writing whole patch documents. deserializeGraphState turns JSON text into a
 * PatchDocument and stringifyPatch writes one back. storesToDocument and documentToStores move
 * chains, clips and step sequences between a document and the SequenceStores. The tests fix the
 * exact bytes of a one-node document, the defaults for missing sections, the error each malformed
 * form gives, the version-0 Mixer3 migration, which broken nodes are dropped and counted, and the
 * ranges the stores enforce on load. The round trips compare written text, so any change to field
 * order or number formatting fails here first.
 */
#include "patch/document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/control/players.h"
#include "nodes/control/sequencers.h"
#include "nodes/harmony/chords.h"
#include "nodes/harmony/voices.h"
#include "patch/node_data.h"
#include "patch/patch_file.h"

namespace vt {
namespace {

// The exact text of a single AudioOutput at (12, 8). It is also the base text for the clip cases,
// which replace its empty piano_roll_clips array.
constexpr const char* kOneNode =
    "{\"version\":1,\"graph_data\":{\"nodes\":[{\"id\":1,\"node_type\":\"AudioOutput\",\"data\":{\"AudioOutput\":{"
    "\"channel\":0}}}],\"connections\":[],\"node_count\":1,\"connection_count\":0},\"layout_data\":[{\"node_id\":1,"
    "\"position\":{\"x\":12,\"y\":8},\"subpatch_id\":0,\"visible_mod_ports\":\"\"}],\"subpatch_entries\":[],\"bpm\":"
    "120,\"root_pitch\":60,\"piano_roll_clips\":[],\"markov_chains_data\":[],\"step_sequences_data\":[]}";

// A snapshot holding the default payload record of the type; it relies on nodeTypeSpec returning a
// spec for t.
NodeSnapshot snapshotOf(NodeId id, NodeType t) {
    return {id, t, NodeData{t, makePayloadRecord(*nodeTypeSpec(t))}};
}

TEST(PatchDocument, OneNodeDocumentIsWrittenByteForByte) {
    PatchDocument doc;
    doc.nodes.push_back(snapshotOf(1, NodeType::AudioOutput));
    // Node 1 at (12, 8) in subpatch 0 with no visible mod ports, matching the layout_data entry in
    // kOneNode.
    doc.layout.push_back({1, {12, 8}, 0, ""});
    EXPECT_EQ(stringifyPatch(doc), kOneNode);
}

Result<PatchDocument> read(const std::string& text) { return deserializeGraphState(text); }

TEST(PatchDocument, MissingOptionalSectionsTakeTheirDefaults) {
    // bpm, root_pitch and the four optional arrays are left out, and the unknown "extra" key with
    // its nested array must be ignored, not rejected.
    auto doc = read("{\"graph_data\":{\"nodes\":[],\"connections\":[],\"node_count\":0,\"connection_count\":0},"
                    "\"layout_data\":[],\"version\":1,\"extra\":{\"a\":[1,2]}}");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->bpm, 120.0f);
    EXPECT_EQ(doc->root_pitch, 60);
    EXPECT_TRUE(doc->subpatches.empty() && doc->clips.empty() && doc->chains.empty() && doc->step_sequences.empty());
}

TEST(PatchDocument, FormErrorsFailTheWholeDocument) {
    // A minimal valid graph section, spliced into most of the cases below.
    const std::string graph = "\"graph_data\":{\"nodes\":[],\"connections\":[],\"node_count\":0,\"connection_count\":0}";
    // Any one bad field rejects the whole document with the listed error. For example, version 1.5
    // is not a whole number (InvalidNumber) and -1 is out of range (Overflow). An object where
    // layout_data should be an array is UnexpectedToken. A second bpm key is DuplicateField. A NUL
    // byte after a complete document is a SyntaxError, not ignored trailing data.
    struct Case {
        std::string text;
        Error error;
    } cases[] = {
        {"{\"layout_data\":[]}", Error::MissingField},
        {"{\"graph_data\":{\"nodes\":[],\"connections\":[],\"connection_count\":0},\"layout_data\":[]}",
         Error::MissingField},
        {"{" + graph + "}", Error::MissingField},
        {"{\"version\":1.5," + graph + ",\"layout_data\":[]}", Error::InvalidNumber},
        {"{\"version\":-1," + graph + ",\"layout_data\":[]}", Error::Overflow},
        {"{" + graph + ",\"layout_data\":{}}", Error::UnexpectedToken},
        {"{\"graph_data\":{\"nodes\":null,\"connections\":[],\"node_count\":0,\"connection_count\":0},\"layout_data\":[]}",
         Error::UnexpectedToken},
        {"{" + graph + ",\"layout_data\":[{\"node_id\":4,\"position\":{\"x\":1}}]}", Error::MissingField},
        {"{" + graph + ",\"layout_data\":[{\"node_id\":4,\"position\":{\"x\":1,\"y\":1},\"visible_mod_ports\":[300]}]}",
         Error::Overflow},
        {"{" + graph + ",\"layout_data\":[],\"subpatch_entries\":[{\"id\":1,\"parent_id\":0,\"name\":\"a\","
                       "\"override_width\":200}]}",
         Error::Overflow},
        {"{" + graph + ",\"layout_data\":[],\"subpatch_entries\":[{\"id\":65535,\"parent_id\":0,\"name\":\"a\"}]}",
         Error::Overflow},
        {"{" + graph + ",\"layout_data\":[],\"piano_roll_clips\":[{\"name\":\"c\",\"notes\":[]}]}", Error::MissingField},
        {"{" + graph + ",\"layout_data\":[],\"markov_chains_data\":[{\"name\":\"c\",\"states\":[{\"x\":0,\"y\":0,"
                       "\"pitches\":[70000],\"pitch_count\":1}],\"edges\":[]}]}",
         Error::Overflow},
        {"{" + graph + ",\"layout_data\":[],\"step_sequences_data\":[{\"name\":\"s\",\"channels\":[{\"steps\":[],"
                       "\"length\":1,\"note\":1,\"mute\":1}]}]}",
         Error::UnexpectedToken},
        {"{" + graph + ",\"layout_data\":[],\"bpm\":1,\"bpm\":2}", Error::DuplicateField},
        {"[1]", Error::UnexpectedToken},
        {"not json", Error::SyntaxError},
        // A whole document, then a NUL byte and broken text.
        {std::string(kOneNode) + std::string("\0{\"version\":", 12), Error::SyntaxError},
    };
    // Both the failure and the exact error are checked; errorName makes a mismatch readable in the
    // test output.
    for (const Case& c : cases) {
        auto doc = read(c.text);
        ASSERT_FALSE(doc.has_value()) << c.text;
        EXPECT_EQ(doc.error(), c.error) << c.text << " gave " << errorName(doc.error());
    }
}

// The same Mixer3 node is read under three versions.
TEST(PatchDocument, VersionsAndTheMixer3Migration) {
    const std::string rest =
        ",\"graph_data\":{\"nodes\":[{\"id\":3,\"node_type\":\"Mixer3\",\"data\":{\"Mixer3\":{}}}],\"connections\":[],"
        "\"node_count\":1,\"connection_count\":0},\"layout_data\":[]}";
    auto v0 = read("{\"version\":0" + rest);
    ASSERT_TRUE(v0.has_value());
    ASSERT_EQ(v0->nodes.size(), 1u);
    // Under version 0 the name Mixer3 is read as Mixer.
    EXPECT_EQ(v0->nodes[0].node_type, NodeType::Mixer);
    // Only version 0 is migrated; 1 and 2 read the name as written.
    for (const char* v : {"1", "2"}) {
        auto doc = read(std::string("{\"version\":") + v + rest);
        ASSERT_TRUE(doc.has_value());
        // Under versions 1 and 2, Mixer3 names no type, so the node is dropped and counted instead
        // of failing the document.
        EXPECT_TRUE(doc->nodes.empty());
        EXPECT_EQ(doc->skipped_nodes, 1u);
    }
}

// The first node type this build cannot make, if any is left.
std::optional<NodeType> typeNotBuilt() {
    // The search starts at 1, so type 0 is never returned. If every type has a spec, the result is
    // nullopt and the test leaves that node out.
    for (uint16_t i = 1; i < kNodeTypeCount; ++i)
        if (!nodeTypeSpec(static_cast<NodeType>(i))) return static_cast<NodeType>(i);
    return std::nullopt;
}

// Besides the two good nodes (1 and 6), the list holds an unknown type name, a numeric node_type,
// a node without data, a second node with id 1 and, if there is one, a type this build lacks.
TEST(PatchDocument, BrokenNodesAreDroppedAndCounted) {
    const std::optional<NodeType> unbuilt = typeNotBuilt();
    const std::string unbuilt_node =
        unbuilt ? ",{\"id\":7,\"node_type\":\"" + std::string(nodeTypeName(*unbuilt)) + "\",\"data\":{\"" +
                      std::string(nodeTypeName(*unbuilt)) + "\":{}}}"
                : "";
    auto doc = read(
        "{\"version\":1,\"graph_data\":{\"nodes\":["
        "{\"id\":1,\"node_type\":\"Gain\",\"data\":{\"Gain\":{\"level\":0.5}}},"
        "{\"id\":2,\"node_type\":\"NoSuchType\",\"data\":{}},"
        "{\"id\":3,\"node_type\":12,\"data\":{}},"
        "{\"id\":4,\"node_type\":\"Gain\"},"
        "{\"id\":1,\"node_type\":\"Panner\",\"data\":{\"Panner\":{}}},"
        "{\"id\":6,\"node_type\":\"Gain\",\"data\":{\"Panner\":{\"pan\":0.3}}}" +
        unbuilt_node + "],"
        "\"connections\":[{\"source_node\":1,\"source_port\":0,\"target_node\":6,\"target_port\":0},"
        "{\"source_node\":1,\"source_port\":0,\"target_node\":2,\"target_port\":0}],"
        "\"node_count\":7,\"connection_count\":2},\"layout_data\":[]}");
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->nodes.size(), 2u);
    EXPECT_EQ(doc->nodes[0].id, 1);
    // Node 6 keeps its node type; the other type's payload is not used.
    EXPECT_EQ(doc->nodes[1].id, 6);
    EXPECT_EQ(doc->nodes[1].data.tag, NodeType::Gain);
    // The Panner entry's pan 0.3 is not applied; node 6 keeps the Gain record's default level of
    // 1.0.
    EXPECT_EQ(static_cast<Gain::State*>(doc->nodes[1].data.record.get())->level.value, 1.0f);
    // Unknown type, no data, duplicate id 1, and a type this build cannot make.
    EXPECT_EQ(doc->skipped_nodes, unbuilt ? 4u : 3u);
    // The connection to node 2 disappears with node 2; only the one to node 6 is kept.
    ASSERT_EQ(doc->connections.size(), 1u);
    EXPECT_EQ(doc->connections[0].target_node, 6);
}

template <class S>
const S& payloadOf(const PatchDocument& doc, size_t i) {
    // The record is type-erased, so the caller must name the State type that matches node i.
    return *static_cast<const S*>(doc.nodes[i].data.record.get());
}

// Inside a document a whole number reaches integer and enumeration fields as
// that integer; a payload read on its own keeps the stricter enumeration rule.
TEST(PatchDocument, WholeNumbersReachIntegerAndEnumerationFields) {
    // 1.0, 1e0, 2.0, 0.3e1 and 4.0 are all whole numbers (0.3e1 is 3), so nodes 1 to 4 load. Nodes
    // 5 to 7 are dropped.
    auto doc = read(
        "{\"version\":1,\"graph_data\":{\"nodes\":["
        "{\"id\":1,\"node_type\":\"Chord\",\"data\":{\"Chord\":{\"chord_type\":1.0}}},"
        "{\"id\":2,\"node_type\":\"MonoVoice\",\"data\":{\"MonoVoice\":{\"gate_mode\":1e0}}},"
        "{\"id\":3,\"node_type\":\"MatrixSequencer\",\"data\":{\"MatrixSequencer\":{\"current_x\":2.0,"
        "\"current_y\":0.3e1}}},"
        "{\"id\":4,\"node_type\":\"MarkovChain\",\"data\":{\"MarkovChain\":{\"walker_count\":4.0}}},"
        "{\"id\":5,\"node_type\":\"Chord\",\"data\":{\"Chord\":{\"chord_type\":1.5}}},"
        "{\"id\":6,\"node_type\":\"Chord\",\"data\":{\"Chord\":{\"chord_type\":17.0}}},"
        "{\"id\":7,\"node_type\":\"Chord\",\"data\":{\"Chord\":{\"chord_type\":\"1.0\"}}}],"
        "\"connections\":[],\"node_count\":7,\"connection_count\":0},\"layout_data\":[]}");
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->nodes.size(), 4u);
    EXPECT_EQ(payloadOf<Chord::State>(*doc, 0).chord_type, 1);
    EXPECT_EQ(payloadOf<MonoVoice::State>(*doc, 1).gate_mode, 1);
    EXPECT_EQ(payloadOf<MatrixSequencer::State>(*doc, 2).current_x, 2u);
    EXPECT_EQ(payloadOf<MatrixSequencer::State>(*doc, 2).current_y, 3u);
    EXPECT_EQ(payloadOf<MarkovChain::State>(*doc, 3).walker_count, 4);
    // 1.5 is no integer, 17 no chord type, and a string is not rewritten.
    EXPECT_EQ(doc->skipped_nodes, 3u);
    // The same Chord payload read by parseNodeData on its own is rejected, because 1.0 is not
    // accepted there as an enumeration tag.
    EXPECT_EQ(parseNodeData(std::string_view("{\"Chord\":{\"chord_type\":1.0}}")).error(), Error::InvalidEnumTag);
}

// Entries 1 and 2 name each other as parent, and entry 3 hangs below entry 1.
TEST(PatchDocument, SubpatchParentCyclesMoveToTheTopLevel) {
    auto doc = read(
        "{\"graph_data\":{\"nodes\":[],\"connections\":[],\"node_count\":0,\"connection_count\":0},\"layout_data\":[],"
        "\"version\":1,\"subpatch_entries\":[{\"id\":1,\"parent_id\":2,\"name\":\"a\"},{\"id\":2,\"parent_id\":1,"
        "\"name\":\"b\"},{\"id\":3,\"parent_id\":1,\"name\":\"c\"}]}");
    ASSERT_TRUE(doc.has_value());
    // Entry 1 is moved to the top level, which breaks the cycle. Entry 2 then keeps parent 1,
    // since 2 → 1 → 0 now ends at the top.
    EXPECT_EQ(doc->subpatches[0].parent_id, 0);
    EXPECT_EQ(doc->subpatches[1].parent_id, 1);
    EXPECT_EQ(doc->subpatches[2].parent_id, 1);
}

// A document that uses every section with edge values: a negative position, a control byte in
// visible_mod_ports, a non-ASCII byte in a name, NaN bpm, a chain state without pitches and
// sixteen step channels.
PatchDocument fullDocument() {
    PatchDocument doc;
    doc.nodes.push_back(snapshotOf(4, NodeType::Gain));
    static_cast<Gain::State*>(doc.nodes[0].data.record.get())->level.value = 0.1f;
    doc.nodes.push_back(snapshotOf(9, NodeType::AudioOutput));
    doc.connections.push_back({4, 0, 9, 0, 2, 2});
    doc.layout.push_back({4, {-3, 2}, 1, std::string("\x02", 1)});
    doc.layout.push_back({9, {12, 8}, 0, ""});
    doc.subpatches.push_back({1, 0, "sub \xFF", -1, -1});
    // NaN never compares equal, so the round-trip test checks it with isnan; the text comparison
    // there also shows NaN is written in a form the reader accepts.
    doc.bpm = std::numeric_limits<float>::quiet_NaN();
    doc.root_pitch = 64;
    doc.clips.push_back({"clip", {{0.5f, 0.25f, 60, 100}, {1, 2, 62, 90}}, 2, -3});
    doc.chains.push_back({"chain", false, true, {{1.5f, 2, {60, 64}, 2, 80, 120}, {3, 4, {}, 0, 1, 2}}, {{1, 0, 0.5f}}});
    PatchStepSequence q{"seq", {}, 4, 3};
    for (int k = 0; k < 16; ++k) q.channels.push_back({{uint8_t(k), 0, 100}, 3, uint8_t(60 + k), k == 1, k == 2, 5, 6});
    doc.step_sequences.push_back(q);
    return doc;
}

TEST(PatchDocument, WriteThenReadGivesTheSameRecord) {
    const std::string text = stringifyPatch(fullDocument());
    auto back = read(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(stringifyPatch(*back), text);
    EXPECT_TRUE(std::isnan(back->bpm));
    EXPECT_EQ(back->subpatches[0].name, "sub \xFF");
    EXPECT_EQ(back->layout[0].visible_mod_ports, std::string("\x02", 1));
}

TEST(PatchDocument, ATruncatedDocumentAlwaysFails) {
    const std::string text = stringifyPatch(fullDocument());
    // Every proper prefix, the empty one included, must fail; the full text (n == size) is not
    // tried.
    for (size_t n = 0; n < text.size(); ++n) {
        auto doc = read(text.substr(0, n));
        ASSERT_FALSE(doc.has_value()) << n;
    }
}

// Chain slot 3 has active states 2 and 5 and one edge from 5 to 2. When written out, only active
// states are kept and renumbered in order, so 2 becomes 0, 5 becomes 1 and the edge becomes 1 → 0.
TEST(PatchStores, ChainStatesAreRenumberedAndCountsHeldToTheirTables) {
    auto stores = std::make_unique<SequenceStores>();
    resetStores(*stores);
    Chain& c = stores->chains[3];
    c.in_use = true;
    setStoreName(c.name, c.name_len, "walk");
    c.states[2].active = true;
    c.states[5].active = true;
    c.states[5].pitch_count = 200;  // more than a state holds
    c.edges[7] = ChainEdge{0.75f, true, 5, 2};
    PatchDocument doc;
    storesToDocument(*stores, doc);
    ASSERT_EQ(doc.chains.size(), 1u);
    ASSERT_EQ(doc.chains[0].edges.size(), 1u);
    EXPECT_EQ(doc.chains[0].edges[0].from, 1);
    EXPECT_EQ(doc.chains[0].edges[0].to, 0);
    // A pitch_count of 200 is cut to kStatePitches pitches in the document.
    EXPECT_EQ(doc.chains[0].states[1].pitches.size(), kStatePitches);
    EXPECT_NE(stringifyPatch(doc).find("{\"from\":1,\"to\":0,\"weight\":0.75}"), std::string::npos);

    // An edge to state 9 points past the two loaded states and must come back inactive.
    // pitch_count 50 is held to kStatePitches.
    doc.chains[0].edges.push_back({0, 9, 1});  // beyond the states
    doc.chains[0].states[0].pitch_count = 50;
    // Two channels with lengths 0 and 200, and 40 channels asked for: these load as 1,
    // kChannelSteps and kStepChannels.
    doc.step_sequences.push_back({"s", {{{}, 0, 1}, {{}, 200, 1}}, 40, 4});
    documentToStores(doc, *stores);
    // The loaded chain lands in slot 0, not in slot 3 where it was saved from.
    const Chain& loaded = stores->chains[0];
    EXPECT_TRUE(loaded.states[0].active && loaded.states[1].active && !loaded.states[2].active);
    EXPECT_TRUE(loaded.edges[0].active);
    EXPECT_EQ(loaded.edges[0].from, 1);
    EXPECT_FALSE(loaded.edges[1].active);
    EXPECT_EQ(loaded.states[0].pitch_count, kStatePitches);
    const StepSequence& q = stores->step_sequences[0];
    EXPECT_EQ(q.num_channels, kStepChannels);
    EXPECT_EQ(q.channels[0].length, 1);
    EXPECT_EQ(q.channels[1].length, kChannelSteps);
    EXPECT_EQ(q.channels[2].note, 62);  // channels not in the document keep their empty-slot values
    // Lookup is by name, and the name "walk" survives the round trip. Chains and clips are
    // searched separately, so no clip has that name.
    EXPECT_EQ(findChain(*stores, "walk"), &loaded);
    EXPECT_EQ(findClip(*stores, "walk"), nullptr);
}

// length_bars is held to 1..32 and transpose to -48..48; a missing transpose reads as 0.
TEST(PatchStores, ClipsAreHeldToTheEditorsRanges) {
    const struct {
        const char* bars;
        const char* transpose;  // null: the key left out
        int32_t want_bars, want_transpose;
    } cases[] = {
        {"0", "0", 1, 0},       {"-3", "-49", 1, -48}, {"1000", "10000", 32, 48},
        {"32", "-48", 32, -48}, {"7", nullptr, 7, 0},
    };
    for (const auto& c : cases) {
        std::string clip = std::string("{\"name\":\"c\",\"notes\":[],\"length_bars\":") + c.bars;
        if (c.transpose) clip += std::string(",\"transpose\":") + c.transpose;
        clip += "}";
        std::string text = kOneNode;
        const std::string empty = "\"piano_roll_clips\":[]";
        // The single clip is spliced into the known-good document in place of its empty clips
        // array.
        text.replace(text.find(empty), empty.size(), "\"piano_roll_clips\":[" + clip + "]");
        // stderr is captured and thrown away, so whatever the read prints does not clutter the
        // test output.
        testing::internal::CaptureStderr();
        const auto doc = deserializeGraphState(text);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(doc) << c.bars;
        ASSERT_EQ(doc->clips.size(), 1u);
        auto stores = std::make_unique<SequenceStores>();
        documentToStores(*doc, *stores);
        EXPECT_EQ(stores->clips[0].length_bars, c.want_bars) << c.bars;
        EXPECT_EQ(stores->clips[0].transpose, c.want_transpose) << c.bars;
    }
}

TEST(PatchFile, PathsSavedWithBackslashesReadWithSlashes) {
    EXPECT_EQ(portablePath("samples\\kick.wav"), "samples/kick.wav");
}

}  // namespace
}  // namespace vt
