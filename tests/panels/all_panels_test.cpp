// One check over the whole type table: every type's new node gets its panel,
// the panel shows each of the node's ports once with the node's kind, and its
// box is the type catalogue's.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/node_description.h"
#include "engine/test_support.h"
#include "nodes/common/node_description.h"
#include "nodes/common/plugin_registry.h"
#include "panels/node_gui.h"

namespace vt {
namespace {

// A plugin for the plugin node to host: an input and an output, a box of its own.
PluginDescriptor hostedPlugin() {
    PluginDescriptor d{};
    d.id = "test.all_panels";
    d.abi_version = PLUGIN_ABI_VERSION;
    d.box_width = 6;
    d.box_height = 4;
    d.state_size = 16;
    d.param_size = 16;
    d.port_count = 2;
    d.ports[0] = {0, PLUGIN_PORT_AUDIO, PLUGIN_SIDE_LEFT, 0, 1.0f, "In"};
    d.ports[1] = {1, PLUGIN_PORT_CONTROL, PLUGIN_SIDE_RIGHT, 0, 1.0f, "Out"};
    return d;
}

struct AllPanels : ::testing::Test {
    PluginDescriptor plugin = hostedPlugin();
    PluginRegistry saved;
    test::WiredGraph wg{256};

    void SetUp() override {
        saved = pluginRegistry();
        PluginRegistry& r = pluginRegistry();
        r.count = 1;
        r.entries[0] = {&plugin, nullptr, const_cast<char*>("test.all_panels"), 15, true};
    }
    void TearDown() override { pluginRegistry() = saved; }
};

// Boxes a panel sizes from its node, as a new node has them.
struct OwnBox {
    NodeType type;
    uint8_t width, height;
};
constexpr OwnBox kOwnBoxes[] = {
    {NodeType::Pack4, 5, 4},           // two channels
    {NodeType::Unpack4, 5, 4},         // never under four cells high
    {NodeType::PolyVoice, 7, 14},      // four voices
    {NodeType::PolyNoteMaker, 5, 14},  // four voices
    {NodeType::PluginNode, 6, 4},      // the hosted plugin's box
    {NodeType::TextNote, 8, 6},        // its saved size: a new note's
};

TEST_F(AllPanels, EveryTypeBuildsItsPanelWithItsNodesPortsAndBox) {
    size_t built = 0;
    for (size_t t = 0; t < kNodeTypeCount; ++t) {
        const auto type = static_cast<NodeType>(t);
        const std::string name(nodeTypeName(type));
        SCOPED_TRACE(name);
        ASSERT_NE(nodeTypeSpec(type), nullptr);
        const NodeId id = wg.add(type);
        ASSERT_NE(id, 0);
        Node& n = wg.node(id);
        auto gui = dispatchSetupGUI(n, 0, 0);
        ASSERT_TRUE(gui);
        ++built;

        const NodeTypeInfo info = getNodeTypeInfo(type);
        uint8_t width = info.width, height = info.height;
        for (const OwnBox& b : kOwnBoxes)
            if (b.type == type) width = b.width, height = b.height;
        // The container's box follows its subpatch's contents; its own panel
        // test checks it.
        if (type != NodeType::SubpatchContainer) {
            EXPECT_EQ(gui->width, width);
            EXPECT_EQ(gui->height, height);
        }

        // Each port of the node is on the panel once, with the node's kind. The
        // container has no ports of its own: its panel's stand for the nodes
        // inside its subpatch.
        if (type == NodeType::SubpatchContainer) continue;
        std::vector<int> inputs(n.inputs.size()), outputs(n.outputs.size());
        for (const GUIPort& p : gui->ports) {
            const std::span<Port> ports = p.is_output ? n.outputs : n.inputs;
            ASSERT_LT(p.index, ports.size()) << p.name;
            ++(p.is_output ? outputs : inputs)[p.index];
            EXPECT_EQ(p.kind, ports[p.index].kind) << p.name;
        }
        for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(inputs[i], 1) << "input " << i;
        for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], 1) << "output " << i;
    }
    EXPECT_EQ(built, 185u);
}

// Where a widget's value lies among a state's persistent fields: the kind of
// the field element it starts, "inside" when it points into the middle of
// one, nothing when it lies outside them all.
struct FieldHit {
    bool inside = false;
    std::optional<FieldKind> kind;
};
FieldHit fieldAt(std::span<const FieldDesc> fields, void* base, const void* p) {
    const auto* at = static_cast<const char*>(p);
    for (const FieldDesc& f : fields) {
        auto* start = static_cast<char*>(f.at(base));
        if (f.kind == FieldKind::Records) {
            for (size_t r = 0; r < f.count; ++r) {
                const FieldHit h = fieldAt({f.members, f.member_count}, start + r * f.stride, p);
                if (h.inside) return h;
            }
            continue;
        }
        const size_t element = fieldElementSize(f.kind);
        if (at < start || at >= start + element * f.count) continue;
        if ((at - start) % element != 0) return {true, std::nullopt};
        return {true, f.kind};
    }
    return {};
}

// Each widget's value tag is one its kind reads and writes, and where it
// points at a saved field, the tag is that field's type: a widget never edits
// a value as another type, whichever frame's hook last pointed it.
TEST_F(AllPanels, EveryWidgetEditsItsValueAsTheTypeItPointsAt) {
    for (size_t t = 0; t < kNodeTypeCount; ++t) {
        const auto type = static_cast<NodeType>(t);
        const NodeTypeSpec* spec = nodeTypeSpec(type);
        ASSERT_NE(spec, nullptr);
        Node& n = wg.node(wg.add(type));
        auto gui = dispatchSetupGUI(n, 0, 0);
        ASSERT_TRUE(gui) << nodeTypeName(type);
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1 && n.gui_ports) n.gui_ports(&*gui, &n);
            for (size_t i = 0; i < gui->widgets.size(); ++i) {
                const Widget& w = gui->widgets[i];
                const std::string where = std::string(nodeTypeName(type)) + " widget " + std::to_string(i);
                EXPECT_TRUE(widgetEditsTag(w.kind, w.value.tag)) << where;
                // A view reads a whole record (the state itself, a capture), which
                // may begin where a field does.
                const bool plain = w.value.tag <= ValueTag::BoolParam || w.value.tag == ValueTag::Text;
                const void* value = w.value.tag == ValueTag::Text ? w.value.text.buffer : w.value.ptr;
                if (!plain || !value || !n.state) continue;
                const FieldHit hit = fieldAt(spec->fields, n.state, value);
                if (!hit.inside) continue;
                ASSERT_TRUE(hit.kind) << where << " points into the middle of a field";
                if (w.value.tag == ValueTag::Text)
                    EXPECT_TRUE(*hit.kind == FieldKind::Text || *hit.kind == FieldKind::FixedText) << where;
                else
                    EXPECT_EQ(valueTagOf(*hit.kind), w.value.tag) << where;
            }
        }
    }
}

}  // namespace
}  // namespace vt
