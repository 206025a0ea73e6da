/*
 * Loads the embedded text and icon faces with FreeType, rasterises glyphs on demand into one
 * shared single-channel atlas texture, and caches each by codepoint and pixel size. getGlyph
 * checks the cache, then picks a face through findGlyph, renders the bitmap and asks packGlyph for
 * a place. It uploads the pixels through gl_api, so uploads made during a recorded frame are
 * recorded too. When the packer wraps back to the top, the cache is emptied, because new glyphs
 * will overwrite the old ones' pixels.
 */
#include "render/glyph_cache.h"

#include <algorithm>
#include <new>

#include "engine/log.h"
#include "render/assets.h"
#include "render/gl_api.h"
#include "render/icons.h"

namespace vt {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Example: codepoint 0x41 at size 14 gives 0x41000E; the size fills the low 16 bits, which is why
// getGlyph rejects sizes above 0xFFFF.
uint64_t glyphKey(uint32_t codepoint, uint16_t size) {
    return (static_cast<uint64_t>(codepoint) << 16) | size;
}

// The face and glyph index that draw a codepoint.
struct FaceGlyph {
    FT_Face face;
    FT_UInt index;
};

// Index 0 is FreeType's missing glyph, so each nonzero index ends the search; a codepoint found
// nowhere falls back to the text face's index 0.
FaceGlyph findGlyph(uint32_t codepoint) {
    if (FT_UInt i = FT_Get_Char_Index(fontFace, codepoint)) return {fontFace, i};
    if (!iconFace) return {fontFace, 0};
    if (FT_UInt i = FT_Get_Char_Index(iconFace, codepoint)) return {iconFace, i};
    for (const IconReplacement& r : kIconReplacements)
        if (r.codepoint == codepoint)
            if (FT_UInt i = FT_Get_Char_Index(iconFace, r.replacement)) return {iconFace, i};
    return {fontFace, 0};
}

FT_Face openFace(EmbeddedFile file) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(fontLibrary, file.data, static_cast<FT_Long>(file.size), 0, &face) != 0)
        return nullptr;
    return face;
}

}  // namespace

// Example: E2 82 AC gives 0x20AC and returns 3; a lone C3 with r of 1 fails the length test and
// gives U+FFFD for one byte.
size_t decodeUtf8(const uint8_t* p, size_t r, uint32_t* codepoint) {
    const uint8_t b = p[0];
    if (b < 0x80) {
        *codepoint = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0 && r >= 2) {
        *codepoint = (uint32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if ((b & 0xF0) == 0xE0 && r >= 3) {
        *codepoint = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if ((b & 0xF8) == 0xF0 && r >= 4) {
        *codepoint = (uint32_t(b & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
                     (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    *codepoint = kReplacement;
    return 1;
}

Error openEmbeddedFont() {
    if (FT_Init_FreeType(&fontLibrary) != 0) {
        fontLibrary = nullptr;
        logLine("Failed to initialize FreeType");
        return Error::FontLoadFailed;
    }
    fontFace = openFace(embeddedFont());
    iconFace = openFace(embeddedIconFont());
    if (!fontFace || !iconFace) {
        logLine("Failed to load font");
        closeFont();
        return Error::FontLoadFailed;
    }
    return Error::None;
}

void closeFont() {
    // Closing the library also closes the faces.
    if (fontLibrary) FT_Done_FreeType(fontLibrary);
    // With the pointers cleared, getGlyph's null check refuses and a second closeFont does
    // nothing.
    fontLibrary = nullptr;
    fontFace = nullptr;
    iconFace = nullptr;
}

void createGlyphAtlas() {
    glGenTextures(1, &glyph_atlas.texture);
    glBindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    resetGlyphCache();
}

void releaseGlyphAtlas() {
    if (glyph_atlas.texture) glDeleteTextures(1, &glyph_atlas.texture);
    glyph_atlas = {};
    // Swapping with an empty map frees the buckets, which clear alone would keep.
    std::unordered_map<uint64_t, Glyph>().swap(glyph_cache.map);
}

void resetGlyphCache() {
    glyph_cache.map.clear();
    glyph_atlas.cursor_x = glyph_atlas.row_y = glyph_atlas.row_height = 0;
}

// Example: cursor_x 1000 and a glyph 30 wide passes 1024, so the next row starts below this row's
// tallest glyph; if that row plus the glyph's height passes 1024, placement restarts at (0, 0) and
// atlas_reset is set.
GlyphPlacement packGlyph(GlyphAtlas& atlas, uint16_t w, uint16_t h) {
    bool reset = false;
    if (atlas.cursor_x + w > kAtlasSize) {
        atlas.row_y = static_cast<uint16_t>(atlas.row_y + atlas.row_height);
        atlas.cursor_x = 0;
        atlas.row_height = 0;
    }
    if (atlas.row_y + h > kAtlasSize) {
        atlas.cursor_x = atlas.row_y = atlas.row_height = 0;
        reset = true;
    }
    GlyphPlacement place{atlas.cursor_x, atlas.row_y, reset};
    atlas.cursor_x = static_cast<uint16_t>(atlas.cursor_x + w);
    atlas.row_height = std::max(atlas.row_height, h);
    return place;
}

bool getGlyph(uint32_t codepoint, uint32_t pixel_size, Glyph* out) {
    if (!fontFace || pixel_size > 0xFFFF) return false;
    const uint64_t key = glyphKey(codepoint, static_cast<uint16_t>(pixel_size));
    if (auto it = glyph_cache.map.find(key); it != glyph_cache.map.end()) {
        *out = it->second;
        return true;
    }
    const FaceGlyph found = findGlyph(codepoint);
    if (FT_Set_Pixel_Sizes(found.face, 0, pixel_size) != 0) return false;
    if (FT_Load_Glyph(found.face, found.index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = found.face->glyph;
    const unsigned w = slot->bitmap.width;
    const unsigned h = slot->bitmap.rows;
    // A bitmap larger than the whole atlas can never be placed.
    if (w > kAtlasSize || h > kAtlasSize) return false;

    Glyph g{};
    // advance.x is in 26.6 fixed point; the shift keeps whole pixels.
    g.advance = static_cast<float>(slot->advance.x >> 6);
    g.left = static_cast<int16_t>(slot->bitmap_left);
    g.top = static_cast<int16_t>(slot->bitmap_top);
    // A glyph without pixels, such as a space, takes no atlas room and keeps its position and size
    // at 0.
    if (w > 0 && h > 0) {
        const GlyphPlacement place =
            packGlyph(glyph_atlas, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        // Cleared before this glyph is stored, since the earlier entries point at pixels that will
        // now be overwritten.
        if (place.atlas_reset) glyph_cache.map.clear();
        gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
        gl_api.texSubImage2D(GL_TEXTURE_2D, 0, place.x, place.y, static_cast<GLsizei>(w),
                             static_cast<GLsizei>(h), GL_RED, GL_UNSIGNED_BYTE,
                             slot->bitmap.buffer);
        g.x = place.x;
        g.y = place.y;
        g.width = static_cast<uint16_t>(w);
        g.height = static_cast<uint16_t>(h);
    }
    try {
        glyph_cache.map.emplace(key, g);
    } catch (const std::bad_alloc&) {
        return false;
    }
    *out = g;
    return true;
}

TextSize measureText(const char* text, size_t length, uint32_t pixel_size) {
    TextSize size{0.0f, 0.0f};
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < length;) {
        uint32_t codepoint;
        i += decodeUtf8(p + i, length - i, &codepoint);
        Glyph g;
        if (!getGlyph(codepoint, pixel_size, &g)) continue;
        size.width += g.advance;
        if (g.top > size.height) size.height = g.top;
    }
    // Falls back to the text face's line height when the text is empty or no glyph rose above the
    // baseline.
    if ((length == 0 || size.height == 0.0f) && fontFace &&
        FT_Set_Pixel_Sizes(fontFace, 0, pixel_size) == 0)
        size.height = static_cast<float>(fontFace->size->metrics.height >> 6);
    return size;
}

}  // namespace vt
