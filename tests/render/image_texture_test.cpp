#include "render/image_texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/render_test_support.h"

namespace vt {
namespace {

using ImageTextureTest = test::RenderFixture;

std::vector<test::GlCall> callsOf(test::GlCall::Kind k) {
    std::vector<test::GlCall> out;
    for (const test::GlCall& c : test::gl_calls)
        if (c.kind == k) out.push_back(c);
    return out;
}

TEST_F(ImageTextureTest, ColumnsGoUpInUnbrokenRunsReadOutOfTheWholeRows) {
    std::vector<uint8_t> image(8 * 3 * 4);
    ImageTexture t;
    createImageTexture(t, 8, 3, image.data());
    ASSERT_EQ(t.name, 900u);
    EXPECT_EQ(callsOf(test::GlCall::TexImage2D).size(), 1u);
    EXPECT_EQ(test::gl_calls.back().kind, test::GlCall::BindTexture);
    EXPECT_EQ(test::gl_calls.back().name, 77u);  // the glyph atlas again

    struct Case {
        uint32_t first, count;
        std::vector<std::pair<int, int>> runs;  // (x, width) of each upload
    };
    const Case cases[] = {
        {3, 1, {{3, 1}}},
        {6, 4, {{6, 2}, {0, 2}}},  // past the last column to the first
        {11, 2, {{3, 2}}},         // a first column past the width wraps
        {5, 8, {{0, 8}}},          // every column: the whole image
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        test::gl_calls.clear();
        uploadImageColumns(t, image.data(), c.first, c.count);
        const auto uploads = callsOf(test::GlCall::TexSubImage2D);
        ASSERT_EQ(uploads.size(), c.runs.size()) << c.first << "+" << c.count;
        for (size_t i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(uploads[i].x, c.runs[i].first);
            EXPECT_EQ(uploads[i].width, c.runs[i].second);
            EXPECT_EQ(uploads[i].height, 3);
        }
        // A partial upload reads rows 8 pixels long and puts the default back.
        const auto stores = callsOf(test::GlCall::PixelStorei);
        if (!c.runs.empty() && c.count < 8) {
            ASSERT_EQ(stores.size(), 2u);
            EXPECT_EQ(stores[0].value, 8);
            EXPECT_EQ(stores[1].value, 0);
        } else {
            EXPECT_TRUE(stores.empty());
        }
    }
}

}  // namespace
}  // namespace vt
