/*
 * Tests the text path without a GPU: UTF-8 decoding, packing glyph bitmaps into atlas rows, a
 * glyph cache keyed by character and pixel size, text measurement, and icon glyphs taken from the
 * icon face. The cache tests run on RenderFixture, which records each OpenGL call in gl_calls,
 * sets the atlas texture name to 77 and opens the embedded font. getGlyph fills a Glyph with its
 * atlas place, size, rise and advance, and rasterises and uploads only on a miss. Tests clear
 * gl_calls right before the step whose calls they inspect.
 */
#include <string>
#include <vector>

#include "render/icons.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::GlCall;
using test::gl_calls;
using test::RenderFixture;

TEST(Utf8, DecodesByTheLeadByte) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> codepoints;
    };
    const Case cases[] = {
        {{'A', 'z'}, {'A', 'z'}},
        {{0xC3, 0x41}, {0xC1}},                    // continuation byte not checked
        {{0xC3, 0xA9}, {0xE9}},
        {{0xE2, 0x82, 0xAC}, {0x20AC}},
        {{0xF0, 0x9F, 0x8E, 0xB5}, {0x1F3B5}},
        {{'x', 0xE2, 0x82}, {'x', 0xFFFD, 0xFFFD}},  // truncated at the end
        {{0xFF}, {0xFFFD}},
        {{0x80, 'a'}, {0xFFFD, 'a'}},
        {{0xC3}, {0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.bytes.size();) {
            uint32_t cp;
            // decodeUtf8 returns how many bytes it used, and this loop only ends because each call
            // uses at least one. A truncated sequence gives 0xFFFD for its lead byte alone, so its
            // leftover continuation byte gives a second 0xFFFD.
            i += decodeUtf8(c.bytes.data() + i, c.bytes.size() - i, &cp);
            got.push_back(cp);
        }
        // Every case has at least one byte, so indexing the first byte for the failure message is
        // in range.
        EXPECT_EQ(got, c.codepoints) << "first byte " << int(c.bytes[0]);
    }
}

TEST(GlyphPacking, FillsRowsThenStartsOverWhenTheAtlasIsFull) {
    struct Case {
        const char* what;
        GlyphAtlas before;
        uint16_t w, h;
        GlyphPlacement place;
        GlyphAtlas after;
    };
    // The cases imply a 1024-pixel edge. 994 + 30 = 1024 still fits the row. 1000 + 30 = 1030 does
    // not, so the glyph starts a row at 40 + 20 = 60. A new row at 1000 + 20 = 1020 would end at
    // 1030, so the atlas resets and the glyph goes to (0, 0). A row at 1004 that is 20 tall ends
    // exactly at 1024 and is kept.
    const Case cases[] = {
        {"fits the row exactly", {0, 994, 40, 20}, 30, 18, {994, 40, false}, {0, 1024, 40, 20}},
        {"too wide for the row: new row", {0, 1000, 40, 20}, 30, 18, {0, 60, false},
         {0, 30, 60, 18}},
        {"tallest glyph sets the row height", {0, 10, 0, 5}, 4, 9, {10, 0, false}, {0, 14, 0, 9}},
        {"new row would pass the bottom", {0, 1000, 1000, 20}, 30, 10, {0, 0, true},
         {0, 30, 0, 10}},
        {"row reaching exactly the bottom", {0, 0, 1004, 0}, 30, 20, {0, 1004, false},
         {0, 30, 1004, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // packGlyph changes the atlas it is given, and the cases are const, so it works on a copy.
        GlyphAtlas a = c.before;
        const GlyphPlacement p = packGlyph(a, c.w, c.h);
        EXPECT_EQ(p.x, c.place.x);
        EXPECT_EQ(p.y, c.place.y);
        EXPECT_EQ(p.atlas_reset, c.place.atlas_reset);
        EXPECT_EQ(a.cursor_x, c.after.cursor_x);
        EXPECT_EQ(a.row_y, c.after.row_y);
        EXPECT_EQ(a.row_height, c.after.row_height);
    }
}

using GlyphCacheTest = RenderFixture;

TEST_F(GlyphCacheTest, EachSizeOfACharacterHasItsOwnEntryAndPlace) {
    Glyph a14, a15, again;
    ASSERT_TRUE(getGlyph('a', 14, &a14));
    ASSERT_TRUE(getGlyph('a', 15, &a15));
    EXPECT_EQ(glyph_cache.map.size(), 2u);
    // Both sizes land on the same empty row one after the other, so their x differs.
    EXPECT_NE(a14.x, a15.x);
    EXPECT_GT(a15.height, 0);

    // A hit is served without rasterising or uploading again.
    gl_calls.clear();
    ASSERT_TRUE(getGlyph('a', 14, &again));
    EXPECT_TRUE(gl_calls.empty());
    EXPECT_EQ(again.x, a14.x);
}

TEST_F(GlyphCacheTest, UploadGoesToThePackedPlace) {
    Glyph w;
    ASSERT_TRUE(getGlyph('W', 30, &w));
    // A miss on an empty atlas costs exactly two calls: binding the atlas texture and uploading
    // the bitmap.
    ASSERT_EQ(gl_calls.size(), 2u);
    EXPECT_EQ(gl_calls[0].kind, GlCall::BindTexture);
    EXPECT_EQ(gl_calls[0].name, 77u);
    EXPECT_EQ(gl_calls[1].kind, GlCall::TexSubImage2D);
    EXPECT_EQ(gl_calls[1].x, 0);
    // The cursor advances by the glyph's width, and a glyph on an empty row sets the row height.
    EXPECT_EQ(glyph_atlas.cursor_x, w.width);
    EXPECT_EQ(glyph_atlas.row_height, w.height);
}

TEST_F(GlyphCacheTest, SpaceHasAnAdvanceButNoPixels) {
    Glyph space;
    ASSERT_TRUE(getGlyph(' ', 16, &space));
    EXPECT_GT(space.advance, 0.0f);
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.height, 0);
    // With no pixels there is nothing to upload or pack, so the atlas cursor stays at 0.
    EXPECT_TRUE(gl_calls.empty());
    EXPECT_EQ(glyph_atlas.cursor_x, 0);
}

TEST_F(GlyphCacheTest, FullAtlasEmptiesTheCacheAndPlacesTheGlyphAtTheOrigin) {
    Glyph g;
    for (char ch = 'a'; ch <= 'e'; ++ch) ASSERT_TRUE(getGlyph(uint8_t(ch), 14, &g));
    // The row ends at 1000 + 10 = 1010 and the cursor is at 1020, so a 40-pixel glyph fits neither
    // this row nor a new one below it.
    glyph_atlas.row_y = 1000;
    glyph_atlas.row_height = 10;
    glyph_atlas.cursor_x = 1020;
    gl_calls.clear();

    ASSERT_TRUE(getGlyph('M', 40, &g));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    // One entry remains: the cache was emptied and only the glyph that caused the reset was added.
    EXPECT_EQ(glyph_cache.map.size(), 1u);
    ASSERT_EQ(gl_calls.back().kind, GlCall::TexSubImage2D);
    EXPECT_EQ(gl_calls.back().x, 0);
    EXPECT_EQ(gl_calls.back().y, 0);
    // Earlier glyphs are rendered anew after the reset.
    ASSERT_TRUE(getGlyph('a', 14, &g));
    EXPECT_EQ(glyph_cache.map.size(), 2u);
}

TEST_F(GlyphCacheTest, MeasureTextAddsAdvancesAndTakesTheTallestRise) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(fontFace, 0, 16), 0);
    // FreeType metrics are 26.6 fixed point, so shifting right by 6 gives whole pixels.
    const float line_height = float(fontFace->size->metrics.height >> 6);
    ASSERT_GT(line_height, 0.0f);

    const TextSize empty = measureText("", 0, 16);
    EXPECT_EQ(empty.width, 0.0f);
    // Empty text still measures one line high.
    EXPECT_EQ(empty.height, line_height);

    Glyph space, h, x;
    ASSERT_TRUE(getGlyph(' ', 16, &space));
    const TextSize spaces = measureText("   ", 3, 16);
    EXPECT_EQ(spaces.width, 3 * space.advance);
    EXPECT_EQ(spaces.height, line_height);

    ASSERT_TRUE(getGlyph('H', 16, &h));
    ASSERT_TRUE(getGlyph('x', 16, &x));
    const TextSize hx = measureText("xH", 2, 16);
    EXPECT_EQ(hx.width, h.advance + x.advance);
    // Text with visible glyphs takes its height from the tallest rise above the baseline, here 'H'
    // over 'x', not from the line height.
    EXPECT_EQ(hx.height, float(h.top));
}

// The bitmap the last getGlyph uploaded.
std::vector<uint8_t> lastUpload() {
    // It searches backwards for the newest upload and returns nothing when there is none, for
    // example when the glyph was a cache hit.
    for (auto it = gl_calls.rbegin(); it != gl_calls.rend(); ++it)
        if (it->kind == GlCall::TexSubImage2D) return it->pixels;
    return {};
}

TEST_F(GlyphCacheTest, EveryIconTheUiDrawsHasAGlyphOfItsOwn) {
    // The text face's missing-glyph box, which none of them may show.
    Glyph missing;
    ASSERT_TRUE(getGlyph(0x10FFFD, 14, &missing));
    const std::vector<uint8_t> box = lastUpload();
    // The box must have been uploaded, or comparing the icons against it would prove nothing.
    ASSERT_FALSE(box.empty());

    // Every icon codepoint the sidebar, top bar, browser and panels draw.
    const uint32_t icons[] = {0xF0142, 0xF0193, 0xF0214, 0xF024B, 0xF0322, 0xF0349,
                              0xF03E4, 0xF040A, 0xF0450, 0xF0615, 0xF067D, 0xF075A,
                              0xF0770, 0xF095B, 0xF68E};
    for (uint32_t size : {8u, 14u, 20u}) {
        // seen starts empty for each size, so bitmaps are only compared within one size.
        std::vector<std::vector<uint8_t>> seen;
        for (uint32_t cp : icons) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp << " at " << std::dec << size);
            // Cleared per icon so that lastUpload reads this icon's bitmap.
            gl_calls.clear();
            Glyph g;
            ASSERT_TRUE(getGlyph(cp, size, &g));
            ASSERT_GT(g.width, 0);
            ASSERT_GT(g.height, 0);
            EXPECT_GT(g.advance, 0.0f);
            const std::vector<uint8_t> bitmap = lastUpload();
            // The box was rendered at 14 pixels, so only bitmaps of that size can be compared with
            // it.
            if (size == 14) {
                EXPECT_NE(bitmap, box);
            }
            // Two icons drawing the same picture would mean one fell back.
            for (const auto& other : seen) EXPECT_NE(bitmap, other);
            seen.push_back(bitmap);
        }
    }
}

TEST(IconReplacements, StandInOnlyForCodepointsNeitherFaceHas) {
    // A plain test, so it opens and closes the font itself instead of using the fixture.
    ASSERT_EQ(openEmbeddedFont(), Error::None);
    for (const IconReplacement& r : kIconReplacements) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << r.codepoint);
        // FT_Get_Char_Index returns 0 for a character the face lacks.
        EXPECT_EQ(FT_Get_Char_Index(fontFace, r.codepoint), 0u);
        EXPECT_EQ(FT_Get_Char_Index(iconFace, r.codepoint), 0u);
        EXPECT_NE(FT_Get_Char_Index(iconFace, r.replacement), 0u);
    }
    closeFont();
}

TEST_F(GlyphCacheTest, IconsSitOnTheTextLine) {
    for (uint32_t size : {8u, 14u, 20u}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(fontFace, 0, size), 0);
        // In FreeType the descender is negative, below the baseline.
        const int ascender = int(fontFace->size->metrics.ascender >> 6);
        const int descender = int(fontFace->size->metrics.descender >> 6);
        Glyph h, icon;
        ASSERT_TRUE(getGlyph('H', size, &h));
        for (const Icon* i : {&kIconPlay, &kIconFolderOpen, &kIconNodeType, &kIconSubpatch}) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << i->codepoint << " at "
                                            << std::dec << size);
            ASSERT_TRUE(getGlyph(i->codepoint, size, &icon));
            // Within the text's line box, and about as tall as a capital.
            EXPECT_LE(icon.top, ascender);
            // top minus height is the icon's lowest row.
            EXPECT_GE(icon.top - icon.height, descender);
            // The tolerance grows with size: 1 + 8/8 = 2, 1 + 14/8 = 2 and 1 + 20/8 = 3 pixels.
            EXPECT_LE(std::abs(icon.top - h.top), 1 + int(size) / 8);
            // An icon inside a text is measured like any other glyph.
            const std::string text = std::string("H") + std::string(i->utf8());
            const TextSize m = measureText(text.data(), text.size(), size);
            EXPECT_EQ(m.width, h.advance + icon.advance);
            EXPECT_EQ(m.height, float(std::max(h.top, icon.top)));
        }
    }
}

TEST(IconText, IsTheCodepointInUtf8) {
    for (const Icon* i : {&kIconPlay, &kIconSubpatch, &kIconResizeGrip}) {
        uint32_t cp = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(i->text);
        // The icon's stored bytes must decode as exactly one codepoint that uses all of them.
        EXPECT_EQ(decodeUtf8(bytes, i->length, &cp), i->length);
        EXPECT_EQ(cp, i->codepoint);
        // The text is also NUL-terminated right after its length.
        EXPECT_EQ(i->text[i->length], '\0');
    }
    EXPECT_EQ(kIconPlay.utf8(), "\xF3\xB0\x90\x8A");
}

}  // namespace
}  // namespace vt
