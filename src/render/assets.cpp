#include "render/assets.h"

// The build passes the four file paths; .incbin copies their bytes into
// read-only data, each followed by a zero byte so the shader texts are C
// strings. The object depends on the files, so an edited shader is picked up.
#define VT_EMBED(name, file)                       \
    ".pushsection .rodata\n"                       \
    ".balign 16\n"                                 \
    ".global " #name "_begin\n"                    \
    #name "_begin:\n"                              \
    ".incbin \"" file "\"\n"                       \
    ".global " #name "_end\n"                      \
    #name "_end:\n"                                \
    ".byte 0\n"                                    \
    ".popsection\n"

asm(VT_EMBED(vt_font, VT_FONT_FILE)
    VT_EMBED(vt_icon_font, VT_ICON_FONT_FILE)
    VT_EMBED(vt_shape_vert, VT_SHAPE_VERT_FILE)
    VT_EMBED(vt_shape_frag, VT_SHAPE_FRAG_FILE));

extern "C" {
extern const unsigned char vt_font_begin[], vt_font_end[];
extern const unsigned char vt_icon_font_begin[], vt_icon_font_end[];
extern const char vt_shape_vert_begin[], vt_shape_frag_begin[];
}

namespace vt {

EmbeddedFile embeddedFont() {
    return {vt_font_begin, static_cast<size_t>(vt_font_end - vt_font_begin)};
}

EmbeddedFile embeddedIconFont() {
    return {vt_icon_font_begin, static_cast<size_t>(vt_icon_font_end - vt_icon_font_begin)};
}

const char* shapeVertexSource() { return vt_shape_vert_begin; }
const char* shapeFragmentSource() { return vt_shape_frag_begin; }

}  // namespace vt
