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

// Key k or button b is down or up in this frame; going up frees its latch.
void setKeyDown(InputSnapshot& s, int k, bool down) {
    if (s.key_down[k] && !down) s.key_latch[k] = 0;
    s.key_down[k] = down;
}

void setButtonDown(InputSnapshot& s, int b, bool down) {
    if (b < 3 && s.mouse_down[b] && !down) s.mouse_latch[b] = 0;
    s.mouse_down[b] = down;
}

// Shows the queued edges that fit in this frame; true when none waits.
bool takeQueuedEdges(InputSnapshot& s, InputEventQueue& q) {
    if (q.overflowed) {
        q.count = 0;
        q.overflowed = false;
        return true;
    }
    uint32_t taken = 0;
    for (; taken < q.count; ++taken) {
        const InputEvent& e = q.events[taken];
        const uint8_t now = e.button ? s.mouse_down[e.code] : s.key_down[e.code];
        const uint8_t before = e.button ? s.mouse_down_prev[e.code] : s.key_down_prev[e.code];
        if (now == e.down) continue;  // nothing changes (a release after a polled release)
        if (now != before) break;     // already changed this frame
        if (e.button) {
            setButtonDown(s, e.code, e.down);
            if (e.code == 0 && e.down) s.left_press_ns = e.time_ns;
        } else {
            setKeyDown(s, e.code, e.down);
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
    if (!takeQueuedEdges(s, q)) {
        s.cursor_x = q.events[0].cursor_x;
        s.cursor_y = q.events[0].cursor_y;
        return;
    }
    for (int k = 0; k < 512; ++k)
        if (s.key_down[k] == s.key_down_prev[k]) setKeyDown(s, k, poll.key(k));
    for (int b = 0; b < 8; ++b)
        if (s.mouse_down[b] == s.mouse_down_prev[b]) setButtonDown(s, b, poll.button(b));
    poll.cursor(&s.cursor_x, &s.cursor_y);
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
    auto struck = [&](int k) { return snap.key_down[k] && !snap.key_down_prev[k]; };
    in.delete_shortcut = struck(kKeyBackspace) || struck(kKeyDelete);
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
    if (!snap.key_down[key] || snap.key_down_prev[key] || snap.key_latch[key]) return false;
    snap.key_latch[key] = 1;
    return true;
}

void pushTypedChar(uint32_t codepoint) {
    TypedCharRing& r = typed_char_ring;
    r.arrived = true;
    if (r.write_index - r.read_index == TypedCharRing::kCapacity) r.dropping = true;
    if (r.dropping || r.closed) return;
    r.codepoints[r.write_index % TypedCharRing::kCapacity] = codepoint;
    ++r.write_index;
}

void endTypedCharPoll() {
    TypedCharRing& r = typed_char_ring;
    if (!r.arrived) r.dropping = false;
    r.arrived = false;
}

void endTypedCharFrame(bool keyboard_taken) {
    TypedCharRing& r = typed_char_ring;
    r.closed = !keyboard_taken;
    if (r.closed) r.read_index = r.write_index;
}

bool popTypedChar(uint32_t* codepoint) {
    TypedCharRing& r = typed_char_ring;
    if (r.read_index == r.write_index) return false;
    *codepoint = r.codepoints[r.read_index % TypedCharRing::kCapacity];
    ++r.read_index;
    return true;
}

CanvasPoint canvasToDraw(float cx, float cy) {
    const float H = static_cast<float>(window_height);
    return {(cx + canvas_pan_x) * canvas_zoom, H - (cy + canvas_pan_y) * canvas_zoom};
}

}  // namespace vt
