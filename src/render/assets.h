#pragma once
#include <cstddef>

namespace vt {

// Files linked into the program at build time: the UI's text font, its icon
// font and the sources of the shape shader's two programs.
struct EmbeddedFile {
    const unsigned char* data;
    size_t size;
};

EmbeddedFile embeddedFont();
EmbeddedFile embeddedIconFont();
// Zero-terminated GLSL sources.
const char* shapeVertexSource();
const char* shapeFragmentSource();

}  // namespace vt
