/*
 * Checks the canvas drawing helpers against the draw list. They map canvas coordinates through
 * canvas_pan_x/y and canvas_zoom into a y-flipped screen space, which the asserts take as 1200
 * pixels high. They push commands and drop shapes that land wholly outside the window. Each test
 * sets the pan and zoom globals before it draws.
 */
#include <cmath>

#include "render/canvas_draw.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::pushedOfKind;
using CanvasDrawTest = test::RenderFixture;

TEST_F(CanvasDrawTest, RoundedRectAppliesPanAndZoom) {
    canvas_zoom = 2;
    canvas_pan_x = 10;
    canvas_pan_y = 5;
    // x = (0 + 10) * 2 = 20 and y = 1200 - (0 + 5 + 10) * 2 = 1170 once flipped. Width, height,
    // radius and the outline's thickness are all doubled by the zoom, and layer arguments 2 and 3
    // come out as 50 and 70.
    drawCanvasRoundedRect(0, 0, 20, 10, 1.5f, test::kWhite, 2);
    drawCanvasRoundedRectOutline(0, 0, 20, 10, 1.5f, 1.0f, test::kWhite, 3);
    ASSERT_EQ(draw_list.count, 2u);
    const DrawRoundRect& r = draw_list.commands[0].round_rect;
    EXPECT_EQ(r.x, 20.0f);
    EXPECT_EQ(r.y, 1200.0f - 30.0f);
    EXPECT_EQ(r.w, 40.0f);
    EXPECT_EQ(r.h, 20.0f);
    EXPECT_EQ(r.radius, 3.0f);
    EXPECT_EQ(draw_list.commands[0].layer, 50.0f);
    EXPECT_EQ(draw_list.commands[1].round_rect_outline.thickness, 2.0f);
    EXPECT_EQ(draw_list.commands[1].layer, 70.0f);

    resetDrawList();
    // Screen x = (-100 + 10) * 2 = -180, and the 40-pixel width ends at -140, left of x 0, so
    // nothing is pushed.
    drawCanvasRoundedRect(-100, 0, 20, 10, 1.5f, test::kWhite, 2);  // wholly left of the window
    EXPECT_EQ(draw_list.count, 0u);
}

// A straight cable from (0, 0) to (len, 0) on screen at zoom 1.
int cableSegments(float len) {
    // Resets the list so the returned count holds only this cable's line segments.
    resetDrawList();
    canvas_zoom = 1;
    canvas_pan_x = 0;
    canvas_pan_y = 100;
    // Control points at the thirds of the span make a straight curve of thickness 1.
    drawCanvasCable({0, 0}, {len / 3, 0}, {2 * len / 3, 0}, {len, 0}, 1, test::kWhite);
    return static_cast<int>(draw_list.count);
}

TEST_F(CanvasDrawTest, CableSegmentsFollowItsScreenSize) {
    // The expected segment count grows with the on-screen length: 16 at 50 px, 30 at 300 px and
    // 128 at 2000 px.
    EXPECT_EQ(cableSegments(50), 16);
    EXPECT_EQ(cableSegments(300), 30);
    // 2,000 px: 128 segments of which the window shows the 103 that reach x <= 1600.
    resetDrawList();
    canvas_zoom = 1;
    canvas_pan_x = -200;
    canvas_pan_y = 100;
    // Pan -200 puts the start at screen x 0. Each of the 128 segments is 2000 / 128 = 15.625 px
    // long, so segment 102 starts at 1593.75, inside the 1600-pixel width, and segment 103 starts
    // at 1609.375, beyond it.
    drawCanvasCable({200, 0}, {200 + 2000.0f / 3, 0}, {200 + 4000.0f / 3, 0}, {2200, 0}, 1,
                    test::kWhite);
    EXPECT_EQ(draw_list.count, 103u);
    const DrawLine& first = draw_list.commands[0].line;
    EXPECT_EQ(first.x1, 0.0f);
    EXPECT_NEAR(first.x2, 2000.0f / 128, 1e-3);
    // Cable segments are pushed on layer 10 here.
    EXPECT_EQ(draw_list.commands[0].layer, 10.0f);

    canvas_pan_x = 5000;  // wholly off screen
    resetDrawList();
    // Pan 5000 moves this 30-pixel cable to screen x 5000..5030, so every segment is culled.
    drawCanvasCable({0, 0}, {10, 0}, {20, 0}, {30, 0}, 1, test::kWhite);
    EXPECT_EQ(draw_list.count, 0u);
}

TEST_F(CanvasDrawTest, LinesNeverThinnerThanTheirCanvasThickness) {
    for (const auto& [zoom, px] : {std::pair{0.25f, 2.0f}, {0.5f, 2.0f}, {2.0f, 4.0f}, {3.0f, 6.0f}}) {
        resetDrawList();
        canvas_zoom = zoom;
        canvas_pan_x = canvas_pan_y = 10;
        // Canvas thickness 2 times zoom gives 0.5 and 1 at the small zooms, and both are raised to
        // 2. At zoom 2 and 3 the scaled 4 and 6 are kept.
        drawCanvasCable({0, 0}, {5, 5}, {10, 5}, {20, 0}, 2, test::kWhite);
        ASSERT_GT(draw_list.count, 0u);
        EXPECT_EQ(draw_list.commands[0].line.thickness, px) << zoom;
    }
}

TEST_F(CanvasDrawTest, LabelsAreCanvasTextWithAtLeastPixelSizeOne) {
    canvas_zoom = 2;
    canvas_pan_x = 10;
    canvas_pan_y = 0;
    // Size 0.5 is stored as 1. Sizes stay in canvas units (12 at zoom 2) with kTextCanvas set, so
    // the zoom is applied to the size only at flush time.
    drawCanvasLabel("Gain", 4, 0, 100, 0.5f, test::kWhite, 3);
    drawCanvasLabel("Gain", 4, 0, 100, 12, test::kWhite, 3);
    drawCanvasLabel("Gain", 4, -2000, 100, 12, test::kWhite, 3);  // culled
    ASSERT_EQ(draw_list.count, 2u);
    EXPECT_EQ(draw_list.commands[0].text.size, 1u);
    const DrawTextRun& t = draw_list.commands[1].text;
    EXPECT_EQ(t.size, 12u);
    EXPECT_EQ(t.flags, kTextCanvas);
    EXPECT_EQ(t.x, 20.0f);
    // x = (0 + 10) * 2 = 20, and y = 1200 - (100 + 13.8) * 2 = 972.4, which rounds to 972. The
    // point at -2000 maps to x -3980 and is dropped.
    EXPECT_EQ(t.y, std::round(1200 - (100 + 1.15f * 12) * 2));
}

TEST_F(CanvasDrawTest, ArrowHeadHasTwoArmsBackAlongItsDirection) {
    // A span of half a pixel pushes nothing.
    drawArrow(100, 100, 100.5f, 100, test::kWhite);
    EXPECT_EQ(draw_list.count, 0u);
    drawArrow(100, 100, 200, 100, test::kWhite);  // points right
    const auto arms = pushedOfKind(DrawKind::Line);
    ASSERT_EQ(arms.size(), 2u);
    for (const DrawCommand& a : arms) {
        // Both arms start at the first point, (100, 100) flipped to y 1100. Each ends 6 px back
        // along x and 6 px off to one side, and each is 1.5 px thick.
        EXPECT_EQ(a.line.x1, 100.0f);
        EXPECT_EQ(a.line.y1, 1100.0f);
        EXPECT_EQ(a.line.x2, 94.0f);
        EXPECT_EQ(std::abs(a.line.y2 - 1100.0f), 6.0f);
        EXPECT_EQ(a.line.thickness, 1.5f);
    }
}

}  // namespace
}  // namespace vt
