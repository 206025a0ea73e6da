/*
 * Builds panels for a PluginNode from a PluginDescriptor made in this file. The fixture puts a
 * registry holding only that descriptor in place of the real one, adds the node to a WiredGraph,
 * and passes an allocator from its own arena to dispatchSetupGUI. The tests check widget kinds,
 * tags, labels, configs and value pointers into the node's state block. They also check port
 * numbering for each direction, the title drawn on the box, and failure when the allocator gives
 * nothing. TearDown frees the arena and restores the saved registry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/memory.h"
#include "engine/test_support.h"
#include "nodes/common/plugin_registry.h"
#include "nodes/control/plugin_node.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/render_test_support.h"

namespace vt {
namespace {

const PluginOption kModes[] = {{"Soft", 4}, {"Hard", 4}};

// A plugin with one widget of every kind and the ports input, output, input.
PluginDescriptor makeDescriptor() {
    PluginDescriptor d{};
    d.id = "test.panel";
    d.abi_version = PLUGIN_ABI_VERSION;
    // The built box is 6 by 5 cells: the fractions are dropped.
    d.box_width = 6.9f;
    d.box_height = 5.2f;
    d.state_size = 64;
    d.param_size = 32;
    d.port_count = 3;
    d.ports[0] = {0, PLUGIN_PORT_AUDIO, PLUGIN_SIDE_LEFT, 0, 1.0f, "In"};
    // A port without a name is shown as "?".
    d.ports[1] = {1, PLUGIN_PORT_NOTE, PLUGIN_SIDE_RIGHT, 0, 1.0f, nullptr};
    // The third port is the second input, so the panel numbers it 1.
    d.ports[2] = {0, PLUGIN_PORT_CONTROL, PLUGIN_SIDE_LEFT, 0, 2.0f, "Amount"};
    d.widget_count = 7;
    PluginWidgetDesc* w = d.widgets;
    // The ninth field is where the value lies in the state block (0 here); the tests expect
    // offsets 0, 4, 8, 12, 16, 0 and 20 for the seven widgets.
    w[0] = {PLUGIN_WIDGET_KNOB, {}, 1, 1, 2, 2, 0, "Gain", 0, {}};
    // The test below expects a max of 2, a skew of 2 and no snapping from these fields.
    w[0].u.knob = {0, 2, 0.5f, 2, 1};
    w[1] = {PLUGIN_WIDGET_INT_KNOB, {}, 3, 1, 2, 2, 0, nullptr, 4, {}};
    w[1].u.int_knob = {-8, 8, -3, 0};
    w[2] = {PLUGIN_WIDGET_TOGGLE, {}, 1, 3, 1, 1, 0, "On", 8, {}};
    w[2].u.toggle = {1};
    w[3] = {PLUGIN_WIDGET_DROPDOWN, {}, 2, 3, 3, 1, 0, "Mode", 12, {}};
    w[3].u.dropdown = {kModes, 2, {}, 1};
    w[4] = {PLUGIN_WIDGET_FADER, {}, 1, 4, 4, 1, 0, "Trim", 16, {}};
    // The test expects a default of 0.25 and a fader that is vertical and shows its label.
    w[4].u.fader = {-1, 1, 0.25f, 1, 1};
    w[5] = {PLUGIN_WIDGET_LABEL, {}, 0, 0, 6, 1, 0, "Hello", 0, {}};
    w[5].u.label = {7.0f};
    // No label and no union fields, so the built Led has label "?" and the colour the test checks
    // has a red value of 255.
    w[6] = {PLUGIN_WIDGET_LED, {}, 5, 4, 1, 1, 0, nullptr, 20, {}};
    return d;
}

struct PluginPanelTest : test::RenderFixture {
    PluginDescriptor descriptor = makeDescriptor();
    // The real registry, put back in TearDown.
    PluginRegistry saved;
    test::WiredGraph graph{64};
    Arena arena;  // the panels' own
    Node node;

    void SetUp() override {
        RenderFixture::SetUp();
        saved = pluginRegistry();
        PluginRegistry& r = pluginRegistry();
        r.count = 1;
        // The registry now holds only this test's descriptor.
        r.entries[0] = {&descriptor, nullptr, const_cast<char*>("test.panel"), 10, true};
        // The panels' arena draws from the process allocator and is destroyed in TearDown.
        initArena(arena, processAllocator());
        // The node is made after the registry is in place, and the defaults the create step writes
        // into its state block are read at the end of the first test.
        node = graph.node(graph.add(NodeType::PluginNode));
    }
    void TearDown() override {
        arena.destroy();
        pluginRegistry() = saved;
        RenderFixture::TearDown();
    }
    uint8_t* block() const { return node.stateAs<PluginNode::State>().state_block; }
};

TEST_F(PluginPanelTest, WidgetsComeFromTheDescriptorOverTheStateBlock) {
    Allocator a = arena.allocator();
    // dispatchSetupGUI takes an explicit allocator and the box position (3, 4).
    const auto gui = dispatchSetupGUI(a, node, 3, 4);
    ASSERT_TRUE(gui);
    EXPECT_EQ(gui->width, 6);
    EXPECT_EQ(gui->height, 5);
    EXPECT_TRUE(gui->bindings.empty());  // plain values: nothing for the inspector

    struct Expected {
        WidgetKind kind;
        ValueTag tag;
        size_t offset;
        const char* label;
    };
    const Expected expected[] = {
        {WidgetKind::Knob, ValueTag::Float, 0, "Gain"},   {WidgetKind::IntKnob, ValueTag::Int, 4, "?"},
        {WidgetKind::Toggle, ValueTag::Bool, 8, "On"},    {WidgetKind::Dropdown, ValueTag::Int, 12, "Mode"},
        {WidgetKind::Fader, ValueTag::Float, 16, "Trim"}, {WidgetKind::Label, ValueTag::Float, 0, "Hello"},
        {WidgetKind::Led, ValueTag::Bool, 20, "?"},
    };
    ASSERT_EQ(gui->widgets.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Widget& w = gui->widgets[i];
        EXPECT_EQ(w.kind, expected[i].kind) << i;
        EXPECT_EQ(w.config.kind, expected[i].kind) << i;
        EXPECT_EQ(w.value.tag, expected[i].tag) << i;
        // Each value points into the node's state block at its descriptor offset.
        EXPECT_EQ(w.value.ptr, block() + expected[i].offset) << i;
        EXPECT_STREQ(w.label, expected[i].label) << i;
    }
    const auto& ws = gui->widgets;
    // Places in cells up from the box's bottom-left corner, as on every panel.
    EXPECT_EQ(ws[0].rect.x, 1.0f);
    EXPECT_EQ(ws[0].rect.y, 1.0f);
    EXPECT_EQ(ws[4].rect.y, 4.0f);
    EXPECT_EQ(ws[5].rect.y, 0.0f);
    EXPECT_EQ(ws[0].rect.w, 2.0f);
    EXPECT_EQ(ws[0].config.knob.max, 2.0f);
    EXPECT_EQ(ws[0].config.knob.skew, 2.0f);
    EXPECT_FALSE(ws[0].config.knob.snap);
    EXPECT_EQ(ws[1].config.int_knob.min, -8);
    EXPECT_TRUE(ws[2].config.toggle.default_value);
    EXPECT_FALSE(ws[2].config.toggle.has_on_color);
    ASSERT_EQ(ws[3].config.dropdown.option_count, 2u);
    EXPECT_STREQ(ws[3].config.dropdown.options[1], "Hard");
    EXPECT_TRUE(ws[4].config.fader.show_label);
    EXPECT_TRUE(ws[4].config.fader.vertical);
    EXPECT_EQ(ws[4].config.fader.default_value, 0.25f);
    EXPECT_EQ(ws[5].config.label.size, 7);
    EXPECT_EQ(ws[6].config.led.color.r, 255);

    // The widgets edit the values the create step filled with their defaults.
    float trim;
    // memcpy reads the float from the byte block without alignment or aliasing problems.
    std::memcpy(&trim, block() + 16, 4);
    EXPECT_EQ(trim, 0.25f);
}

TEST_F(PluginPanelTest, PortsAreNumberedPerDirectionAndTakeTheNodesKinds) {
    Allocator a = arena.allocator();
    const auto gui = dispatchSetupGUI(a, node, 0, 0);
    ASSERT_TRUE(gui);
    ASSERT_EQ(gui->ports.size(), 3u);
    const GUIPort* p = gui->ports.data();
    EXPECT_STREQ(p[0].name, "In");
    EXPECT_FALSE(p[0].is_output);
    EXPECT_EQ(p[0].index, 0);
    // Each port's kind is taken from its descriptor entry: audio, note, control.
    EXPECT_EQ(p[0].kind, PortKind::Audio);
    EXPECT_STREQ(p[1].name, "?");
    EXPECT_TRUE(p[1].is_output);
    EXPECT_EQ(p[1].index, 0);
    EXPECT_EQ(p[1].side, PortSide::Right);
    EXPECT_EQ(p[1].kind, PortKind::Note);
    EXPECT_EQ(p[2].index, 1);
    EXPECT_EQ(p[2].position, 2.0f);
    EXPECT_EQ(p[2].kind, PortKind::Control);
    for (const GUIPort& port : gui->ports) {
        EXPECT_TRUE(port.visible);
        // No plugin port is hidden or tied to a widget.
        EXPECT_FALSE(port.linked_widget);
    }
}

// The box is titled with the plugin's own name, "Plugin" when it gives none.
TEST_F(PluginPanelTest, TheBoxIsTitledWithThePluginsName) {
    struct Case {
        const char* name;
        const char* title;
    };
    for (const Case c : {Case{"Test Panel", "Test Panel"}, Case{nullptr, "Plugin"}}) {
        descriptor.name = c.name;
        Allocator a = arena.allocator();
        auto gui = dispatchSetupGUI(a, node, 3, 4);
        ASSERT_TRUE(gui);
        // The built panel has no node id yet; drawing needs the node's own.
        gui->node_id = node.id;
        canvas_zoom = 1;
        PanelContext ctx;
        resetDrawList();
        drawNodePanel(ctx, *gui, node, canvas_zoom, false);
        ASSERT_FALSE(test::pushedTexts().empty());
        // The title is the first text drawn on the box.
        EXPECT_EQ(test::pushedTexts().front(), c.title);
    }
}

TEST_F(PluginPanelTest, AnArenaThatGivesNothingGivesNoPanel) {
    // An allocator that returns null for every request, so building the panel must fail.
    Allocator failing{nullptr, [](void*, size_t, size_t, bool) -> void* { return nullptr; }, nullptr};
    const auto gui = dispatchSetupGUI(failing, node, 0, 0);
    ASSERT_FALSE(gui);
    // The failure is reported as OutOfMemory rather than as a partial panel.
    EXPECT_EQ(gui.error(), Error::OutOfMemory);
}

}  // namespace
}  // namespace vt
