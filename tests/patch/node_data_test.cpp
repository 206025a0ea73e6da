/*
 * Tests NodeData, a node type together with its payload record. Text in the form {"TypeName":
 * {payload}} is read with parseNodeData and written with writeNodeData. The data is put into a
 * live Node with applyNodeData and taken from one with snapshotNodeData. Most payloads are read
 * generically through each type's NodeTypeSpec and its FieldDesc list, while some types supply
 * their own read_payload hook. The tests loop over every registered type and every enumeration
 * field and check that text reads back and is written again unchanged. They also check typed field
 * errors, the clamping of counts and lengths, and that only values, never ranges or defaults,
 * reach a node. ApplyFixture supplies the graph that holds the nodes being loaded.
 */
#include "patch/node_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/test_support.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/simulations.h"
#include "nodes/common/frame.h"
#include "nodes/control/players.h"
#include "nodes/control/plugin_node.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/utility.h"

namespace vt {
namespace {

// Gives the exact text a save would write for d.
std::string written(const NodeData& d) {
    JsonWriter w;
    writeNodeData(w, d);
    return w.out;
}

// The outer value must be an object with exactly one key, which must be a case-sensitive type
// name; an unknown name gives UnknownField. The payload must be an object. Unknown payload keys
// are passed over, which is why the Add and Empty cases read. Errors from the value readers come
// through unchanged. Arrays of the wrong length or element kind, a label given as an array, and a
// plugin_id given as a number all give UnexpectedToken.
TEST(ParseNodeData, OuterObjectAndPayloadRules) {
    struct Case {
        const char* json;
        Error error;  // None: it reads
    } cases[] = {
        {"{}", Error::UnexpectedToken},
        {"[]", Error::UnexpectedToken},
        {"\"Gain\"", Error::UnexpectedToken},
        {"{\"Add\":{},\"Add\":{}}", Error::UnexpectedToken},
        {"{\"Gain\":{},\"Panner\":{}}", Error::UnexpectedToken},
        {"{\"gain\":{}}", Error::UnknownField},
        {"{\"MonoToStereo\":{}}", Error::UnknownField},
        {"{\"Add\":[]}", Error::UnexpectedToken},
        {"{\"Add\":null}", Error::UnexpectedToken},
        {"{\"Add\":{\"x\":[1,{\"y\":2}],\"z\":null}}", Error::None},
        {"{\"Empty\":{\"level\":1}}", Error::None},
        {"{\"Gain\":{\"level\":\"abc\"}}", Error::InvalidCharacter},
        {"{\"Gain\":{\"level\":null}}", Error::UnexpectedToken},
        {"{\"AudioOutput\":{\"channel\":2.5}}", Error::InvalidNumber},
        {"{\"AudioOutput\":{\"channel\":1e10}}", Error::Overflow},
        {"{\"AudioOutput\":{\"channel\":true}}", Error::UnexpectedToken},
        {"{\"AudioOutput\":{\"channel\":1,\"channel\":2}}", Error::DuplicateField},
        {"{\"Mixer\":{\"volumes\":[1,1,1,1,1,1,1]}}", Error::UnexpectedToken},
        {"{\"Mixer\":{\"volumes\":\"1\"}}", Error::UnexpectedToken},
        {"{\"Mixer\":{\"mutes\":[1,0,0,0,0,0,0,0]}}", Error::UnexpectedToken},
        {"{\"SubpatchButton\":{\"label\":\"abc\"}}", Error::LengthMismatch},
        {"{\"SubpatchButton\":{\"label\":[1,2,3]}}", Error::UnexpectedToken},
        {"{\"PluginNode\":{\"plugin_id\":3}}", Error::UnexpectedToken},
        {"{\"PluginNode\":{\"plugin_index\":70000}}", Error::Overflow},
    };
    for (const Case& c : cases) {
        auto d = parseNodeData(std::string_view(c.json));
        // Error::None marks text that must read; a case that reads when it should fail prints
        // "data".
        if (c.error == Error::None) EXPECT_TRUE(d.has_value()) << c.json;
        else EXPECT_EQ(d.error(), c.error) << c.json << " gave " << (d ? "data" : errorName(d.error()));
    }
}

// The quoted, decimal and plain forms all give channel 3. A missing field keeps its default and is
// still written, so {} saves as channel 0. A default NodeData saves as Empty with an empty
// payload.
TEST(ParseNodeData, AudioOutputChannelForms) {
    for (const char* json : {"{\"AudioOutput\":{\"channel\":\"3\"}}", "{\"AudioOutput\":{\"channel\":3.0}}",
                             "{\"AudioOutput\":{\"channel\":3}}"}) {
        auto d = parseNodeData(std::string_view(json));
        ASSERT_TRUE(d.has_value()) << json;
        EXPECT_EQ(static_cast<AudioOutput::State*>(d->record.get())->choices.channel, 3) << json;
    }
    auto d = parseNodeData(std::string_view("{\"AudioInput\":{}}"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(written(*d), "{\"AudioInput\":{\"channel\":0}}");
    EXPECT_EQ(written(NodeData{}), "{\"Empty\":{}}");
}

// parseNodeType follows the readEnum rules: an exact name or a plain index below the type count,
// never an empty name.
TEST(ParseNodeType, IdentifierOrNumber) {
    struct Case {
        const char* json;
        Result<NodeType> want;
    } cases[] = {
        {"\"Gain\"", NodeType::Gain},
        {"3", NodeType::Gain},
        {"\"3\"", NodeType::Gain},
        {"\"gain\"", std::unexpected(Error::InvalidEnumTag)},
        {"\"3.0\"", std::unexpected(Error::InvalidEnumTag)},
        {"\"-0\"", std::unexpected(Error::InvalidEnumTag)},
        {"185", std::unexpected(Error::InvalidEnumTag)},
        {"\"\"", std::unexpected(Error::InvalidEnumTag)},
        {"true", std::unexpected(Error::UnexpectedToken)},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNodeType(parseJson(c.json).value()), c.want) << c.json;
}

// Types without a spec are gaps in the numbering and are skipped. For every other type, a default
// record must read back and be written again as the same text.
TEST(NodeData, EveryRegisteredTypeWritesAndReadsBackTheSameText) {
    for (uint16_t t = 0; t < kNodeTypeCount; ++t) {
        const NodeTypeSpec* spec = nodeTypeSpec(static_cast<NodeType>(t));
        if (!spec) continue;
        NodeData d{static_cast<NodeType>(t), makePayloadRecord(*spec)};
        const std::string text = written(d);
        auto back = parseNodeData(std::string_view(text));
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(written(*back), text);
    }
}

// Calls f(spec, field) for every enumeration field of every registered type.
template <class F>
void forEachEnumField(F&& f) {
    // Types with their own read_payload hook are left out, since their fields may not be read
    // through FieldDesc.
    for (uint16_t t = 0; t < kNodeTypeCount; ++t) {
        const NodeTypeSpec* spec = nodeTypeSpec(static_cast<NodeType>(t));
        if (!spec || spec->hooks.payload.read_payload) continue;
        for (const FieldDesc& d : spec->fields)
            if (d.kind == FieldKind::Enum) f(*spec, d);
    }
}

// Whatever an enumeration field holds, its node is saved in a form that
// reads back, and saving again gives the same text.
TEST(NodeData, EveryEnumerationValueSavesInAFormThatReadsBack) {
    // Every value from -2 to 255 is tried on every enumeration field. Values inside names read
    // back as themselves, and all others read back as d.outside_entry. Text saved a second time
    // must not change. The count check at the end catches a sweep that finds no fields at all.
    size_t fields = 0;
    forEachEnumField([&](const NodeTypeSpec& spec, const FieldDesc& d) {
        ++fields;
        NodeData data{spec.type, makePayloadRecord(spec)};
        int32_t& field = *d.in<int32_t>(data.record.get());
        for (int32_t v = -2; v <= 255; ++v) {
            field = v;
            const std::string text = written(data);
            auto back = parseNodeData(std::string_view(text));
            ASSERT_TRUE(back.has_value()) << text << ": " << errorName(back.error());
            ASSERT_EQ(written(*back), text);
            const bool named = v >= 0 && static_cast<size_t>(v) < d.names.size();
            ASSERT_EQ(*d.in<int32_t>(back->record.get()), named ? v : d.outside_entry) << text;
        }
    });
    EXPECT_GE(fields, 15u);

    // A value with no name is saved under the name of outside_entry. For example, gate_mode 5 and
    // -1 both save as "Retrig", while 0 saves as "Legato".
    struct Case {
        NodeType type;
        const char* key;
        int32_t value;
        const char* name;
    } cases[] = {
        {NodeType::TonalChord, "harmony_mode", 12, "Major"},
        {NodeType::Counterpoint, "voicing", 9, "OneUp"},
        {NodeType::MonoVoice, "gate_mode", 5, "Retrig"},
        {NodeType::MonoVoice, "gate_mode", -1, "Retrig"},
        {NodeType::MonoVoice, "gate_mode", 0, "Legato"},
        {NodeType::Sampler, "loop_mode", 3, "PingPong"},
    };
    for (const Case& c : cases) {
        const NodeTypeSpec& spec = *nodeTypeSpec(c.type);
        NodeData data{c.type, makePayloadRecord(spec)};
        *spec.field(c.key)->in<int32_t>(data.record.get()) = c.value;
        EXPECT_NE(written(data).find("\"" + std::string(c.key) + "\":\"" + c.name + "\""), std::string::npos)
            << written(data);
    }
}

// current_x and current_y must both be present. A bad pitches array is reported instead of the
// missing current_x.
TEST(ParseNodeData, AMatrixSequencerWithoutItsPositionFails) {
    struct Case {
        const char* json;
        Error error;  // None: it reads
    } cases[] = {
        {"{\"MatrixSequencer\":{}}", Error::MissingField},
        {"{\"MatrixSequencer\":{\"current_x\":0}}", Error::MissingField},
        {"{\"MatrixSequencer\":{\"current_y\":0}}", Error::MissingField},
        {"{\"MatrixSequencer\":{\"current_y\":0,\"pitches\":[]}}", Error::UnexpectedToken},
        {"{\"MatrixSequencer\":{\"current_x\":0,\"current_y\":0}}", Error::None},
    };
    for (const Case& c : cases) {
        auto d = parseNodeData(std::string_view(c.json));
        if (c.error == Error::None) EXPECT_TRUE(d.has_value()) << c.json;
        else EXPECT_EQ(d.error(), c.error) << c.json << " gave " << (d ? "data" : errorName(d.error()));
    }
}

// walker_count is first read as a byte, so anything outside 0 to 255 gives Overflow. Only after
// that is it held to 1 to 8, which turns 0 into 1 and 9 into 8.
TEST(ParseNodeData, MarkovWalkerCountIsHeldToOneToEight) {
    struct Case {
        const char* count;
        Result<uint8_t> want;
    } cases[] = {
        {"0", 1}, {"1", 1}, {"5", 5}, {"8", 8}, {"9", 8}, {"200", 8}, {"255", 8},
        {"300", std::unexpected(Error::Overflow)}, {"-1", std::unexpected(Error::Overflow)},
    };
    for (const Case& c : cases) {
        auto d = parseNodeData("{\"MarkovChain\":{\"walker_count\":" + std::string(c.count) + "}}");
        const Result<uint8_t> got =
            d ? Result<uint8_t>(static_cast<MarkovChain::State*>(d->record.get())->walker_count)
              : std::unexpected(d.error());
        EXPECT_EQ(got, c.want) << c.count;
    }
}

// Every pad object is read and checked; the first 16 reach the node.
TEST(ParseNodeData, DrumRackPadsBeyondSixteenAreCheckedThenDropped) {
    // Builds n pad objects in which pad i has volume i, except the pad at index bad, which gets a
    // pitch that is not a number.
    auto pads = [](size_t n, size_t bad = SIZE_MAX) {
        std::string json = "{\"DrumRack\":{\"pads\":[";
        for (size_t i = 0; i < n; ++i) {
            if (i) json += ',';
            json += i == bad ? "{\"pitch\":\"abc\"}" : "{\"volume\":" + std::to_string(i) + "}";
        }
        return json + "]}}";
    };
    auto twenty = parseNodeData(pads(20));
    ASSERT_TRUE(twenty.has_value());
    const auto& s = *static_cast<const DrumRack::State*>(twenty->record.get());
    // Only the first DrumRack::kPads pads are stored, each still holding its own index as volume.
    for (size_t i = 0; i < DrumRack::kPads; ++i) EXPECT_EQ(s.pads[i].volume, float(i));
    // A bad pad fails the whole read even when it lies beyond the ones kept. A pad that is not an
    // object gives UnexpectedToken.
    EXPECT_EQ(parseNodeData(pads(20, 19)).error(), Error::InvalidCharacter);
    EXPECT_EQ(parseNodeData(pads(17, 16)).error(), Error::InvalidCharacter);
    EXPECT_EQ(parseNodeData(pads(3, 1)).error(), Error::InvalidCharacter);
    EXPECT_EQ(parseNodeData(std::string_view("{\"DrumRack\":{\"pads\":[{},{},3]}}")).error(),
              Error::UnexpectedToken);
}

struct ApplyFixture : ::testing::Test {
    test::WiredGraph wg;
};

// The min, max, default and modulation input come from the node's own definition and stay as they
// are; only value is set.
TEST_F(ApplyFixture, OnlyTheParameterValueReachesTheNode) {
    auto d = parseNodeData(std::string_view("{\"Gain\":{\"level\":0.5}}"));
    ASSERT_TRUE(d.has_value());
    Node& n = wg.node(wg.add(NodeType::Gain));
    ASSERT_TRUE(applyNodeData(n, *d));
    const ModParam& level = n.stateAs<Gain::State>().level;
    EXPECT_EQ(level.value, 0.5f);
    EXPECT_EQ(level.min, 0.0f);
    EXPECT_EQ(level.max, 1.5f);
    EXPECT_EQ(level.default_value, 1.0f);
    EXPECT_TRUE(level.has_mod_input);
}

// NaN, both infinities, and 1e39, which is too large for a float, all leave the level at Gain's
// default of 1.0.
TEST_F(ApplyFixture, NonFiniteValuesFallBackToTheDefault) {
    for (const char* json : {"{\"Gain\":{\"level\":\"nan\"}}", "{\"Gain\":{\"level\":\"inf\"}}",
                             "{\"Gain\":{\"level\":\"-inf\"}}", "{\"Gain\":{\"level\":1e39}}"}) {
        auto d = parseNodeData(std::string_view(json));
        ASSERT_TRUE(d.has_value()) << json;
        Node& n = wg.node(wg.add(NodeType::Gain));
        applyNodeData(n, *d);
        EXPECT_EQ(n.stateAs<Gain::State>().level.value, 1.0f) << json;
    }
}

// applyNodeData returns false for data of another type, and the node keeps its defaults.
TEST_F(ApplyFixture, DataOfAnotherTypeLeavesTheDefaults) {
    auto d = parseNodeData(std::string_view("{\"Panner\":{\"pan\":0.1}}"));
    Node& n = wg.node(wg.add(NodeType::Gain));
    EXPECT_FALSE(applyNodeData(n, *d));
    EXPECT_EQ(n.stateAs<Gain::State>().level.value, 1.0f);
}

// A stored label_len larger than the label buffer is cut to the buffer size. A 300-byte note is
// cut to 256 bytes.
TEST_F(ApplyFixture, TextLengthsAreHeldToTheirBuffers) {
    auto d = parseNodeData(std::string_view("{\"SubpatchButton\":{\"label_len\":200}}"));
    ASSERT_TRUE(d.has_value());
    Node& n = wg.node(wg.add(NodeType::SubpatchButton));
    applyNodeData(n, *d);
    EXPECT_EQ(n.stateAs<SubpatchButton::State>().label_len, sizeof(SubpatchButton::State::label));

    const std::string long_text(300, 'x');
    auto t = parseNodeData("{\"TextNote\":{\"text\":\"" + long_text + "\"}}");
    ASSERT_TRUE(t.has_value());
    Node& note = wg.node(wg.add(NodeType::TextNote));
    applyNodeData(note, *t);
    EXPECT_EQ(note.stateAs<TextNote::State>().text_len, 256u);
}

// A note holds up to 256 bytes with a zero byte after them; a full one comes
// back whole.
TEST_F(ApplyFixture, AFullTextNoteSurvivesASaveAndALoad) {
    Node& note = wg.node(wg.add(NodeType::TextNote));
    auto& s = note.stateAs<TextNote::State>();
    const std::string text(256, 'n');
    std::memcpy(s.text, text.data(), text.size());
    s.text_len = text.size();
    auto back = parseNodeData(std::string_view(written(snapshotNodeData(note))));
    ASSERT_TRUE(back.has_value());
    Node& loaded = wg.node(wg.add(NodeType::TextNote));
    applyNodeData(loaded, *back);
    const auto& l = loaded.stateAs<TextNote::State>();
    EXPECT_EQ(std::string(l.text, l.text_len), text);
    EXPECT_EQ(l.text[256], 0);
}

// A Chaotic LFO loaded with an attractor starts it afresh from the
// attractor's own point, but with the A and B it was saved with: only a new
// choice of attractor sets them to that attractor's constants.
TEST_F(ApplyFixture, AChaoticLfoKeepsTheAAndBItWasSavedWith) {
    using LorenzLFO::State;
    // Copies one block of the node's first control output.
    const auto xOut = [](const Node& n) {
        const float* x = controlOut(n, 0);
        return std::vector<float>(x, x + block_size);
    };
    // Saves a node to text, reads the text into a new node, and runs that node for one block.
    const auto load = [&](const Node& saved) -> Node& {
        auto data = parseNodeData(std::string_view(written(snapshotNodeData(saved))));
        EXPECT_TRUE(data.has_value());
        Node& n = wg.node(wg.add(NodeType::LorenzLFO));
        if (data) applyNodeData(n, *data);
        n.process(&n);
        return n;
    };
    // Index 0 is skipped because its constants are the State defaults, as the last checks show, so
    // choosing it would not tell the two cases apart.
    for (int32_t a = 1; a < static_cast<int32_t>(std::size(LorenzLFO::kAttractorNames)); ++a) {
        SCOPED_TRACE(LorenzLFO::kAttractorNames[a]);
        // Chosen on a new node, whose first block takes the constants.
        Node& chosen = wg.node(wg.add(NodeType::LorenzLFO));
        auto& c = chosen.stateAs<State>();
        c.attractor = a;
        chosen.process(&chosen);
        EXPECT_EQ(xOut(load(chosen)), xOut(chosen));

        // A and B are moved away from the attractor's constants, and a save and load must keep the
        // new values.
        c.param_a.value = 0.5f * c.param_a.value + 0.01f;
        c.param_b.value = 0.25f * c.param_b.value + 0.01f;
        Node& turned = load(chosen);
        auto& t = turned.stateAs<State>();
        EXPECT_EQ(t.param_a.value, c.param_a.value);
        EXPECT_EQ(t.param_b.value, c.param_b.value);

        // Only a new choice of attractor, taken up on the next block, sets A and B to that
        // attractor's constants.
        t.attractor = 0;
        turned.process(&turned);
        EXPECT_EQ(t.param_a.value, State{}.param_a.value);
        EXPECT_EQ(t.param_b.value, State{}.param_b.value);
    }
}

// Each pair of hex digits becomes one byte, in either case. A pair with an invalid digit gives 0,
// so "0gff" gives 00 ff. An odd length gives no bytes at all.
TEST(PluginPayload, HexParameterBytes) {
    struct Case {
        const char* param_data;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aff", {0x0a, 0xff}}, {"0AFF", {0x0a, 0xff}}, {"0gff", {0x00, 0xff}}, {"abc", {}}, {"a", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto d = parseNodeData("{\"PluginNode\":{\"plugin_id\":\"p\",\"param_data\":\"" + std::string(c.param_data) +
                               "\"}}");
        ASSERT_TRUE(d.has_value());
        const auto& s = *static_cast<const PluginNode::State*>(d->record.get());
        ASSERT_EQ(s.loaded_param_len, c.bytes.size()) << c.param_data;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), s.param_data));
    }
    // 514 digits would be 257 bytes, and that gives no bytes at all. 512 digits fill the 256-byte
    // buffer, and a plugin_id is cut to 128 bytes.
    auto big = parseNodeData("{\"PluginNode\":{\"param_data\":\"" + std::string(514, 'a') + "\"}}");
    EXPECT_EQ(static_cast<const PluginNode::State*>(big->record.get())->loaded_param_len, 0);
    auto full = parseNodeData("{\"PluginNode\":{\"param_data\":\"" + std::string(512, 'a') + "\"}}");
    EXPECT_EQ(static_cast<const PluginNode::State*>(full->record.get())->loaded_param_len, 256);
    auto id = parseNodeData("{\"PluginNode\":{\"plugin_id\":\"" + std::string(200, 'i') + "\"}}");
    EXPECT_EQ(static_cast<const PluginNode::State*>(id->record.get())->plugin_id_len, 128);
}

// snapshotPayload copies the parameter bytes into the record. The saved text gives plugin_id,
// plugin_index, then the bytes as lowercase hex.
TEST(PluginPayload, WrittenFromTheSnapshotsParameterBytes) {
    PluginNode::State live{};
    uint8_t block[3] = {0x00, 0x0a, 0xff};
    live.params = block;
    live.param_size = 3;
    std::memcpy(live.plugin_id, "my.plugin", 9);
    live.plugin_id_len = 9;
    live.plugin_index = 2;
    NodeData d{NodeType::PluginNode, makePayloadRecord(PluginNode::spec)};
    PluginNode::snapshotPayload(&live, d.record.get());
    block[0] = 0x77;  // a later change in the live block does not reach the snapshot
    EXPECT_EQ(written(d), "{\"PluginNode\":{\"plugin_id\":\"my.plugin\",\"plugin_index\":2,\"param_data\":\"000aff\"}}");
    live.param_size = 0;
    PluginNode::snapshotPayload(&live, d.record.get());
    auto read = parseNodeData(std::string_view(written(d)));
    ASSERT_TRUE(read.has_value());
    // A record the reader made refers to no parameter block: no "param_data".
    EXPECT_EQ(written(*read), "{\"PluginNode\":{\"plugin_id\":\"my.plugin\",\"plugin_index\":2}}");
}

}  // namespace
}  // namespace vt
