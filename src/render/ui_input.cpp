#include "render/ui_input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <time.h>

#include <cstring>

namespace vt {

int64_t wallClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t pressClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void queueInputEvent(InputEventQueue& q, const InputEvent& e) {
    if (q.count == InputEventQueue::kCapacity) {
        q.overflowed = true;
        return;
    }
    q.events[q.count++] = e;
}

namespace {

// The state of the typed key entry at place i, if the ring still holds it.
uint8_t* typedKeyState(uint64_t i) {
    TypedRing& r = typed_ring;
    if (i >= r.write_index || i + TypedRing::kCapacity < r.write_index) return nullptr;
    return &r.state[i % TypedRing::kCapacity];
}

// Key k or button b is down or up in this frame; going up frees its latch.
void setKeyDown(InputSnapshot& s, int k, bool down) {
    if (s.key_down[k] && !down) s.key_latch[k] = 0;
    if (!down) s.key_typed[k] = 0;
    s.key_down[k] = down;
}

// A press shown from its edge; one a field has already applied from the typed
// stream is shown taken.
void showKeyPress(InputSnapshot& s, int k, uint64_t typed) {
    setKeyDown(s, k, true);
    s.key_typed[k] = typed;
    const uint8_t* state = typed ? typedKeyState(typed - 1) : nullptr;
    if (state && *state == TypedRing::kApplied) s.key_latch[k] = 1;
}

bool struckUntaken(const InputSnapshot& s, int k) {
    return s.key_down[k] && !s.key_down_prev[k] && !s.key_latch[k];
}

// Backspace or Delete went down this frame and nothing has taken it.
bool deleteStruck(const InputSnapshot& s) { return struckUntaken(s, kKeyBackspace) || struckUntaken(s, kKeyDelete); }

void setButtonDown(InputSnapshot& s, int b, bool down) {
    if (b < 3 && s.mouse_down[b] && !down) s.mouse_latch[b] = 0;
    s.mouse_down[b] = down;
}

// Shows the queued edges that fit in this frame; true when none waits.
// `button_edge` gets the last button edge shown, if any. A press ends the
// frame's edges: it is read with the keys and buttons as they were when it
// came, so a Ctrl let go just after Z went down still holds for that Z. A
// button let go with the pointer elsewhere than the last frame showed it
// waits for the next frame: this one shows the pointer where it was let go,
// the button still down, so a drag, which ends on the release, has moved
// there first.
bool takeQueuedEdges(InputSnapshot& s, InputEventQueue& q, std::optional<InputEvent>& button_edge) {
    if (q.overflowed) {
        q.count = 0;
        q.overflowed = false;
        return true;
    }
    uint32_t taken = 0;
    bool pressed = false;
    for (; taken < q.count; ++taken) {
        const InputEvent& e = q.events[taken];
        const uint8_t now = e.button ? s.mouse_down[e.code] : s.key_down[e.code];
        const uint8_t before = e.button ? s.mouse_down_prev[e.code] : s.key_down_prev[e.code];
        if (now == e.down) continue;         // nothing changes (a release after a polled release)
        if (now != before || pressed) break;  // already changed this frame, or after this frame's press
        if (e.button && !e.down && (e.cursor_x != s.cursor_x || e.cursor_y != s.cursor_y)) break;
        pressed = e.down;
        if (e.button) {
            setButtonDown(s, e.code, e.down);
            if (e.code == 0 && e.down) s.left_press_ns = e.time_ns;
            button_edge = e;
        } else if (e.down) {
            showKeyPress(s, e.code, e.typed);
        } else {
            setKeyDown(s, e.code, false);
        }
    }
    std::memmove(q.events, q.events + taken, (q.count - taken) * sizeof(InputEvent));
    q.count -= taken;
    return q.count == 0;
}

}  // namespace

void buildInputSnapshot(InputSnapshot& s, InputEventQueue& q, const PolledInput& poll) {
    s.frame_scroll = s.scroll_y_sum;
    s.scroll_x_sum = 0;
    s.scroll_y_sum = 0;
    std::memcpy(s.key_down_prev, s.key_down, sizeof(s.key_down));
    std::memcpy(s.mouse_down_prev, s.mouse_down, sizeof(s.mouse_down));
    s.left_press_ns = 0;
    std::optional<InputEvent> button_edge;
    const bool all_taken = takeQueuedEdges(s, q, button_edge);
    if (!all_taken) {
        s.cursor_x = q.events[0].cursor_x;
        s.cursor_y = q.events[0].cursor_y;
    } else {
        for (int k = 0; k < 512; ++k)
            if (s.key_down[k] == s.key_down_prev[k]) setKeyDown(s, k, poll.key(k));
        for (int b = 0; b < 8; ++b)
            if (s.mouse_down[b] == s.mouse_down_prev[b]) setButtonDown(s, b, poll.button(b));
        poll.cursor(&s.cursor_x, &s.cursor_y);
    }
    // The pointer may have moved on before this frame: a press or a release
    // acts where the pointer was when the button went; the next frame shows
    // where it is now.
    if (button_edge) {
        s.cursor_x = button_edge->cursor_x;
        s.cursor_y = button_edge->cursor_y;
    }
}

void updateUiInput() { updateUiInputAt(glfwGetTime(), pressClockNs()); }

void updateUiInputAt(double now_seconds, int64_t press_clock_ns) {
    UiInput& in = ui_input;
    const InputSnapshot& snap = input_snapshot;
    const float H = static_cast<float>(window_height);

    in.frame_dt = last_frame_time == 0.0 ? 1.0f / 60.0f
                                         : static_cast<float>(now_seconds - last_frame_time);
    last_frame_time = now_seconds;

    const float ux = static_cast<float>(snap.cursor_x);
    const float uy = H - static_cast<float>(snap.cursor_y);
    in.mouse_world_x = ux / canvas_zoom - canvas_pan_x;
    in.mouse_world_y = uy / canvas_zoom - canvas_pan_y;
    in.mouse_dx = ux - in.mouse_x;
    in.mouse_dy = uy - in.mouse_y;
    in.mouse_x = ux;
    in.mouse_y = uy;

    auto pressed = [&](int b) { return snap.mouse_down[b] && !snap.mouse_down_prev[b]; };
    auto released = [&](int b) { return !snap.mouse_down[b] && snap.mouse_down_prev[b]; };
    const bool left_pressed = pressed(0);
    in.click = left_pressed;
    in.right_pressed = pressed(1);
    in.middle_pressed = pressed(2);
    in.left_released = released(0);
    in.right_released = released(1);
    in.middle_released = released(2);
    in.left_down = snap.mouse_down[0];
    in.right_down = snap.mouse_down[1];
    in.middle_down = snap.mouse_down[2];

    in.scroll = -snap.frame_scroll;

    if (left_pressed) {
        in.press_world_x = in.mouse_world_x;
        in.press_world_y = in.mouse_world_y;
        in.press_active = true;
        in.dragging = false;
    } else if (in.left_released) {
        in.press_active = false;
        in.press_world_x = in.press_world_y = 0.0f;
        in.dragging = false;
    } else if (in.press_active) {
        const float dx = in.mouse_world_x - in.press_world_x;
        const float dy = in.mouse_world_y - in.press_world_y;
        in.dragging = dx * dx + dy * dy > 25.0f;
    }
    if (in.left_released) {
        in.drag_start_fraction.reset();
        in.drag_start_pos.reset();
    }

    // A pair of presses within half a second and 10 pixels is a double-click;
    // the pairing press is pushed a second into the past so a third press
    // never pairs with the second.
    in.double_click = false;
    if (left_pressed) {
        if (snap.left_press_ns != 0) press_clock_ns = snap.left_press_ns;
        const float dx = in.mouse_x - in.last_press_x;
        const float dy = in.mouse_y - in.last_press_y;
        if (in.last_press_time > 0 && press_clock_ns - in.last_press_time <= 499999999 &&
            dx * dx + dy * dy < 100.0f) {
            in.double_click = true;
            in.last_press_time = press_clock_ns - 1000000000;
        } else {
            in.last_press_time = press_clock_ns;
        }
        in.last_press_x = in.mouse_x;
        in.last_press_y = in.mouse_y;
    }

    in.ctrl_down = snap.key_down[kKeyLeftControl] || snap.key_down[kKeyRightControl];
    in.shift_down = snap.key_down[kKeyLeftShift] || snap.key_down[kKeyRightShift];
    in.delete_shortcut = deleteStruck(snap);
}

void takeClick() {
    ui_input.click = false;
    InputSnapshot& snap = input_snapshot;
    if (snap.mouse_down[0] && !snap.mouse_down_prev[0] && !snap.mouse_latch[0])
        snap.mouse_latch[0] = 1;
}

void takeRightClick() {
    ui_input.right_pressed = false;
    InputSnapshot& snap = input_snapshot;
    if (snap.mouse_down[1] && !snap.mouse_down_prev[1] && !snap.mouse_latch[1]) snap.mouse_latch[1] = 1;
}

bool takeKey(int key) {
    if (key < 0 || key >= 512) return false;
    InputSnapshot& snap = input_snapshot;
    if (!struckUntaken(snap, key)) return false;
    snap.key_latch[key] = 1;
    // The field that has the keyboard skips this press in the typed stream.
    if (uint8_t* state = snap.key_typed[key] ? typedKeyState(snap.key_typed[key] - 1) : nullptr;
        state && *state == TypedRing::kPending)
        *state = TypedRing::kTaken;
    return true;
}

bool keyHeld(int key) {
    if (key < 0 || key >= 512) return false;
    // A press is latched once taken, and stays so while the key is down.
    return input_snapshot.key_down[key] && !input_snapshot.key_latch[key];
}

namespace {

// The keys a field edits with on each repeat while they are held; the others
// act once per press (a letter's or Space's character repeats instead).
bool editsWhileHeld(int key) {
    switch (key) {
    case kKeyBackspace:
    case kKeyDelete:
    case kKeyRight:
    case kKeyLeft:
    case kKeyDown:
    case kKeyUp:
    case kKeyHome:
    case kKeyEnd: return true;
    default: return false;
    }
}

// Stores one entry under the burst and keyboard rules; its place + 1, or 0.
uint64_t pushTyped(uint32_t entry) {
    TypedRing& r = typed_ring;
    r.arrived = true;
    if (r.write_index - r.read_index == TypedRing::kCapacity) r.dropping = true;
    if (r.dropping || r.closed) return 0;
    const uint64_t i = r.write_index++;
    r.entries[i % TypedRing::kCapacity] = entry;
    r.state[i % TypedRing::kCapacity] = TypedRing::kPending;
    return i + 1;
}

}  // namespace

bool fieldKey(int key) { return key == kKeySpace || key == kKeyEscape || key == kKeyEnter || editsWhileHeld(key); }

void pushTypedChar(uint32_t codepoint) { pushTyped(codepoint & ~TypedRing::kKeyBit); }

uint64_t pushTypedKey(int key) {
    if (!fieldKey(key)) return 0;
    return typed_ring.last_kept[key] = pushTyped(TypedRing::kKeyBit | static_cast<uint32_t>(key));
}

void pushTypedRepeat(int key) {
    if (!editsWhileHeld(key)) return;
    TypedRing& r = typed_ring;
    // The key's last press or repeat is still waiting for the field or was
    // applied by it: not thrown away unread, not taken by a shortcut, still
    // in the ring.
    const uint64_t before = r.last_kept[key];
    const uint8_t* state = before ? typedKeyState(before - 1) : nullptr;
    const bool for_a_field = state && (*state == TypedRing::kApplied ||
                                       (*state == TypedRing::kPending && before - 1 >= r.read_index));
    if (for_a_field) r.last_kept[key] = pushTyped(TypedRing::kKeyBit | static_cast<uint32_t>(key));
}

void endTypedPoll() {
    TypedRing& r = typed_ring;
    if (!r.arrived) r.dropping = false;
    r.arrived = false;
}

void endTypedFrame(bool keyboard_taken) {
    TypedRing& r = typed_ring;
    r.closed = !keyboard_taken;
    if (r.closed) r.read_index = r.write_index;
}

bool popTyped(Typed* typed) {
    TypedRing& r = typed_ring;
    while (r.read_index != r.write_index) {
        const uint64_t i = r.read_index++;
        const uint32_t entry = r.entries[i % TypedRing::kCapacity];
        if (!(entry & TypedRing::kKeyBit)) {
            *typed = {entry, 0};
            return true;
        }
        uint8_t& state = r.state[i % TypedRing::kCapacity];
        if (state == TypedRing::kTaken) continue;
        state = TypedRing::kApplied;
        const int key = static_cast<int>(entry & ~TypedRing::kKeyBit);
        // Its edge already shown: taken from this frame's other consumers.
        InputSnapshot& snap = input_snapshot;
        if (snap.key_typed[key] == i + 1 && snap.key_down[key]) {
            snap.key_latch[key] = 1;
            ui_input.delete_shortcut = deleteStruck(snap);
        }
        *typed = {0, key};
        return true;
    }
    return false;
}

CanvasPoint canvasToDraw(float cx, float cy) {
    const float H = static_cast<float>(window_height);
    return {(cx + canvas_pan_x) * canvas_zoom, H - (cy + canvas_pan_y) * canvas_zoom};
}

}  // namespace vt
