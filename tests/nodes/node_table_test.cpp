// Every registered node type against its own description: the ports a node
// gets, where each modulated knob reads its input, and that the field list
// reaches every persistent field of the state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/test_support.h"
#include "nodes/common/node_description.h"
#include "nodes/node_table.h"

namespace vt {
namespace {

// Null slots in the table are types with no spec; only the non-null ones are returned.
std::vector<const NodeTypeSpec*> registeredTypes() {
    std::vector<const NodeTypeSpec*> v;
    for (const NodeTypeSpec* s : nodeTypeTable())
        if (s) v.push_back(s);
    return v;
}

// The plugin node takes its ports from the plugin it hosts, not from its
// description; its own tests cover it.
bool portsFromDescription(const NodeTypeSpec& s) { return s.type != NodeType::PluginNode; }

// A node's inputs are the declared input ports followed by one input per modulated knob, so this
// count is also the index of the first modulation input.
size_t declaredInputs(const NodeTypeSpec& s) {
    size_t n = 0;
    for (const PortDesc& p : s.ports) n += p.is_output ? 0 : 1;
    return n;
}

// The modulation link of the parameter a knob edits.
struct Link {
    bool present;
    uint8_t input;
};
// Only the three parameter kinds carry a modulation link; any other field kind answers no link, so
// a knob whose field has another kind cannot pass the has_mod_port check below.
Link linkOf(const FieldDesc& f, void* state) {
    switch (f.kind) {
        case FieldKind::ModParam: return {f.in<ModParam>(state)->has_mod_input, f.in<ModParam>(state)->mod_input};
        case FieldKind::IntModParam:
            return {f.in<IntModParam>(state)->has_mod_input, f.in<IntModParam>(state)->mod_input};
        case FieldKind::BoolParam: return {f.in<BoolParam>(state)->has_mod_input, f.in<BoolParam>(state)->mod_input};
        default: return {false, 0};
    }
}

TEST(NodeTypeTable, TheTableIsWhatTheEngineMakesNodesFrom) {
    // Every index is visited, unregistered ones included, so a null table slot must also give a
    // null from nodeTypeSpec.
    for (uint16_t i = 0; i < kNodeTypeCount; ++i) {
        const auto t = static_cast<NodeType>(i);
        const NodeTypeSpec* spec = nodeTypeTable()[i];
        EXPECT_EQ(nodeTypeSpec(t), spec) << nodeTypeName(t);
        if (spec) {
            EXPECT_EQ(spec->type, t) << nodeTypeName(t);
        }
    }
    // A type known to be registered must be found, so the loops below cannot pass on an empty
    // table.
    EXPECT_NE(nodeTypeSpec(NodeType::Subtract), nullptr);
}

TEST(NodeTypeTable, PortsFollowTheDescriptionAndEachKnobReadsItsOwnInput) {
    for (const NodeTypeSpec* spec : registeredTypes()) {
        if (!portsFromDescription(*spec)) continue;
        SCOPED_TRACE(nodeTypeName(spec->type));
        test::WiredGraph w;
        Node& n = w.node(w.add(spec->type));
        const NodeTypeInfo info = getNodeTypeInfo(spec->type);
        // The info must share the spec's own port array, not hold a separate list.
        ASSERT_EQ(info.ports.data(), spec->ports.data());

        size_t in = 0, out = 0;
        for (const PortDesc& p : info.ports) {
            // Inputs and outputs are counted apart in declaration order: ports [in A, out B, in C]
            // map to inputs[0], outputs[0], inputs[1].
            const Port& port = p.is_output ? n.outputs[out++] : n.inputs[in++];
            EXPECT_EQ(port.kind, p.kind) << p.name;
            EXPECT_EQ(port.declared_generic != 0, p.generic) << p.name;
            EXPECT_EQ(port.direction, p.is_output ? 1 : 0) << p.name;
            // Generic outputs are exempt; every typed output must own a pool buffer at or past
            // kFirstPoolIndex.
            if (p.is_output && p.kind != PortKind::Generic) {
                EXPECT_GE(port.buffer, kFirstPoolIndex) << p.name;
            }
        }
        // Inputs are not checked here because they also include the modulation inputs; their total
        // is checked after the knob loop.
        EXPECT_EQ(out, n.outputs.size());

        // The k-th modulated knob reads the k-th input after the declared ones.
        size_t mod_port = declaredInputs(*spec);
        // Example: with 2 declared inputs and knobs a (modulated), b (not), c (modulated), a reads
        // input 2, b has no link, c reads input 3, and the node must have exactly 4 inputs.
        for (const ParamDesc& k : spec->params) {
            const FieldDesc* f = spec->field(k.key);
            ASSERT_NE(f, nullptr) << "knob " << k.key << " names no field";
            const Link link = linkOf(*f, n.state);
            if (!k.has_mod_port) {
                EXPECT_FALSE(link.present) << k.key;
                continue;
            }
            ASSERT_LT(mod_port, n.inputs.size()) << k.key;
            EXPECT_EQ(n.inputs[mod_port].kind, k.mod_kind) << k.key;
            EXPECT_TRUE(link.present) << k.key;
            EXPECT_EQ(link.input, mod_port) << k.key;
            ++mod_port;
        }
        // After every modulated knob has claimed its input, no input may be left over.
        EXPECT_EQ(mod_port, n.inputs.size());
    }
}

// Puts a value other than the current one into one field.
void scramble(const FieldDesc& f, void* state) {
    // f.count elements are changed one by one; for Records, each element's members are changed
    // recursively at offset i * stride.
    void* at = f.at(state);
    for (size_t i = 0; i < f.count; ++i) {
        switch (f.kind) {
            case FieldKind::Records:
                for (const FieldDesc& m : std::span(f.members, f.member_count))
                    scramble(m, static_cast<std::byte*>(at) + i * f.stride);
                break;
            case FieldKind::Float: static_cast<float*>(at)[i] += 1.5f; break;
            case FieldKind::Bool: static_cast<bool*>(at)[i] = !static_cast<bool*>(at)[i]; break;
            case FieldKind::U8:
            case FieldKind::I8:
            case FieldKind::FixedText:
            // XOR with a nonzero mask changes every byte it touches.
            case FieldKind::Text: static_cast<uint8_t*>(at)[i] ^= 0x5A; break;
            case FieldKind::U16: static_cast<uint16_t*>(at)[i] += 1; break;
            case FieldKind::I32:
            case FieldKind::Enum: static_cast<int32_t*>(at)[i] += 1; break;
            case FieldKind::U64: static_cast<uint64_t*>(at)[i] += 1; break;
            case FieldKind::ModParam: static_cast<ModParam*>(at)[i].value += 1.5f; break;
            case FieldKind::IntModParam: static_cast<IntModParam*>(at)[i].value += 1; break;
            case FieldKind::BoolParam: static_cast<BoolParam*>(at)[i].value = !static_cast<BoolParam*>(at)[i].value; break;
        }
    }
    // A field whose length is kept elsewhere in the state has that length changed too.
    if (f.length_at) *static_cast<uint64_t*>(f.length_at(state)) += 1;
}

// A state record holding the type's defaults, in zeroed memory so that
// padding compares equal too.
struct StateBytes {
    const NodeTypeSpec& spec;
    // The extra state_align bytes leave room for std::align to find an aligned start, and the
    // trailing () zeroes every byte, padding included.
    std::unique_ptr<std::byte[]> raw{new std::byte[spec.state_size + spec.state_align]()};
    void* state;
    explicit StateBytes(const NodeTypeSpec& s) : spec(s) {
        void* p = raw.get();
        size_t space = spec.state_size + spec.state_align;
        // The buffer is state_size plus state_align bytes long, so an aligned start for state_size
        // bytes always fits inside it.
        state = std::align(spec.state_align, spec.state_size, p, space);
        spec.init_state(state);
    }
    // The byte comparison includes padding, which matches only because both records start from
    // zeroed memory.
    bool operator==(const StateBytes& o) const { return std::memcmp(state, o.state, spec.state_size) == 0; }
};

TEST(NodeTypeTable, FieldsCarryEveryPersistentValueOfTheDefaultStateAndBack) {
    for (const NodeTypeSpec* spec : registeredTypes()) {
        // Types with no init_state are skipped.
        if (!spec->init_state) continue;
        SCOPED_TRACE(nodeTypeName(spec->type));
        const StateBytes defaults(*spec);
        // Each field reaches its own member: changing it changes the record.
        for (const FieldDesc& f : spec->fields) {
            // Each field gets a fresh record, so a change to one field cannot hide a missed change
            // to another.
            StateBytes changed(*spec);
            scramble(f, changed.state);
            EXPECT_FALSE(changed == defaults) << f.key;
        }
        // other and back are scrambled the same way. Copying defaults into other, then other into
        // back, restores back to the defaults only if copyFieldValues moves every field, because
        // any field it skips stays scrambled in back.
        StateBytes other(*spec), back(*spec);
        for (const FieldDesc& f : spec->fields) {
            scramble(f, other.state);
            scramble(f, back.state);
        }
        copyFieldValues(*spec, defaults.state, other.state);
        copyFieldValues(*spec, other.state, back.state);
        EXPECT_TRUE(back == defaults);
    }
}

}  // namespace
}  // namespace vt
