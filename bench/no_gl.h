#pragma once
// The renderer without a GPU, for benchmarks that build draw lists: every
// OpenGL call the renderer makes (glyph uploads, flushes, the scissor) does
// nothing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "render/gl_api.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {

inline void noGl() {
    gl_api.useProgram = [](GLuint) {};
    gl_api.activeTexture = [](GLenum) {};
    gl_api.bindTexture = [](GLenum, GLuint) {};
    gl_api.bindVertexArray = [](GLuint) {};
    gl_api.bindBuffer = [](GLenum, GLuint) {};
    gl_api.bufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) {};
    gl_api.drawArrays = [](GLenum, GLint, GLsizei) {};
    gl_api.texSubImage2D = [](GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {};
    gl_api.enable = [](GLenum) {};
    gl_api.disable = [](GLenum) {};
    gl_api.scissor = [](GLint, GLint, GLsizei, GLsizei) {};
    gl_api.genTextures = [](GLsizei n, GLuint* t) {
        for (GLsizei i = 0; i < n; ++i) t[i] = 1000 + static_cast<GLuint>(i);
    };
    gl_api.texImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {};
    gl_api.texParameteri = [](GLenum, GLenum, GLint) {};
    gl_api.pixelStorei = [](GLenum, GLint) {};
}

// The renderer as a frame of a 1600 x 1200 window finds it, with the embedded
// font open and an empty glyph cache. False when the font cannot be opened.
inline bool openHeadlessRenderer() {
    noGl();
    resetGlyphCache();
    window_width = 1600;
    window_height = 1200;
    return ok(openEmbeddedFont());
}

// Undoes openHeadlessRenderer, so the next benchmark starts from nothing.
inline void closeHeadlessRenderer() {
    closeFont();
    resetGlyphCache();
    gl_api = {};
}

// The headless renderer for one benchmark, with fresh input: the benchmark is
// skipped without a font, and the renderer is closed when this goes.
class HeadlessSession {
public:
    explicit HeadlessSession(benchmark::State& state) : open_(openHeadlessRenderer()) {
        if (!open_) {
            state.SkipWithError("no font");
            return;
        }
        input_snapshot = {};
        ui_input = {};
    }
    ~HeadlessSession() {
        if (open_) closeHeadlessRenderer();
    }
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// The frame clock a benchmark's frames advance by, one 60 Hz frame a step:
// seconds for the editor, nanoseconds for the UI input state.
struct FrameClock {
    double now = 1.0;
    int64_t ns = 1'000'000'000;
    void step() {
        now += 1.0 / 60.0;
        ns += 16'666'667;
    }
};

}  // namespace vt::bench
