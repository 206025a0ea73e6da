#include "render/frame_record.h"

#include <cstring>
#include <functional>
#include <vector>

#include "render/flush.h"
#include "render/image_texture.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::GlCall;
using test::gl_calls;
using test::kWhite;

// The recording layer stands for the driver.
struct FrameRecordTest : test::RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        frame_record = {};
    }
    void TearDown() override {
        frame_record = {};
        RenderFixture::TearDown();
    }

    // One frame as the frame loop runs it: recorded, flushed, presented when
    // it differs. True when it was presented; gl_calls then holds what the
    // driver was asked.
    bool frame(const std::function<void()>& draw) {
        resetDrawList();
        gl_calls.clear();
        beginFrameRecording();
        draw();
        flushFrame();
        if (!endFrameRecording()) return false;
        presentRecordedFrame();
        return true;
    }
};

// The calls two runs made, equal field by field (vertices and pixels by bytes).
bool sameCalls(const std::vector<GlCall>& a, const std::vector<GlCall>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const GlCall& x = a[i];
        const GlCall& y = b[i];
        if (x.kind != y.kind || x.name != y.name || x.count != y.count || x.x != y.x || x.y != y.y ||
            x.width != y.width || x.height != y.height || x.value != y.value || x.pixels != y.pixels ||
            x.vertices.size() != y.vertices.size())
            return false;
        if (!x.vertices.empty() &&
            std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(Vertex)) != 0)
            return false;
    }
    return true;
}

// A circle clipped to a `width`-pixel wide rectangle, flushed around the clip
// as the inspector's tabs do.
void clippedCircle(GLsizei width) {
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(5, 6, width, 80);
    pushFilledCircle(40, 40, 12, kWhite, 1);
    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

// A frame with shapes, a text (its glyphs uploaded on first use), a clipped
// part and an image.
void busyFrame() {
    pushFilledRect(10, 10, 100, 40, kWhite, 1);
    pushLine(0, 0, 50, 60, 2, {200, 10, 10, 255}, 2);
    drawText("Gain", 4, 30, 600, 14, kWhite, 3);
    clippedCircle(70);
    pushImage(300, 300, 64, 32, 99, kWhite, 4);
}

TEST_F(FrameRecordTest, APresentedFrameMakesTheCallsADirectFrameMakesAndAnEqualOneIsLeftOut) {
    // Drawn straight to the driver, as without the skip.
    resetDrawList();
    gl_calls.clear();
    busyFrame();
    flushFrame();
    const std::vector<GlCall> direct = gl_calls;
    resetGlyphCache();

    ASSERT_TRUE(frame(busyFrame));
    EXPECT_TRUE(sameCalls(gl_calls, direct));
    // The glyphs are cached now: the next frame makes no upload, so it differs once.
    EXPECT_TRUE(frame(busyFrame));
    EXPECT_FALSE(frame(busyFrame));
    EXPECT_TRUE(gl_calls.empty());
    EXPECT_FALSE(frame(busyFrame));
}

TEST_F(FrameRecordTest, AnythingThatChangesThePictureIsDrawn) {
    std::vector<uint8_t> image(4 * 2 * 4, 7);
    ImageTexture texture;
    createImageTexture(texture, 4, 2, image.data());
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"a shape moved by a pixel", [] { pushFilledRect(11, 10, 100, 40, kWhite, 1); }},
        {"a colour", [] { pushFilledRect(10, 10, 100, 40, {254, 255, 255, 255}, 1); }},
        {"a text", [] { drawText("Gaim", 4, 30, 600, 14, kWhite, 3); }},
        {"a clip", [] { clippedCircle(71); }},
        {"an image's contents", [&] {
             image[5] ^= 1;
             uploadImage(texture, image.data());
         }},
    };
    // Each change is drawn on the frame it comes.
    for (const Case& c : cases) {
        const auto changed = [&] {
            busyFrame();
            c.draw();
        };
        EXPECT_TRUE(frame(busyFrame)) << c.what;
        frame(busyFrame);
        ASSERT_FALSE(frame(busyFrame)) << c.what;
        EXPECT_TRUE(frame(changed)) << c.what;
    }
}

TEST_F(FrameRecordTest, AnEqualFrameIsDrawnAfterTheWindowAskedForIt) {
    frame(busyFrame);
    frame(busyFrame);
    ASSERT_FALSE(frame(busyFrame));
    invalidatePresentedFrame();
    EXPECT_TRUE(frame(busyFrame));
    EXPECT_FALSE(test::drawCounts().empty());
    EXPECT_FALSE(frame(busyFrame));
}

TEST_F(FrameRecordTest, ColumnsReadOutOfWholeRowsAreReplayedAsTightPixels) {
    // A 5 x 2 image whose bytes say where they come from.
    std::vector<uint8_t> image(5 * 2 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    ImageTexture texture;
    ASSERT_TRUE(frame([&] { createImageTexture(texture, 5, 2, image.data()); }));
    // The name came from the driver while the frame was recorded.
    EXPECT_EQ(texture.name, 900u);

    ASSERT_TRUE(frame([&] { uploadImageColumns(texture, image.data(), 3, 3); }));
    std::vector<GlCall> uploads;
    for (const GlCall& c : gl_calls) {
        EXPECT_NE(c.kind, GlCall::PixelStorei);
        if (c.kind == GlCall::TexSubImage2D) uploads.push_back(c);
    }
    ASSERT_EQ(uploads.size(), 2u);
    // Columns 3-4, then column 0 after the wrap, row by row.
    EXPECT_EQ(uploads[0].x, 3);
    EXPECT_EQ(uploads[0].pixels, (std::vector<uint8_t>{12, 13, 14, 15, 16, 17, 18, 19,  //
                                                       32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(uploads[1].x, 0);
    EXPECT_EQ(uploads[1].pixels, (std::vector<uint8_t>{0, 1, 2, 3, 20, 21, 22, 23}));
}

}  // namespace
}  // namespace vt
