/*
 * Creates and updates RGBA image textures through gl_api, so a recorded frame captures their
 * uploads. Each function that binds a texture ends by binding the glyph atlas again, and a texture
 * whose name is 0 is skipped.
 */
#include "render/image_texture.h"

#include <algorithm>

#include "render/gl_api.h"
#include "render/glyph_cache.h"

namespace vt {

void createImageTexture(ImageTexture& t, uint32_t width, uint32_t height, const uint8_t* rgba) {
    GLuint name = 0;
    gl_api.genTextures(1, &name);
    // When the driver gives no name, t is not written.
    if (name == 0) return;
    gl_api.bindTexture(GL_TEXTURE_2D, name);
    gl_api.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                      GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl_api.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_api.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_api.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_api.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
    t = {name, width, height};
}

void uploadImage(const ImageTexture& t, const uint8_t* rgba) {
    if (t.name == 0) return;
    gl_api.bindTexture(GL_TEXTURE_2D, t.name);
    gl_api.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height),
                         GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
}

void uploadImageColumns(const ImageTexture& t, const uint8_t* rgba, uint32_t first, uint32_t count) {
    if (t.name == 0 || t.width == 0 || count == 0) return;
    // Covering the whole width or more sends the full image in one call.
    if (count >= t.width) {
        uploadImage(t, rgba);
        return;
    }
    first %= t.width;
    gl_api.bindTexture(GL_TEXTURE_2D, t.name);
    // The columns are read out of the whole image's rows.
    gl_api.pixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(t.width));
    // Example: width 100, first 95 and count 10 send columns 95 to 99, then columns 0 to 4.
    while (count > 0) {
        const uint32_t run = std::min(count, t.width - first);
        gl_api.texSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(first), 0, static_cast<GLsizei>(run),
                             static_cast<GLsizei>(t.height), GL_RGBA, GL_UNSIGNED_BYTE, rgba + first * 4);
        count -= run;
        first = 0;
    }
    // Reset so that later uploads read tight rows again.
    gl_api.pixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
}

}  // namespace vt
