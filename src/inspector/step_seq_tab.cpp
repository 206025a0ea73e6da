// The Step Seq tab: one sequence of the step-sequence store as a grid of
// channels and steps, edited by mouse while the players play it. Every edit
// changes the edit copy of the stores and is published at the end of the
// frame's input, so a player's block sees either all of an edit or none.
#include <algorithm>
#include <cmath>

#include "inspector/step_seq_layout.h"
#include "inspector/tabs.h"
#include "nodes/common/params.h"
#include "nodes/common/step_sequence_edits.h"
#include "nodes/control/players.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

// Layer of the open sequence list.
constexpr uint32_t kListLayer = 4;  // layer 90: over the grid and the toolbar

constexpr Rgba8 kBox{65, 66, 66, 255};
constexpr Rgba8 kSeparator{80, 73, 69, 255};
constexpr Rgba8 kLabelFill{45, 45, 45, 150}, kLabelFillSelected{60, 60, 60, 200};
constexpr Rgba8 kLabelOutline{80, 80, 80, 120}, kLabelOutlineSelected{120, 120, 120, 180};
constexpr Rgba8 kLabelDivider{80, 80, 80, 150};
constexpr Rgba8 kMutedName{100, 100, 100, 150};
constexpr Rgba8 kToggleOff{120, 120, 120, 150};
constexpr Rgba8 kPastLength{80, 80, 80, 60};
constexpr Rgba8 kPlayingOn{255, 255, 255, 80}, kPlayingOff{255, 255, 255, 30};
constexpr Rgba8 kRuler{80, 80, 80, 80}, kRulerPast{80, 80, 80, 40};
constexpr Rgba8 kListBox{50, 51, 51, 250};
constexpr Rgba8 kListShown{255, 145, 59, 200};

// Shared by the slider drawing, the toolbar hit test and the randomness drag, so what is drawn and
// what is hit stay the same width.
constexpr float kSliderWidth = 60;
// Velocity written by a left-button paint and by a Shift press on an empty step.
constexpr uint8_t kPaintVelocity = 100;

// Null when the target was not found, its slot is out of range, or the slot is no longer in use;
// the tab then shows "No Sequence".
StepSequence* shownSequence(SignalViews& v) {
    const SignalViews::Target& t = v.step_sequence;
    if (!t.found || t.slot >= kStepSequenceSlots) return nullptr;
    StepSequence& q = sequenceStores().step_sequences[t.slot];
    return q.in_use ? &q : nullptr;
}

// Sizes the sequence list, which adds one blank row to this count.
size_t slotsInUse() {
    size_t k = 0;
    for (const StepSequence& q : sequenceStores().step_sequences) k += q.in_use;
    return k;
}

// The length is capped at kStoreNameBytes, so the view never reaches past q.name.
std::string_view nameOrUntitled(const StepSequence& q) {
    return q.name_len == 0 ? std::string_view("Untitled")
                           : std::string_view(q.name, std::min<size_t>(q.name_len, kStoreNameBytes));
}

// Inclusive at both ends.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Stores v; true when that changed the field.
bool set(uint8_t& field, uint8_t v) {
    if (field == v) return false;
    field = v;
    return true;
}

std::string_view noteName(std::span<char, 4> buf, uint8_t note) { return formatNoteNameOctave(buf, note); }

// ---- input -------------------------------------------------------------------

bool dragChannelRandomness(StepSeqTabState& t, StepSequence* q) {
    // Fails when the dragged channel is no longer shown, for instance after the count dropped, or
    // when no slider width was set.
    if (!q || t.drag_channel >= q->num_channels || t.slider_width <= 0) return false;
    const float d = std::clamp(ui_input.mouse_x - t.slider_x, 0.0f, t.slider_width);
    StepChannel& ch = q->channels[t.drag_channel];
    // Maps the offset into the track to 0..127. For example, 30 px into a 60-px track gives
    // floor(63.5) = 63, and the right end gives 127.
    const auto v = static_cast<uint8_t>(std::floor(d / t.slider_width * 127));
    return set(t.slider_timing ? ch.timing_rand : ch.velocity_rand, v);
}

// One frame of the drag in progress.
bool dragStep(StepSeqTabState& t, StepSequence* q, const StepSeqLayout& l) {
    const bool paint = t.drag_kind == StepDragKind::Paint;
    // A paint begun with the right button (erasing) lasts while right is held; every other drag
    // needs the left button. Releasing ends the drag with no edit.
    const bool down = paint && !t.paint_on ? ui_input.right_down : ui_input.left_down;
    if (!down) {
        t.drag_kind = StepDragKind::None;
        return false;
    }
    // Checked before the null test because dragChannelRandomness tests q itself.
    if (t.drag_kind == StepDragKind::Randomness) return dragChannelRandomness(t, q);
    if (!q) return false;
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    switch (t.drag_kind) {
    case StepDragKind::Velocity: {
        if (t.drag_channel >= kStepChannels || t.drag_step >= kChannelSteps) return false;
        // Adds 1.5 velocity per pixel the mouse moved up from the press. For example, start 100
        // plus 20 px gives 130 before the clamp. The floor of 1 keeps a velocity drag from turning
        // the step off.
        const float v = std::trunc(static_cast<float>(t.drag_start_velocity) + (my - t.drag_start_y) * 1.5f);
        return set(q->channels[t.drag_channel].velocities[t.drag_step],
                   static_cast<uint8_t>(std::clamp(v, 1.0f, static_cast<float>(kMaxStepValue))));
    }
    case StepDragKind::Length:
        // The drag stops editing once its channel is no longer among those shown.
        if (t.drag_channel >= l.n) return false;
        return set(q->channels[t.drag_channel].length, l.snappedLength(mx));
    // Only shown channels are compared, and setAllStepLengths is called only when one of them
    // differs, so holding still makes no edit and no publish.
    case StepDragKind::AllLengths: {
        const uint8_t m = l.snappedLength(mx);
        bool differs = false;
        for (size_t c = 0; c < l.n; ++c) differs |= q->channels[c].length != m;
        if (differs) setAllStepLengths(*q, m);
        return differs;
    }
    case StepDragKind::Paint: {
        // Paints only over the step area and drawn rows, below each channel's length. Staying on
        // the same cell writes it once, and passing into another row paints that row too.
        if (!within(mx, l.gx, l.R)) return false;
        const auto c = l.drawnChannelAt(my);
        if (!c) return false;
        const size_t s = l.stepAt(mx);
        if (s >= q->channels[*c].length || (*c == t.drag_channel && s == t.paint_step)) return false;
        t.drag_channel = *c;
        t.paint_step = s;
        return set(q->channels[*c].velocities[s], t.paint_on ? kPaintVelocity : 0);
    }
    default: return false;
    }
}

// The sequence list under the toolbar: a row per sequence in use and a
// blank one, kept inside the tab (cut and scrolled when they do not fit).
OpenList sequenceListAt(const StepSeqLayout& l, const StepSeqTabState& t) {
    // One row per sequence in use plus the blank one, at the list's row height of 20 px, bounded
    // between height 35 and the content's top.
    return placeOpenList(l.B, 26, 20, static_cast<uint32_t>(slotsInUse()) + 1, {35, l.top}, t.list_first);
}

// The wheel over the open list scrolls it, and nothing under it.
void listWheel(StepSeqTabState& t, const StepSeqLayout& l) {
    const OpenList list = sequenceListAt(l, t);
    // The wheel counts only over the list's 130-px width and vertical span. Zeroing the scroll
    // keeps gridInput, which can run later in the same frame, from also scrolling the rows.
    if (ui_input.scroll == 0 || !within(ui_input.mouse_x, l.tx, l.tx + 130) ||
        !within(ui_input.mouse_y, list.bottom, list.top()))
        return;
    t.list_first = scrolledFirst(list, ui_input.scroll);
    ui_input.scroll = 0;
}

// A left click while the sequence list is open: picks an item or only
// closes the list.
void listClick(SignalViews& v, const StepSeqLayout& l) {
    StepSeqTabState& t = v.step_seq;
    const OpenList list = sequenceListAt(l, t);
    // A press outside the list's width picks nothing but still closes the list below.
    const std::optional<uint32_t> k =
        within(ui_input.mouse_x, l.tx, l.tx + 130) ? list.optionAt(ui_input.mouse_y) : std::nullopt;
    if (k) {
        uint32_t i = 0;
        // Item k is the k-th slot in use in slot order, the same order drawSequenceList uses. The
        // blank last row matches no slot, so a press on it only closes the list.
        for (size_t slot = 0; slot < kStepSequenceSlots; ++slot) {
            if (!sequenceStores().step_sequences[slot].in_use) continue;
            if (i++ == *k) {
                v.step_sequence.slot = slot;
                v.step_sequence.found = true;
                // The old channel index may not exist in the newly shown sequence.
                t.selected_channel.reset();
                break;
            }
        }
    }
    t.list_open = false;
    takeClick();
}

// A left click on the toolbar band; true when it changed the store.
bool toolbarClick(SignalViews& v, StepSequence* q, const StepSeqLayout& l) {
    StepSeqTabState& t = v.step_seq;
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    // The button band B+4..B+22 matches the 18-px boxes drawn by box().
    const bool button_height = within(my, l.B + 4, l.B + 22);
    auto button = [&](float x0, float x1) { return button_height && within(mx, x0, x1); };
    // The slider band B+6..B+20 matches the 14-px tracks that slider() draws.
    auto slider = [&](float x0) { return within(my, l.B + 6, l.B + 20) && within(mx, x0, x0 + kSliderWidth); };

    // The name box toggles the list and scrolls it back to the top. The store is unchanged, so
    // nothing is published.
    if (button(l.tx, l.tx + 90)) {
        t.list_open = !t.list_open;
        t.list_first = 0;
        takeClick();
        return false;
    }
    // The click is taken even when createStepSequence returns nothing. On success the new sequence
    // is shown and true makes the caller publish.
    if (button(l.tx + 94, l.tx + 114)) {
        takeClick();
        const auto slot = createStepSequence(sequenceStores());
        if (!slot) return false;
        v.step_sequence.slot = *slot;
        v.step_sequence.found = true;
        t.selected_channel.reset();
        return true;
    }
    if (!q) return false;
    const StepSeqToolbar b = stepSeqToolbar(l, *q, t.selected_channel);
    bool changed = false;
    // A step that would leave lo..hi is ignored. For example, "+" at kStepChannels channels
    // changes nothing.
    auto step = [&](uint8_t& field, int delta, uint8_t lo, uint8_t hi) {
        const int n = field + delta;
        if (n >= lo && n <= hi) changed = set(field, static_cast<uint8_t>(n));
    };
    if (button(b.x1, b.x1 + 16)) {
        step(q->num_channels, -1, kMinStepChannels, kStepChannels);
        // Drops a selection that now points past the last channel, so the channel controls stop
        // showing.
        if (t.selected_channel && *t.selected_channel >= q->num_channels) t.selected_channel.reset();
    } else if (button(b.x1 + 18, b.x1 + 34)) {
        step(q->num_channels, 1, kMinStepChannels, kStepChannels);
    } else if (button(b.x3, b.x3 + 16)) {
        step(q->group_size, -1, kMinStepGroup, kMaxStepGroup);
    } else if (button(b.x3 + 18, b.x3 + 34)) {
        step(q->group_size, 1, kMinStepGroup, kMaxStepGroup);
    } else if (b.channel && button(b.x4, b.x4 + 16)) {
        step(q->channels[*t.selected_channel].note, -1, 0, kMaxStepValue);
    } else if (b.channel && button(b.x4 + 18, b.x4 + 34)) {
        step(q->channels[*t.selected_channel].note, 1, 0, kMaxStepValue);
    } else if (b.channel && button(b.x4 + 46, b.x4 + 86)) {
        StepChannel& ch = q->channels[*t.selected_channel];
        // Counts as a change only when some velocity was non-zero, though clearStepChannel runs
        // either way.
        changed = std::any_of(std::begin(ch.velocities), std::end(ch.velocities), [](uint8_t x) { return x != 0; });
        clearStepChannel(ch);
    } else if (b.channel && (slider(b.xv) || slider(b.xt))) {
        // A press on the Time track sets slider_timing. The drag starts at once and applies the
        // press position in the same frame.
        t.slider_timing = !slider(b.xv);
        t.drag_kind = StepDragKind::Randomness;
        t.drag_channel = *t.selected_channel;
        t.slider_width = kSliderWidth;
        t.slider_x = t.slider_timing ? b.xt : b.xv;
        changed = dragChannelRandomness(t, q);
    } else {
        return false;  // nothing hit: the click stays for others
    }
    // Every hit takes the click, even one that changed nothing.
    takeClick();
    return changed;
}

// The wheel, the handles, the steps and the label boxes.
bool gridInput(const ContentRect& rect, StepSeqTabState& t, StepSequence& q, const StepSeqLayout& l) {
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    const bool over_grid = within(my, 35, 35 + l.A);
    if (within(mx, rect.x, rect.x + rect.w) && over_grid && ui_input.scroll != 0) {
        // Rows can scroll until the last one reaches the grid top, and not at all when they fit.
        // For example, 8 rows at pitch 32 are 256 px in a 200-px area, so at most 56. One wheel
        // unit moves one row pitch.
        const float most = std::max(static_cast<float>(l.n) * l.p - l.A, 0.0f);
        t.row_offset = std::clamp(t.row_offset - ui_input.scroll * l.p, 0.0f, most);
    }

    if (ui_input.click) {
        const float h = l.handleX(l.M);
        // The ruler's handle sets every shown length. Its hit box is 2 px wider on each side than
        // its lit area, and it is tested first.
        if (within(mx, h - 4, h + 12) && within(my, l.B - 18, l.B - 6)) {
            t.drag_kind = StepDragKind::AllLengths;
            takeClick();
            return false;
        }
        // Row handles are tested before steps, so a handle over a step cell takes the press.
        if (mx >= l.gx && within(my, 35, l.B)) {
            for (size_t c = 0; c < l.n; ++c) {
                if (!l.rowDrawn(c)) continue;
                const float hc = l.handleX(q.channels[c].length), y = l.rowBase(c) + 2;
                if (within(mx, hc - 4, hc + 12) && within(my, y, y + l.bh)) {
                    t.drag_kind = StepDragKind::Length;
                    t.selected_channel = c;
                    t.drag_channel = c;
                    takeClick();
                    return false;
                }
            }
        }
        // A press elsewhere needs a drawn row under the mouse inside the grid area.
        const auto c = over_grid ? l.drawnChannelAt(my) : std::nullopt;
        if (!c) return false;
        if (within(mx, l.gx, l.R)) {
            // Selected before the length test, so a press on a step past the length still selects
            // the row.
            t.selected_channel = *c;
            const size_t s = l.stepAt(mx);
            StepChannel& ch = q.channels[*c];
            if (s >= ch.length) return false;
            t.drag_channel = *c;
            bool changed = false;
            // A plain press turns the step on and starts painting more steps on. Shift turns an
            // off step on first, then drags its velocity from that value. paint_step stops
            // dragStep from rewriting the pressed cell.
            if (!ui_input.shift_down) {
                changed = set(ch.velocities[s], kPaintVelocity);
                t.drag_kind = StepDragKind::Paint;
                t.paint_on = true;
                t.paint_step = s;
            } else {
                if (ch.velocities[s] == 0) changed = set(ch.velocities[s], kPaintVelocity);
                t.drag_kind = StepDragKind::Velocity;
                t.drag_start_velocity = ch.velocities[s];
                t.drag_step = s;
                t.drag_start_y = my;
            }
            takeClick();
            return changed;
        }
        if (mx >= l.L && mx < l.gx) {
            bool changed = false;
            const float y = l.rowBase(*c);
            // The half nearer yb holds M (left of L+27.5) and S (right). A press on the other
            // half, or outside the box, only selects the channel.
            if (my < y + 2 + l.bh / 2 && within(mx, l.L + 4, l.L + 52)) {
                StepChannel& ch = q.channels[*c];
                bool& flag = mx >= l.L + 27.5f ? ch.solo : ch.mute;
                flag = !flag;
                changed = true;
            } else {
                t.selected_channel = *c;
            }
            takeClick();
            return changed;
        }
        return false;
    }

    // A right press turns the step off and starts an erasing paint that dragStep continues while
    // the right button stays down.
    if (ui_input.right_pressed && within(mx, l.gx, l.R) && over_grid) {
        const auto c = l.drawnChannelAt(my);
        if (!c) return false;
        t.selected_channel = *c;
        const size_t s = l.stepAt(mx);
        StepChannel& ch = q.channels[*c];
        bool changed = false;
        if (s < ch.length) {
            changed = set(ch.velocities[s], 0);
            t.drag_kind = StepDragKind::Paint;
            t.paint_on = false;
            t.drag_channel = *c;
            t.paint_step = s;
        }
        takeRightClick();
        return changed;
    }
    return false;
}

// ---- drawing -----------------------------------------------------------------

Rgba8 scaled(Rgba8 c, float a) {
    // Scales all four channels, alpha included, clamped to 0..255. For example, 254 at 0.35
    // becomes 88.
    auto k = [a](float v) { return static_cast<uint8_t>(std::clamp(v * a, 0.0f, 255.0f)); };
    return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

// Positions are rounded to whole pixels.
void text(std::string_view s, float x, float foot, float size, Rgba8 colour, uint32_t layer = kWidgetLayer) {
    uiText(s, std::round(x), std::round(foot), size, colour, layer);
}

// A text of `size` centred on the span x0 .. x1.
void textCentredOn(std::string_view s, float x0, float x1, float foot, uint32_t size, Rgba8 colour) {
    text(s, x0 + (x1 - x0 - measure(s, size).width) / 2, foot, static_cast<float>(size), colour);
}

// Toolbar box from B+4, 18 px tall, the height toolbarClick tests.
void box(float x, float w, const StepSeqLayout& l) { uiFilledRect(x, l.B + 4, w, 18, kBox, kWidgetLayer); }
void separator(float x, const StepSeqLayout& l) { uiLine(x, l.B + 6, x, l.B + 20, 1, kSeparator, kWidgetLayer); }
// A small button: a 16-px box with its sign.
void smallButton(float x, std::string_view sign, float sign_dx, const StepSeqLayout& l) {
    box(x, 16, l);
    text(sign, x + sign_dx, l.B + 8, 10, palette::kText);
}
void slider(float x, uint8_t v, const StepSeqLayout& l) {
    uiFilledRoundRect(x, l.B + 6, kSliderWidth, 14, 2, kBox, kWidgetLayer);
    // The fill is v/127 of the track, at least 4 px so small values show. For example, v = 1 gives
    // 0.47 px, so 4 px. A zero draws no fill.
    if (v > 0)
        uiFilledRoundRect(x, l.B + 6, std::max(v / 127.0f * kSliderWidth, 4.0f), 14, 2, palette::kAccent, kWidgetLayer);
}

// Positions come from stepSeqToolbar, as in toolbarClick. Drawing stops after "+" without a
// sequence, and after the group buttons without a valid selected channel.
void drawToolbar(const StepSeqTabState& t, const StepSequence* q, const StepSeqLayout& l) {
    drawRowBand(l.L, l.B, l.Wc);
    box(l.tx, 90, l);
    text(q ? nameOrUntitled(*q) : "No Sequence", l.tx + 4, l.B + 8, 10, palette::kText);
    box(l.tx + 94, 20, l);
    text("+", l.tx + 100, l.B + 8, 10, palette::kText);
    if (!q) return;

    const StepSeqToolbar b = stepSeqToolbar(l, *q, t.selected_channel);
    char buf[16];
    separator(b.x0 - 8, l);
    text(formatChannelCountLabel(buf, q->num_channels), b.x0, l.B + 8, 10, palette::kText);
    smallButton(b.x1, "-", 5, l);
    smallButton(b.x1 + 18, "+", 4, l);
    separator(b.x1 + 42, l);
    text(formatGroupSizeLabel(buf, q->group_size), b.x2, l.B + 8, 10, palette::kText);
    smallButton(b.x3, "-", 5, l);
    smallButton(b.x3 + 18, "+", 4, l);
    if (!b.channel) return;

    const size_t c = *t.selected_channel;
    const StepChannel& ch = q->channels[c];
    char note[4];
    separator(b.x5 - 8, l);
    text(formatChannelLabel(buf, c, noteName(note, ch.note)), b.x5, l.B + 8, 10, palette::kText);
    smallButton(b.x4, "-", 5, l);
    smallButton(b.x4 + 18, "+", 4, l);
    box(b.x4 + 46, 40, l);
    text("Clear", b.x4 + 50, l.B + 8, 10, palette::kText);
    separator(b.x4 + 94, l);
    text("Vel", b.x4 + 102, l.B + 8, 9, palette::kText);
    slider(b.xv, ch.velocity_rand, l);
    text("Time", b.xv + 68, l.B + 8, 9, palette::kText);
    slider(b.xt, ch.timing_rand, l);
}

// Where the viewed player is: its step counter and, per channel, 1 + the step
// it sounded last (0 none). Written by the audio thread; a value may be one
// block old.
struct PlayingPosition {
    uint32_t counter = 0;
    uint32_t channel[kStepChannels] = {};
};

PlayingPosition playingPosition(const EditorState& e) {
    PlayingPosition pos;
    const SignalViews::Target& t = e.signal_views.step_sequence;
    // Zeros, so nothing lights, when there is no valid last node or its index is out of range.
    if (!t.last_valid || t.last_node >= kMaxNodes) return pos;
    const Node& n = e.graph->node_slots[t.last_node];
    // The slot must still hold a node with that id and of the StepSequencer type. The relaxed
    // loads can mix values from adjacent blocks.
    if (n.id != t.last_node || n.node_type != NodeType::StepSequencer) return pos;
    const auto& s = n.stateAs<StepSequencer::State>();
    pos.counter = relaxedLoad(s.shown_step);
    for (size_t c = 0; c < kStepChannels; ++c) pos.channel[c] = relaxedLoad(s.channel_steps[c]);
    return pos;
}

void drawRow(const StepSeqTabState& t, const StepChannel& ch, size_t c, bool audible, uint32_t position,
             const StepSeqLayout& l) {
    // The label box spans L+4..L+52. It is split at mid into the note-name half and the M | S
    // half, and the latter is split at L+27.5.
    const float y = l.rowBase(c), yb = y + 2, bh = l.bh;
    const bool selected = t.selected_channel == c;
    const float L = l.L;
    uiFilledRoundRect(L + 4, yb, 48, bh, 3, selected ? kLabelFillSelected : kLabelFill, kWidgetLayer);
    uiRoundRectOutline(L + 4, yb, 48, bh, 3, 1, selected ? kLabelOutlineSelected : kLabelOutline, kWidgetLayer);
    const float mid = yb + bh / 2;
    uiLine(L + 6, mid, L + 50, mid, 1, kLabelDivider, kWidgetLayer);
    uiLine(L + 27.5f, y + 4, L + 27.5f, mid - 2, 1, kLabelDivider, kWidgetLayer);
    char note[4];
    // Selection outranks mute for the name colour.
    const Rgba8 name_colour = selected ? palette::kAccent : ch.mute ? kMutedName : palette::kText;
    textCentredOn(noteName(note, ch.note), L + 4, L + 52, mid + (bh / 2 - 10) / 2, 10, name_colour);
    const float toggle_foot = yb + (bh / 2 - 9) / 2;
    textCentredOn("M", L + 4, L + 27.5f, toggle_foot, 9, ch.mute ? palette::kAccent : kToggleOff);
    textCentredOn("S", L + 28.5f, L + 52, toggle_foot, 9, ch.solo ? palette::kAccent : kToggleOff);

    // Muted rows, and unsoloed rows while any shown row is soloed, are drawn at 35 %.
    const float a = audible ? 1.0f : 0.35f;
    for (size_t s = 0; s < l.V; ++s) {
        const float x = l.stepX(s) + 2, w = l.cw - 4;
        const uint8_t v = ch.velocities[s];
        // The position is 1 + the step last sounded, so step s lights when it equals s + 1, and 0
        // lights nothing.
        const bool playing = audible && position == s + 1;
        if (s >= ch.length) {
            uiRoundRectOutline(x, yb, w, bh, 3, 1, kPastLength, kWidgetLayer);
        } else if (v > 0) {
            const Rgba8 on = scaled({254, 128, 25, 255}, a);
            // Alpha runs from about 121 at velocity 1 to 255 at 127, times the audibility factor.
            const auto alpha = static_cast<uint8_t>(std::clamp(a * (120 + 135 * v / 127.0f), 0.0f, 255.0f));
            uiFilledRoundRect(x, yb, w, bh, 3, {on.r, on.g, on.b, alpha}, kWidgetLayer);
            if (playing) uiFilledRoundRect(x, yb, w, bh, 3, kPlayingOn, kWidgetLayer);
        } else {
            uiRoundRectOutline(x, yb, w, bh, 3, 1, scaled(palette::kText, a), kWidgetLayer);
            if (playing) uiFilledRoundRect(x, yb, w, bh, 3, kPlayingOff, kWidgetLayer);
        }
    }

    // The handle is lit while hovered or while its own length drag runs.
    const float h = l.handleX(ch.length);
    const bool lit = (within(ui_input.mouse_x, h - 2, h + 10) && within(ui_input.mouse_y, yb, yb + bh)) ||
                     (t.drag_kind == StepDragKind::Length && t.drag_channel == c);
    uiFilledRoundRect(h, yb, 8, bh, 2, lit ? palette::kAccent : palette::kText, kWidgetLayer);
}

void drawGrid(const EditorState& e, const StepSeqTabState& t, const StepSequence& q, const StepSeqLayout& l) {
    const PlayingPosition pos = playingPosition(e);
    bool any_solo = false;
    // Only shown channels count toward solo.
    for (size_t c = 0; c < l.n; ++c) any_solo |= q.channels[c].solo;

    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    // Clips to the grid area, 35..35+A, over the content's width, so partly scrolled rows are cut.
    // The flush above keeps the toolbar unclipped.
    gl_api.scissor(static_cast<GLint>(l.L), 35, static_cast<GLsizei>(l.Wc), static_cast<GLsizei>(l.A));
    for (size_t c = 0; c < l.n; ++c) {
        if (!l.rowDrawn(c)) continue;
        const StepChannel& ch = q.channels[c];
        const bool audible = !ch.mute && (!any_solo || ch.solo);
        drawRow(t, ch, c, audible, pos.channel[c], l);
    }
    for (size_t s = 0; s < l.V; ++s) {
        // Steps past the longest length are dimmer. The ruler step (counter - 1) % M is lit. For
        // example, counter 17 with M 16 lights step 0, and counter 0 lights none.
        const Rgba8 colour = s >= l.M                                   ? kRulerPast
                             : pos.counter != 0 && s == (pos.counter - 1) % l.M ? palette::kAccent
                                                                        : kRuler;
        uiFilledRoundRect(l.stepX(s) + 2, l.B - 18, l.cw - 4, 12, 2, colour, kWidgetLayer);
    }
    const float h = l.handleX(l.M);
    const bool lit = (within(ui_input.mouse_x, h - 2, h + 10) && within(ui_input.mouse_y, l.B - 18, l.B - 6)) ||
                     t.drag_kind == StepDragKind::AllLengths;
    uiFilledRoundRect(h, l.B - 18, 8, 12, 2, lit ? palette::kAccent : palette::kText, kWidgetLayer);
    // Flushed before disabling so the grid's queued drawing is still clipped.
    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

void drawSequenceList(const SignalViews& v, const StepSeqLayout& l) {
    const OpenList list = sequenceListAt(l, v.step_seq);
    uiFilledRect(l.tx, list.bottom, 130, list.top() - list.bottom, kListBox, kListLayer);
    uiLine(l.tx, list.bottom, l.tx + 130, list.bottom, 1, kSeparator, kListLayer);
    uiLine(l.tx, list.top(), l.tx + 130, list.top(), 1, kSeparator, kListLayer);
    uint32_t i = 0;
    for (size_t slot = 0; slot < kStepSequenceSlots; ++slot) {
        const StepSequence& q = sequenceStores().step_sequences[slot];
        if (!q.in_use) continue;
        // Rows outside the shown window still advance i, so the indices match listClick's.
        const uint32_t row = i++;
        if (row < list.first || row >= list.first + list.shown) continue;
        const float item_top = list.rowBottom(row - list.first) + 20;
        // The row of the sequence on show gets the orange fill.
        const bool shown = v.step_sequence.found && v.step_sequence.slot == slot;
        uiFilledRect(l.tx, item_top - 20, 130, 20, shown ? kListShown : kListBox, kListLayer);
        text(nameOrUntitled(q), l.tx + 6, item_top - 15, 10, palette::kText, kListLayer);
    }
    uiListScrollMark(list, l.tx + 130, kListLayer);
}

}  // namespace

// ---- layout ------------------------------------------------------------------

float StepSeqLayout::handleX(uint32_t m) const { return std::min(stepX(m), R - 8); }

// Returns the first step whose cell end lies beyond x, with each group's 6-px gap counted in its
// first step. For example, with cw 20 and g 4, d = 83 falls in step 4, whose offset is 86. Any x
// left of gx gives step 0.
size_t StepSeqLayout::stepAt(float x) const {
    const float d = x - gx;
    for (size_t s = 0; s < kChannelSteps; ++s)
        if (d < stepOffset(s) + cw) return s;
    return kChannelSteps - 1;
}

std::optional<size_t> StepSeqLayout::channelAt(float y) const {
    // Row = floor((y - 41 + row_offset) / p). For example, with p 32 and no scroll, y 80 gives
    // 39/32, so row 1. Below row 0 gives none.
    const float r = y - 41 + row_offset;
    if (r < 0 || p <= 0) return std::nullopt;
    const auto row = static_cast<size_t>(std::floor(r / p));
    if (row < n) return row;
    return std::nullopt;
}

std::optional<size_t> StepSeqLayout::drawnChannelAt(float y) const {
    // The ruler band B-18..B-6 never yields a row, even where a scrolled row lies under it.
    if (within(y, B - 18, B - 6)) return std::nullopt;
    const auto c = channelAt(y);
    if (c && rowDrawn(*c)) return c;
    return std::nullopt;
}

// With cw 20 and g 4, d = 50 falls short of step 2's 70 % mark at 54, so the length is 2. The
// result is never below 1, and it is 1 when cw is not positive.
uint8_t StepSeqLayout::snappedLength(float x) const {
    if (cw <= 0) return 1;
    const float d = x - gx;
    for (size_t k = 0; k < kChannelSteps; ++k)
        if (d < stepOffset(k) + 0.7f * cw) return static_cast<uint8_t>(std::max<size_t>(k, 1));
    return kChannelSteps;
}

StepSeqLayout stepSeqLayout(const ContentRect& c, const StepSequence* q, float row_offset) {
    StepSeqLayout l;
    l.L = c.x;
    l.Wc = c.w;
    l.Hc = c.h;
    l.row_offset = row_offset;
    // c.y is not read: the content's lower edge is taken as height 35. The toolbar band is the top
    // 26 px and the grid area lies between 35 and B.
    l.top = 35 + c.h;
    l.B = l.top - 26;
    l.tx = l.L + 8;
    l.A = l.B - 35;
    // A 56-px label column precedes the steps, holding the 48-px box at L+4.
    l.gx = l.L + 56;
    l.gw = c.w - 56;
    l.R = l.gx + l.gw;
    l.n = q ? std::min<size_t>(q->num_channels, kStepChannels) : 0;
    // Rows share A less 28 px, with 4-px gaps, and are never under 28 px. For example, A 228 with
    // 4 channels gives rh 46, p 50 and bh 42.
    l.rh = l.n == 0 ? 28.0f : std::max((l.A - 28) / static_cast<float>(l.n) - 4, 28.0f);
    l.p = l.rh + 4;
    l.bh = l.rh - 4;
    uint32_t longest = 1;
    for (size_t k = 0; k < l.n; ++k) longest = std::max<uint32_t>(longest, q->channels[k].length);
    l.M = std::min<uint32_t>(longest, kChannelSteps);
    // A stored group size of 0 counts as 4, which also keeps stepOffset from dividing by zero.
    l.g = q && q->group_size != 0 ? q->group_size : 4;
    const auto groups = static_cast<float>((l.M + l.g - 1) / l.g);
    // Fits M steps and the 6-px gaps between groups into gw, at most 48 px each. For example, gw
    // 500, M 16 and g 4 give (500 - 18) / 16 ≈ 30.1.
    l.cw = std::min((l.gw - (groups - 1) * 6) / static_cast<float>(l.M), 48.0f);
    l.V = 0;
    // V is the first step whose left edge passes R, or every step if none does; with cw not
    // positive it is 0. In the example above, step 16 starts at gx + 506, past R, so V = 16.
    if (l.cw > 0) {
        l.V = kChannelSteps;
        for (uint32_t s = 0; s < kChannelSteps; ++s) {
            if (l.stepX(s) > l.R) {
                l.V = s;
                break;
            }
        }
    }
    return l;
}

std::string_view formatChannelCountLabel(std::span<char, 16> buf, uint8_t count) {
    return formatOr(buf, "?", "Channels: %u", static_cast<unsigned>(count));
}
std::string_view formatGroupSizeLabel(std::span<char, 16> buf, uint8_t size) {
    return formatOr(buf, "?", "Group: %u", static_cast<unsigned>(size));
}
std::string_view formatChannelLabel(std::span<char, 16> buf, size_t channel, std::string_view note_name) {
    return formatOr(buf, "?", "Ch %zu: %.*s", channel, static_cast<int>(note_name.size()), note_name.data());
}

// Widths are measured at the same sizes drawToolbar uses, so clicks land on what is drawn. Each
// label is followed 6 px later by its "-"/"+" pair, and the next label starts 50 px after the
// pair's start.
StepSeqToolbar stepSeqToolbar(const StepSeqLayout& l, const StepSequence& q, std::optional<size_t> channel) {
    StepSeqToolbar b;
    char buf[16];
    b.x0 = l.tx + 130;
    b.x1 = b.x0 + measure(formatChannelCountLabel(buf, q.num_channels), 10).width + 6;
    b.x2 = b.x1 + 50;
    b.x3 = b.x2 + measure(formatGroupSizeLabel(buf, q.group_size), 10).width + 6;
    // A selected channel counts only while it is below num_channels.
    b.channel = channel && *channel < q.num_channels;
    if (!b.channel) return b;
    char note[4];
    b.x5 = b.x3 + 50;
    b.x4 = b.x5 + measure(formatChannelLabel(buf, *channel, noteName(note, q.channels[*channel].note)), 10).width + 6;
    // "Vel" sits at x4 + 102 with its track 4 px after the text. "Time" sits 68 px into the Vel
    // track, which is 60 px wide plus an 8-px gap.
    b.xv = b.x4 + 102 + measure("Vel", 9).width + 4;
    b.xt = b.xv + 68 + measure("Time", 9).width + 4;
    return b;
}

// ---- the tab's two passes ----------------------------------------------------

void stepSeqTabInput(EditorState& e, const ContentRect& c) {
    SignalViews& v = e.signal_views;
    StepSeqTabState& t = v.step_seq;
    StepSequence* q = shownSequence(v);
    // Built once before any input. A scroll changes t.row_offset, and the drawing pass then builds
    // its own layout from the new value.
    const StepSeqLayout l = stepSeqLayout(c, q, t.row_offset);
    bool changed = false;
    if (t.list_open) listWheel(t, l);
    // Order of precedence: a drag under way takes all input, then an open list takes clicks, then
    // the toolbar band, then the grid.
    if (t.drag_kind != StepDragKind::None) {
        changed = dragStep(t, q, l);
    } else if (t.list_open && ui_input.click) {
        listClick(v, l);
    } else if (ui_input.click && within(ui_input.mouse_y, l.B, l.B + 26)) {
        changed = toolbarClick(v, q, l);
    } else if (l.A > 0 && l.gw > 0 && q) {
        changed = gridInput(c, t, *q, l);
    }
    // The edit copy is published at most once per frame, after all of the frame's input.
    if (changed) publishSequenceStores();
}

void drawStepSeqTab(EditorState& e, const ContentRect& c) {
    const SignalViews& v = e.signal_views;
    const StepSeqTabState& t = v.step_seq;
    const StepSequence* q = shownSequence(e.signal_views);
    const StepSeqLayout l = stepSeqLayout(c, q, t.row_offset);
    drawToolbar(t, q, l);
    // Without a sequence or without room for the grid, a hint is centred in the content.
    if (q && l.gw > 0 && l.A > 0) {
        drawGrid(e, t, *q, l);
    } else {
        const std::string_view hint = "Create or select a sequence";
        text(hint, l.L + (l.Wc - measure(hint, 12).width) / 2, 35 + l.Hc / 2 - 6, 12, palette::kText);
    }
    // Drawn last, on kListLayer, so it lies over the toolbar and grid.
    if (t.list_open) drawSequenceList(v, l);
}

}  // namespace vt
