#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/error.h"

namespace vt {

// A glyph of the UI font at one pixel size, packed into the atlas.
struct Glyph {
    float advance;           // whole pixels
    uint16_t x, y;           // top-left of the bitmap in the atlas
    uint16_t width, height;  // 0 for a glyph without pixels (a space)
    int16_t left;            // pen to the bitmap's left edge
    int16_t top;             // bitmap top above the baseline
};

constexpr uint16_t kAtlasSize = 1024;

// The 1024 x 1024 single-channel glyph texture and its shelf packer: glyphs
// go left to right in rows; a row is as high as its tallest glyph.
struct GlyphAtlas {
    uint32_t texture;
    uint16_t cursor_x;
    uint16_t row_y;
    uint16_t row_height;
};

// Glyphs by (codepoint, pixel size), kept until the atlas runs full.
struct GlyphCache {
    std::unordered_map<uint64_t, Glyph> map;
};

// The fonts opened at start-up and the glyph state (GUI thread only). The
// text face sets the line (ascender, height); a codepoint it lacks is drawn
// from the icon face, on the same baseline at the same pixel size.
inline FT_Library fontLibrary = nullptr;
inline FT_Face fontFace = nullptr;
inline FT_Face iconFace = nullptr;
inline GlyphAtlas glyph_atlas{};
inline GlyphCache glyph_cache{};

// Initialises FreeType and opens the two embedded faces. Prints "Failed to
// initialize FreeType" or "Failed to load font" and fails with FontLoadFailed;
// nothing stays open then.
Error openEmbeddedFont();
void closeFont();

// Creates the empty atlas texture and empties the cache and the packer.
void createGlyphAtlas();
// Deletes the atlas texture and frees the cache's storage.
void releaseGlyphAtlas();

// Empties the cache (its storage stays) and restarts packing at (0, 0).
void resetGlyphCache();

// Where a w x h bitmap goes: a new row when it does not fit the current one;
// when the next row would pass the bottom, the packer starts over at (0, 0)
// and the result says so (the caller then empties the cache).
struct GlyphPlacement {
    uint16_t x, y;
    bool atlas_reset;
};
GlyphPlacement packGlyph(GlyphAtlas& atlas, uint16_t w, uint16_t h);

// The glyph of a codepoint at a pixel size, rasterised and uploaded on first
// use: from the text face, else the icon face, else the icon face's glyph for
// the codepoint's entry in kIconReplacements; a codepoint none of them has
// gets the text face's missing-glyph box. False when the font library fails
// or the glyph cannot be stored.
bool getGlyph(uint32_t codepoint, uint32_t pixel_size, Glyph* out);

// Width (sum of advances) and height (rise of the tallest glyph, or the
// line height for a text without visible glyphs) of a UTF-8 text.
struct TextSize {
    float width, height;
};
TextSize measureText(const char* text, size_t length, uint32_t pixel_size);

// Decodes one codepoint of the r > 0 bytes at p: returns the bytes consumed.
// Malformed or truncated sequences give U+FFFD and consume one byte;
// continuation bytes are not checked.
size_t decodeUtf8(const uint8_t* p, size_t r, uint32_t* codepoint);

}  // namespace vt
