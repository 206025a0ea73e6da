// The Piano Roll tab's mouse input: the toolbar, the clip list, the wheel,
// the scroll bars, the velocity lane and the note grid. Edits go straight
// into the clip store (no undo) and are published at the end of the frame,
// so the players pick up each frame's edits whole at their next block.
#include <algorithm>
#include <cmath>

#include "inspector/piano_roll_tab.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// Turns one frame of mouse input into clip edits and view changes. clipEditorInput runs the
// handlers in a fixed priority: the open clip list, the toolbar, the wheel, the scroll-bar grab,
// the velocity lane, the grid press, and finally dragStep. A handler that acts consumes the click,
// so the handlers after it see none. The drag kind and its origin live in ClipEditorState, so a
// drag begun by a press carries across later frames until its button is released. Any clip-store
// change sets `changed`, and the stores are published once at the end.
bool inBox(float x0, float x1, float y0, float y1) {
    const float x = ui_input.mouse_x, y = ui_input.mouse_y;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}
// Toolbar boxes span y from tb + 4 to tb + 22, the 18 px that boxText and the box fills use.
bool inToolbarBox(const ToolbarBox& b, float tb) { return inBox(b.x, b.x + b.w, tb + 4, tb + 22); }

bool overGrid(const PianoRollLayout& l) { return inBox(l.gx, l.gx + l.gw, l.gb, l.tb); }
// The lane is 50 px from l.y. The strict test drops its top edge, so y = l.y + 50 belongs to the
// horizontal bar instead, since inBox counts both edges.
bool overVelocityLane(const PianoRollLayout& l) {
    const float my = ui_input.mouse_y;
    return inBox(l.gx, l.gx + l.gw, l.y, l.y + 50) && my < l.y + 50;
}
bool overHorizontalBar(const PianoRollLayout& l) {
    const float my = ui_input.mouse_y;
    // The bar occupies the 10 px between the lane and gb = l.y + 60. Its top edge is left to the
    // grid.
    return inBox(l.gx, l.gx + l.gw, l.y + 50, l.y + 60) && my < l.y + 60;
}
// This is the 10-px strip right of the grid, spanning the grid's height.
bool overVerticalBar(const PianoRollLayout& l) { return inBox(l.gx + l.gw, l.gx + l.gw + 10, l.gb, l.tb); }

void select(SignalViews& v, size_t slot) {
    v.clip.slot = slot;
    v.clip.found = true;
    // Note indices belong to the previous clip, so the selection is cleared.
    v.clip_editor.selected_note = -1;
}

// The first drawn note whose row and span hold the mouse, or -1.
int32_t noteUnderMouse(const ClipEditorState& c, const PianoRollLayout& l, const Clip& clip) {
    // Velocity-0 notes are skipped because they are treated as absent throughout. A note's span is
    // half-open, so a click exactly at its end misses it.
    const float b = clipBeatAt(c, l, ui_input.mouse_x);
    const uint8_t p = clipPitchAt(c, l, ui_input.mouse_y);
    const size_t count = std::min<size_t>(clip.note_count, kClipNotes);
    for (size_t i = 0; i < count; ++i) {
        const ClipNote& n = clip.notes[i];
        if (n.velocity > 0 && n.pitch == p && n.start <= b && b < n.start + n.duration)
            return static_cast<int32_t>(i);
    }
    return -1;
}

uint8_t velocityAt(const PianoRollLayout& l, float my) {
    // Maps the lane's 4..46 px band to 0..1, which drawGrid's stems use in reverse. Mid-lane, my =
    // l.y + 25, gives 0.5 → 63.5 → 63. The floor of 1 keeps a drag from making the note velocity 0
    // and hiding it.
    const float a = std::clamp((my - l.y - 4) / 42.0f, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::trunc(std::clamp(a * 127.0f, 1.0f, 127.0f)));
}

// Steps 1 and 2: a press on the open clip list, or on a toolbar box. True
// when the frame's input ends here (the list was open).
bool clipListPress(SignalViews& v, const PianoRollLayout& l, bool& changed) {
    ClipEditorState& c = v.clip_editor;
    // With the list closed this returns false, and the rest of the input runs.
    if (!c.clip_list_open) return false;
    const OpenList list = clipListAt(l, c);
    const bool on_list = inBox(l.x + 8, l.x + 128, list.bottom, list.top());
    // The wheel over the list scrolls it, and nothing under it.
    if (on_list && ui_input.scroll != 0) {
        // The scroll is zeroed so the wheel handler later in the frame does not also act on it.
        c.clip_list_first = scrolledFirst(list, ui_input.scroll);
        ui_input.scroll = 0;
    }
    // A wheel-only frame returns false, so the other handlers still run with the list open.
    if (!ui_input.click) return false;
    SequenceStores& stores = sequenceStores();
    if (const std::optional<uint32_t> k = on_list ? list.optionAt(ui_input.mouse_y) : std::nullopt) {
        // The last row is "+ New Clip". Earlier rows map to the k-th slot in use in slot order.
        // With slots 0 and 3 in use, k = 1 picks slot 3.
        if (*k + 1 < list.count) {
            size_t seen = 0;
            for (size_t i = 0; i < kClipSlots; ++i) {
                if (!stores.clips[i].in_use) continue;
                if (seen++ == *k) {
                    select(v, i);
                    c.drag = ClipDrag::None;
                    break;
                }
            }
        } else if (const auto slot = createClip(stores)) {
            select(v, *slot);
            changed = true;
        }
    }
    // Any click while the list is open closes it and is consumed, even a click outside the list.
    c.clip_list_open = false;
    takeClick();
    return true;
}

void toolbarPress(SignalViews& v, const PianoRollLayout& l, Clip* clip, bool& changed) {
    ClipEditorState& c = v.clip_editor;
    // The toolbar strip is 26 px high above tb. A press elsewhere leaves the click for the
    // handlers below.
    if (!ui_input.click || !inBox(l.x, l.x + l.w, l.tb, l.tb + 26)) return;
    const PianoRollToolbar t = pianoRollToolbar(l, c, clip);
    auto hit = [&](const ToolbarBox& b) { return inToolbarBox(b, l.tb); };
    if (hit(t.clip)) {
        c.clip_list_open = !c.clip_list_open;
        c.clip_list_first = 0;
    } else if (hit(t.add)) {
        if (const auto slot = createClip(sequenceStores())) {
            select(v, *slot);
            changed = true;
        }
    } else if (hit(t.snap)) {
        // Cycles through the seven snap entries, wrapping from 1/32 back to Off.
        c.snap = static_cast<uint8_t>((c.snap + 1) % kSnapDivisions.size());
    } else if (clip && hit(t.bars_minus)) {
        // The comma joins the step and the `changed` flag under one if, so neither happens at the
        // limit.
        if (clip->length_bars > kMinClipBars) --clip->length_bars, changed = true;
    } else if (clip && hit(t.bars_plus)) {
        if (clip->length_bars < kMaxClipBars) ++clip->length_bars, changed = true;
    } else if (clip && hit(t.transpose_minus)) {
        if (clip->transpose > -kMaxClipTranspose) --clip->transpose, changed = true;
    } else if (clip && hit(t.transpose_plus)) {
        if (clip->transpose < kMaxClipTranspose) ++clip->transpose, changed = true;
    } else if (hit(t.h_minus) || hit(t.h_plus)) {
        // hit is tested again to pick the direction: ±10 px per beat, kept within 15..200.
        c.beat_width = std::clamp(c.beat_width + (hit(t.h_plus) ? 10.0f : -10.0f), 15.0f, 200.0f);
    } else if (hit(t.v_minus) || hit(t.v_plus)) {
        c.row_height = std::clamp(c.row_height + (hit(t.v_plus) ? 2.0f : -2.0f), 4.0f, 30.0f);
    } else {
        return;  // between the boxes: the press goes on
    }
    takeClick();
}

void wheel(ClipEditorState& c, const PianoRollLayout& l) {
    const float d = ui_input.scroll;
    // The wheel acts only over the grid or the lane, and it leaves scroll in place.
    if (d == 0 || !(overGrid(l) || overVelocityLane(l))) return;
    const bool ctrl = ui_input.ctrl_down, shift = ui_input.shift_down;
    // Ctrl+Shift zooms the beat width by 5 px per unit, and Ctrl alone changes row height. Shift
    // scrolls 2 beats per unit, never below 0. The plain wheel moves 2 pitches per unit within
    // 0..120, and a positive scroll lowers scroll_pitch.
    if (ctrl && shift) c.beat_width = std::clamp(c.beat_width + 5 * d, 15.0f, 200.0f);
    else if (ctrl) c.row_height = std::clamp(c.row_height + d, 4.0f, 30.0f);
    else if (shift) c.scroll_beats = std::max(c.scroll_beats - 2 * d, 0.0f);
    else c.scroll_pitch = std::clamp(c.scroll_pitch - 2 * d, 0.0f, 120.0f);
}

void velocityPress(ClipEditorState& c, const PianoRollLayout& l, Clip* clip) {
    if (!clip || clip->note_count == 0 || c.drag != ClipDrag::None || !ui_input.click || !overVelocityLane(l))
        return;
    int32_t best = -1;
    // The nearest note start within 10 px of the mouse wins. Because the test is strict, an equal
    // distance keeps the earlier index.
    float best_d = 10;
    const size_t count = std::min<size_t>(clip->note_count, kClipNotes);
    for (size_t i = 0; i < count; ++i) {
        if (clip->notes[i].velocity == 0) continue;
        const float d = std::abs(clipBeatX(c, l, clip->notes[i].start) - ui_input.mouse_x);
        if (d < best_d) {
            best_d = d;
            best = static_cast<int32_t>(i);
        }
    }
    if (best < 0) return;
    c.velocity_note = c.selected_note = best;
    c.drag = ClipDrag::Velocity;
    takeClick();  // the velocity itself is set by the drag below, in this frame
}

void gridPress(ClipEditorState& c, const PianoRollLayout& l, Clip* clip, bool& changed) {
    // A drag already running, including one begun by an earlier handler this frame, blocks new
    // grid presses.
    if (!clip || c.drag != ClipDrag::None || !overGrid(l)) return;
    if (ui_input.click) {
        const float b = clipBeatAt(c, l, ui_input.mouse_x);
        const uint8_t p = clipPitchAt(c, l, ui_input.mouse_y);
        if (const int32_t i = noteUnderMouse(c, l, *clip); i >= 0) {
            const ClipNote& n = clip->notes[i];
            c.selected_note = i;
            // A press within 6 px of the note's right end resizes it. Anywhere else on the note
            // moves it, and the grab point and origin are kept so the move stays relative.
            c.drag = ui_input.mouse_x > clipBeatX(c, l, n.start + n.duration) - 6 ? ClipDrag::Resize : ClipDrag::Move;
            c.drag_start_beat = b;
            c.drag_start_pitch = p;
            c.drag_origin_start = n.start;
            c.drag_origin_pitch = n.pitch;
        } else if (clip->note_count < kClipNotes) {
            const float step = clipEditStep(c.snap, ui_input.shift_down);
            const float start = snapToStep(b, step);
            // The new note starts at the snapped beat and is one edit step long. With snap 1/4, b
            // = 2.6 gives start 3 and duration 1. With Off, the step is 1/16 and 2.6 snaps to
            // 2.625.
            clip->notes[clip->note_count] = {start, step, p, c.new_note_velocity};
            c.selected_note = clip->note_count++;
            c.drag = ClipDrag::Draw;
            c.drag_start_beat = start;
            changed = true;
        }
        takeClick();
    } else if (ui_input.right_pressed) {
        if (const int32_t i = noteUnderMouse(c, l, *clip); i >= 0) {
            deleteClipNote(*clip, static_cast<size_t>(i), c.selected_note);
            changed = true;
        }
        // Erase starts even over empty grid, so holding the right button and sweeping deletes each
        // note passed over.
        c.drag = ClipDrag::Erase;
        takeRightClick();
    }
}

void dragStep(ClipEditorState& c, const PianoRollLayout& l, Clip* clip, bool& changed) {
    if (c.drag == ClipDrag::None) return;
    if (c.drag == ClipDrag::Erase) {
        // Releasing the right button, or losing the clip, ends the erase.
        if (!ui_input.right_down || !clip) {
            c.drag = ClipDrag::None;
            return;
        }
        if (overGrid(l))
            if (const int32_t i = noteUnderMouse(c, l, *clip); i >= 0) {
                deleteClipNote(*clip, static_cast<size_t>(i), c.selected_note);
                changed = true;
            }
        return;
    }
    // Releasing the left button ends any left-button drag and clears the velocity target.
    if (!ui_input.left_down) {
        c.drag = ClipDrag::None;
        c.velocity_note = -1;
        return;
    }
    if (!clip) {
        c.drag = ClipDrag::None;
        return;
    }
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    // `changed` is set only when the value differs, so a mouse held still does not republish every
    // frame.
    auto set = [&](auto& field, auto value) {
        if (field != value) changed = true;
        field = value;
    };
    // This guards an index left stale, for example after its note was deleted.
    const bool note_ok = c.selected_note >= 0 && c.selected_note < clip->note_count;
    switch (c.drag) {
    case ClipDrag::Velocity:
        if (c.velocity_note >= 0 && c.velocity_note < clip->note_count)
            set(clip->notes[c.velocity_note].velocity, velocityAt(l, my));
        break;
    case ClipDrag::HorizontalBar: {
        // The thumb width is the visible share of the loop, at least 20 px. The thumb's centre
        // follows the mouse. With gw 500 and beat_width 50, 10 of 16 beats are visible, tw =
        // 312.5, and the remaining 187.5 px map to scroll 0..6.
        const float visible = l.gw / c.beat_width, total = 4.0f * static_cast<float>(clip->length_bars);
        const float tw = std::max(l.gw * std::min(visible / total, 1.0f), 20.0f);
        if (l.gw - tw > 0)
            c.scroll_beats = std::clamp((mx - l.gx - tw / 2) / (l.gw - tw), 0.0f, 1.0f) *
                             std::max(total - visible, 0.001f);
        break;
    }
    case ClipDrag::VerticalBar: {
        // The vertical thumb is the visible share of 128 rows, and its travel maps to scroll_pitch
        // 0..120.
        const float th = std::max(l.gh * std::min(l.gh / c.row_height / 128.0f, 1.0f), 20.0f);
        if (l.gh - th > 0) c.scroll_pitch = std::clamp((my - l.gb - th / 2) / (l.gh - th), 0.0f, 1.0f) * 120.0f;
        break;
    }
    case ClipDrag::Draw:
    case ClipDrag::Resize:
        if (note_ok) {
            ClipNote& n = clip->notes[c.selected_note];
            const float step = clipEditStep(c.snap, ui_input.shift_down);
            // Draw measures from the beat where the note was placed, while Resize measures from
            // the note's current start. With start 3, step 1 and the mouse at 5.4, the duration
            // becomes 2. The minimum length is max(step, 1/16).
            const float s0 = c.drag == ClipDrag::Draw ? c.drag_start_beat : n.start;
            set(n.duration, std::max(snapToStep(clipBeatAt(c, l, mx), step) - s0, std::max(step, 1.0f / 16)));
        }
        break;
    case ClipDrag::Move:
        if (note_ok) {
            ClipNote& n = clip->notes[c.selected_note];
            const float step = clipEditStep(c.snap, ui_input.shift_down);
            set(n.start, std::max(snapToStep(clipBeatAt(c, l, mx) - c.drag_start_beat + c.drag_origin_start, step),
                                  0.0f));
            // The row is taken unclamped here, while drag_start_pitch was clamped by clipPitchAt.
            // The pitch change is then added to the original pitch and clamped to 0..127.
            const float row = std::trunc((my - l.gb) / c.row_height + c.scroll_pitch);
            const float pitch = static_cast<float>(c.drag_origin_pitch) + (row - static_cast<float>(c.drag_start_pitch));
            set(n.pitch, static_cast<uint8_t>(std::clamp(pitch, 0.0f, 127.0f)));
        }
        break;
    default: break;
    }
}

}  // namespace

void clipEditorInput(EditorState& e, const ContentRect& r) {
    SignalViews& v = e.signal_views;
    ClipEditorState& c = v.clip_editor;
    const PianoRollLayout l = pianoRollLayout(r);
    bool changed = false;
    if (!clipListPress(v, l, changed)) {
        Clip* clip = shownClip(v, sequenceStores());
        toolbarPress(v, l, clip, changed);
        clip = shownClip(v, sequenceStores());  // "+" may have picked a new one
        wheel(c, l);
        // The scroll bars are grabbed only when no drag is running and the toolbar has left the
        // click.
        if (c.drag == ClipDrag::None && ui_input.click) {
            if (overHorizontalBar(l)) c.drag = ClipDrag::HorizontalBar;
            else if (overVerticalBar(l)) c.drag = ClipDrag::VerticalBar;
            if (c.drag != ClipDrag::None) takeClick();
        }
        velocityPress(c, l, clip);
        gridPress(c, l, clip, changed);
        dragStep(c, l, clip, changed);
    }
    // The stores are published at most once per frame, after every handler has run.
    if (changed) publishSequenceStores();
}

}  // namespace vt
