#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph.h"
#include "engine/node_description.h"
#include "engine/node_types.h"
#include "engine/test_support.h"
#include "nodes/common/params.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/render_test_support.h"

namespace vt {
namespace {

using test::colourIs;
using test::pushedOfKind;
using test::pushedTexts;

constexpr Rgba8 kAccent{254, 128, 25, 255};
constexpr Rgba8 kText{235, 219, 178, 255};

// One scripted frame: the pointer in cells and the left button.
struct Frame {
    float px, py;
    bool press = false, down = false, release = false, double_click = false;
};

// Node 1's box at the origin (8 x 8 cells) in a one-box map, and the input
// pass run frame by frame.
struct ButtonTest : test::RenderFixture {
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();
    std::map<NodeId, NodeGUI> panels;
    PanelContext ctx;
    std::vector<Widget> widgets;

    void SetUp() override {
        RenderFixture::SetUp();
        ui_input = {};
        input_snapshot = {};
        last_frame_time = 100.0;
        graph->node_slots[1].id = 1;
        graph->node_slots[1].node_type = NodeType::Gain;
        ctx.graph = graph.get();
        ctx.panels = &panels;
    }
    void TearDown() override {
        last_frame_time = 0;
        canvas_view_span = {};
        RenderFixture::TearDown();
    }
    void box() {
        NodeGUI g;
        g.node_id = 1;
        g.width = g.height = 8;
        g.widgets = widgets;
        panels[1] = g;
    }
    Widget& widget(size_t i) { return panels[1].widgets[i]; }
    void step(const Frame& f) {
        ui_input.mouse_world_x = f.px * 10;
        ui_input.mouse_world_y = f.py * 10;
        ui_input.click = f.press;
        ui_input.left_down = f.press || f.down;
        ui_input.left_released = f.release;
        ui_input.double_click = f.double_click;
        dispatchWidgetInput(ctx);
    }
    void draw(size_t i) {
        const Widget& w = widget(i);
        WidgetDrawTable[widgetTableIndex(w.kind)](w, absoluteRect(panels[1], w), 2);
    }
};

Widget make(WidgetKind kind, ValueTag tag, void* value, CellRect rect) {
    Widget w;
    w.kind = kind;
    w.config = defaultConfig(kind);
    w.value = {tag, value};
    w.rect = rect;
    return w;
}

constexpr const char* kOptions[] = {"Sine", "Saw", "Square"};

Widget dropdown(int32_t* value, CellRect rect = {1, 1, 4, 1}) {
    Widget w = make(WidgetKind::Dropdown, ValueTag::Int, value, rect);
    w.config.dropdown.options = kOptions;
    w.config.dropdown.option_count = 3;
    return w;
}

TEST_F(ButtonTest, SelectButtonClickInvertsAndDoubleClickResets) {
    BoolParam p = BoolParam::make(false);
    widgets = {make(WidgetKind::SelectButton, ValueTag::BoolParam, &p, {1, 1, 2, 1})};
    widgets[0].config.select_button.reset_value = true;
    box();
    step({2, 1.5f, true});
    EXPECT_TRUE(p.value);
    EXPECT_FALSE(ui_input.click);
    step({2, 1.5f, false, false, true});
    step({2, 1.5f, true, false, false, true});  // the second press of a double-click
    EXPECT_TRUE(p.value) << "reset, not inverted a second time";
    EXPECT_FALSE(ui_input.double_click);
    step({2, 1.5f, false, false, true});
    step({6, 6, true});  // elsewhere in the box
    EXPECT_TRUE(p.value);
    EXPECT_TRUE(ui_input.click);
}

TEST_F(ButtonTest, SelectButtonShowsTheSelectedOneInAccent) {
    struct Case {
        const char* what;
        uint64_t current;
        bool value;
        DrawKind kind;
        Rgba8 colour;
        float layer;
    };
    const Case cases[] = {
        {"selected and off", 3, false, DrawKind::FilledRoundRect, kAccent, 30},
        {"selected and on", 3, true, DrawKind::FilledRoundRect, kAccent, 30},
        {"on", 2, true, DrawKind::FilledRoundRect, kText, 30},
        {"off", 2, false, DrawKind::RoundRectOutline, kText, 50},
    };
    for (const Case& c : cases) {
        bool value = c.value;
        const uint64_t current = c.current;
        widgets = {make(WidgetKind::SelectButton, ValueTag::Bool, &value, {1, 1, 2, 2})};
        widgets[0].config.select_button.number = 3;
        widgets[0].config.select_button.current = &current;
        box();
        resetDrawList();
        draw(0);
        ASSERT_EQ(draw_list.count, 1u) << c.what;
        const DrawCommand& d = draw_list.commands[0];
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_TRUE(colourIs(d, c.colour)) << c.what;
        EXPECT_EQ(d.layer, c.layer) << c.what;
        EXPECT_EQ(d.round_rect.radius, 10.0f) << c.what << ": a quarter of the height";

        step({2, 2, true});
        EXPECT_EQ(value, !c.value) << c.what << ": a click still inverts";
        step({2, 2, false, false, true});
    }
}

TEST_F(ButtonTest, TriggerIsHeldUntilReleaseWhereverThePointerGoes) {
    BoolParam p = BoolParam::make(false);
    widgets = {make(WidgetKind::TriggerButton, ValueTag::BoolParam, &p, {1, 1, 2, 1})};
    box();
    step({2, 1.5f, true});
    EXPECT_TRUE(p.value);
    EXPECT_EQ(ctx.held_trigger, (WidgetRef{1, 0}));
    EXPECT_NEAR(widget(0).config.trigger_button.active_until, 100.175, 1e-6);
    step({40, 40, false, true});  // far outside the box, still held
    EXPECT_TRUE(p.value);
    step({40, 40, false, false, true});
    EXPECT_FALSE(p.value);
    EXPECT_FALSE(ctx.held_trigger);

    // Held while the view moves to another subpatch: back to 0, not stuck.
    step({2, 1.5f, true});
    ASSERT_TRUE(p.value);
    ctx.current_subpatch = 3;
    step({2, 1.5f, false, true});
    EXPECT_FALSE(p.value);
    EXPECT_FALSE(ctx.held_trigger);
}

// A one-frame press shows lit for the pulse after it although its bool is
// back to 0 from the release on.
TEST_F(ButtonTest, TriggerStaysLitForItsPulse) {
    bool value = false;
    widgets = {make(WidgetKind::TriggerButton, ValueTag::Bool, &value, {1, 1, 2, 1})};
    widgets[0].label = "Go";
    box();
    step({2, 1.5f, true});
    step({2, 1.5f, false, false, true});
    ASSERT_FALSE(value);
    for (const auto& [after, lit] : {std::pair{0.0, true}, {0.1, true}, {0.174, true}, {0.176, false}, {5.0, false}}) {
        last_frame_time = 100.0 + after;
        resetDrawList();
        draw(0);
        const auto bodies = pushedOfKind(DrawKind::FilledRoundRect);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_TRUE(colourIs(bodies[0], lit ? kAccent : kText)) << after;
        EXPECT_EQ(bodies[0].round_rect.radius, 6.0f);  // 0.3 of 10 units at zoom 2
        EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Go"}));
    }
    value = true;  // held: lit however long ago the press was
    resetDrawList();
    draw(0);
    EXPECT_TRUE(colourIs(pushedOfKind(DrawKind::FilledRoundRect)[0], kAccent));
}

TEST_F(ButtonTest, DropdownPicksTheRowUnderThePointer) {
    struct Case {
        float py;
        int32_t expected;
    };
    // Rect (1, 1, 4, 1): the open list covers y = -2 to 1, row 0 next to the box.
    for (const Case& c : {Case{0.5f, 0}, Case{-0.5f, 1}, Case{-1.5f, 2}, Case{-2, 2}}) {
        int32_t value = 1;
        widgets = {dropdown(&value)};
        box();
        step({3, 1.5f, true});
        ASSERT_TRUE(widget(0).config.dropdown.open);
        EXPECT_EQ(ctx.open_popup, &widget(0).config.dropdown.open);
        EXPECT_EQ(ctx.popup_widget, (WidgetRef{1, 0}));
        EXPECT_FALSE(ui_input.click);
        step({3, 1.5f, false, false, true});
        step({3, c.py, true});
        EXPECT_EQ(value, c.expected) << c.py;
        EXPECT_FALSE(widget(0).config.dropdown.open) << c.py;
        EXPECT_EQ(ctx.open_popup, nullptr) << c.py;
        EXPECT_FALSE(ui_input.click) << c.py;
        step({3, c.py, false, false, true});
    }
}

// A list with room for two of its three rows is cut, and a thin bar on its
// right edge says so; one with room for all has none.
TEST_F(ButtonTest, ACutDropdownListIsMarked) {
    const auto ui = [](float cells) { return (cells * 10 + canvas_pan_y) * canvas_zoom; };
    for (const bool cut : {false, true}) {
        // The box stands at 1 .. 2 cells; a cut view leaves 2 cells below it and 1 above.
        canvas_view_span = cut ? ListSpan{ui(-1), ui(3)} : ListSpan{};
        int32_t value = 0;
        resetPanelCaptures(ctx);
        widgets = {dropdown(&value)};
        box();
        step({3, 1.5f, true});
        step({3, 1.5f, false, false, true});
        ASSERT_TRUE(widget(0).config.dropdown.open) << cut;
        resetDrawList();
        draw(0);
        std::vector<DrawCommand> marks;
        for (const DrawCommand& c : pushedOfKind(DrawKind::FilledRect))
            if (c.rect.w <= 4 * canvas_zoom) marks.push_back(c);
        ASSERT_EQ(marks.size(), cut ? 1u : 0u) << cut;
        if (!cut) continue;
        // Inside the box's right edge, along the two rows shown.
        const float right = (10 * 5 + canvas_pan_x) * canvas_zoom;
        EXPECT_LE(marks[0].rect.x + marks[0].rect.w, right);
        EXPECT_GT(marks[0].rect.x, right - 6 * canvas_zoom);
        EXPECT_LT(marks[0].rect.h, 20 * canvas_zoom);
    }
}

TEST_F(ButtonTest, PressOnTheOpenDropdownClosesIt) {
    int32_t value = 2;
    widgets = {dropdown(&value)};
    box();
    step({3, 1.5f, true});
    step({3, 1.5f, false, false, true});
    step({3, 1.5f, true});
    EXPECT_FALSE(widget(0).config.dropdown.open);
    EXPECT_EQ(ctx.open_popup, nullptr);
    EXPECT_FALSE(ui_input.click);
    EXPECT_EQ(value, 2);
}

// The press outside an open list closes it and still reaches what lies under
// the pointer in the same frame.
TEST_F(ButtonTest, PressOutsideTheListClosesItAndGoesOn) {
    int32_t value = 1;
    bool button = false;
    widgets = {dropdown(&value), make(WidgetKind::SelectButton, ValueTag::Bool, &button, {6, 6, 1, 1})};
    box();
    step({3, 1.5f, true});
    step({3, 1.5f, false, false, true});
    step({6.5f, 6.5f, true});
    EXPECT_FALSE(widget(0).config.dropdown.open);
    EXPECT_EQ(ctx.open_popup, nullptr);
    EXPECT_TRUE(button);
    EXPECT_EQ(value, 1);
}

// Open lists get the press first: a knob that the list covers sees nothing,
// although it comes first in the box's widget list.
TEST_F(ButtonTest, PressOnAKnobUnderAnOpenListGoesToTheList) {
    int32_t value = 0;
    float level = 0.5f;
    widgets = {make(WidgetKind::Knob, ValueTag::Float, &level, {1, 0, 2, 2}), dropdown(&value, {1, 3, 4, 1})};
    box();
    step({3, 3.5f, true});
    step({3, 3.5f, false, false, true});
    ASSERT_TRUE(widget(1).config.dropdown.open);
    step({2, 1.5f, true});  // over the knob and row 1 of the list
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(ctx.active_widget) << "the knob started no drag";
    step({2, 4, false, true});
    EXPECT_EQ(level, 0.5f);
}

// With one list open a press on a second dropdown closes the first; the
// second opens in that frame only when its handler runs after the first's.
TEST_F(ButtonTest, OnlyOneListIsOpen) {
    struct Case {
        size_t open_first, press;
        bool second_opens;
    };
    for (const Case& c : {Case{0, 1, true}, Case{1, 0, false}}) {
        int32_t a = 0, b = 0;
        widgets = {dropdown(&a, {1, 6, 2, 1}), dropdown(&b, {4, 6, 2, 1})};
        box();
        ctx.open_popup = nullptr;
        const float x_of[] = {2, 5};
        step({x_of[c.open_first], 6.5f, true});
        step({x_of[c.open_first], 6.5f, false, false, true});
        step({x_of[c.press], 6.5f, true});
        EXPECT_FALSE(widget(c.open_first).config.dropdown.open);
        EXPECT_EQ(widget(c.press).config.dropdown.open, c.second_opens);
        EXPECT_EQ(ctx.open_popup, c.second_opens ? &widget(c.press).config.dropdown.open : nullptr);
        EXPECT_EQ(ui_input.click, !c.second_opens) << "a declined press stays available";
        step({x_of[c.press], 6.5f, false, false, true});
    }
}

TEST_F(ButtonTest, DropdownShowsTheChosenOptionOrNothing) {
    for (const auto& [value, text] :
         {std::pair{0, "Sine"}, {2, "Square"}, {3, ""}, {-1, ""}, {1000000, ""}}) {
        int32_t v = value;
        widgets = {dropdown(&v)};
        box();
        resetDrawList();
        draw(0);
        EXPECT_EQ(pushedTexts(), (std::vector<std::string>{text})) << value;
    }
}

TEST_F(ButtonTest, OpenDropdownDrawsItsListAboveEveryBox) {
    int32_t value = 1;
    widgets = {dropdown(&value)};
    widgets[0].label = "Wave";
    widgets[0].config.dropdown.open = true;
    box();
    canvas_pan_y = 50;  // the list reaches below the canvas origin
    draw(0);
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Wave", "Saw", "Sine", "Saw", "Square"}));
    const auto body = pushedOfKind(DrawKind::FilledRoundRect);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].layer, 170.0f);
    EXPECT_EQ(body[0].round_rect.h, 4 * 10 * 2.0f) << "box and three rows";
    EXPECT_EQ(pushedOfKind(DrawKind::RoundRectOutline)[0].layer, 190.0f);
    const auto separators = pushedOfKind(DrawKind::Line);
    EXPECT_EQ(separators.size(), 3u);
    for (const DrawCommand& t : pushedOfKind(DrawKind::Text)) EXPECT_EQ(t.layer, 170.0f);

    widget(0).config.dropdown.open = false;
    resetDrawList();
    draw(0);
    EXPECT_EQ(pushedOfKind(DrawKind::FilledRoundRect)[0].layer, 50.0f);
    EXPECT_EQ(pushedOfKind(DrawKind::RoundRectOutline)[0].layer, 70.0f);
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 0u);
}

// A dropdown over an integer parameter picks the parameter's value and leaves
// the rest of the record (its pool, its modulation buffer) as it was.
TEST_F(ButtonTest, DropdownOverAnIntegerParameterEditsItsValueOnly) {
    IntModParam p = IntModParam::make(0, 0, 2, 0);
    p.pool = reinterpret_cast<BufferPool*>(0x1234);
    p.mod_buffer = 7;
    const IntModParam before = p;
    widgets = {dropdown(nullptr)};
    widgets[0].value = {ValueTag::IntModParam, &p};
    box();
    step({3, 1.5f, true});
    step({3, 1.5f, false, false, true});
    step({3, -1.5f, true});
    EXPECT_EQ(p.value, 2);
    EXPECT_EQ(p.pool, before.pool);
    EXPECT_EQ(p.mod_buffer, before.mod_buffer);
    EXPECT_EQ(p.min, before.min);
    EXPECT_EQ(p.max, before.max);
    resetDrawList();
    draw(0);
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{"Square"}));
}

// A dropdown of two or more options in a type's panel as built for a new
// node: the node (kept in the caller's graph), the widget and the number it
// edits.
struct PanelDropdown {
    Node* node;
    const NodeTypeSpec* spec;
    Widget widget;
    int32_t* number;
    std::string where;
};
// Every such dropdown of every type (plugin nodes left out).
std::vector<PanelDropdown> panelDropdowns(test::WiredGraph& wg) {
    std::vector<PanelDropdown> out;
    for (size_t t = 0; t < kNodeTypeCount; ++t) {
        const auto type = static_cast<NodeType>(t);
        const NodeTypeSpec* spec = nodeTypeSpec(type);
        if (!spec || type == NodeType::PluginNode) continue;
        Node& n = wg.node(wg.add(type));
        auto gui = dispatchSetupGUI(n, 0, 0);
        if (!gui) {
            ADD_FAILURE() << nodeTypeName(type) << ": no panel";
            continue;
        }
        for (size_t i = 0; i < gui->widgets.size(); ++i) {
            const Widget& built = gui->widgets[i];
            if (built.kind != WidgetKind::Dropdown || built.config.dropdown.option_count < 2) continue;
            std::string where = std::string(nodeTypeName(type)) + " widget " + std::to_string(i);
            if (built.value.tag != ValueTag::Int && built.value.tag != ValueTag::IntModParam) {
                ADD_FAILURE() << where << ": not a number";
                continue;
            }
            int32_t* number =
                built.value.tag == ValueTag::Int ? built.value.as<int32_t>() : &built.value.as<IntModParam>()->value;
            out.push_back({&n, spec, built, number, std::move(where)});
        }
    }
    return out;
}

// Every dropdown of every type's panel, picked as a user picks it, changes
// the four bytes of the number it shows and nothing else of its node's state.
TEST_F(ButtonTest, EveryPanelDropdownWritesOnlyTheNumberItShows) {
    test::WiredGraph wg;
    size_t checked = 0;
    for (const PanelDropdown& d : panelDropdowns(wg)) {
        const Widget& built = d.widget;
        const std::string& where = d.where;
        int32_t* number = d.number;
        const NodeTypeSpec* spec = d.spec;
        const int32_t row = (*number + 1) % static_cast<int32_t>(built.config.dropdown.option_count);
        const auto* state = static_cast<const char*>(d.node->state);
        const std::string before(state, spec->state_size);

        widgets = {built};
        widgets[0].rect = {1, 1, 4, 1};
        box();
        step({3, 1.5f, true});
        step({3, 1.5f, false, false, true});
        step({3, 0.5f - static_cast<float>(row), true});
        step({3, 0.5f - static_cast<float>(row), false, false, true});
        EXPECT_EQ(*number, row) << where;
        const auto at = static_cast<size_t>(reinterpret_cast<const char*>(number) - state);
        for (size_t b = 0; b < spec->state_size; ++b)
            if (b < at || b >= at + sizeof(int32_t)) {
                ASSERT_EQ(state[b], before[b]) << where << ": byte " << b << " of the state changed";
            }
        ++checked;
    }
    EXPECT_GT(checked, 20u);
}

// The canvas as the editor leaves it at start-up: a 1600 x 1200 window at zoom
// 2, between the collapsed inspector (its top at 70) and the top bar.
constexpr ListSpan kCanvas{70, 1165};

// Where an open list's body (its box and rows) lies, in UI heights, after a draw.
struct Drawn {
    float bottom, top;
};
Drawn openListDrawn() {
    const float H = static_cast<float>(window_height);
    Drawn d{H, 0};
    for (const DrawCommand& c : test::pushed()) {
        if (c.kind == DrawKind::FilledRoundRect && c.layer == 170.0f) {
            d.bottom = std::min(d.bottom, H - (c.round_rect.y + c.round_rect.h));
            d.top = std::max(d.top, H - c.round_rect.y);
        }
    }
    return d;
}

// Every dropdown of every type's panel, its box standing on the canvas's
// bottom edge and then touching its top edge: the open list (box and rows
// drawn together) stays on the canvas, the wheel brings every option into
// view, and a press where the last option is drawn picks it.
TEST_F(ButtonTest, EveryPanelDropdownOpensOnTheCanvasAndItsLastOptionCanBePicked) {
    canvas_view_span = kCanvas;
    test::WiredGraph wg;
    size_t checked = 0;
    enum Edge { Bottom, Top };
    for (const PanelDropdown& d : panelDropdowns(wg)) {
        const Widget& built = d.widget;
        int32_t* number = d.number;
        const uint32_t count = built.config.dropdown.option_count;
        for (const Edge edge : {Bottom, Top}) {
            const std::string where = d.where + (edge == Bottom ? " on the bottom edge" : " at the top edge");
            const CellRect r = built.rect;
            // The pan that puts the box's lower (upper) edge on the canvas's.
            canvas_pan_y = edge == Bottom ? kCanvas.bottom / canvas_zoom - 10 * r.y
                                          : kCanvas.top / canvas_zoom - 10 * (r.y + r.h);
            *number = 0;
            widgets = {built};
            box();
            const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
            step({cx, cy, true});
            step({cx, cy, false, false, true});
            ASSERT_TRUE(widget(0).config.dropdown.open) << where;

            resetDrawList();
            draw(0);
            const Drawn opened = openListDrawn();
            EXPECT_GE(opened.bottom, kCanvas.bottom - 0.01f) << where;
            EXPECT_LE(opened.top, kCanvas.top + 0.01f) << where;

            // Wheel towards the user, more notches than there are options.
            ui_input.scroll = static_cast<float>(count);
            step({cx, cy});
            EXPECT_EQ(ui_input.scroll, 0.0f) << where << ": the list takes the wheel";
            resetDrawList();
            draw(0);
            const Drawn scrolled = openListDrawn();
            EXPECT_GE(scrolled.bottom, kCanvas.bottom - 0.01f) << where;
            EXPECT_LE(scrolled.top, kCanvas.top + 0.01f) << where;
            const std::string last = widget(0).config.dropdown.options[count - 1];
            std::optional<DrawCommand> text;
            for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text))
                if (test::textOf(c) == last) text = c;
            ASSERT_TRUE(text) << where << ": \"" << last << "\" is not drawn";
            // The middle of its line, in cells.
            const float px = (text->text.x + 2) / canvas_zoom / 10;
            const float py =
                ((static_cast<float>(window_height) - text->text.y - 0.5f * static_cast<float>(text->text.size)) /
                     canvas_zoom -
                 canvas_pan_y) /
                10;
            step({px, py, true});
            step({px, py, false, false, true});
            EXPECT_EQ(*number, static_cast<int32_t>(count - 1)) << where;
            EXPECT_FALSE(widget(0).config.dropdown.open) << where;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40u);
}

}  // namespace
}  // namespace vt
