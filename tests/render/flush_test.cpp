/*
 * Checks how flushFrame turns the draw list into vertex uploads and draw calls, seen through the
 * recorded calls of the test GL layer. Commands are ordered by layer, with push order kept among
 * equal layers. Each command becomes six vertices carrying its shape type and normalised
 * parameters. Batches are split at 2048 shapes or wherever an image needs its own texture, and
 * text is expanded into glyph quads at flush time, with canvas text sized by the current zoom.
 */
#include <string>
#include <vector>

#include "render/flush.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::drawCounts;
using test::GlCall;
using test::gl_calls;
using test::kWhite;
using test::RenderFixture;
using test::uploadedVertices;

using FlushTest = RenderFixture;

void pushRects(int n) {
    // x = i % 100 keeps every rectangle within 0..100, all on layer 1.
    for (int i = 0; i < n; ++i) pushFilledRect(float(i % 100), 0, 1, 1, kWhite, 1);
}

TEST_F(FlushTest, EmptyListMakesNoOpenGlCall) {
    flushFrame();
    // An empty list makes no OpenGL call and adds nothing to frame_total.
    EXPECT_TRUE(gl_calls.empty());
    EXPECT_EQ(draw_list.frame_total, 0u);
}

TEST_F(FlushTest, OneDrawCallHoldsAtMost2048Shapes) {
    pushRects(2048);
    flushFrame();
    // 2048 shapes of 6 vertices give 12288 vertices in one draw. The 2049th shape starts a second
    // draw of 6 vertices.
    EXPECT_EQ(drawCounts(), (std::vector<int>{12288}));

    gl_calls.clear();
    pushRects(2049);
    flushFrame();
    EXPECT_EQ(drawCounts(), (std::vector<int>{12288, 6}));
    // The flush leaves the list empty.
    EXPECT_EQ(draw_list.count, 0u);
}

TEST_F(FlushTest, ImageIsDrawnAloneWithItsOwnTexture) {
    pushFilledRect(0, 0, 10, 10, kWhite, 2);
    pushImage(20, 0, 10, 10, 99, kWhite, 2);
    pushFilledRect(40, 0, 10, 10, kWhite, 2);
    flushFrame();
    // The image splits the batch into three draws of one quad each.
    EXPECT_EQ(drawCounts(), (std::vector<int>{6, 6, 6}));

    // The image's texture is bound for its draw and the atlas right after.
    std::vector<GLuint> textures;
    for (const GlCall& c : gl_calls)
        if (c.kind == GlCall::BindTexture) textures.push_back(c.name);
    // 77 is bound for the rectangles, and 99 only for the image's own draw.
    EXPECT_EQ(textures, (std::vector<GLuint>{77, 99, 77}));
    // Vertices keep push order: the rectangle at x 0, then the image, then the rectangle at x 40.
    const std::vector<Vertex> v = uploadedVertices();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].pos[0], 0.0f);
    EXPECT_EQ(v[6].shape_type, float(ShapeType::Image));
    EXPECT_EQ(v[12].pos[0], 40.0f);
}

TEST_F(FlushTest, HigherLayersAreDrawnLaterAndEqualLayersKeepPushOrder) {
    pushFilledRect(0, 0, 10, 10, {1, 0, 0, 255}, 3);    // layer 70
    pushLine(0, 0, 10, 0, 2, {2, 0, 0, 255}, 1);        // layer 30
    pushFilledRect(0, 0, 10, 10, {3, 0, 0, 255}, 3);    // layer 70
    pushFilledCircle(5, 5, 5, {4, 0, 0, 255}, 1);       // layer 30
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    ASSERT_EQ(v.size(), 24u);
    // Layer 30 comes first in push order (red 2, then 4), then layer 70 (red 1, then 3). Vertex
    // colour is the 0..255 colour divided by 255.
    const float red[] = {2, 4, 1, 3};
    for (int shape = 0; shape < 4; ++shape)
        EXPECT_FLOAT_EQ(v[shape * 6].color[0] * 255.0f, red[shape]) << shape;
}

TEST_F(FlushTest, ShapeQuadsCarryTheirParameters) {
    pushRectOutline(10, 20, 100, 20, 1, kWhite, 0);
    pushCircleOutline(50, 50, 7, 1, kWhite, 0);
    pushRoundRectOutline(0, 0, 200, 50, 8, 2, kWhite, 0);
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    ASSERT_EQ(v.size(), 18u);
    // Rectangle outline: thickness / h, w / h; corners (x0,y1) (x0,y0) (x1,y0).
    EXPECT_EQ(v[0].shape_type, float(ShapeType::RectOutline));
    // Thickness 1 over height 20 gives 0.05, and width 100 over height 20 gives 5.
    EXPECT_FLOAT_EQ(v[0].params[0], 0.05f);
    EXPECT_FLOAT_EQ(v[0].params[1], 5.0f);
    EXPECT_EQ(v[0].pos[1], 40.0f);
    EXPECT_EQ(v[1].pos[1], 20.0f);
    EXPECT_EQ(v[2].pos[0], 110.0f);
    EXPECT_EQ(v[2].tex[0], 1.0f);
    EXPECT_EQ(v[2].tex[1], 1.0f);
    // Circle outline: the bounding square, thickness / radius and radius.
    EXPECT_EQ(v[7].pos[0], 43.0f);
    EXPECT_EQ(v[7].pos[1], 43.0f);
    // Thickness 1 over radius 7, and the square's corner is 50 - 7 = 43.
    EXPECT_FLOAT_EQ(v[6].params[0], 1.0f / 7.0f);
    EXPECT_EQ(v[6].params[1], 7.0f);
    // Rounded outline in a frame 100 high.
    EXPECT_FLOAT_EQ(v[12].params[0], 4.0f);
    EXPECT_FLOAT_EQ(v[12].params[1], 16.0f);
    EXPECT_FLOAT_EQ(v[12].params[2], 4.0f);
}

TEST_F(FlushTest, LineQuadReachesHalfTheThicknessPastBothEnds) {
    pushLine(10, 10, 10, 10, 4, kWhite, 0);     // no length: nothing
    pushLine(0, 0, 10, 0, 2, kWhite, 0);
    pushLine(10, 10, 10.01f, 10, 4, kWhite, 0); // a round dot
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    // Two quads of six vertices: the zero-length line is dropped and the 0.01-long one is kept.
    ASSERT_EQ(v.size(), 12u);
    // For (0,0)-(10,0) at thickness 2, the quad reaches 1 px past each end and 1 px to each side,
    // giving corners (-1, 1) and (11, -1).
    EXPECT_FLOAT_EQ(v[0].pos[0], -1.0f);   // A + normal
    EXPECT_FLOAT_EQ(v[0].pos[1], 1.0f);
    EXPECT_FLOAT_EQ(v[2].pos[0], 11.0f);   // B - normal
    EXPECT_FLOAT_EQ(v[2].pos[1], -1.0f);
    // The parameters hold the thickness 2 and the length 10.
    EXPECT_EQ(v[0].params[0], 2.0f);
    EXPECT_EQ(v[0].params[1], 10.0f);
    EXPECT_NEAR(v[6].params[1], 0.01f, 1e-4f);
}

// Vertices of a text command of n visible glyphs.
size_t textVertices(const std::string& text, uint32_t size) {
    // Counts six vertices for each character whose glyph is found and has a non-empty bitmap.
    // Spaces and missing glyphs add none.
    size_t n = 0;
    for (char ch : text) {
        Glyph g;
        if (getGlyph(uint8_t(ch), size, &g) && g.width && g.height) n += 6;
    }
    return n;
}

TEST_F(FlushTest, TextJoinsTheBatchWhenItFitsAndSubmitsFirstWhenNot) {
    const std::string fifty(50, 'A');
    ASSERT_EQ(textVertices(fifty, 14), 300u);
    struct Case {
        int rects;
        std::vector<int> draws;
    };
    // 2000 rectangles are 12000 vertices, and 12000 + 300 exceeds 12288, so the rectangles are
    // drawn first and the text goes alone. 1998 rectangles give 11988 + 300 = 12288, which fits
    // one draw exactly.
    for (const Case& c : {Case{2000, {12000, 300}}, Case{1998, {12288}}}) {
        SCOPED_TRACE(c.rects);
        gl_calls.clear();
        resetDrawList();
        pushRects(c.rects);
        pushTextCommand(fifty.data(), fifty.size(), 0, 0, 14, 0, kWhite, 2);
        flushFrame();
        EXPECT_EQ(drawCounts(), c.draws);
    }
}

TEST_F(FlushTest, TextKeepsItsFirst256GlyphsAndSpacesMoveThePen) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "A ";
    pushTextCommand(text.data(), text.size(), 0, 0, 12, 0, kWhite, 0);
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    // The 600 characters hold 300 'A's, but only 256 quads of 6 vertices (1536) are kept. Spaces
    // make no quad.
    ASSERT_EQ(v.size(), 1536u);
    Glyph a, space;
    ASSERT_TRUE(getGlyph('A', 12, &a));
    ASSERT_TRUE(getGlyph(' ', 12, &space));
    EXPECT_GT(space.advance, 0.0f);
    // Consecutive 'A' quads sit one 'A' advance plus one space advance apart, so spaces still move
    // the pen.
    EXPECT_FLOAT_EQ(v[6].pos[0] - v[0].pos[0], a.advance + space.advance);
    EXPECT_EQ(v[0].shape_type, float(ShapeType::Glyph));
}

TEST_F(FlushTest, CanvasTextScalesWithZoomAndSkipsTinySizes) {
    canvas_zoom = 0.5f;
    pushTextCommand("H", 1, 0, 0, 10, kTextCanvas, kWhite, 0);   // 5 px: skipped
    flushFrame();
    // At zoom 0.5, size 10 scales to 5 px and nothing is uploaded.
    EXPECT_TRUE(uploadedVertices().empty());

    pushTextCommand("H", 1, 0, 0, 11, kTextCanvas, kWhite, 0);   // 5.5 rounds to 6
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    ASSERT_EQ(v.size(), 6u);
    Glyph h6;
    ASSERT_TRUE(getGlyph('H', 6, &h6));
    // The quad is as tall as the 6-pixel glyph's bitmap, so the zoomed, rounded size was used.
    EXPECT_FLOAT_EQ(v[0].pos[1] - v[1].pos[1], h6.height);
}

TEST_F(FlushTest, InvalidByteDrawsTheReplacementGlyph) {
    const char text[] = "\xFF";
    // A lone 0xFF byte is never valid UTF-8, so it is drawn as U+FFFD.
    pushTextCommand(text, 1, 100, 100, 20, 0, kWhite, 0);
    flushFrame();
    const std::vector<Vertex> v = uploadedVertices();
    ASSERT_EQ(v.size(), 6u);
    Glyph r;
    ASSERT_TRUE(getGlyph(0xFFFD, 20, &r));
    // The quad is as wide as the replacement glyph and starts at the pen x plus the glyph's left
    // bearing.
    EXPECT_FLOAT_EQ(v[2].pos[0] - v[0].pos[0], r.width);
    EXPECT_FLOAT_EQ(v[0].pos[0], 100.0f + r.left);
}

}  // namespace
}  // namespace vt
