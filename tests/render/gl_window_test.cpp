// Tests against a real window and OpenGL context. They need an X display
// (the test script starts Xvfb with Mesa's software renderer) and are skipped
// without one.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/window.h"
#include "render/draw_list.h"
#include "render/flush.h"
#include "render/glyph_cache.h"
#include "render/image_texture.h"
#include "render/shader.h"
#include "render/ui_input.h"

namespace vt {
namespace {

// True only when DISPLAY is set and non-empty; an empty value counts as no display.
bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

struct Pixel {
    int r, g, b;
};

// Each test gets a fresh window and graphics setup and an empty draw list. Without a display,
// SetUp skips the test.
struct GlWindowTest : ::testing::Test {
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(createWindow(), Error::None);
        ASSERT_EQ(initGraphics(), Error::None);
        resetDrawList();
    }
    void TearDown() override { teardownWindow(); }

    // Reads the pixel at draw-space (x, y) of the back buffer.
    static Pixel pixelAt(int x, int y) {
        // Zeroed so a failed read reports black.
        unsigned char rgba[4] = {};
        // Waits until all earlier drawing has finished before the read.
        glFinish();
        // OpenGL counts rows from the bottom while draw space puts y 0 at the top, so draw y 0
        // reads row window_height - 1.
        glReadPixels(x, window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Alpha is dropped; only colour is compared.
        return {rgba[0], rgba[1], rgba[2]};
    }
};

void expectPixel(Pixel got, Pixel want, const char* where) {
    // A tolerance of 2 per channel absorbs rounding in blending and in the conversion to bytes.
    EXPECT_NEAR(got.r, want.r, 2) << where;
    EXPECT_NEAR(got.g, want.g, 2) << where;
    EXPECT_NEAR(got.b, want.b, 2) << where;
}

// How far a pixel went from the background towards a shape's colour, by the
// green channel (the shapes below differ from the background there).
float coverage(Pixel got, Pixel colour, Pixel background) {
    // Divides by colour.g - background.g, so the two must differ in green. For example, green 143
    // over the background's 32 gives (143 - 32) / (255 - 32) ≈ 0.5.
    return float(got.g - background.g) / float(colour.g - background.g);
}

TEST_F(GlWindowTest, ShapesLandWhereTheirCommandsPutThem) {
    EXPECT_GT(window_width, 0);
    EXPECT_GT(window_height, 0);
    // The same background colour that `clear` repeats below.
    glClearColor(29 / 255.0f, 32 / 255.0f, 33 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    pushFilledCircle(200, 300, 40, {255, 0, 0, 255}, 1);
    pushLine(400, 500, 600, 500, 2, {0, 255, 0, 255}, 1);
    pushFilledRect(0, 0, 4, 4, {0, 0, 255, 255}, 1);
    flushFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const Pixel clear{29, 32, 33};
    // 36 px below the centre lies inside the 40-pixel radius and 44 px lies outside. 162 is 38 px
    // left of the centre. (236, 336) is about 50.9 px away along the diagonal, so it is outside
    // even though it lies inside the bounding square.
    expectPixel(pixelAt(200, 300), {255, 0, 0}, "circle centre");
    expectPixel(pixelAt(200, 300 + 36), {255, 0, 0}, "inside the circle's rim");
    expectPixel(pixelAt(162, 300), {255, 0, 0}, "near the circle's left edge");
    expectPixel(pixelAt(200, 300 + 44), clear, "outside the circle");
    expectPixel(pixelAt(236, 336), clear, "outside the circle, diagonal");
    // The 4 x 4 rectangle at (0, 0) covers pixels 0..3 on both axes.
    expectPixel(pixelAt(0, 0), {0, 0, 255}, "top-left pixel");
    expectPixel(pixelAt(3, 3), {0, 0, 255}, "last pixel of the square");
    expectPixel(pixelAt(4, 4), clear, "past the square");

    // The 2-pixel line covers the rows 499 and 500 (anti-aliased edges a
    // quarter pixel from the pixel centres), nothing two rows off, and its
    // round caps reach half a pixel past the end points.
    const Pixel green{0, 255, 0};
    for (int x : {401, 500, 599}) {
        EXPECT_GT(coverage(pixelAt(x, 499), green, clear), 0.85f) << x;
        EXPECT_GT(coverage(pixelAt(x, 500), green, clear), 0.85f) << x;
        EXPECT_LT(coverage(pixelAt(x, 497), green, clear), 0.02f) << x;
        EXPECT_LT(coverage(pixelAt(x, 502), green, clear), 0.02f) << x;
    }
    // A cap of radius 1 reaches x 399, and pixel 399's centre at 399.5 lies inside it. Pixels 397
    // and 602 lie beyond the caps.
    EXPECT_GT(coverage(pixelAt(399, 500), green, clear), 0.5f);
    EXPECT_LT(coverage(pixelAt(397, 500), green, clear), 0.02f);
    EXPECT_LT(coverage(pixelAt(602, 500), green, clear), 0.02f);
}

TEST_F(GlWindowTest, OutlinesAndRoundedCornersCoverTheRightPixels) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const Rgba8 white{255, 255, 255, 255};
    pushRectOutline(300, 700, 100, 20, 1, white, 0);
    pushCircleOutline(700, 300, 7, 1, white, 0);
    pushFilledRoundRect(300, 800, 100, 40, 10, white, 0);
    pushRoundRectOutline(500, 800, 100, 40, 10, 2, white, 0);
    flushFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    struct Probe {
        const char* what;
        int x, y;
        bool covered;
    };
    const Probe probes[] = {
        // 1-pixel frame, the same on the long and the short sides
        {"outline left side", 300, 710, true},
        {"outline right side", 399, 710, true},
        {"outline top side", 350, 700, true},
        {"outline bottom side", 350, 719, true},
        {"just inside the left side", 301, 710, false},
        {"just inside the top side", 350, 701, false},
        // ring from about 5 to 7 pixels from the centre
        {"ring", 706, 300, true},
        {"ring inner part", 705, 300, true},
        {"inside the ring", 703, 300, false},
        {"ring centre", 700, 300, false},
        {"outside the ring", 708, 300, false},
        // rounded rectangles soften about a pixel inside their edge; the
        // corners stay empty
        {"rounded rect middle", 350, 820, true},
        {"rounded rect, second pixel from the edge", 301, 820, true},
        {"rounded rect corner", 301, 801, false},
        {"rounded outline top edge", 550, 801, true},
        {"inside the rounded outline", 550, 805, false},
        {"rounded outline corner", 501, 801, false},
    };
    for (const Probe& p : probes) {
        // Every shape here is white on black, so the red channel alone gives coverage from 0 to 1.
        const float c = float(pixelAt(p.x, p.y).r) / 255.0f;
        // Covered pixels must read above 0.9 and uncovered ones below 0.05. The anti-aliased band
        // between them is not tested.
        if (p.covered)
            EXPECT_GT(c, 0.9f) << p.what;
        else
            EXPECT_LT(c, 0.05f) << p.what;
    }
}

TEST_F(GlWindowTest, ImageIsTintedByTheCommandColour) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const unsigned char texel[4] = {200, 100, 50, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Setting the minifying filter matters: the default filter uses mipmaps, which would leave
    // this one-level texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    pushImage(10, 10, 20, 20, texture, {255, 255, 255, 255}, 0);
    pushImage(40, 10, 20, 20, texture, {255, 255, 255, 128}, 0);
    flushFrame();
    expectPixel(pixelAt(20, 20), {200, 100, 50}, "untinted image");
    // With alpha 128 over black, each channel is blended to about half: 200 * 128 / 255 ≈ 100,
    // then 50 and 25.
    expectPixel(pixelAt(50, 20), {100, 50, 25}, "half-transparent image");
    // x 35 lies in the gap between the images, which span 10..30 and 40..60.
    expectPixel(pixelAt(35, 20), {0, 0, 0}, "between the images");
    glDeleteTextures(1, &texture);
}

// A ring of columns: one column replaced in place, and the image drawn
// from column 2 on wraps round to columns 0 and 1 on its right.
TEST_F(GlWindowTest, AnImageTextureTakesAColumnAndIsDrawnFromAnyColumnOn) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // RGBA bytes row by row, 4 bytes per pixel.
    unsigned char image[2 * 4 * 4] = {};  // 4 columns, 2 rows
    const Pixel columns[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) {
            unsigned char* p = image + (row * 4 + x) * 4;
            p[0] = static_cast<unsigned char>(columns[x].r);
            p[1] = static_cast<unsigned char>(columns[x].g);
            p[2] = static_cast<unsigned char>(columns[x].b);
            p[3] = 255;
        }
    ImageTexture t;
    createImageTexture(t, 4, 2, image);
    ASSERT_NE(t.name, 0u);
    // Clearing blue in column 3 of both rows turns its white into yellow in the CPU copy only. The
    // upload below puts it into the texture.
    for (int row = 0; row < 2; ++row) image[(row * 4 + 3) * 4 + 2] = 0;  // column 3 turns yellow
    // Uploads 1 column, starting at column 3.
    uploadImageColumns(t, image, 3, 1);

    // The last argument, 0.5, starts the image halfway across its 4 columns, at column 2. The
    // 40-pixel width gives each column 10 pixels, so x 105, 115, 125 and 135 fall in columns 2, 3,
    // 0 and 1.
    pushImage(100, 100, 40, 20, t.name, {255, 255, 255, 255}, 0, 0.5f);
    flushFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expectPixel(pixelAt(105, 110), {0, 0, 255}, "column 2 at the left edge");
    expectPixel(pixelAt(115, 110), {255, 255, 0}, "column 3, replaced");
    expectPixel(pixelAt(125, 110), {255, 0, 0}, "column 0 after the wrap");
    expectPixel(pixelAt(135, 110), {0, 255, 0}, "column 1 at the right edge");
    glDeleteTextures(1, &t.name);
}

TEST_F(GlWindowTest, TextIsDrawnFromTheAtlas) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Six bytes, two 3-byte UTF-8 sequences, drawn at size 40 with the pen at (100, 100).
    pushTextCommand("\xE2\x96\x88\xE2\x96\x88", 6, 100, 100, 40, 0, {255, 255, 255, 255}, 0);
    flushFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Glyph block;
    ASSERT_TRUE(getGlyph(0x2588, 40, &block));   // the full block
    // More than 4 px each way keeps the centre probe and the probe 3 px above it clear of the
    // glyph's edges.
    ASSERT_GT(block.width, 4);
    ASSERT_GT(block.height, 4);
    // Sets the face to 40 px so the ascender read next is for that size. FreeType gives it in 26.6
    // fixed point, so >> 6 yields whole pixels, and the baseline sits that far below the text's y.
    FT_Set_Pixel_Sizes(fontFace, 0, 40);
    const int baseline = 100 + int(fontFace->size->metrics.ascender >> 6);
    // The glyph's centre: pen x plus left bearing plus half the width, and baseline minus the
    // bitmap's top plus half its height.
    const int cx = 100 + block.left + block.width / 2;
    const int cy = baseline - block.top + block.height / 2;
    expectPixel(pixelAt(cx, cy), {255, 255, 255}, "inside the first block");
    // 3 px above the glyph's top edge, where nothing is drawn.
    expectPixel(pixelAt(cx, baseline - block.top - 3), {0, 0, 0}, "above the block");
}

TEST_F(GlWindowTest, ZeroSizedFramebufferKeepsAFiniteProjection) {
    // With a zero size, every projection entry must still be finite, with no infinity or NaN from
    // dividing by the size.
    framebufferSizeCallback(mainWindow, 0, 0);
    EXPECT_EQ(window_width, 0);
    EXPECT_EQ(window_height, 0);
    float m[16] = {};
    glGetUniformfv(uiProgram, glGetUniformLocation(uiProgram, "projection"), m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));

    framebufferSizeCallback(mainWindow, 800, 600);
    glGetUniformfv(uiProgram, glGetUniformLocation(uiProgram, "projection"), m);
    // For 800 x 600, the column-major matrix maps x 0..800 to -1..1 and y 0..600 to 1..-1, so
    // draw-space (0, 0) is the top-left corner of clip space.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 600.0f);
    EXPECT_EQ(m[12], -1.0f);
    EXPECT_EQ(m[13], 1.0f);
}

TEST_F(GlWindowTest, ShaderThatDoesNotCompileIsReported) {
    ::testing::internal::CaptureStderr();
    // The vertex source has a syntax error; the fragment source is valid.
    Result<GLuint> program = buildShapeProgram("#version 330 core\nvoid main() { oops }\n",
                                               "#version 330 core\nvoid main() {}\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), Error::ShaderCompileFailed);
    // rfind from position 0 matches only at the start, so the log must begin with "error: ".
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
}

TEST_F(GlWindowTest, CallbacksFeedTheInputState) {
    input_snapshot = {};
    typed_ring = {};
    // Scroll offsets add up: 1.5 + 0.5 = 2 and -2 + 1 = -1.
    onScroll(mainWindow, 1.5, -2.0);
    onScroll(mainWindow, 0.5, 1.0);
    EXPECT_EQ(input_snapshot.scroll_x_sum, 2.0f);
    EXPECT_EQ(input_snapshot.scroll_y_sum, -1.0f);
    // Forty characters go into the typed ring.
    for (uint32_t c = 0; c < 40; ++c) onChar(mainWindow, 'a' + c);
    // A BackSpace press takes its place after them, and its edge knows it.
    input_events = {};
    onKey(mainWindow, kKeyBackspace, 0, GLFW_PRESS, 0);
    onKey(mainWindow, kKeyBackspace, 0, GLFW_RELEASE, 0);
    ASSERT_EQ(input_events.count, 2u);
    // The press records 41, the 40 characters plus itself in the typed ring. The release adds no
    // entry and records 0.
    EXPECT_EQ(input_events.events[0].typed, 41u);
    EXPECT_EQ(input_events.events[1].typed, 0u);
    input_events = {};
    int pending = 0;
    Typed last{};
    // Drains the ring; the last entry popped is the Backspace key.
    for (Typed t; popTyped(&t);) ++pending, last = t;
    EXPECT_EQ(pending, 41);
    EXPECT_EQ(last.key, kKeyBackspace);
}

// A plain TEST, not GlWindowTest, so it runs even without a display.
TEST(WindowStartup, MissingDisplayIsReportedAndNothingStaysOpen) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // With neither display variable set, GLFW cannot initialise.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::internal::CaptureStderr();
    const Error e = createWindow();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // DISPLAY is restored before the checks so later tests still find the display.
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(e, Error::WindowInitFailed);
    EXPECT_NE(err.find("Failed to initialize GLFW\n"), std::string::npos) << err;
    // No window is left open after the failure.
    EXPECT_EQ(mainWindow, nullptr);
}

}  // namespace
}  // namespace vt
