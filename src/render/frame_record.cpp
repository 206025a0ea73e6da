/*
 * Records a frame's OpenGL calls as a flat list of 32-bit words and replays them later through the
 * real driver. beginFrameRecording saves the driver's table and points gl_api at the rec
 * functions. Each rec function appends an op word and its arguments, and for buffer or pixel data
 * a byte count followed by a zero-padded copy. endFrameRecording restores the table and compares
 * the words with the last presented frame. presentRecordedFrame replays them and keeps them as the
 * new presented frame, so calls go begin, end, then present when end returned true.
 */
#include "render/frame_record.h"

#include <cstring>

namespace vt {

namespace {

// Each record starts with one of these; replay reads the arguments in the order the matching rec
// function wrote them, so the writer and the reader must change together.
enum class Op : uint32_t {
    UseProgram,
    ActiveTexture,
    BindTexture,
    BindVertexArray,
    BindBuffer,
    BufferSubData,
    DrawArrays,
    TexSubImage2D,
    Enable,
    Disable,
    Scissor,
    TexImage2D,
    TexParameteri,
    PixelStorei,
};

std::vector<uint32_t>& out() { return frame_record.current; }

// Each argument becomes one word, left to right; signed values keep their bits, and replay casts
// them back to GLint.
template <class... Args>
void put(Op op, Args... args) {
    auto& w = out();
    w.push_back(static_cast<uint32_t>(op));
    (w.push_back(static_cast<uint32_t>(args)), ...);
}

// A byte count and the bytes, padded to whole words (the padding is zero, so
// equal data gives equal words).
void putBytes(const void* data, size_t bytes) {
    auto& w = out();
    w.push_back(static_cast<uint32_t>(bytes));
    const size_t at = w.size();
    // Example: 5 bytes push the count 5, then (5 + 3) / 4 = 2 words, whose last 3 bytes stay zero.
    w.resize(at + (bytes + 3) / 4, 0);
    // Skipping the copy for zero bytes keeps a null data pointer away from memcpy.
    if (bytes) std::memcpy(w.data() + at, data, bytes);
}

// Example: GL_RED with GL_UNSIGNED_BYTE gives 1, GL_RGBA with GL_FLOAT gives 16; formats not
// listed count as 4 components.
size_t bytesPerPixel(GLenum format, GLenum type) {
    size_t components = 4;
    switch (format) {
        case GL_RED: components = 1; break;
        case GL_RG: components = 2; break;
        case GL_RGB:
        case GL_BGR: components = 3; break;
        default: break;
    }
    return components * (type == GL_FLOAT ? 4 : 1);
}

// The w x h pixels as the driver would read them (rows `unpack_row_length`
// pixels apart when set), stored tightly: the replay passes them with the
// default row length.
void putPixels(const void* pixels, GLsizei w, GLsizei h, GLenum format, GLenum type) {
    const size_t bpp = bytesPerPixel(format, type);
    const size_t row = static_cast<size_t>(w > 0 ? w : 0) * bpp;
    const size_t rows = static_cast<size_t>(h > 0 ? h : 0);
    // Example: w 3, h 2, RGBA bytes and a row length of 8 give row 12, stride 32, a count of 24
    // and 6 words, with row y read at src + 32y and written at dst + 12y.
    const size_t stride =
        frame_record.unpack_row_length > 0 ? static_cast<size_t>(frame_record.unpack_row_length) * bpp : row;
    auto& words = out();
    words.push_back(static_cast<uint32_t>(row * rows));
    const size_t at = words.size();
    words.resize(at + (row * rows + 3) / 4, 0);
    auto* dst = reinterpret_cast<uint8_t*>(words.data() + at);
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (size_t y = 0; y < rows; ++y) std::memcpy(dst + y * row, src + y * stride, row);
}

// Each of these stands in for the gl_api entry of the same name and only appends words; the driver
// sees nothing until replay.
void recUseProgram(GLuint p) { put(Op::UseProgram, p); }
void recActiveTexture(GLenum unit) { put(Op::ActiveTexture, unit); }
void recBindTexture(GLenum target, GLuint t) { put(Op::BindTexture, target, t); }
void recBindVertexArray(GLuint a) { put(Op::BindVertexArray, a); }
void recBindBuffer(GLenum target, GLuint b) { put(Op::BindBuffer, target, b); }
void recBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    put(Op::BufferSubData, target, offset);
    putBytes(data, static_cast<size_t>(size));
}
void recDrawArrays(GLenum mode, GLint first, GLsizei count) { put(Op::DrawArrays, mode, first, count); }
void recTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                      GLenum type, const void* pixels) {
    put(Op::TexSubImage2D, target, level, x, y, w, h, format, type);
    putPixels(pixels, w, h, format, type);
}
void recEnable(GLenum cap) { put(Op::Enable, cap); }
void recDisable(GLenum cap) { put(Op::Disable, cap); }
void recScissor(GLint x, GLint y, GLsizei w, GLsizei h) { put(Op::Scissor, x, y, w, h); }
void recTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                   GLenum format, GLenum type, const void* pixels) {
    // The flag word lets a null pointer, which allocates the texture without filling it, replay as
    // null rather than as an empty copy.
    put(Op::TexImage2D, target, level, internal, w, h, border, format, type, pixels != nullptr);
    if (pixels) putPixels(pixels, w, h, format, type);
}
void recTexParameteri(GLenum target, GLenum name, GLint value) { put(Op::TexParameteri, target, name, value); }
void recPixelStorei(GLenum name, GLint value) {
    // The row length only shapes how pixels are read here; the copies are tight.
    if (name == GL_UNPACK_ROW_LENGTH)
        frame_record.unpack_row_length = value;
    else
        put(Op::PixelStorei, name, value);
}

// Walks the words from the start, reading each op and then its arguments in the order put wrote
// them, and makes the call through gl. Pixel data is tight here, which matches the default row
// length, since the row length is never recorded.
void replay(const std::vector<uint32_t>& words, const GlApi& gl) {
    const uint32_t* p = words.data();
    const uint32_t* const end = p + words.size();
    auto next = [&p] { return *p++; };
    auto i = [&next] { return static_cast<GLint>(next()); };
    // A byte count and the bytes after it; p moves past the padded words.
    auto bytes = [&p](uint32_t* n) {
        *n = *p++;
        const uint32_t* data = p;
        p += (*n + 3) / 4;
        return static_cast<const void*>(data);
    };
    while (p < end) {
        switch (static_cast<Op>(next())) {
            case Op::UseProgram: gl.useProgram(next()); break;
            case Op::ActiveTexture: gl.activeTexture(next()); break;
            case Op::BindTexture: {
                // Arguments are read into named locals first because the order of a call's
                // argument evaluation is unspecified and each next() moves p.
                const GLenum target = next();
                gl.bindTexture(target, next());
                break;
            }
            case Op::BindVertexArray: gl.bindVertexArray(next()); break;
            case Op::BindBuffer: {
                const GLenum target = next();
                gl.bindBuffer(target, next());
                break;
            }
            case Op::BufferSubData: {
                const GLenum target = next();
                const GLintptr offset = next();
                uint32_t n;
                const void* data = bytes(&n);
                gl.bufferSubData(target, offset, n, data);
                break;
            }
            case Op::DrawArrays: {
                const GLenum mode = next();
                const GLint first = i();
                gl.drawArrays(mode, first, i());
                break;
            }
            case Op::TexSubImage2D: {
                const GLenum target = next();
                const GLint level = i(), x = i(), y = i(), w = i(), h = i();
                const GLenum format = next(), type = next();
                uint32_t n;
                const void* pixels = bytes(&n);
                gl.texSubImage2D(target, level, x, y, w, h, format, type, pixels);
                break;
            }
            case Op::Enable: gl.enable(next()); break;
            case Op::Disable: gl.disable(next()); break;
            case Op::Scissor: {
                const GLint x = i(), y = i(), w = i();
                gl.scissor(x, y, w, i());
                break;
            }
            case Op::TexImage2D: {
                const GLenum target = next();
                const GLint level = i(), internal = i(), w = i(), h = i(), border = i();
                const GLenum format = next(), type = next();
                // With the flag clear, no count word follows and n stays 0.
                const bool has_pixels = next() != 0;
                uint32_t n = 0;
                const void* pixels = has_pixels ? bytes(&n) : nullptr;
                gl.texImage2D(target, level, internal, w, h, border, format, type, pixels);
                break;
            }
            case Op::TexParameteri: {
                const GLenum target = next(), name = next();
                gl.texParameteri(target, name, i());
                break;
            }
            case Op::PixelStorei: {
                const GLenum name = next();
                gl.pixelStorei(name, i());
                break;
            }
        }
    }
}

}  // namespace

// The previous words and the row length are cleared, and the live table is saved before being
// overwritten; genTextures is not replaced, so texture names still come from the driver at once.
void beginFrameRecording() {
    FrameRecord& r = frame_record;
    r.current.clear();
    r.unpack_row_length = 0;
    r.driver = gl_api;
    r.recording = true;
    gl_api.useProgram = recUseProgram;
    gl_api.activeTexture = recActiveTexture;
    gl_api.bindTexture = recBindTexture;
    gl_api.bindVertexArray = recBindVertexArray;
    gl_api.bindBuffer = recBindBuffer;
    gl_api.bufferSubData = recBufferSubData;
    gl_api.drawArrays = recDrawArrays;
    gl_api.texSubImage2D = recTexSubImage2D;
    gl_api.enable = recEnable;
    gl_api.disable = recDisable;
    gl_api.scissor = recScissor;
    gl_api.texImage2D = recTexImage2D;
    gl_api.texParameteri = recTexParameteri;
    gl_api.pixelStorei = recPixelStorei;
}

bool endFrameRecording() {
    FrameRecord& r = frame_record;
    // Without a matching begin the table is already the driver's; true asks the caller to draw.
    if (!r.recording) return true;
    gl_api = r.driver;
    r.recording = false;
    // The whole word lists are compared, so any change in vertices, pixels, state or order counts,
    // and an invalidated window always does.
    const bool changed = !r.presented_valid || r.current != r.presented;
    if (!changed) r.current.clear();
    return changed;
}

void presentRecordedFrame() {
    FrameRecord& r = frame_record;
    // gl_api is the driver's table here only because endFrameRecording has restored it.
    replay(r.current, gl_api);
    // The two buffers trade places and keep their capacity: no allocation
    // once the largest frame has been seen.
    r.presented.swap(r.current);
    r.current.clear();
    r.presented_valid = true;
}

// Only the flag is cleared; the presented words stay allocated and are just not trusted for the
// next comparison.
void invalidatePresentedFrame() { frame_record.presented_valid = false; }

}  // namespace vt
