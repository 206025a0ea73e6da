#pragma once
// The editor frame with the inspector hooked in, driven by scripted input.
#include <optional>
#include <string_view>

#include "editor/canvas_test_support.h"
#include "inspector/inspector_panel.h"

namespace vt::test {

struct InspectorFixture : CanvasFixture {
    void SetUp() override {
        CanvasFixture::SetUp();
        installInspector();
    }
    void TearDown() override {
        inspector_input_pass = nullptr;
        inspector_draw_pass = nullptr;
        CanvasFixture::TearDown();
    }
    InspectorState& in() { return e.inspector; }
    // A left click at a UI point: moved there, pressed, released.
    void clickAt(float ux, float uy) {
        pointAtUi(ux, uy);
        frame({});
        frame({.left = true});
        frame({});
    }
    // The last text command drawn with this text since the draw list was reset.
    std::optional<DrawCommand> textCommand(std::string_view text) {
        std::optional<DrawCommand> found;
        for (const DrawCommand& c : pushedOfKind(DrawKind::Text))
            if (textOf(c) == text) found = c;
        return found;
    }
    bool drawnText(std::string_view text) { return textCommand(text).has_value(); }
    // Draws the inspector and checks that the filled rectangles of a tab's
    // open list (layer 90), cut to the rows that fit, lie between the UI
    // heights bottom and top, its thin mark among them.
    void expectListWithin(float bottom, float top, const char* when) {
        resetDrawList();
        drawInspectorPanel(e);
        const float H = static_cast<float>(window_height);
        size_t rows = 0, marks = 0;
        for (const DrawCommand& c : pushedOfKind(DrawKind::FilledRect)) {
            if (c.layer != 90.0f) continue;
            ++(c.rect.w <= 4 ? marks : rows);
            EXPECT_GE(H - (c.rect.y + c.rect.h), bottom - 0.01f) << when;
            EXPECT_LE(H - c.rect.y, top + 0.01f) << when;
        }
        EXPECT_GT(rows, 1u) << when;
        EXPECT_EQ(marks, 1u) << when << ": the bar that marks a cut list";
    }
    void open(InspectorTab tab) {
        in().open = true;
        in().selected_tab = tab;
    }
};

}  // namespace vt::test
