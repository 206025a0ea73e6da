#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/error.h"
#include "render/gl_api.h"

namespace vt {

// Shape selector of the shape shader (the fragment program's branches).
enum class ShapeType : uint8_t {
    FilledRect = 0,
    Glyph = 1,
    FilledCircle = 2,
    RectOutline = 3,
    CircleOutline = 4,
    Line = 7,
    FilledRoundRect = 10,
    RoundRectOutline = 11,
    Image = 13,
};

// One vertex of the shape shader, 48 bytes, every component a float.
struct Vertex {
    float pos[2];        // aPos: draw space, pixels, y down
    float tex[2];        // aTexCoord: 0-1 over the quad, or atlas coordinates
    float color[4];      // aColor: RGBA 0-1
    float shape_type;    // aShapeType
    float params[3];     // aShapeParams
};
static_assert(sizeof(Vertex) == 48);

// The one vertex buffer holds this many vertices (2,048 quads).
constexpr size_t kVertexCapacity = 12288;

// The renderer's OpenGL objects, created at start-up and kept until shut-down.
inline GLuint uiProgram = 0;
inline GLuint uiVertexArray = 0;
inline GLuint uiVertexBuffer = 0;

// Compiles and links the two sources into a program. A compile or link
// failure prints an "error: " line with the driver's log and fails with
// ShaderCompileFailed; nothing is left behind.
Result<GLuint> buildShapeProgram(const char* vertex_source, const char* fragment_source);

// Creates the vertex array and the dynamic vertex buffer with the Vertex
// layout (locations 0-4) declared and enabled.
void createVertexObjects();

// The orthographic matrix from draw space (pixels, y down) to clip space, in
// column order. A framebuffer without area (a minimised window) has no usable
// projection: returns false and leaves m alone.
bool orthoProjection(int width, int height, float m[16]);

// Uploads the projection for the framebuffer size to uiProgram's "projection"
// (leaving it in use). A 0-area size keeps the previous matrix.
void uploadProjection(int width, int height);

void deleteShapeObjects();

}  // namespace vt
