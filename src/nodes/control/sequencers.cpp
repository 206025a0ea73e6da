#include "nodes/control/sequencers.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/notes.h"

namespace vt {

namespace {

// A root plus an offset as a note number; both may come from outside (a patch
// may hold any offset), so the sum is taken wide.
int16_t notePitch(int16_t root, int32_t offset) {
    return static_cast<int16_t>(std::clamp<int64_t>(int64_t{root} + offset, 0, 127));
}

// A step count from a patch or an input, held to the sequencers' 2..16.
uint64_t stepCount(int32_t n) { return static_cast<uint64_t>(std::clamp(n, 2, 16)); }

}  // namespace

namespace Sequencer {

// Per frame: a reset rise alone goes back to step 0 without playing; a clock
// rise advances (to step 0 when reset rises with it) and fires the step if
// its switch is on: a one-frame gate, "Pitch" moves to its note, and a
// note-on at velocity 127 ends the note before it. A note also ends when the
// clock falls. A step whose switch is off advances without sounding.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.num_steps, *node);
    const uint64_t n = stepCount(effectiveValue(s.num_steps));
    const uint8_t* clock = clockIn(*node, 0);
    const int16_t* root = pitchIn(*node, 1);
    const uint8_t* reset = resetIn(*node, 2);
    uint8_t* gate = gateOut(*node, 0);
    int16_t* pitch_out = integerOut(*node, 1);

    // The panel edits the table while the node runs: the block plays one copy.
    bool on[kSteps];
    int32_t offset[kSteps];
    for (size_t k = 0; k < kSteps; ++k) {
        on[k] = s.steps[k].value;
        offset[k] = s.pitches[k].value;
    }

    const bool notes = isConnected(node->outputs[2]);
    NoteBuffer* out = notes ? &notesOut(*node, 2) : nullptr;
    if (out) {
        clearNotes(*out);
        if (s.off_pending) appendNoteOff(*out, 0, s.off_note, kGraphChannel);
    }
    s.off_pending = 0;

    uint64_t step = std::min<uint64_t>(s.current_step, kSteps - 1);
    uint64_t pitch_step = std::min<uint64_t>(s.pitch_step, kSteps - 1);
    uint8_t prev_clock = s.prev_clock, prev_reset = s.prev_reset;
    uint8_t note_on = s.note_on, last_note = s.last_note;
    const size_t entries = integerEntries();
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t c = clock[i];
        const bool clock_fell = !gateHigh(c) && gateHigh(prev_clock);
        const bool clock_rose = risingEdge(prev_clock, c);
        const bool reset_rose = risingEdge(prev_reset, reset[i]);
        bool fired = false;
        if (clock_rose) {
            step = reset_rose ? 0 : (step + 1) % n;
            fired = on[step];
            if (fired) pitch_step = step;
        } else if (reset_rose) {
            step = 0;
        }
        gate[i] = fired ? 1 : 0;
        const size_t entry = entryOfFrame(i);
        const int16_t p = notePitch(entry < entries ? root[entry] : 0, offset[pitch_step]);
        if (entry < entries) pitch_out[entry] = p;
        if (!out) continue;
        if (fired) {
            if (note_on) appendNoteOff(*out, i, last_note, kGraphChannel);
            appendNoteOn(*out, i, static_cast<uint8_t>(p), 127, kGraphChannel);
            note_on = 1;
            last_note = static_cast<uint8_t>(p);
        } else if (note_on && clock_fell) {
            appendNoteOff(*out, i, last_note, kGraphChannel);
            note_on = 0;
        }
    }
    s.current_step = step;
    s.pitch_step = pitch_step;
    s.prev_clock = prev_clock;
    s.prev_reset = prev_reset;
    s.note_on = note_on;
    s.last_note = last_note;
}

// A paused block runs no process, so the note that is sounding is ended at
// frame 0 of the first block after the pause; readers that dropped it in
// their own pause hook ignore the note-off. A clock high when play resumes
// counts as a rise.
void pause(Node* node) {
    auto& s = node->stateAs<State>();
    if (s.note_on) {
        s.off_pending = 1;
        s.off_note = s.last_note;
    }
    s.note_on = 0;
    s.prev_clock = 0;
}

Error setupGUI(NodeGUI& gui, Node& node, Allocator&) {
    const auto& s = node.stateAs<State>();
    for (Widget& w : gui.widgets)
        if (w.kind == WidgetKind::SelectButton) w.config.select_button.current = &s.current_step;
    return Error::None;
}

}  // namespace Sequencer

namespace MatrixSequencer {

// Per frame, in order: Left, Right, Down and Up move the cell with
// wrap-around (several at one frame add up), then HRst and VRst put column or
// row back to 0, so a reset wins over a move. "Pitch" is the root plus the
// current cell's offset. Unconnected "Right" steps with the global clock.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* left = gateIn(*node, 0);
    const uint8_t* right = clockIn(*node, 1);
    const uint8_t* up = gateIn(*node, 2);
    const uint8_t* down = gateIn(*node, 3);
    const int16_t* root = pitchIn(*node, 4);
    const uint8_t* hrst = gateIn(*node, 5);
    const uint8_t* vrst = gateIn(*node, 6);
    int16_t* pitch_out = integerOut(*node, 0);

    // A position loaded from a patch may lie outside the grid.
    uint64_t x = std::min<uint64_t>(s.current_x, kSide - 1);
    uint64_t y = std::min<uint64_t>(s.current_y, kSide - 1);
    uint8_t pl = s.prev_left, pr = s.prev_right, pu = s.prev_up, pd = s.prev_down, ph = s.prev_hrst,
            pv = s.prev_vrst;
    const size_t entries = integerEntries();
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        if (risingEdge(pl, left[i])) x = x == 0 ? kSide - 1 : x - 1;
        if (risingEdge(pr, right[i])) x = (x + 1) % kSide;
        if (risingEdge(pd, down[i])) y = y == 0 ? kSide - 1 : y - 1;
        if (risingEdge(pu, up[i])) y = (y + 1) % kSide;
        if (risingEdge(ph, hrst[i])) x = 0;
        if (risingEdge(pv, vrst[i])) y = 0;
        const size_t entry = entryOfFrame(i);
        if (entry < entries) pitch_out[entry] = notePitch(root[entry], s.pitches[x * kSide + y].value);
    }
    s.current_x = x;
    s.current_y = y;
    s.prev_left = pl;
    s.prev_right = pr;
    s.prev_up = pu;
    s.prev_down = pd;
    s.prev_hrst = ph;
    s.prev_vrst = pv;
    s.cell_lamps.fill(false);
    s.cell_lamps[x * kSide + y] = true;
}

void configureLamp(WidgetConfig& c, void* state) {
    const auto& s = *static_cast<const State*>(state);
    c.led.color = {s.lamp_color[0], s.lamp_color[1], s.lamp_color[2], s.lamp_color[3]};
}

}  // namespace MatrixSequencer

namespace ControlSequencer {

// Per frame: a reset rise goes to step 0 at once (a clock rise at the same
// frame is ignored), a clock rise advances. "Out" carries the current step's
// value, or (value + 1) / 2 with the unipolar range. A lowered step count
// takes effect at the next advance.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint64_t n = stepCount(s.num_steps.value);
    const uint8_t* clock = clockIn(*node, 0);
    const uint8_t* reset = resetIn(*node, 1);
    float* out = controlOut(*node, 0);

    // The block's copy of the values as they come out. A value from a patch
    // is held to -1..1, and one that is not a number plays as 0.
    const bool bipolar = s.bipolar_range.value;
    float level[kSteps];
    for (size_t k = 0; k < kSteps; ++k) {
        const float v = std::isnan(s.values[k]) ? 0.0f : std::clamp(s.values[k], -1.0f, 1.0f);
        level[k] = bipolar ? v : (v + 1.0f) * 0.5f;
    }

    uint64_t step = std::min<uint64_t>(s.current_step, kSteps - 1);
    uint8_t prev_clock = s.prev_clock, prev_reset = s.prev_reset;
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        const bool clock_rose = risingEdge(prev_clock, clock[i]);
        if (risingEdge(prev_reset, reset[i]))
            step = 0;
        else if (clock_rose)
            step = (step + 1) % n;
        out[i] = level[step];
    }
    s.current_step = step;
    s.prev_clock = prev_clock;
    s.prev_reset = prev_reset;
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    s.step_view = s.values;
    return Error::None;
}

void configureSteps(WidgetConfig& c, void*) { c.step_values = {-1, 1}; }

}  // namespace ControlSequencer

}  // namespace vt
