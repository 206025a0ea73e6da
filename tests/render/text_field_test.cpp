#include <string>
#include <vector>

#include "render/ui_draw.h"
#include "render_test_support.h"

namespace vt {
namespace {

constexpr int kEscape = kKeyEscape, kEnter = kKeyEnter, kBackspace = kKeyBackspace,
              kDelete = kKeyDelete, kRight = kKeyRight, kLeft = kKeyLeft, kHome = kKeyHome,
              kEnd = kKeyEnd;

// A field with its own storage, laid out as the name prompt's box.
struct TextFieldTest : test::WidgetFixture {
    std::string storage = std::string(256, '\0');
    uint64_t len = 0;
    TextFieldState field{storage.data(), 256, &len, 0, 0};
    static constexpr float kX = 100, kY = 100, kW = 360, kH = 30;

    void setText(const std::string& text, uint64_t caret) {
        std::copy(text.begin(), text.end(), storage.begin());
        len = text.size();
        field.caret = caret;
    }
    std::string text() const { return storage.substr(0, len); }
    TextFieldResult run() { return textField(field, kX, kY, kW, kH, 14); }
    // A frame with the pointer away from the field and the given keys down.
    TextFieldResult withKeys(std::initializer_list<int> ks) {
        frame(0, 0);
        keys(ks);
        return run();
    }
    void focus() { focused_text_field = &field; }
};

TEST_F(TextFieldTest, AFieldNotDrawnInAFrameGivesTheKeyboardBack) {
    endTextFieldFrame();  // a frame with no field focused
    focus();
    endTextFieldFrame();  // focused by its owner this frame, drawn only from the next
    EXPECT_EQ(focused_text_field, &field);
    frame(0, 0);
    run();
    endTextFieldFrame();  // drawn
    EXPECT_EQ(focused_text_field, &field);
    endTextFieldFrame();  // not drawn
    EXPECT_EQ(focused_text_field, nullptr);

    // Drawn while unfocused does not count for a field focused later.
    TextFieldState other{storage.data(), 256, &len, 0, 0};
    focused_text_field = &other;
    endTextFieldFrame();
    run();  // `field`, not the focused one
    endTextFieldFrame();
    EXPECT_EQ(focused_text_field, nullptr);
}

// What is typed while no field has the keyboard never reaches one: the
// frame's end drops it (endTypedFrame).
TEST_F(TextFieldTest, ClickFocusesAndTakesOnlyWhatIsTypedOnceFocused) {
    endTypedFrame(false);
    type("ab");
    frame(kX + 5, kY + 5, true);
    EXPECT_FALSE(run().changed);
    EXPECT_EQ(focused_text_field, &field);
    EXPECT_FALSE(ui_input.click);
    EXPECT_EQ(text(), "");
    endTypedFrame(true);

    type("cd");
    field.caret_timer = 0.7f;
    frame(kX + 5, kY + 5, true);
    EXPECT_TRUE(run().changed);
    EXPECT_EQ(text(), "cd");
    EXPECT_EQ(field.caret_timer, 0.0f);

    // A press outside releases the focus and is left for other widgets, and
    // that frame still handles the keys.
    frame(kX - 50, kY, true);
    keys({kBackspace});
    EXPECT_TRUE(run().changed);
    EXPECT_EQ(focused_text_field, nullptr);
    EXPECT_TRUE(ui_input.click);
    EXPECT_EQ(text(), "c");
}

TEST_F(TextFieldTest, EditingKeys) {
    struct Case {
        const char* what;
        std::string before;
        uint64_t caret;
        int key;
        std::string after;
        uint64_t caret_after;
        bool changed;
    };
    const Case cases[] = {
        {"backspace in the middle", "abcd", 2, kBackspace, "acd", 1, true},
        {"backspace at 0 changes nothing", "abcd", 0, kBackspace, "abcd", 0, false},
        {"delete in the middle", "abcd", 1, kDelete, "acd", 1, true},
        {"delete at the end changes nothing", "abcd", 4, kDelete, "abcd", 4, false},
        {"left", "abcd", 2, kLeft, "abcd", 1, false},
        {"left at 0", "abcd", 0, kLeft, "abcd", 0, false},
        {"right at the end", "abcd", 4, kRight, "abcd", 4, false},
        {"home", "abcd", 3, kHome, "abcd", 0, false},
        {"end", "abcd", 1, kEnd, "abcd", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setText(c.before, c.caret);
        focus();
        const TextFieldResult r = withKeys({c.key});
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(field.caret, c.caret_after);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_FALSE(r.submitted);
    }
}

TEST_F(TextFieldTest, EscapeWinsOverEnterAndEnterKeepsFocus) {
    focus();
    const TextFieldResult both = withKeys({kEscape, kEnter});
    EXPECT_FALSE(both.submitted);
    EXPECT_FALSE(both.changed);
    EXPECT_EQ(focused_text_field, nullptr);

    frame(0, 0);  // both keys go up
    focus();
    type("x");
    const TextFieldResult enter = withKeys({kEnter});
    EXPECT_TRUE(enter.submitted);
    EXPECT_EQ(focused_text_field, &field);

    // An unfocused field ignores keys and typing.
    focused_text_field = nullptr;
    const TextFieldResult ignored = withKeys({kEnter});
    EXPECT_FALSE(ignored.submitted);
}

// Escape lets go of the field but keeps what was typed before it, in the
// same frame or earlier, so the owner is told of every change the field shows.
TEST_F(TextFieldTest, EscapeAfterTypingInTheSameFrameReportsTheChange) {
    struct Case {
        const char* what;
        const char* typed;
        std::vector<int> keys;  // pressed after the typing
        std::string after;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"two letters then Escape", "ab", {kEscape}, "Drumsab", true},
        {"a BackSpace then Escape", "", {kBackspace, kEscape}, "Drum", true},
        {"Left then Escape", "", {kLeft, kEscape}, "Drums", false},
        {"Escape alone", "", {kEscape}, "Drums", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setText("Drums", 5);
        focus();
        frame(0, 0);
        type(c.typed);
        for (int k : c.keys) keys({k});
        const TextFieldResult r = run();
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_FALSE(r.submitted);
        EXPECT_TRUE(r.escaped);
        EXPECT_EQ(focused_text_field, nullptr);
    }
}

TEST_F(TextFieldTest, TypingInsertsAtTheCaretAndDropsWhatDoesNotFit) {
    setText("ad", 1);
    focus();
    type("bc");
    pushTypedChar(0x00E9);  // not ASCII: ignored
    EXPECT_TRUE(withKeys({}).changed);
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(field.caret, 3u);

    // A codepoint 0 ends the draining; the rest waits for the next frame.
    type("x");
    pushTypedChar(0);
    type("y");
    withKeys({});
    EXPECT_EQ(text(), "abcxd");
    withKeys({});
    EXPECT_EQ(text(), "abcxyd");

    setText(std::string(254, 'a'), 254);
    type("bc");
    EXPECT_TRUE(withKeys({}).changed);
    EXPECT_EQ(len, 255u);
    EXPECT_EQ(text().back(), 'b');
}

TEST_F(TextFieldTest, FortyCharactersIntoA32ByteFieldKeep31) {
    std::string small(32, '\0');
    uint64_t small_len = 0;
    TextFieldState s{small.data(), 32, &small_len, 0, 0};
    focused_text_field = &s;
    for (int f = 0; f < 2; ++f) {  // the ring holds 31 pending, so two frames of 20
        frame(0, 0);
        type(std::string(20, 'k'));
        EXPECT_TRUE(textField(s, 0, 0, 100, 20, 3).changed);
    }
    EXPECT_EQ(small_len, 31u);
    EXPECT_EQ(s.caret, 31u);
}

TEST_F(TextFieldTest, ALoadedLengthPastTheCapacityIsClampedBeforeEditing) {
    std::string small(16, 'z');
    small += "GUARD";
    uint64_t small_len = 40;
    TextFieldState s{small.data(), 16, &small_len, 40, 0};
    focused_text_field = &s;
    frame(0, 0);
    keys({kBackspace});
    textField(s, 0, 0, 100, 20, 3);
    EXPECT_EQ(small_len, 14u);  // clamped to 15, then one removed
    EXPECT_EQ(s.caret, 14u);
    EXPECT_EQ(small.substr(16), "GUARD");
    for (const DrawCommand& c : test::pushedOfKind(DrawKind::Text)) EXPECT_LE(c.text.length, 15u);
}

// A text wider than the box is cut to it, as every field cuts its text, and
// the caret past the cut stays at the cut's end.
TEST_F(TextFieldTest, ATextWiderThanTheBoxIsCutToIt) {
    setText(std::string(255, 'W'), 255);
    focus();
    frame(0, 0);
    run();
    const auto texts = test::pushedOfKind(DrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    const std::string shown = test::textOf(texts[0]);
    EXPECT_GT(shown.size(), 0u);
    EXPECT_LT(shown.size(), 255u);
    const float right = texts[0].text.x + measure(shown, 14).width;
    EXPECT_LE(right, kX + kW - 8);
    const auto caret = test::pushedOfKind(DrawKind::Line);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].line.x1, kX + 8 + measure(shown, 14).width);

    // A text that fits is drawn whole.
    setText("short", 5);
    frame(0, 0);
    run();
    EXPECT_EQ(test::pushedTexts(), std::vector<std::string>{"short"});
}

TEST_F(TextFieldTest, DrawsBoxTextAndABlinkingCaret) {
    frame(0, 0);
    run();
    auto cmds = test::pushed();
    ASSERT_EQ(cmds.size(), 2u);  // an empty unfocused field: just the box
    EXPECT_TRUE(test::colourIs(cmds[1], palette::kBorder));
    EXPECT_EQ(cmds[0].layer, 290.0f);

    setText("hi", 0);
    focus();
    struct Blink {
        float timer;
        bool caret;
    };
    for (const Blink b : {Blink{0.0f, true}, {0.45f, true}, {0.6f, false}, {1.2f, true},
                          {-0.3f, false}}) {
        SCOPED_TRACE(b.timer);
        field.caret_timer = b.timer - ui_input.frame_dt;
        frame(0, 0);
        run();
        cmds = test::pushed();
        EXPECT_TRUE(test::colourIs(cmds[1], palette::kAccent));
        EXPECT_EQ(test::pushedOfKind(DrawKind::Line).size(), b.caret ? 1u : 0u);
        if (b.caret) {
            EXPECT_EQ(test::pushedOfKind(DrawKind::Line)[0].line.x1, kX + 8);
        }
    }
}

}  // namespace
}  // namespace vt
