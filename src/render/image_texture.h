#pragma once
// RGBA textures that a view fills from an image of its own and draws with the
// image draw command: created once, then updated in place, the whole image or
// a run of columns. The glyph atlas is bound again after every call, as the
// flush expects.
#include <cstdint>

namespace vt {

struct ImageTexture {
    uint32_t name = 0;  // OpenGL texture name; 0 while there is none
    uint32_t width = 0;
    uint32_t height = 0;
};

// Creates a width x height RGBA texture from `rgba` (row 0 at the bottom, 4
// bytes a pixel): nearest filtering, clamped top and bottom and repeating
// across, so a ring of columns can be drawn from any column on. The name stays
// 0 when the driver gives none.
void createImageTexture(ImageTexture& t, uint32_t width, uint32_t height, const uint8_t* rgba);

// Replaces the whole texture from `rgba`.
void uploadImage(const ImageTexture& t, const uint8_t* rgba);

// Replaces `count` columns from column `first` on (wrapping past the last
// column to column 0) from the same-sized image `rgba`: one upload per
// unbroken run, at most two.
void uploadImageColumns(const ImageTexture& t, const uint8_t* rgba, uint32_t first, uint32_t count);

}  // namespace vt
