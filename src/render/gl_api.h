#pragma once
#include <glad/gl.h>

namespace vt {

// The OpenGL calls the renderer makes every frame (flush, glyph upload, the
// sidebar list's clip and the inspector's image textures) go through this table, so a test can put a recording layer in place of the
// driver. Start-up points it at the loaded OpenGL functions.
struct GlApi {
    void (*useProgram)(GLuint program);
    void (*activeTexture)(GLenum unit);
    void (*bindTexture)(GLenum target, GLuint texture);
    void (*bindVertexArray)(GLuint array);
    void (*bindBuffer)(GLenum target, GLuint buffer);
    void (*bufferSubData)(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
    void (*drawArrays)(GLenum mode, GLint first, GLsizei count);
    void (*texSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                          GLsizei height, GLenum format, GLenum type, const void* pixels);
    void (*enable)(GLenum capability);
    void (*disable)(GLenum capability);
    void (*scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*genTextures)(GLsizei n, GLuint* textures);
    void (*texImage2D)(GLenum target, GLint level, GLint internal_format, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const void* pixels);
    void (*texParameteri)(GLenum target, GLenum name, GLint value);
    void (*pixelStorei)(GLenum name, GLint value);
};

inline GlApi gl_api{};

// Fills gl_api from the functions the loader found; call after gladLoadGL.
void useLoadedGl();

}  // namespace vt
