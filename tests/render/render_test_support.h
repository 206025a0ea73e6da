#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "render/draw_list.h"
#include "render/gl_api.h"
#include "render/glyph_cache.h"
#include "render/shader.h"
#include "render/text_field.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt::test {

// One OpenGL call as the recording layer saw it.
struct GlCall {
    enum Kind { UseProgram, ActiveTexture, BindTexture, BindVertexArray, BindBuffer,
                BufferSubData, DrawArrays, TexSubImage2D, Enable, Disable, Scissor,
                GenTextures, TexImage2D, TexParameteri, PixelStorei } kind;
    GLuint name = 0;                 // program, texture, array or buffer; TexParameteri,
                                     // PixelStorei: the parameter; GenTextures: the name given
    GLsizei count = 0;               // DrawArrays: vertices; BufferSubData: vertices uploaded
    GLint x = 0, y = 0;              // TexSubImage2D: where the bitmap went; Scissor: the corner
    GLsizei width = 0, height = 0;   // Scissor, TexSubImage2D, TexImage2D
    GLint value = 0;                 // TexParameteri, PixelStorei
    std::vector<Vertex> vertices;    // BufferSubData: the uploaded vertices
    std::vector<uint8_t> pixels;     // TexSubImage2D: the uploaded bitmap or image
};

inline std::vector<GlCall> gl_calls;
// The next name the recording layer's glGenTextures gives (0: it fails).
inline GLuint next_texture_name = 900;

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
    gl_api.texSubImage2D = [](GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                              GLenum, const void* data) {
        GlCall c{GlCall::TexSubImage2D};
        c.x = x;
        c.y = y;
        c.width = w;
        c.height = h;
        c.value = static_cast<GLint>(format);
        // Single-channel glyph bitmaps and RGBA images, read tightly.
        const size_t bpp = format == GL_RED ? 1 : 4;
        const auto* bytes = static_cast<const uint8_t*>(data);
        c.pixels.assign(bytes, bytes + static_cast<size_t>(w) * static_cast<size_t>(h) * bpp);
        gl_calls.push_back(std::move(c));
    };
    gl_api.enable = [](GLenum cap) { gl_calls.push_back({GlCall::Enable, cap}); };
    gl_api.disable = [](GLenum cap) { gl_calls.push_back({GlCall::Disable, cap}); };
    gl_api.scissor = [](GLint x, GLint y, GLsizei w, GLsizei h) {
        GlCall c{GlCall::Scissor};
        c.x = x;
        c.y = y;
        c.width = w;
        c.height = h;
        gl_calls.push_back(c);
    };
    next_texture_name = 900;
    gl_api.genTextures = [](GLsizei n, GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) names[i] = next_texture_name ? next_texture_name++ : 0;
        gl_calls.push_back({GlCall::GenTextures, names[0]});
    };
    gl_api.texImage2D = [](GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum,
                           const void*) {
        GlCall c{GlCall::TexImage2D};
        c.width = w;
        c.height = h;
        gl_calls.push_back(c);
    };
    gl_api.texParameteri = [](GLenum, GLenum name, GLint value) {
        GlCall c{GlCall::TexParameteri, name};
        c.value = value;
        gl_calls.push_back(c);
    };
    gl_api.pixelStorei = [](GLenum name, GLint value) {
        GlCall c{GlCall::PixelStorei, name};
        c.value = value;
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

// The renderer fixture with the UI's input and capture slots emptied, and
// ways to script one frame's pointer and keys and to read back what the
// widgets pushed.
struct WidgetFixture : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        input_snapshot = {};
        ui_input = {};
        ui_input.frame_dt = 1.0f / 60.0f;
        typed_ring = {};
        active_slider = nullptr;
        open_selector = nullptr;
        focused_text_field = nullptr;
    }
    // A new frame with the pointer at (x, y) in UI space; `press` makes it
    // the frame the left button went down, `down` holds it.
    void frame(float x, float y, bool press = false, bool down = false) {
        resetDrawList();
        InputSnapshot& s = input_snapshot;
        s.mouse_down_prev[0] = s.mouse_down[0];
        s.mouse_down[0] = press || down;
        if (!s.mouse_down[0]) s.mouse_latch[0] = 0;
        for (int k = 0; k < 512; ++k) {
            s.key_down_prev[k] = s.key_down[k];
            s.key_down[k] = 0;
            s.key_latch[k] = 0;
            s.key_typed[k] = 0;
        }
        ui_input.mouse_x = x;
        ui_input.mouse_y = y;
        ui_input.click = press;
        ui_input.left_down = press || down;
    }
    // Keys that went down this frame, each press also typed as the window
    // types it.
    void keys(std::initializer_list<int> ks) {
        for (int k : ks) {
            input_snapshot.key_down[k] = 1;
            input_snapshot.key_typed[k] = pushTypedKey(k);
        }
    }
    void type(const std::string& text) {
        for (unsigned char c : text) pushTypedChar(c);
    }
};

// The window as the frame loop reads it: the key and button edges its
// callbacks queue, what they push to the typed stream, and its own state,
// which a frame reads once no edge waits.
struct FakeWindow {
    static inline bool keys[512];
    static inline bool buttons[8];
    static inline double pointer_x, pointer_y;
    static constexpr PolledInput kPoll{
        .key = [](int k) { return keys[k]; },
        .button = [](int b) { return buttons[b]; },
        .cursor = [](double* x, double* y) { *x = pointer_x, *y = pointer_y; },
    };
    InputEventQueue queue{};

    FakeWindow() {
        std::fill(std::begin(keys), std::end(keys), false);
        std::fill(std::begin(buttons), std::end(buttons), false);
        pointer_x = pointer_y = 0;
    }
    // An edge as it arrives, at time_ns on the press clock and with the
    // pointer at x (and the pointer's y); typed: its place in the typed stream + 1.
    void deliver(bool button, int code, bool down, int64_t time_ns, double x, uint64_t typed = 0) {
        pointer_x = x;
        (button ? buttons[code] : keys[code]) = down;
        queueInputEvent(queue, {button, static_cast<int16_t>(code), down, time_ns, x, pointer_y, typed});
    }
    // A key struck and let go as the window delivers it: the press to the
    // typed stream, then the character it types (0: none), and both edges
    // to the queue.
    void tap(int key, uint32_t codepoint = 0, int64_t time_ns = 0) {
        const uint64_t typed = pushTypedKey(key);
        deliver(false, key, true, time_ns, pointer_x, typed);
        if (codepoint) pushTypedChar(codepoint);
        deliver(false, key, false, time_ns, pointer_x);
    }
    // Each character of text tapped on its letter's key (or Space).
    void tapText(std::string_view text) {
        for (const char c : text) {
            const int key = c >= 'a' && c <= 'z' ? c - 'a' + 65 : c;
            tap(key, static_cast<unsigned char>(c));
        }
    }
    // The frame loop's poll: the frame's snapshot from what was delivered.
    void poll() {
        buildInputSnapshot(input_snapshot, queue, kPoll);
        endTypedPoll();
    }
};

// The commands pushed since the last reset, in push order. Copied one by one:
// built from the pointer range, GCC 12 warns wrongly that the copy is freed
// at an offset (-Wfree-nonheap-object).
inline std::vector<DrawCommand> pushed() {
    std::vector<DrawCommand> out;
    out.reserve(draw_list.count);
    for (size_t i = 0; i < draw_list.count; ++i) out.push_back(draw_list.commands[i]);
    return out;
}
inline std::vector<DrawCommand> pushedOfKind(DrawKind kind) {
    std::vector<DrawCommand> out;
    for (const DrawCommand& c : pushed())
        if (c.kind == kind) out.push_back(c);
    return out;
}
inline std::string textOf(const DrawCommand& c) {
    return {draw_list.text_arena + c.text.offset, c.text.length};
}
// Every text pushed, in order.
inline std::vector<std::string> pushedTexts() {
    std::vector<std::string> out;
    for (const DrawCommand& c : pushedOfKind(DrawKind::Text)) out.push_back(textOf(c));
    return out;
}
inline bool colourIs(const DrawCommand& c, Rgba8 rgb) {
    return c.color[0] == rgb.r && c.color[1] == rgb.g && c.color[2] == rgb.b &&
           c.color[3] == rgb.a;
}

}  // namespace vt::test
