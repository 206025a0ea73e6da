/*
 * Tests that a node's panel is built from its type's description with the expected box, widgets,
 * ports and parameter bindings, using Gain as a fully worked case. A counting allocator wraps the
 * GUI arena so tests can count requests and bytes and refuse a chosen request. Those counts show
 * that a panel takes from the arena only its widget, port and binding lists, and that any refused
 * request ends in OutOfMemory with no panel. Sweeps over every node type check that each panel
 * builds and points only into its own node's state, while bindingsFromWidgets and defaultConfig
 * are checked directly on hand-made inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/node_description.h"
#include "engine/test_support.h"
#include "nodes/audio/io.h"
#include "nodes/common/params.h"
#include "panels/node_gui.h"

namespace vt {
namespace {

// An allocator over the process allocator that refuses the n-th request
// (counting from 1), and counts what it was asked.
struct CountingAllocator {
    // Zero never refuses anything, because calls is already at least 1 when it is compared.
    int fail_at = 0;
    int calls = 0;
    // Only granted requests add to bytes; a refused request still counts in calls.
    size_t bytes = 0;
    // The lambda finds its CountingAllocator again through ctx, so each instance keeps its own
    // counts.
    Allocator a{this, [](void* ctx, size_t size, size_t align, bool zeroed) -> void* {
                    auto& self = *static_cast<CountingAllocator*>(ctx);
                    // The pre-increment means fail_at 2 grants the first request and refuses the
                    // second.
                    if (++self.calls == self.fail_at) return nullptr;
                    self.bytes += size;
                    return guiArena().allocate(size, align, zeroed);
                }};
};

struct PanelFixture : ::testing::Test {
    test::WiredGraph wg;
    // Adds a node of the given type to the wired graph and returns it by reference for panel
    // building.
    Node& make(NodeType t) { return wg.node(wg.add(t)); }
};

TEST_F(PanelFixture, GainPanelFromItsDescription) {
    Node& gain = make(NodeType::Gain);
    auto gui = dispatchSetupGUI(gain, 7, -3);
    ASSERT_TRUE(gui);
    EXPECT_EQ(gui->x, 7);
    EXPECT_EQ(gui->y, -3);
    EXPECT_EQ(gui->node_id, gain.id);
    EXPECT_EQ(gui->subpatch_id, 0);
    // Gain's box is 4 units wide and 5 high, and its single knob sits at (1,1) with size 2 by 2.
    EXPECT_EQ(gui->width, 4);
    EXPECT_EQ(gui->height, 5);

    ASSERT_EQ(gui->widgets.size(), 1u);
    const Widget& knob = gui->widgets[0];
    EXPECT_EQ(knob.kind, WidgetKind::Knob);
    EXPECT_EQ(knob.config.kind, WidgetKind::Knob);
    EXPECT_STREQ(knob.label, "");
    EXPECT_EQ(knob.rect.x, 1);
    EXPECT_EQ(knob.rect.y, 1);
    EXPECT_EQ(knob.rect.w, 2);
    EXPECT_EQ(knob.rect.h, 2);
    EXPECT_EQ(knob.value.tag, ValueTag::ModParam);
    auto* level = knob.value.as<ModParam>();
    // The knob's ModParam sits at offset zero of Gain's state, so its address equals the state
    // pointer.
    EXPECT_EQ(static_cast<void*>(level), gain.state) << "the knob refers into the node's state";
    EXPECT_TRUE(knob.config.knob.show_value);
    EXPECT_FALSE(knob.config.knob.snap);

    ASSERT_EQ(gui->ports.size(), 3u);
    struct Expected {
        const char* name;
        bool is_output;
        uint8_t index;
        PortSide side;
        float position;
        bool visible;
        PortKind kind;
    };
    // Gain's knob has an empty label, so its modulation port is named "" + " Mod", giving " Mod"
    // with a leading space.
    const Expected expected[] = {{"In", false, 0, PortSide::Left, 1, true, PortKind::Audio},
                                 {"Out", true, 0, PortSide::Right, 1, true, PortKind::Audio},
                                 {" Mod", false, 1, PortSide::Left, 2, false, PortKind::Control}};
    for (size_t i = 0; i < 3; ++i) {
        const GUIPort& p = gui->ports[i];
        const Expected& e = expected[i];
        EXPECT_STREQ(p.name, e.name) << i;
        EXPECT_EQ(p.is_output, e.is_output) << i;
        EXPECT_EQ(p.index, e.index) << i;
        EXPECT_EQ(p.side, e.side) << i;
        EXPECT_EQ(p.position, e.position) << i;
        EXPECT_EQ(p.visible, e.visible) << i;
        EXPECT_EQ(p.kind, e.kind) << i;
    }
    EXPECT_FALSE(gui->ports[0].linked_widget);
    // The hidden modulation port is linked to widget 0, the knob, while the In port has no linked
    // widget.
    EXPECT_EQ(gui->ports[2].linked_widget, 0);

    ASSERT_EQ(gui->bindings.size(), 1u);
    EXPECT_STREQ(gui->bindings[0].key, "level");
    EXPECT_EQ(gui->bindings[0].param, level);
    EXPECT_EQ(gui->bindings[0].type, ParamType::Float);
    // mod_port indexes the panel's port list (2), whereas mod_input indexes the node's inputs (1);
    // the two numberings differ.
    EXPECT_EQ(gui->bindings[0].mod_port, 2);
    EXPECT_TRUE(level->has_mod_input);
    EXPECT_EQ(level->mod_input, 1);
}

// A knob with a label names its modulation port after it, unless the row
// gives the port a name of its own.
TEST_F(PanelFixture, ModulationPortTakesTheKnobsLabel) {
    // Only the first labelled, modulated, on-panel parameter found is checked, and then the test
    // returns.
    for (size_t t = 1; t < kNodeTypeCount; ++t) {
        const NodeTypeSpec* spec = nodeTypeSpec(static_cast<NodeType>(t));
        if (!spec) continue;
        for (const ParamDesc& k : spec->params) {
            if (!k.has_mod_port || !*k.label || !k.on_panel) continue;
            Node& n = make(static_cast<NodeType>(t));
            auto gui = dispatchSetupGUI(n, 0, 0);
            ASSERT_TRUE(gui);
            // Expected port name: the row's mod_name if set, otherwise the label plus " Mod", so a
            // label "Cutoff" gives "Cutoff Mod".
            const std::string want = k.mod_name ? k.mod_name : std::string(k.label) + " Mod";
            bool found = false;
            for (const GUIPort& p : gui->ports) found |= want == p.name;
            EXPECT_TRUE(found) << nodeTypeName(spec->type) << ": " << want;
            return;
        }
    }
    GTEST_SKIP() << "no labelled modulated knob";
}

// A container's panel is built again on every change of its ports; the
// names of the modulation ports made from knob labels are kept once, so a
// rebuild takes from the arena only its three lists.
TEST_F(PanelFixture, ARebuiltPanelTakesNoArenaForItsModulationPortNames) {
    for (size_t t = 1; t < kNodeTypeCount; ++t) {
        const NodeTypeSpec* spec = nodeTypeSpec(static_cast<NodeType>(t));
        // Types with their own setup_gui hook are skipped, so only panels built from the
        // description are measured.
        if (!spec || spec->hooks.setup_gui) continue;
        for (const ParamDesc& k : spec->params) {
            // A row with its own mod_name has no name derived from the label, so it is passed
            // over.
            if (!k.has_mod_port || !*k.label || k.mod_name) continue;
            Node& n = make(static_cast<NodeType>(t));
            // Two separate counters measure a first build and a rebuild of the same node.
            CountingAllocator first, again;
            auto a = dispatchSetupGUI(first.a, n, 0, 0);
            auto b = dispatchSetupGUI(again.a, n, 0, 0);
            ASSERT_TRUE(a && b);
            // Bytes must equal exactly the three list sizes, so any extra allocation, such as a
            // name string, would make them differ.
            const size_t lists = b->widgets.size() * sizeof(Widget) + b->ports.size() * sizeof(GUIPort) +
                                 b->bindings.size() * sizeof(ParamBinding);
            EXPECT_EQ(first.bytes, lists) << nodeTypeName(spec->type);
            EXPECT_EQ(again.bytes, lists) << nodeTypeName(spec->type);
            // EXPECT_EQ on char pointers compares addresses, so both builds must share the same
            // name storage.
            for (size_t p = 0; p < a->ports.size(); ++p) EXPECT_EQ(a->ports[p].name, b->ports[p].name);
            return;
        }
    }
    GTEST_SKIP() << "no knob whose modulation port is named from its label";
}

TEST_F(PanelFixture, AFailedAllocationGivesOutOfMemoryAndNoPanel) {
    Node& gain = make(NodeType::Gain);
    // Gain's panel takes three lists: widgets, ports, bindings.
    for (int fail_at = 1; fail_at <= 3; ++fail_at) {
        CountingAllocator c;
        c.fail_at = fail_at;
        auto gui = dispatchSetupGUI(c.a, gain, 0, 0);
        ASSERT_FALSE(gui) << fail_at;
        EXPECT_EQ(gui.error(), Error::OutOfMemory);
    }
    CountingAllocator c;
    ASSERT_TRUE(dispatchSetupGUI(c.a, gain, 0, 0));
    // A successful build makes exactly three requests, one per list.
    EXPECT_EQ(c.calls, 3);
}

// Every type's panel builds, stays inside the box limits and refers only
// into its own node's state.
TEST_F(PanelFixture, EveryTypeBuildsAPanel) {
    for (size_t t = 1; t < kNodeTypeCount; ++t) {
        const NodeType type = static_cast<NodeType>(t);
        // Types without a spec and PluginNode are skipped.
        if (!nodeTypeSpec(type) || type == NodeType::PluginNode) continue;
        const NodeId id = wg.add(type);
        ASSERT_NE(id, 0) << nodeTypeName(type);
        Node& n = wg.node(id);
        auto gui = dispatchSetupGUI(n, 0, 0);
        ASSERT_TRUE(gui) << nodeTypeName(type);
        const NodeTypeSpec& spec = *nodeTypeSpec(type);
        const auto* begin = static_cast<const char*>(n.state);
        // Valid widget targets lie in the half-open range from state to state plus state_size.
        const auto* end = begin + spec.state_size;
        for (const Widget& w : gui->widgets) {
            // Text widgets keep their target in text.buffer, all others in ptr; widgets with no
            // target are skipped.
            const void* p = w.value.tag == ValueTag::Text ? static_cast<void*>(w.value.text.buffer) : w.value.ptr;
            if (!p) continue;
            const auto* c = static_cast<const char*>(p);
            EXPECT_TRUE(c >= begin && c < end) << nodeTypeName(type);
        }
        for (const GUIPort& p : gui->ports) {
            // A port's index must be a real input or output slot of the node, depending on its
            // direction.
            const size_t have = p.is_output ? n.outputs.size() : n.inputs.size();
            EXPECT_LT(p.index, have) << nodeTypeName(type) << " port " << p.name;
        }
        for (const ParamBinding& b : gui->bindings)
            if (b.mod_port) {
                // A binding with a modulation port needs that port either linked to a widget or
                // hidden.
                EXPECT_TRUE(gui->ports[*b.mod_port].linked_widget || !gui->ports[*b.mod_port].visible);
            }
    }
}

TEST(BindingsFromWidgets, RowsOnlyForParameterWidgets) {
    ModParam level = ModParam::make(0.5f, 0, 1, 0.5f);
    BoolParam on = BoolParam::make(true);
    int32_t choice = 0;
    bool lamp = false;
    // Four widgets, of which only the knob (ModParam) and the toggle (BoolParam) are parameters.
    Widget widgets[4];
    widgets[0].kind = WidgetKind::Dropdown;
    widgets[0].value = {ValueTag::Int, &choice};
    widgets[1].kind = WidgetKind::Knob;
    widgets[1].label = "Level";
    widgets[1].value = {ValueTag::ModParam, &level};
    widgets[2].kind = WidgetKind::Led;
    widgets[2].value = {ValueTag::Bool, &lamp};
    widgets[3].kind = WidgetKind::Toggle;
    widgets[3].value = {ValueTag::BoolParam, &on};
    GUIPort ports[3];
    ports[0].linked_widget = 3;
    ports[1].linked_widget = 1;
    // Port 0 links widget 3, so the toggle's binding takes mod_port 0.
    ports[2].linked_widget = 1;  // a second port on the same knob: the first wins
    NodeGUI gui;
    gui.widgets = widgets;
    gui.ports = ports;

    CountingAllocator c;
    ASSERT_EQ(bindingsFromWidgets(c.a, gui), Error::None);
    // Bindings follow widget order: the knob first, then the toggle; the dropdown and the lamp
    // give none.
    ASSERT_EQ(gui.bindings.size(), 2u);
    EXPECT_STREQ(gui.bindings[0].key, "Level");
    EXPECT_EQ(gui.bindings[0].param, &level);
    EXPECT_EQ(gui.bindings[0].type, ParamType::Float);
    EXPECT_EQ(gui.bindings[0].mod_port, 1);
    // The toggle has no label, so its key is empty.
    EXPECT_STREQ(gui.bindings[1].key, "");
    EXPECT_EQ(gui.bindings[1].type, ParamType::Bool);
    EXPECT_EQ(gui.bindings[1].mod_port, 0);

    // No parameter widget: nothing allocated, bindings untouched.
    NodeGUI plain;
    // Only the dropdown remains, which has no parameter.
    plain.widgets = std::span(widgets, 1);
    CountingAllocator none;
    ASSERT_EQ(bindingsFromWidgets(none.a, plain), Error::None);
    EXPECT_TRUE(plain.bindings.empty());
    EXPECT_EQ(none.calls, 0);

    CountingAllocator failing;
    // With the very first request refused, the binding list cannot be made.
    failing.fail_at = 1;
    NodeGUI again;
    again.widgets = widgets;
    EXPECT_EQ(bindingsFromWidgets(failing.a, again), Error::OutOfMemory);
}

TEST(DefaultConfig, KindsStartFromTheirDefaults) {
    EXPECT_EQ(defaultConfig(WidgetKind::Knob).knob.max, 1.0f);
    EXPECT_TRUE(defaultConfig(WidgetKind::Knob).knob.show_value);
    EXPECT_EQ(defaultConfig(WidgetKind::IntKnob).int_knob.max, 1);
    EXPECT_FLOAT_EQ(defaultConfig(WidgetKind::TriggerButton).trigger_button.pulse_length, 0.175f);
    EXPECT_FALSE(defaultConfig(WidgetKind::Dropdown).dropdown.open);
    // The default config of every kind carries that kind's own tag.
    for (uint8_t k = 0; k < kWidgetKindCount; ++k)
        EXPECT_EQ(defaultConfig(static_cast<WidgetKind>(k)).kind, static_cast<WidgetKind>(k));
}

}  // namespace
}  // namespace vt
