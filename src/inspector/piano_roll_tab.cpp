// The Piano Roll tab's geometry and drawing: the toolbar, the key column,
// the note grid with the playhead and the loop end, the velocity lane, the
// two scroll bars and the clip list. It draws every frame without
// allocating: texts go into small buffers and the draw list's arena.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/graph.h"
#include "inspector/piano_roll_tab.h"
#include "nodes/control/players.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render/widgets.h"

namespace vt {

// Holds the piano roll's geometry and drawing, and its coordinate mappings are shared with the
// input handlers so hits land where things are drawn. An out-of-range snap index falls back to
// entry 4, "1/8". pianoRollLayout splits the content rect into a toolbar along the top, a 40-px
// key column, the note grid, a 10-px vertical bar, a 10-px horizontal bar and a 50-px velocity
// lane at the bottom. clipEditorPanel draws the toolbar from the same pianoRollToolbar the input
// uses. It then draws the grid, key column and lane inside scissor rects, and draws the open clip
// list last so it covers them.
const SnapDivision& snapDivision(uint8_t snap) { return kSnapDivisions[snap < kSnapDivisions.size() ? snap : 4]; }

float clipEditStep(uint8_t snap, bool shift) {
    const SnapDivision& d = snapDivision(snap);
    // Shift swaps in shift_step. Under Off that is a whole beat instead of 1/16, and under every
    // other division it is 1/16.
    return shift ? d.shift_step : d.edit_step;
}

// With step 0.25, beats 2.6 → 10.4 → 10 → 2.5.
float snapToStep(float beats, float step) { return std::trunc(std::round(beats / step)) * step; }

PianoRollLayout pianoRollLayout(const ContentRect& r) {
    PianoRollLayout l;
    l.x = r.x;
    l.y = r.y;
    l.w = r.w;
    l.h = r.h;
    // y grows upward, so the toolbar takes the top 26 px. gb leaves the 50-px lane plus the 10-px
    // horizontal bar below the grid. gw leaves 10 px for the vertical bar.
    l.tb = r.y + r.h - 26;
    l.gx = r.x + 40;
    l.gw = r.w - 50;
    l.gb = r.y + 60;
    l.gh = l.tb - l.gb;
    return l;
}

OpenList clipListAt(const PianoRollLayout& l, const ClipEditorState& c) {
    // Rows start at 1 for the "+ New Clip" row, plus one for each clip in use.
    uint32_t rows = 1;
    for (const Clip& clip : sequenceStores().clips) rows += clip.in_use ? 1 : 0;
    return placeOpenList(l.tb, 26, 20, rows, {l.y, l.y + l.h}, c.clip_list_first);
}

float clipBeatAt(const ClipEditorState& c, const PianoRollLayout& l, float mx) {
    // This is the inverse of clipBeatX. With beat_width 50 and scroll 2, mx = gx + 125 gives beat
    // 4.5.
    return (mx - l.gx) / c.beat_width + c.scroll_beats;
}
float clipBeatX(const ClipEditorState& c, const PianoRollLayout& l, float beat) {
    return l.gx + (beat - c.scroll_beats) * c.beat_width;
}
uint8_t clipPitchAt(const ClipEditorState& c, const PianoRollLayout& l, float my) {
    // With row_height 10 and scroll 60, my = gb + 35 gives 63.5, truncated to 63. The result is
    // clamped to 0..127.
    return static_cast<uint8_t>(std::trunc(std::clamp((my - l.gb) / c.row_height + c.scroll_pitch, 0.0f, 127.0f)));
}
float clipPitchY(const ClipEditorState& c, const PianoRollLayout& l, float pitch) {
    return l.gb + (pitch - c.scroll_pitch) * c.row_height;
}

namespace {

constexpr Rgba8 kBox{65, 66, 66, 255};
constexpr Rgba8 kNoteFill{255, 145, 59, 220};
constexpr Rgba8 kSelectedFill{255, 200, 120, 240};
constexpr Rgba8 kNoteOutline{200, 100, 30, 255};
constexpr Rgba8 kThumb{80, 73, 69, 255};
constexpr Rgba8 kThumbHeld{100, 101, 101, 255};

float textWidth(std::string_view t) { return measure(t, 10).width; }

// A label and its minus and plus boxes; returns the plus box's right edge.
float stepperGroup(float x, std::string_view label, float& label_x, ToolbarBox& minus, ToolbarBox& plus) {
    label_x = x;
    // The minus box starts 4 px after the label and the plus box 2 px after the minus box. Each
    // box is 16 px wide.
    minus = {x + textWidth(label) + 4, 16};
    plus = {minus.x + 16 + 2, 16};
    return plus.x + 16;
}

bool isSharp(int pitch) {
    // Pitch classes 1, 3, 6, 8 and 10 are the black keys.
    const int k = pitch % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

void beginClip(float x, float y, float w, float h) {
    // Queued geometry is flushed before the scissor changes, so it is drawn under the state it was
    // queued for. GL's bottom-left origin matches UI space, and negative sizes become 0.
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(std::max(w, 0.0f)),
                   static_cast<GLsizei>(std::max(h, 0.0f)));
}
void endClip() {
    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

// The text of a box, drawn centred on the box's 18-px height.
void boxText(std::string_view t, float x, float tb, uint32_t size = 10) {
    const TextSize m = measure(t, size);
    // The text is centred in the 18-px box that starts at tb + 4, then shifted 1 px down.
    uiText(t, x, tb + 4 + (18 - m.height) / 2 - 1, static_cast<float>(size), palette::kText, kWidgetLayer);
}

void stepperDraw(std::string_view label, float label_x, const ToolbarBox& minus, const ToolbarBox& plus, float tb) {
    boxText(label, label_x, tb);
    uiFilledRect(minus.x, tb + 4, minus.w, 18, kBox, kWidgetLayer);
    boxText("-", minus.x + 5, tb);
    uiFilledRect(plus.x, tb + 4, plus.w, 18, kBox, kWidgetLayer);
    boxText("+", plus.x + 4, tb);
}

// The first PianoRoll node that names this clip: its beat, or none.
std::optional<float> playheadOf(Graph& g, const Clip& clip) {
    const std::string_view name(clip.name, clip.name_len);
    const uint16_t end = nextNodeId(g);
    for (uint32_t id = 1; id < end && id < kMaxNodes; ++id) {
        const Node& n = g.node_slots[id];
        // A slot is taken only when its stored id matches its index and its type is PianoRoll.
        if (n.id != id || n.node_type != NodeType::PianoRoll) continue;
        auto& s = n.stateAs<PianoRoll::State>();
        // The stored name length is capped at kStoreNameBytes before comparing.
        const std::string_view named(s.clip_name, std::min<uint64_t>(s.clip_name_len, kStoreNameBytes));
        if (named != name) continue;
        // The playhead is written elsewhere and is read with a relaxed atomic load. Only the first
        // matching node is used.
        return std::atomic_ref<float>(s.playhead).load(std::memory_order_relaxed);
    }
    return std::nullopt;
}

void drawGrid(Graph& g, const ClipEditorState& c, const PianoRollLayout& l, const Clip& clip) {
    beginClip(l.gx, l.gb, l.gw, l.gh);
    const int p0 = static_cast<int>(std::trunc(c.scroll_pitch));
    // Two extra rows cover the partial rows at both edges. With gh 300 and row_height 12 that is
    // 27 rows, so p0 = 60 runs to pitch 86, never past 127.
    const int rows = static_cast<int>(std::trunc(l.gh / c.row_height)) + 2;
    const int top_pitch = std::min(p0 + rows - 1, 127);
    for (int p = p0; p <= top_pitch; ++p)
        uiFilledRect(l.gx, clipPitchY(c, l, static_cast<float>(p)), l.gw, c.row_height,
                     isSharp(p) ? Rgba8{35, 36, 36, 255} : Rgba8{55, 56, 56, 255}, kWidgetLayer);

    // Beat lines up to the view's right edge and the loop's end.
    const float s = snapDivision(c.snap).grid_step;
    const float last = std::min(c.scroll_beats + l.gw / c.beat_width, 4.0f * static_cast<float>(clip.length_bars));
    char num[12];
    // Lines start at the grid-step multiple at or below the scroll, and stop at the view's right
    // edge or the loop end, whichever comes first.
    for (float b = std::trunc(c.scroll_beats / s) * s; b <= last; b += s) {
        if (b < 0) continue;
        const float bx = clipBeatX(c, l, b);
        // A beat that is a multiple of 4 starts a bar and gets a thick line and the bar number b /
        // 4 + 1, so b = 8 shows 3. Whole beats get a medium line and anything finer a faint one.
        // The 0.001 tolerance absorbs drift from adding up the step.
        if (std::fmod(b, 4.0f) < 0.001f) {
            uiLine(bx, l.gb, bx, l.tb, 1.5f, {120, 120, 120, 255}, kWidgetLayer);
            const auto text = formatInt(num, static_cast<int32_t>(std::trunc(b / 4)) + 1).value_or("?");
            uiText(text, bx + 2, l.tb - measure(text, 9).height, 9, palette::kText, kWidgetLayer);
        } else if (std::fmod(b, 1.0f) < 0.001f) {
            uiLine(bx, l.gb, bx, l.tb, 1, {80, 80, 80, 255}, kWidgetLayer);
        } else {
            uiLine(bx, l.gb, bx, l.tb, 0.5f, {60, 60, 60, 128}, kWidgetLayer);
        }
    }
    for (int p = p0; p <= top_pitch; ++p) {
        const float ry = clipPitchY(c, l, static_cast<float>(p));
        uiLine(l.gx, ry, l.gx + l.gw, ry, 0.5f, {60, 60, 60, 80}, kWidgetLayer);
    }

    const size_t count = std::min<size_t>(clip.note_count, kClipNotes);
    char name[4];
    for (size_t i = 0; i < count; ++i) {
        const ClipNote& n = clip.notes[i];
        if (n.velocity == 0) continue;
        const float nx = clipBeatX(c, l, n.start), nw = n.duration * c.beat_width;
        // Notes wholly left or right of the view are skipped.
        if (nx + nw < l.gx || nx > l.gx + l.gw) continue;
        const float ny = clipPitchY(c, l, n.pitch), nh = c.row_height - 1;
        const bool selected = c.selected_note == static_cast<int32_t>(i);
        uiFilledRect(nx, ny, nw, nh, selected ? kSelectedFill : kNoteFill, kWidgetLayer);
        uiLine(nx, ny, nx + nw, ny, 1, kNoteOutline, kWidgetLayer);
        uiLine(nx, ny + nh, nx + nw, ny + nh, 1, kNoteOutline, kWidgetLayer);
        uiLine(nx, ny, nx, ny + nh, 1, kNoteOutline, kWidgetLayer);
        uiLine(nx + nw, ny, nx + nw, ny + nh, 1, kNoteOutline, kWidgetLayer);
        // The bright strip on the selected note marks the right-end resize zone the input checks.
        if (selected && nw > 6) uiFilledRect(nx + nw - 3, ny, 3, nh, {255, 255, 255, 60}, kWidgetLayer);
        // Names appear only when the note is wider than 20 px and rows are at least 10 px tall.
        if (nw > 20 && c.row_height >= 10) {
            const std::string_view t = formatNoteNameOctave(name, n.pitch);
            uiText(t, nx + 2, ny + (nh - measure(t, 8).height) / 2, 8, {0, 0, 0, 200}, kWidgetLayer);
        }
    }

    if (const auto beat = playheadOf(g, clip)) {
        // The playhead is drawn at the start of its current whole beat, and not at all when that
        // falls left of the grid.
        const float px = clipBeatX(c, l, std::floor(*beat));
        if (px >= l.gx && px <= l.gx + 10000) uiLine(px, l.gb, px, l.tb, 2, {255, 255, 255, 90}, kWidgetLayer);
    }
    endClip();

    // The key column.
    beginClip(l.x, l.gb, 40, l.gh);
    uiFilledRect(l.x, l.gb, 40, l.gh, {45, 46, 46, 255}, kWidgetLayer);
    for (int p = p0; p <= top_pitch; ++p) {
        const float ry = clipPitchY(c, l, static_cast<float>(p));
        // Black keys are 26 px long and white keys 39 px, leaving a 1-px gap before the border
        // line at 40.
        if (isSharp(p)) uiFilledRect(l.x, ry, 26, c.row_height - 1, {60, 60, 60, 255}, kWidgetLayer);
        else uiFilledRect(l.x, ry, 39, c.row_height - 1, {200, 200, 200, 255}, kWidgetLayer);
        // Only C rows are labelled, and only when rows are at least 8 px tall.
        if (c.row_height >= 8 && p % 12 == 0) {
            const std::string_view t = formatNoteNameOctave(name, p);
            uiText(t, l.x + 2, ry + (c.row_height - measure(t, 8).height) / 2, 8, {150, 150, 150, 255},
                   kWidgetLayer);
        }
    }
    uiLine(l.x + 40, l.gb, l.x + 40, l.tb, 1, palette::kBorder, kWidgetLayer);
    endClip();

    // The velocity lane.
    beginClip(l.gx, l.y, l.gw, 50);
    uiFilledRect(l.gx, l.y, l.gw, 50, {30, 31, 31, 255}, kWidgetLayer);
    uiLine(l.gx, l.y + 50, l.gx + l.gw, l.y + 50, 1, palette::kBorder, kWidgetLayer);
    for (size_t i = 0; i < count; ++i) {
        const ClipNote& n = clip.notes[i];
        if (n.velocity == 0) continue;
        const float sx = clipBeatX(c, l, n.start);
        if (sx < l.gx || sx > l.gx + l.gw) continue;
        const bool selected = c.selected_note == static_cast<int32_t>(i);
        // This is the inverse of velocityAt: velocity 127 reaches l.y + 46 and velocity 1 sits
        // just above l.y + 4.
        const float top = l.y + 4 + static_cast<float>(n.velocity) / 127.0f * 42.0f;
        uiLine(sx, l.y + 4, sx, top, 1.5f, selected ? Rgba8{255, 220, 150, 255} : Rgba8{255, 145, 59, 200},
               kWidgetLayer);
        uiFilledCircle(sx, top, 3, selected ? Rgba8{255, 220, 150, 255} : Rgba8{255, 175, 100, 255},
                       kWidgetLayer);
    }
    endClip();

    // The loop end and the area past it.
    const float total = 4.0f * static_cast<float>(clip.length_bars);
    const float x_end = clipBeatX(c, l, total);
    // The loop end and its shade are drawn outside the scissor. The shade is at most 2000 px wide.
    if (x_end > l.gx && x_end < l.gx + 10000) {
        uiLine(x_end, l.gb, x_end, l.tb, 2, {255, 80, 80, 180}, kWidgetLayer);
        uiFilledRect(x_end, l.gb, std::min(l.gx + 10000 - x_end, 2000.0f), l.gh, {0, 0, 0, 80}, kWidgetLayer);
    }

    // The scroll bars.
    uiFilledRect(l.gx, l.y + 50, l.gw, 10, palette::kPanel, kWidgetLayer);
    if (total > 0) {
        const float visible = l.gw / c.beat_width;
        const float tw = std::max(l.gw * std::min(visible / total, 1.0f), 20.0f);
        // This mirrors dragStep's mapping: the scroll is taken as a share of total − visible and
        // placed along gw − tw. When the whole loop is visible, the 0.001 floor keeps the division
        // finite.
        const float tx = l.gx + c.scroll_beats / std::max(total - visible, 0.001f) * (l.gw - tw);
        uiFilledRect(tx, l.y + 50, tw, 10, c.drag == ClipDrag::HorizontalBar ? kThumbHeld : kThumb, kWidgetLayer);
    }
    uiFilledRect(l.gx + l.gw, l.gb, 10, l.gh, palette::kPanel, kWidgetLayer);
    const float th = std::max(l.gh * std::min(l.gh / c.row_height / 128.0f, 1.0f), 20.0f);
    // The thumb's travel maps scroll_pitch 0..120 onto gh − th.
    uiFilledRect(l.gx + l.gw, l.gb + (l.gh - th) * c.scroll_pitch / 120.0f, 10, th,
                 c.drag == ClipDrag::VerticalBar ? kThumbHeld : kThumb, kWidgetLayer);
}

}  // namespace

PianoRollToolbar pianoRollToolbar(const PianoRollLayout& l, const ClipEditorState& c, const Clip* clip) {
    PianoRollToolbar t;
    const float x = l.x;
    // The clip box is 80 px wide at x + 8 and the "+" box 20 px wide at x + 92. The snap box
    // follows "Snap:" and is 10 px wider than its label.
    t.clip = {x + 8, 80};
    t.add = {x + 92, 20};
    t.snap_text_x = x + 124;
    t.snap = {t.snap_text_x + textWidth("Snap:") + 4, textWidth(snapDivision(c.snap).label) + 10};
    t.velocity_x = t.snap.x + t.snap.w + 12;
    char buf[24];
    // The velocity label is text only. The bars and transpose groups exist only with a clip, so H
    // and V sit further left when there is none.
    float next = t.velocity_x + textWidth(formatVelocityLabel(std::span<char, 16>(buf, 16), c.new_note_velocity)) + 12;
    t.has_clip = clip != nullptr;
    if (clip) {
        next = stepperGroup(next, formatBarsLabel(std::span<char, 16>(buf, 16), clip->length_bars), t.bars_x,
                            t.bars_minus, t.bars_plus) + 12;
        next = stepperGroup(next, formatTransposeLabel(buf, clip->transpose), t.transpose_x, t.transpose_minus,
                            t.transpose_plus) + 12;
    }
    next = stepperGroup(next, "H:", t.h_x, t.h_minus, t.h_plus) + 8;
    stepperGroup(next, "V:", t.v_x, t.v_minus, t.v_plus);
    return t;
}

Clip* shownClip(SignalViews& v, SequenceStores& s) {
    // The slot is checked against kClipSlots before indexing, and a slot not in use yields null.
    if (!v.clip.found || v.clip.slot >= kClipSlots) return nullptr;
    Clip& c = s.clips[v.clip.slot];
    return c.in_use ? &c : nullptr;
}

void clipEditorPanel(EditorState& e, const ContentRect& r) {
    SignalViews& v = e.signal_views;
    const ClipEditorState& c = v.clip_editor;
    SequenceStores& stores = sequenceStores();
    const Clip* clip = shownClip(v, stores);
    const PianoRollLayout l = pianoRollLayout(r);
    const PianoRollToolbar t = pianoRollToolbar(l, c, clip);

    drawRowBand(l.x, l.tb, l.w);
    uiFilledRect(t.clip.x, l.tb + 4, t.clip.w, 18, kBox, kWidgetLayer);
    const std::string_view clip_name =
        !clip ? "No Clip" : clip->name_len == 0 ? "Untitled" : std::string_view(clip->name, clip->name_len);
    boxText(clip_name, l.x + 12, l.tb);
    uiFilledRect(t.add.x, l.tb + 4, t.add.w, 18, kBox, kWidgetLayer);
    // x + 98 puts the "+" 6 px inside the add box at x + 92.
    boxText("+", l.x + 98, l.tb);
    boxText("Snap:", t.snap_text_x, l.tb);
    // The snap box is highlighted whenever a division other than Off is chosen.
    uiFilledRect(t.snap.x, l.tb + 4, t.snap.w, 18, c.snap == 0 ? kBox : Rgba8{255, 145, 59, 200}, kWidgetLayer);
    boxText(snapDivision(c.snap).label, t.snap.x + 5, l.tb);
    char buf[24];
    boxText(formatVelocityLabel(std::span<char, 16>(buf, 16), c.new_note_velocity), t.velocity_x, l.tb);
    if (clip) {
        stepperDraw(formatBarsLabel(std::span<char, 16>(buf, 16), clip->length_bars), t.bars_x, t.bars_minus,
                    t.bars_plus, l.tb);
        stepperDraw(formatTransposeLabel(buf, clip->transpose), t.transpose_x, t.transpose_minus,
                    t.transpose_plus, l.tb);
    }
    stepperDraw("H:", t.h_x, t.h_minus, t.h_plus, l.tb);
    stepperDraw("V:", t.v_x, t.v_minus, t.v_plus, l.tb);

    // The grid area is drawn only when it has positive width and height. Without a clip, a prompt
    // is centred in the whole tab instead.
    if (l.gh > 0 && l.gw > 0) {
        if (!clip) uiTextCentred("Create or select a clip", 12, l.x, l.y, l.w, l.h, palette::kText, kWidgetLayer);
        else drawGrid(*e.graph, c, l, *clip);
    }

    if (c.clip_list_open) {
        std::array<NamedSlot, kClipSlots> slots;
        for (size_t i = 0; i < kClipSlots; ++i)
            slots[i] = {std::string_view(stores.clips[i].name, stores.clips[i].name_len), stores.clips[i].in_use};
        // Every slot is passed with its in-use flag. The current slot is marked only when a clip
        // is shown.
        drawClipList(l.x, clipListAt(l, c), slots, clip ? std::optional<uint64_t>(v.clip.slot) : std::nullopt);
    }
}

}  // namespace vt
