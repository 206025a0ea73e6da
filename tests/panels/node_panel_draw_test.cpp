/*
 * Tests node panel drawing on a render fixture that records pushed draw commands and texts. Before
 * each test the fixture clears input, zoom and pan, and points the panel context at the wired
 * graph and its map of panels. place builds a node's panel and stores it under the node's id, and
 * draw clears the draw list before drawing, so recorded output reflects only that call. The cases
 * cover title line breaking and its cache, body, frame and port layers and colours, container
 * titles taken from the subpatch_name service, and port tooltips.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/test_support.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/glyph_cache.h"
#include "render/render_test_support.h"

namespace vt {
namespace {

struct NodePanelDraw : test::RenderFixture {
    test::WiredGraph wg;
    std::map<NodeId, NodeGUI> panels;
    PanelContext ctx;

    void SetUp() override {
        RenderFixture::SetUp();
        // Clearing the input keeps the mouse from a prior test from raising a tooltip.
        ui_input = {};
        canvas_zoom = 1;
        canvas_pan_x = canvas_pan_y = 0;
        ctx.graph = &wg.g();
        ctx.panels = &panels;
    }
    NodeGUI& place(NodeType t, int32_t x, int32_t y) {
        const NodeId id = wg.add(t);
        // The panel is stored by node id in the map the context reads, and a reference into the
        // map is returned.
        panels[id] = *dispatchSetupGUI(wg.node(id), x, y);
        return panels[id];
    }
    void draw(NodeGUI& gui, bool selected = false) {
        // Without this reset, pushedTexts would still hold commands from earlier draws.
        resetDrawList();
        drawNodePanel(ctx, gui, wg.node(gui.node_id), canvas_zoom, selected);
    }
    std::vector<std::string> lines(NodeGUI& gui, const std::string& text) {
        const TitleLines& t = titleLines(gui, text.c_str(), text.size());
        std::vector<std::string> out;
        // Each line is rebuilt from its start and length in the original text.
        for (uint8_t k = 0; k < t.count; ++k) out.push_back(text.substr(t.start[k], t.len[k]));
        return out;
    }
};

TEST_F(NodePanelDraw, TitlesBreakIntoLinesThatFitTheBox) {
    NodeGUI gui;
    gui.width = 4;  // lines up to 32 units at size 8
    const float max_w = 32;
    // Widths are measured at text size 8, the size the 32-unit limit assumes.
    auto width = [](const std::string& s) { return measureText(s.c_str(), s.size(), 8).width; };

    // Words are kept whole where they fit and no line starts or ends with a space.
    for (const std::string& line : lines(gui, "  ab cd ef gh ij kl  ")) {
        EXPECT_LE(width(line), max_w) << line;
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
    }
    // One word wider than the box breaks inside the word, keeping every byte.
    const std::string word = "Wwwwwwwwwwwwwwwwwwwwwwww";
    ASSERT_GT(width(word), max_w);
    const auto parts = lines(gui, word);
    ASSERT_GT(parts.size(), 1u);
    std::string joined;
    for (const std::string& p : parts) {
        joined += p;
        // A one-byte piece may exceed the width, since it cannot be split any further.
        EXPECT_TRUE(width(p) <= max_w || p.size() == 1) << p;
    }
    EXPECT_EQ(joined, word);
    // A newline always breaks, even when both halves would fit.
    EXPECT_EQ(lines(gui, "a\nb"), (std::vector<std::string>{"a", "b"}));
    // A text of spaces only is one line holding it all; at most 16 lines.
    EXPECT_EQ(lines(gui, "   "), (std::vector<std::string>{"   "}));
    std::string many;
    for (int i = 0; i < 20; ++i) many += "x\n";
    // Twenty newline-ended lines are capped at 16.
    EXPECT_EQ(lines(gui, many).size(), 16u);
}

TEST_F(NodePanelDraw, TitleLinesAreMeasuredOnceAndRedoneWhenTheBoxChanges) {
    NodeGUI gui;
    gui.width = 4;
    const std::string text = "Lowpass Filter";
    const TitleLines& a = titleLines(gui, text.c_str(), text.size());
    const uint8_t count = a.count;
    // The -1 marks the cached entry; a fresh measurement would give a positive width.
    gui.title.width[0] = -1;  // a cached result is returned as it is
    EXPECT_EQ(titleLines(gui, text.c_str(), text.size()).width[0], -1);
    // The same bytes at the same place but changed: made again.
    gui.width = 10;
    EXPECT_EQ(lines(gui, text), (std::vector<std::string>{"Lowpass Filter"}));
    std::string edited = text;
    // Index 7 is the space between "Lowpass" and "Filter", so the edited text has the same length
    // but different bytes.
    edited[7] = '\n';
    EXPECT_EQ(lines(gui, edited), (std::vector<std::string>{"Lowpass", "Filter"}));
    gui.width = 20;
    const TitleLines& b = titleLines(gui, text.c_str(), text.size());
    EXPECT_EQ(b.count, 1);
    EXPECT_GE(count, 1);
    EXPECT_GT(b.width[0], 0);
}

TEST_F(NodePanelDraw, BoxBodyFrameAndPorts) {
    NodeGUI& gain = place(NodeType::Gain, 10, 10);
    draw(gain);
    // Title, body and frame; the hidden modulation port draws nothing.
    EXPECT_EQ(test::pushedTexts().front(), "Gain");
    const auto bodies = test::pushedOfKind(DrawKind::FilledRoundRect);
    ASSERT_FALSE(bodies.empty());
    // Bodies go on layer 30 and ports on layer 50, so ports draw above the body.
    EXPECT_EQ(bodies[0].layer, 30.0f);
    EXPECT_TRUE(test::colourIs(bodies[0], panel_colors::kDark));
    const auto frames = test::pushedOfKind(DrawKind::RoundRectOutline);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(test::colourIs(frames[0], panel_colors::kText));
    // One input ring (dark disc + outline) and one output disc, on the port layer.
    auto onPortLayer = [](DrawKind k) {
        size_t n = 0;
        for (const DrawCommand& c : test::pushedOfKind(k)) n += c.layer == 50.0f;
        return n;
    };
    EXPECT_EQ(onPortLayer(DrawKind::CircleOutline), 1u);
    // The input ring is a dark filled disc plus an outline, and the output is one filled disc,
    // giving 2 discs and 1 outline; the hidden port adds none.
    EXPECT_EQ(onPortLayer(DrawKind::FilledCircle), 2u);

    draw(gain, true);
    // A selected box draws its frame in the accent colour instead of the text colour.
    EXPECT_TRUE(test::colourIs(test::pushedOfKind(DrawKind::RoundRectOutline)[0], panel_colors::kAccent));

    NodeGUI& portal = place(NodeType::PortalIn, 30, 10);
    draw(portal);
    for (const std::string& t : test::pushedTexts()) EXPECT_NE(t, "Portal In") << "a portal shows no title";
}

// A container's title names the subpatch it stands for, whatever level its
// own box sits on.
TEST_F(NodePanelDraw, AContainerIsTitledWithItsSubpatchsName) {
    // The service names only subpatches 3 and 5; an empty name falls back to the type's display
    // name.
    ctx.services.subpatch_name = [](void*, uint16_t id) -> std::string_view {
        return id == 3 ? "Drums" : id == 5 ? "Bass" : "";
    };
    NodeGUI& top = place(NodeType::SubpatchContainer, 10, 10);
    auto& s = wg.node(top.node_id).stateAs<SubpatchContainer::State>();
    struct Case {
        uint16_t stands_for;
        uint16_t box_level;
        std::string_view title;
    } cases[] = {
        {3, 0, "Drums"},
        {3, 5, "Drums"},
        {4, 0, nodeDisplayName(NodeType::SubpatchContainer)},  // a subpatch without a name
        {0, 3, nodeDisplayName(NodeType::SubpatchContainer)},
    };
    for (const Case& c : cases) {
        s.subpatch_id = c.stands_for;
        top.subpatch_id = c.box_level;
        draw(top);
        ASSERT_FALSE(test::pushedTexts().empty());
        EXPECT_EQ(test::pushedTexts().front(), c.title) << c.stands_for << " on " << c.box_level;
    }
}

TEST_F(NodePanelDraw, PortTooltipWithinFiveUnits) {
    NodeGUI& gain = place(NodeType::Gain, 10, 10);
    const PortCentre in = portCentre(gain, gain.ports[0]);
    // At zoom 1 with no pan, grid x 10 lands at world 100; the In port's position 1 adds 10 more,
    // plus a fixed 15.
    EXPECT_EQ(in.x, 100);
    EXPECT_EQ(in.y, 100 + 10 * 1 + 15);
    struct Case {
        float distance;
        bool shown;
    };
    // The tooltip shows at exactly 5 units away but not at 5.01, so the limit is inclusive.
    for (const Case c : {Case{5.0f, true}, Case{5.01f, false}}) {
        ui_input.mouse_world_x = in.x + c.distance;
        ui_input.mouse_world_y = in.y;
        draw(gain);
        const auto texts = test::pushedTexts();
        const bool shown = std::find(texts.begin(), texts.end(), "In") != texts.end();
        EXPECT_EQ(shown, c.shown) << c.distance;
        if (shown) {
            // The tooltip ends with the port's kind after its name.
            EXPECT_EQ(texts.back(), "Audio");
        }
    }
}

TEST_F(NodePanelDraw, GenericPortTooltipNamesWhatItAcceptsAndWhatItResolvedTo) {
    NodeGUI& scope = place(NodeType::Scope, 10, 10);
    const GUIPort& signal = scope.ports[0];
    ASSERT_EQ(signal.kind, PortKind::Generic);
    const PortCentre c = portCentre(scope, signal);
    ui_input.mouse_world_x = c.x;
    ui_input.mouse_world_y = c.y;
    draw(scope);
    // An unresolved generic port lists every kind it accepts.
    EXPECT_EQ(test::pushedTexts().back(), "Accepts: Audio, Control, Gate, Integer, Note");

    // Once its kind is set, the same port reports what it resolved to.
    scope.ports[0].kind = PortKind::Gate;
    draw(scope);
    EXPECT_EQ(test::pushedTexts().back(), "Generic (resolved to Gate)");
}

TEST_F(NodePanelDraw, EmptyPortNamesReadInAndOut) {
    NodeGUI& gain = place(NodeType::Gain, 10, 10);
    // An output port with an empty name is shown as "Out".
    gain.ports[1].name = "";
    const PortCentre c = portCentre(gain, gain.ports[1]);
    ui_input.mouse_world_x = c.x;
    ui_input.mouse_world_y = c.y;
    draw(gain);
    const auto texts = test::pushedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Out"), texts.end());
}

}  // namespace
}  // namespace vt
