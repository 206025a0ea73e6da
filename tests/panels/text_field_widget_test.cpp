#include <cstring>
#include <string>

#include "nodes/control/utility.h"
#include "panels/one_box_fixture.h"
#include "panels/panel_draw.h"
#include "patch/node_data.h"

namespace vt {
namespace {

using test::pushed;
using test::pushedOfKind;
using test::pushedTexts;

struct TextFieldWidgetTest : test::OneBoxFixture {
    char buf[256] = {};
    uint64_t len = 0;

    // A field at (1, 1, w, h) over buf with the given capacity.
    uint8_t field(uint32_t capacity, float w = 6, float h = 1) {
        return add(WidgetKind::TextField, {1, 1, w, h}, test::textValue(buf, &len, capacity));
    }
    void setText(const std::string& s) {
        std::memcpy(buf, s.data(), s.size());
        buf[s.size()] = 0;
        len = s.size();
    }
    std::string text() const { return {buf, len}; }
    // A press inside the field at (1, 1, ...), then the release.
    void focus() {
        step(1.5f, 1.5f, {.press = true});
        step(1.5f, 1.5f);
    }
    void typeFrame(const std::string& s, std::vector<int> keys = {}) {
        type(s);
        step(30, 30, {.keys = std::move(keys)});
    }
};

TEST_F(TextFieldWidgetTest, TypingInsertsAtTheCaret) {
    const uint8_t i = field(32);
    box();
    focus();
    EXPECT_EQ(ctx.focused_field, (WidgetRef{1, i}));
    typeFrame("ab");
    typeFrame("", {kKeyLeft});
    typeFrame("c");
    EXPECT_EQ(text(), "acb");
    EXPECT_EQ(widget(i).config.text_field.caret, 2u);
    EXPECT_EQ(buf[3], 0);
    // Only printable ASCII enters; a 0 ends the frame's reading and what
    // follows waits for the next frame.
    typeFrame(std::string("\t\x7f") + "d" + std::string(1, '\0') + "e");
    EXPECT_EQ(text(), "acdb");
    typeFrame("");
    EXPECT_EQ(text(), "acdeb");
}

// A held BackSpace acts on its press and on each repeat the window delivers,
// as the desktop's key repeat times them; frames with the key down add
// nothing of their own.
TEST_F(TextFieldWidgetTest, HeldBackspaceActsOnItsPressAndEachRepeat) {
    field(256);
    box();
    setText(std::string(200, 'x'));
    focus();
    ui_input.frame_dt = 1.0f / 64;
    std::string acted;
    for (int f = 0; f < 96; ++f) {
        const uint64_t before = len;
        // Repeats in frames 40 and 60, two in frame 80.
        const int repeats = f == 40 || f == 60 ? 1 : f == 80 ? 2 : 0;
        step(30, 30, {.keys = {kKeyBackspace}, .repeats = std::vector<int>(repeats, kKeyBackspace)});
        if (len != before) acted += std::to_string(f) + ":" + std::to_string(before - len) + " ";
    }
    EXPECT_EQ(acted, "0:1 40:1 60:1 80:2 ");

    // Released and pressed again: one more.
    step(30, 30);
    const uint64_t before = len;
    for (int f = 0; f < 40; ++f) step(30, 30, {.keys = {kKeyBackspace}});
    EXPECT_EQ(len, before - 1);
}

TEST_F(TextFieldWidgetTest, AFullFieldTakesNoMoreAndEnterLeavesIt) {
    const uint8_t i = field(32);
    box();
    setText(std::string(31, 'p'));
    focus();
    typeFrame("z");
    EXPECT_EQ(len, 31u);
    typeFrame("", {kKeyBackspace});
    typeFrame("", {kKeyEnter});
    EXPECT_EQ(len, 30u);
    EXPECT_EQ(buf[30], 0);
    EXPECT_FALSE(widget(i).config.text_field.focused);
    EXPECT_FALSE(ctx.focused_field);
}

// In a note, Enter starts a new line while there is room for one; in a full
// note it leaves the field as it does on one line.
TEST_F(TextFieldWidgetTest, EnterInAFullMultiLineFieldLeavesIt) {
    const uint8_t i = field(32, 8, 5);
    widgets[i].config.text_field.multiline = true;
    box();
    setText(std::string(30, 'p'));
    focus();
    typeFrame("", {kKeyEnter});
    EXPECT_EQ(text(), std::string(30, 'p') + "\n");
    EXPECT_TRUE(widget(i).config.text_field.focused);
    typeFrame("");  // Enter goes up
    typeFrame("", {kKeyEnter});
    EXPECT_EQ(len, 31u);
    EXPECT_FALSE(widget(i).config.text_field.focused);
    EXPECT_FALSE(ctx.focused_field);
}

// A note's field takes a 256th byte and no more, and the full note comes
// back whole from a save and a load.
TEST_F(TextFieldWidgetTest, AFullTextNoteSurvivesItsFieldASaveAndALoad) {
    NodeData data{NodeType::TextNote, makePayloadRecord(TextNote::spec)};
    auto& note = *static_cast<TextNote::State*>(data.record.get());
    const PanelWidgetDesc& desc = TextNote::panel[0];
    add(WidgetKind::TextField, {1, 1, 8, 5}, test::textValue(note.text, &note.text_len, desc.capacity));
    box();
    std::memset(note.text, 'n', 255);
    note.text_len = 255;
    focus();
    typeFrame("yz");
    ASSERT_EQ(note.text_len, 256u);
    EXPECT_EQ(note.text[255], 'y');
    EXPECT_EQ(note.text[256], 0);

    JsonWriter w;
    writeNodeData(w, data);
    auto back = parseNodeData(std::string_view(w.out));
    ASSERT_TRUE(back.has_value());
    const auto& loaded = *static_cast<const TextNote::State*>(back->record.get());
    EXPECT_EQ(std::string(loaded.text, loaded.text_len), std::string(note.text, 256));
}

TEST_F(TextFieldWidgetTest, EditingKeys) {
    struct Case {
        int key;
        std::string after;
        uint64_t caret;
    };
    // From "hello" with the caret after "he".
    const Case cases[] = {
        {kKeyBackspace, "hllo", 1}, {kKeyDelete, "helo", 2}, {kKeyLeft, "hello", 1},
        {kKeyRight, "hello", 3},    {kKeyHome, "hello", 0},  {kKeyEnd, "hello", 5},
    };
    const uint8_t i = field(32);
    box();
    for (const Case& c : cases) {
        setText("hello");
        focus();
        typeFrame("", {kKeyHome});
        typeFrame("");
        typeFrame("", {kKeyRight});
        typeFrame("");
        typeFrame("", {kKeyRight});
        typeFrame("");
        typeFrame("", {c.key});
        EXPECT_EQ(text(), c.after) << c.key;
        EXPECT_EQ(widget(i).config.text_field.caret, c.caret) << c.key;
    }
}

TEST_F(TextFieldWidgetTest, FocusFollowsPressesAndKeepsTheEditorsShortcutsQuiet) {
    const uint8_t i = field(32);
    uint64_t other_len = 0;
    const uint8_t j = add(WidgetKind::TextField, {1, 4, 6, 1}, test::textValue(buf + 128, &other_len, 32));
    box();
    type("stale");
    focus();
    typeFrame("");
    EXPECT_EQ(text(), "");  // what was typed before the press is dropped

    ui_input.delete_shortcut = true;
    type(" ");
    step(30, 30, {.keys = {32, kKeyDelete}});
    EXPECT_FALSE(ui_input.delete_shortcut);
    EXPECT_TRUE(input_snapshot.key_latch[32]);

    // The other field takes the keyboard from the first.
    step(1.5f, 4.5f, {.press = true});
    EXPECT_FALSE(widget(i).config.text_field.focused);
    EXPECT_TRUE(widget(j).config.text_field.focused);
    EXPECT_EQ(ctx.focused_field, (WidgetRef{1, j}));

    // Escape leaves it and is taken; a press outside leaves the first field
    // and stays for others.
    step(1.5f, 4.5f, {.keys = {kKeyEscape}});
    EXPECT_FALSE(widget(j).config.text_field.focused);
    EXPECT_TRUE(input_snapshot.key_latch[kKeyEscape]);
    EXPECT_FALSE(ctx.focused_field);
    focus();
    step(15, 8, {.press = true});
    EXPECT_FALSE(widget(i).config.text_field.focused);
    EXPECT_FALSE(ctx.focused_field);
    EXPECT_TRUE(ui_input.click);
}

TEST_F(TextFieldWidgetTest, MultiLineTextWrapsAtSpacesOrInsideLongWords) {
    const uint8_t i = field(256, 8, 6);  // W = 80: lines up to 68 units
    box();
    widget(i).config.text_field.multiline = true;
    auto width = [](const std::string& s) { return measureText(s.data(), s.size(), 6).width; };

    setText(std::string(40, 'm'));
    draw();
    std::vector<std::string> lines = pushedTexts();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LE(width(lines[0]), 68.0f);
    EXPECT_GT(width(lines[0] + "m"), 68.0f);
    EXPECT_EQ(lines[0].size() + lines[1].size(), std::min<size_t>(40, lines[0].size() * 2));

    setText("ab cd efghijklmnopqrstuvwxyz");
    ASSERT_GT(width("efghijklmnopqrstuvwxyz"), 68.0f);
    draw();
    lines = pushedTexts();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ab cd");
    EXPECT_EQ(lines[1].substr(0, 3), "efg");

    // A line feed breaks; the line after a final one is empty and holds the caret.
    setText("one\n");
    focus();
    draw();
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"one"});
    const auto caret = pushedOfKind(DrawKind::Line);
    ASSERT_EQ(caret.size(), 1u);
    const CanvasPoint second_line = canvasToDraw(16, 70 - 10 - 8);
    EXPECT_EQ(caret[0].line.x1, second_line.x);
    EXPECT_EQ(caret[0].line.y1, second_line.y);
}

TEST_F(TextFieldWidgetTest, SingleLineFieldLayers) {
    const uint8_t i = field(32);
    box();
    TextFieldConfig& tf = widget(i).config.text_field;
    tf.outlined = tf.has_background = true;
    tf.background = {40, 40, 40, 255};
    setText("chan");
    focus();
    draw();
    std::vector<float> layers;
    for (const DrawCommand& c : pushed()) layers.push_back(c.layer);
    EXPECT_EQ(layers, (std::vector<float>{90, 110, 130, 110}));  // fill, text, frame, caret
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"chan"});

    // The caret blinks on half seconds, steady again right after a change.
    for (int f = 0; f < 40; ++f) {
        ui_input.frame_dt = 1.0f / 64;
        step(30, 30);
    }
    draw();
    EXPECT_TRUE(pushedOfKind(DrawKind::Line).empty());
    typeFrame("s");
    draw();
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 1u);
}

TEST_F(TextFieldWidgetTest, CornerGripResizesToWholeCellsOfAtLeastFour) {
    int32_t width = 8, height = 6;
    const uint8_t i = field(256, 8, 6);
    box();
    widget(i).config.text_field.multiline = true;
    widget(i).config.text_field.resize_width = &width;
    widget(i).config.text_field.resize_height = &height;
    step(8.5f, 8, {.press = true});  // the grip: just above the field's top-right corner
    EXPECT_TRUE(widget(i).config.text_field.resizing);
    EXPECT_FALSE(ui_input.click);
    step(1 + 2.3f, 1 + 9.6f, {.down = true});
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 10);
    step(1 + 7.5f, 1 + 2, {.down = true});
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    step(1 + 7.5f, 1 + 2);
    EXPECT_FALSE(widget(i).config.text_field.resizing);
    EXPECT_FALSE(widget(i).config.text_field.focused);
}

}  // namespace
}  // namespace vt
