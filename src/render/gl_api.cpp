/*
 * Fills every entry of gl_api with the loader's functions. The frame recorder swaps out all of
 * them but genTextures while a frame is recorded and puts them back at the end.
 */
#include "render/gl_api.h"

namespace vt {

void useLoadedGl() {
    gl_api.useProgram = glad_glUseProgram;
    gl_api.activeTexture = glad_glActiveTexture;
    gl_api.bindTexture = glad_glBindTexture;
    gl_api.bindVertexArray = glad_glBindVertexArray;
    gl_api.bindBuffer = glad_glBindBuffer;
    gl_api.bufferSubData = glad_glBufferSubData;
    gl_api.drawArrays = glad_glDrawArrays;
    gl_api.texSubImage2D = glad_glTexSubImage2D;
    gl_api.enable = glad_glEnable;
    gl_api.disable = glad_glDisable;
    gl_api.scissor = glad_glScissor;
    gl_api.genTextures = glad_glGenTextures;
    gl_api.texImage2D = glad_glTexImage2D;
    gl_api.texParameteri = glad_glTexParameteri;
    gl_api.pixelStorei = glad_glPixelStorei;
}

}  // namespace vt
