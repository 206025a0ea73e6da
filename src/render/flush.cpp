/*
 * Draws the frame's commands with the UI program. flushFrame sorts them by layer, keeping push
 * order within a layer, then turns each into vertices in one batch that submit uploads and draws
 * as triangles. A shape adds one six-vertex quad carrying its shape type and parameters, a text
 * adds one quad per glyph from the glyph atlas, and an image submits the batch and draws alone
 * with its own texture. The batch is submitted whenever the next piece would not fit and once at
 * the end, so drawing follows the sorted order.
 */
#include "render/flush.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/draw_list.h"
#include "render/gl_api.h"
#include "render/glyph_cache.h"
#include "render/shader.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr size_t kGlyphScratch = 1536;   // 256 glyphs of one text command

// Vertices waiting for the next submit; pending counts them.
Vertex batch[kVertexCapacity];
size_t pending = 0;
// A text's glyph vertices are built here first, then copied to the batch in one piece.
Vertex glyph_scratch[kGlyphScratch];
// Sort keys: the layer's bits in an order that compares like the floats,
// above the command's position, so one plain sort gives a stable layer order.
uint64_t sort_keys[kMaxDrawCommands];

uint64_t sortKey(float layer, uint32_t index) {
    uint32_t bits = std::bit_cast<uint32_t>(layer);
    // A negative float has all its bits inverted and a positive one gets its sign bit set, so
    // unsigned order matches float order: layer 10 becomes 0xC1200000 and layer 30 becomes
    // 0xC1F00000.
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    // The index makes every key unique, so std::sort, though not stable, keeps push order within a
    // layer.
    return (static_cast<uint64_t>(bits) << 32) | index;
}

void submit() {
    gl_api.bindBuffer(GL_ARRAY_BUFFER, uiVertexBuffer);
    // The batch is always written from the buffer's start, so each submit reuses the same space.
    gl_api.bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pending * sizeof(Vertex)),
                         batch);
    gl_api.drawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(pending));
    pending = 0;
}

struct Quad {
    float x0, y0, x1, y1;   // top-left and bottom-right in draw space
};

// The six vertices of a quad: (x0,y1) (x0,y0) (x1,y0) (x0,y1) (x1,y0) (x1,y1),
// with u from u0 at the left to u0 + 1 at the right and v from 0 at the bottom
// to 1 at the top.
void writeQuad(Vertex* v, const Quad& q, const float color[4], ShapeType type, float p0,
               float p1, float p2, bool textured, float u0 = 0) {
    const float xs[6] = {q.x0, q.x0, q.x1, q.x0, q.x1, q.x1};
    const float ys[6] = {q.y1, q.y0, q.y0, q.y1, q.y0, q.y1};
    const float us[6] = {0, 0, 1, 0, 1, 1};
    // v is 1 at y0 and 0 at y1: draw space has y down, so the top edge gets v 1.
    const float vs[6] = {0, 1, 1, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        v[i].pos[0] = xs[i];
        v[i].pos[1] = ys[i];
        v[i].tex[0] = textured ? u0 + us[i] : 0.0f;
        v[i].tex[1] = textured ? vs[i] : 0.0f;
        for (int c = 0; c < 4; ++c) v[i].color[c] = color[c] / 255.0f;
        v[i].shape_type = static_cast<float>(type);
        v[i].params[0] = p0;
        v[i].params[1] = p1;
        v[i].params[2] = p2;
    }
}

// A capsule from p1 to p2 reaching half the thickness past both ends. False
// for a line of zero length, which draws nothing.
bool writeLine(Vertex* v, const DrawLine& l, const float color[4]) {
    const float dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    const float len2 = dx * dx + dy * dy;
    if (len2 == 0.0f) return false;
    const float length = std::sqrt(len2);
    // A line from (0,0) to (10,0), 4 thick: half is 2, the ends move out to (-2,0) and (12,0), the
    // side offset is (0,2), and the corners are (-2,2), (-2,-2), (12,-2) and (12,2).
    const float ux = dx / length, uy = dy / length;
    const float half = l.thickness / 2.0f;
    const float ax = l.x1 - half * ux, ay = l.y1 - half * uy;
    const float bx = l.x2 + half * ux, by = l.y2 + half * uy;
    // Normal to the line, half the thickness long.
    const float nx = -uy * half, ny = ux * half;
    const float pts[6][4] = {
        {ax + nx, ay + ny, 0, 0}, {ax - nx, ay - ny, 0, 1}, {bx - nx, by - ny, 1, 1},
        {ax + nx, ay + ny, 0, 0}, {bx - nx, by - ny, 1, 1}, {bx + nx, by + ny, 1, 0},
    };
    for (int i = 0; i < 6; ++i) {
        v[i].pos[0] = pts[i][0];
        v[i].pos[1] = pts[i][1];
        v[i].tex[0] = pts[i][2];
        v[i].tex[1] = pts[i][3];
        for (int c = 0; c < 4; ++c) v[i].color[c] = color[c] / 255.0f;
        v[i].shape_type = static_cast<float>(ShapeType::Line);
        v[i].params[0] = l.thickness;
        v[i].params[1] = length;
        v[i].params[2] = 0.0f;
    }
    return true;
}

// Writes the quad of a shape command; returns the vertices written (0 or 6).
size_t writeShape(Vertex* v, const DrawCommand& c) {
    switch (c.kind) {
        case DrawKind::FilledRect: {
            const DrawRect& r = c.rect;
            writeQuad(v, {r.x, r.y, r.x + r.w, r.y + r.h}, c.color, ShapeType::FilledRect, 0, 0,
                      0, false);
            return 6;
        }
        case DrawKind::FilledCircle: {
            const DrawCircle& r = c.circle;
            writeQuad(v, {r.cx - r.radius, r.cy - r.radius, r.cx + r.radius, r.cy + r.radius},
                      c.color, ShapeType::FilledCircle, r.radius, 0, 0, true);
            return 6;
        }
        case DrawKind::RectOutline: {
            const DrawRectOutline& r = c.rect_outline;
            writeQuad(v, {r.x, r.y, r.x + r.w, r.y + r.h}, c.color, ShapeType::RectOutline,
                      r.thickness / r.h, r.w / r.h, 0, true);
            return 6;
        }
        case DrawKind::CircleOutline: {
            const DrawCircleOutline& r = c.circle_outline;
            writeQuad(v, {r.cx - r.radius, r.cy - r.radius, r.cx + r.radius, r.cy + r.radius},
                      c.color, ShapeType::CircleOutline, r.thickness / r.radius, r.radius, 0,
                      true);
            return 6;
        }
        case DrawKind::Line:
            return writeLine(v, c.line, c.color) ? 6 : 0;
        case DrawKind::FilledRoundRect: {
            const DrawRoundRect& r = c.round_rect;
            writeQuad(v, {r.x, r.y, r.x + r.w, r.y + r.h}, c.color, ShapeType::FilledRoundRect,
                      r.radius, r.w, r.h, true);
            return 6;
        }
        case DrawKind::RoundRectOutline: {
            const DrawRoundRectOutline& r = c.round_rect_outline;
            writeQuad(v, {r.x, r.y, r.x + r.w, r.y + r.h}, c.color,
                      ShapeType::RoundRectOutline, r.thickness * 100.0f / r.h,
                      r.radius * 100.0f / r.h, r.w / r.h, true);
            return 6;
        }
        case DrawKind::Text:
        case DrawKind::Image:
            // flushFrame handles these two kinds itself, so they never reach this switch.
            break;
    }
    return 0;
}

void drawImage(const DrawCommand& c) {
    // Shapes queued before the image must reach the screen first so they stay beneath it.
    if (pending > 0) submit();
    const DrawImage& r = c.image;
    Vertex quad[6];
    writeQuad(quad, {r.x, r.y, r.x + r.w, r.y + r.h}, c.color, ShapeType::Image, 0, 0, 0, true, r.u);
    gl_api.bindTexture(GL_TEXTURE_2D, r.texture);
    gl_api.bindBuffer(GL_ARRAY_BUFFER, uiVertexBuffer);
    gl_api.bufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
    gl_api.drawArrays(GL_TRIANGLES, 0, 6);
    // The atlas is bound again for the glyphs and shapes that follow.
    gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
}

void drawTextCommand(const DrawCommand& c) {
    const DrawTextRun& t = c.text;
    uint32_t size = t.size;
    if (t.flags & kTextCanvas) {
        const float scaled = std::round(static_cast<float>(t.size) * canvas_zoom);
        // Canvas text smaller than 6 px on screen is skipped; the negated test also skips a NaN
        // size.
        if (!(scaled >= 6.0f)) return;
        size = static_cast<uint32_t>(std::min(scaled, 65535.0f));
    }
    // Without a face, or when the size cannot be set, nothing is drawn.
    if (!fontFace || FT_Set_Pixel_Sizes(fontFace, 0, size) != 0) return;
    if (t.length == 0) return;

    // FreeType gives the ascender in 26.6 fixed point; shifting by 6 gives whole pixels, measured
    // from the box top down to the baseline.
    const float baseline = t.y + static_cast<float>(fontFace->size->metrics.ascender >> 6);
    float pen = t.x;
    size_t m = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(draw_list.text_arena + t.offset);
    for (size_t i = 0; i < t.length;) {
        uint32_t codepoint;
        i += decodeUtf8(bytes + i, t.length - i, &codepoint);
        Glyph g;
        // A code point without a glyph is skipped and does not move the pen.
        if (!getGlyph(codepoint, size, &g)) continue;
        // Empty glyphs such as spaces only advance the pen; past 256 glyph quads, later glyphs
        // still advance it but are not drawn.
        if (g.width != 0 && g.height != 0 && m < kGlyphScratch) {
            const float left = pen + g.left;
            const float right = left + g.width;
            const float top = baseline - g.top;
            const float bottom = top + g.height;
            // Atlas pixel positions divided by 1024 give the texture coordinates.
            const float ua = g.x / 1024.0f, ub = (g.x + g.width) / 1024.0f;
            const float va = g.y / 1024.0f, vb = (g.y + g.height) / 1024.0f;
            const float pts[6][4] = {
                {left, bottom, ua, vb}, {left, top, ua, va},     {right, top, ub, va},
                {left, bottom, ua, vb}, {right, top, ub, va},    {right, bottom, ub, vb},
            };
            for (int k = 0; k < 6; ++k) {
                Vertex& v = glyph_scratch[m + k];
                v.pos[0] = pts[k][0];
                v.pos[1] = pts[k][1];
                v.tex[0] = pts[k][2];
                v.tex[1] = pts[k][3];
                for (int ch = 0; ch < 4; ++ch) v.color[ch] = c.color[ch] / 255.0f;
                v.shape_type = static_cast<float>(ShapeType::Glyph);
                v.params[0] = v.params[1] = v.params[2] = 0.0f;
            }
            m += 6;
        }
        pen += g.advance;
    }
    if (m == 0) return;
    // The whole text goes into one batch: a batch holding vertices that the text would overflow is
    // submitted first.
    if (pending > 0 && pending + m > kVertexCapacity) submit();
    std::memcpy(batch + pending, glyph_scratch, m * sizeof(Vertex));
    pending += m;
}

}  // namespace

void flushFrame() {
    DrawList& list = draw_list;
    const size_t count = list.count;
    // An empty list leaves the GL state untouched.
    if (count == 0) return;
    // frame_total keeps this count after the list is emptied below, for drawCommandsThisFrame.
    list.frame_total += count;

    for (size_t i = 0; i < count; ++i)
        sort_keys[i] = sortKey(list.commands[i].layer, static_cast<uint32_t>(i));
    std::sort(sort_keys, sort_keys + count);

    gl_api.useProgram(uiProgram);
    gl_api.activeTexture(GL_TEXTURE0);
    gl_api.bindTexture(GL_TEXTURE_2D, glyph_atlas.texture);
    gl_api.bindVertexArray(uiVertexArray);

    for (size_t i = 0; i < count; ++i) {
        // The low 32 bits of a key are the command's index.
        const DrawCommand& c = list.commands[static_cast<uint32_t>(sort_keys[i])];
        if (c.kind == DrawKind::Text) {
            drawTextCommand(c);
        } else if (c.kind == DrawKind::Image) {
            drawImage(c);
        } else {
            // Room for one more quad is made before the shape is written.
            if (pending + 6 > kVertexCapacity) submit();
            pending += writeShape(batch + pending, c);
        }
    }
    if (pending > 0) submit();
    // Only the command count is reset; the text arena stays filled until resetDrawList, so text
    // pushed after this flush is appended after the earlier text.
    list.count = 0;
}

}  // namespace vt
