#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/draw_list.h"
#include "render/gl_api.h"
#include "render/glyph_cache.h"
#include "render/shader.h"
#include "render/ui_input.h"

namespace vt::test {

// One OpenGL call as the recording layer saw it.
struct GlCall {
    enum Kind { UseProgram, ActiveTexture, BindTexture, BindVertexArray, BindBuffer,
                BufferSubData, DrawArrays, TexSubImage2D } kind;
    GLuint name = 0;                 // program, texture, array or buffer
    GLsizei count = 0;               // DrawArrays: vertices; BufferSubData: vertices uploaded
    GLint x = 0, y = 0;              // TexSubImage2D: where the bitmap went
    std::vector<Vertex> vertices;    // BufferSubData: the uploaded vertices
};

inline std::vector<GlCall> gl_calls;

// Puts a layer in place of the driver that only records what the renderer asks.
inline void installRecordingGl() {
    gl_calls.clear();
    gl_api.useProgram = [](GLuint p) { gl_calls.push_back({GlCall::UseProgram, p}); };
    gl_api.activeTexture = [](GLenum) { gl_calls.push_back({GlCall::ActiveTexture}); };
    gl_api.bindTexture = [](GLenum, GLuint t) { gl_calls.push_back({GlCall::BindTexture, t}); };
    gl_api.bindVertexArray = [](GLuint a) {
        gl_calls.push_back({GlCall::BindVertexArray, a});
    };
    gl_api.bindBuffer = [](GLenum, GLuint b) { gl_calls.push_back({GlCall::BindBuffer, b}); };
    gl_api.bufferSubData = [](GLenum, GLintptr, GLsizeiptr size, const void* data) {
        GlCall c{GlCall::BufferSubData};
        c.count = static_cast<GLsizei>(size / static_cast<GLsizeiptr>(sizeof(Vertex)));
        c.vertices.resize(c.count);
        std::memcpy(c.vertices.data(), data, size);
        gl_calls.push_back(std::move(c));
    };
    gl_api.drawArrays = [](GLenum, GLint, GLsizei n) {
        GlCall c{GlCall::DrawArrays};
        c.count = n;
        gl_calls.push_back(c);
    };
    gl_api.texSubImage2D = [](GLenum, GLint, GLint x, GLint y, GLsizei, GLsizei, GLenum, GLenum,
                              const void*) {
        GlCall c{GlCall::TexSubImage2D};
        c.x = x;
        c.y = y;
        gl_calls.push_back(c);
    };
}

// Vertex counts of the draw calls, in order.
inline std::vector<int> drawCounts() {
    std::vector<int> counts;
    for (const GlCall& c : gl_calls)
        if (c.kind == GlCall::DrawArrays) counts.push_back(c.count);
    return counts;
}

// Every vertex uploaded, in upload order.
inline std::vector<Vertex> uploadedVertices() {
    std::vector<Vertex> all;
    for (const GlCall& c : gl_calls)
        if (c.kind == GlCall::BufferSubData)
            all.insert(all.end(), c.vertices.begin(), c.vertices.end());
    return all;
}

constexpr Rgba8 kWhite{255, 255, 255, 255};

// A renderer without a GPU: recording OpenGL, the embedded font open, an
// empty draw list and glyph cache, the start-up window size and view.
struct RenderFixture : ::testing::Test {
    void SetUp() override {
        installRecordingGl();
        resetDrawList();
        resetGlyphCache();
        glyph_atlas.texture = 77;
        uiVertexBuffer = 5;
        window_width = 1600;
        window_height = 1200;
        canvas_zoom = 2.0f;
        canvas_pan_x = canvas_pan_y = 0.0f;
        ASSERT_EQ(openEmbeddedFont(), Error::None);
    }
    void TearDown() override {
        closeFont();
        resetGlyphCache();
        glyph_atlas = {};
        uiVertexBuffer = 0;
        gl_api = {};
    }
};

}  // namespace vt::test
