// The panel text field: a PortalIn's channel name on one line, a text note's
// wrapped text. Its focus, caret and timers live in the widget's own
// configuration, so every field keeps its own editing state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graph.h"
#include "engine/portals.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/icons.h"
#include "render/text_edit.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// The node may read the buffer on the audio thread (a PortalIn's channel is
// read by the portal map rebuild that follows a connection), so the bytes
// change only under the graph's edit lock, taken at the first change of the
// frame. A changed channel name is published by rebuilding the portal map
// before the lock is let go; the Portal Outs of a renamed channel go with it.
struct BufferEdit {
    Graph* graph;
    NodeId node;
    bool locked = false;
    bool rebuild = false;
    char old_channel[kChannelNameMax] = {};  // a PortalIn's channel before the change
    size_t old_len = 0;

    void begin() {
        if (locked || !graph) return;
        beginGraphEdit(*graph);
        locked = true;
        const Node& n = graph->node_slots[node];
        if (n.id == node && n.node_type == NodeType::PortalIn) {
            const std::string_view c = n.stateAs<PortalState>().channel();
            old_len = c.size();
            std::memcpy(old_channel, c.data(), old_len);
        }
    }
    ~BufferEdit() {
        if (!locked) return;
        if (rebuild) {
            followChannelRename(*graph, node, {old_channel, old_len});
            rebuildPortalMap(*graph);
        }
        endGraphEdit(*graph);
    }
};

void loseFocus(PanelContext& ctx, TextFieldConfig& tf, const WidgetRef& self) {
    tf.focused = false;
    if (ctx.focused_field == self) ctx.focused_field.reset();
}

// One keyboard focus among the panels: the field that had it gives it up.
void takeFocus(PanelContext& ctx, TextFieldConfig& tf, const WidgetRef& self) {
    if (ctx.focused_field && *ctx.focused_field != self && ctx.panels) {
        const auto it = ctx.panels->find(ctx.focused_field->node);
        if (it != ctx.panels->end() && ctx.focused_field->index < it->second.widgets.size()) {
            Widget& other = it->second.widgets[ctx.focused_field->index];
            if (other.kind == WidgetKind::TextField) other.config.text_field.focused = false;
        }
    }
    tf.focused = true;
    ctx.focused_field = self;
}

// Lines of a wrapped text as byte ranges [start, end).
struct WrappedLines {
    uint32_t start[128];
    uint32_t end[128];
    uint32_t count = 0;
};

// Breaks the text at size 6 into lines no wider than max_w: a line that
// grows too wide (two bytes or more) ends at its last space, which belongs to
// neither line, or else before the byte that overflowed; a line feed ends a
// line. An empty text, or one ending in a line feed, ends with an empty line.
void wrapText(const char* text, uint64_t len, float max_w, WrappedLines& out) {
    out.count = 0;
    auto add = [&](uint64_t s, uint64_t e) {
        if (out.count == 128) return;
        out.start[out.count] = static_cast<uint32_t>(s);
        out.end[out.count] = static_cast<uint32_t>(e);
        ++out.count;
    };
    uint64_t s = 0;
    float width = 0;  // of [s, j); advances add up, so the line is measured a byte at a time
    uint64_t j = s;
    while (j < len && out.count < 128) {
        if (text[j] == '\n') {
            add(s, j);
            s = j = j + 1;
            width = 0;
            continue;
        }
        width += measureText(text + j, 1, 6).width;
        if (j + 1 - s >= 2 && width > max_w) {
            uint64_t sp = j;
            while (sp > s && text[sp - 1] != ' ') --sp;
            if (sp > s) {
                add(s, sp - 1);
                s = sp;
            } else {
                add(s, j);
                s = j;
            }
            width = measureText(text + s, j + 1 - s, 6).width;
        }
        ++j;
    }
    if (out.count < 128 && (s < len || len == 0 || text[len - 1] == '\n')) add(s, len);
}

bool caretShown(const TextFieldConfig& tf) {
    return static_cast<int64_t>(2.0f * tf.blink_timer) % 2 == 0;
}

// The width in canvas units of n bytes, measured at the pixel size the
// zoomed text is drawn with.
float zoomedWidth(const char* text, uint64_t n, float zoom) {
    const float z = zoom > 0 ? zoom : 1.0f;
    const auto px = static_cast<uint32_t>(std::max(std::lround(6.0f * z), 1L));
    return measureText(text, n, px).width / z;
}

}  // namespace

void textFieldInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    TextFieldConfig& tf = w.config.text_field;
    const WidgetRef self{node, index};
    UiInput& in = ui_input;
    const CellPoint p = pointerCell();

    // The corner grip of a resizable field. It holds the drag like a knob, so
    // the canvas stays still and the box keeps being dispatched.
    if (tf.resize_width && tf.resize_height) {
        if (tf.resizing) {
            if (in.left_down) {
                *tf.resize_width = std::max<int32_t>(4, static_cast<int32_t>(std::lround(p.x - r.x)));
                *tf.resize_height = std::max<int32_t>(4, static_cast<int32_t>(std::lround(p.y - r.y)));
            } else {
                tf.resizing = false;
            }
            return;
        }
        if (in.click && p.x > r.x + r.w - 2 && p.x < r.x + r.w + 0.5f && p.y > r.y + r.h && p.y < r.y + r.h + 2.5f) {
            tf.resizing = true;
            ctx.active_widget = self;
            takeClick();
            return;
        }
    }

    // A field that lost the keyboard slot (the captures were reset) is not focused.
    if (tf.focused && ctx.focused_field != self) tf.focused = false;

    if (in.click) {
        if (inside(p, r)) {
            takeFocus(ctx, tf, self);
            tf.caret = w.value.text.len ? *w.value.text.len : 0;
            takeClick();
        } else {
            loseFocus(ctx, tf, self);
        }
    }
    if (!tf.focused) return;

    const TextRef& text = w.value.text;
    if (!text.buffer || !text.len || text.capacity == 0) return;
    const uint64_t limit = text.capacity - 1;
    uint64_t& len = *text.len;
    // A length from a damaged patch may not fit: keep it inside the buffer.
    len = std::min(len, limit);
    tf.caret = std::min(tf.caret, len);
    const uint64_t caret_before = tf.caret, len_before = len;

    // Typing must not also delete the selected nodes or start the transport.
    in.delete_shortcut = false;
    takeKey(kKeySpace);

    BufferEdit edit{ctx.graph, node};
    auto editKey = [&](int k) {
        if (k == kKeyBackspace || k == kKeyDelete) {
            edit.begin();
            applyEditKey(k, text.buffer, len, tf.caret);
            text.buffer[len] = 0;
            edit.rebuild = true;
        } else {
            applyEditKey(k, text.buffer, len, tf.caret);
        }
    };
    // What was typed, in its order: a burst that came between two frames is
    // applied exactly as typed, a held key's repeats with it.
    Typed t{};
    while (tf.focused && popTyped(&t)) {
        if (t.key == 0) {
            if (t.codepoint == 0) break;  // the rest waits for the next frame
            if (t.codepoint < 32 || t.codepoint > 126 || len >= limit) continue;
            edit.begin();
            insertTextByte(text.buffer, len, tf.caret, static_cast<char>(t.codepoint));
            text.buffer[len] = 0;
            edit.rebuild = true;
            continue;
        }
        switch (t.key) {
        case kKeyBackspace:
        case kKeyDelete:
        case kKeyLeft:
        case kKeyRight:
        case kKeyHome:
        case kKeyEnd: editKey(t.key); break;
        case kKeyEnter:
            // A new line while there is room for one; else Enter leaves the
            // field, a full note's as a single line's.
            if (tf.multiline && len < limit) {
                edit.begin();
                insertTextByte(text.buffer, len, tf.caret, '\n');
                text.buffer[len] = 0;
            } else {
                loseFocus(ctx, tf, self);
            }
            break;
        case kKeyEscape: loseFocus(ctx, tf, self); break;
        default: break;
        }
    }

    // The caret shows steadily right after a change.
    if (tf.caret == caret_before && len == len_before) tf.blink_timer += in.frame_dt;
    else tf.blink_timer = 0;
}

void drawTextFieldWidget(const Widget& w, const CellRect& r, float zoom) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    const TextFieldConfig& tf = w.config.text_field;
    const TextRef& ref = w.value.text;
    const char* text = ref.buffer ? ref.buffer : "";
    const uint64_t len = ref.buffer && ref.len ? std::min<uint64_t>(*ref.len, ref.capacity ? ref.capacity - 1 : 0) : 0;
    const uint64_t caret = std::min(tf.caret, len);

    if (tf.multiline) {
        WrappedLines lines;
        wrapText(text, len, W - 12, lines);
        for (uint32_t i = 0; i < lines.count; ++i) {
            const float y = Y + H - 10 - 8.0f * static_cast<float>(i);
            if (y < Y - 6) break;
            if (lines.end[i] > lines.start[i])
                drawCanvasLabel(text + lines.start[i], lines.end[i] - lines.start[i], X + 6, y, 6, kText, 2);
        }
        if (tf.focused && caretShown(tf) && lines.count) {
            uint32_t k = 0;
            for (uint32_t i = 0; i < lines.count; ++i)
                if (lines.start[i] <= caret && caret <= lines.end[i]) k = i;
            const float x = X + 6 + zoomedWidth(text + lines.start[k], caret - lines.start[k], zoom);
            const float y = Y + H - 10 - 8.0f * static_cast<float>(k);
            drawLine(x, y, x, y + 6, 1, kText, 2);
        }
    } else {
        if (tf.has_background) drawCanvasRoundedRect(X, Y, W, H, 1.5f, toRgba8(tf.background), 4);
        drawCanvasLabel(text, len, X + 10, Y + (H - 6) / 2, 6, kText, 5);
        if (tf.outlined) drawCanvasRoundedRectOutline(X, Y, W, H, 1.5f, 1.0f, kText, 6);
        if (tf.focused && caretShown(tf)) {
            const float x = X + 10 + zoomedWidth(text, caret, zoom);
            drawLine(x, Y + (H - 6) / 2, x, Y + (H - 6) / 2 + 6, 1, kText, 5);
        }
    }

    if (w.label && *w.label) {
        const size_t n = std::strlen(w.label);
        const float width = measureText(w.label, n, 6).width;
        drawCanvasLabel(w.label, n, X + (W - width) / 2, Y - 7.5f, 6, kText, 2);
    }
    if (tf.resize_width) {
        const Icon& grip = kIconResizeGrip;
        const TextSize g = measureText(grip.text, grip.length, 8);
        drawCanvasLabel(grip.text, grip.length, X + W - 2 - g.width, Y + H + 5 - g.height, 8,
                        tf.resizing ? kAccent : kText, 3);
    }
}

}  // namespace vt
