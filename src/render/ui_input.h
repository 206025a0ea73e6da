#pragma once
#include <cstdint>
#include <optional>

#include "render/open_list.h"

namespace vt {

// Coordinate spaces, all 32-bit float:
//   UI space:     window pixels, origin bottom-left, y up (widgets, mouse_x/y)
//   draw space:   window pixels, origin top-left, y down (every DrawCommand)
//   canvas space: canvas units (a grid cell is 10), y up; u = (c + pan) * zoom

// The raw per-frame device state. The frame loop refreshes it right after
// polling the window events; the scroll callback adds to the two sums.
// A latch means the current press has been taken by a consumer; the frame
// loop clears it when the key or button goes up, nothing else does.
struct InputSnapshot {
    float scroll_x_sum;
    float scroll_y_sum;
    float frame_scroll;          // this frame's vertical scroll
    uint8_t key_down[512];       // by GLFW key code
    uint8_t key_down_prev[512];
    uint8_t mouse_down[8];       // 0 left, 1 right, 2 middle
    uint8_t mouse_down_prev[8];
    uint8_t key_latch[512];
    uint8_t mouse_latch[3];
    uint64_t key_typed[512];     // a press shown with its place in the typed stream + 1; 0 none
    double cursor_x, cursor_y;   // window pixels from the top-left: where a button edge shown came, else now
    int64_t left_press_ns;       // press clock of this frame's left press as the window delivered it; 0 unknown
};

// A key or button edge as the window delivered it.
struct InputEvent {
    bool button;                 // a mouse button (0-7), else a key (GLFW code 0-511)
    int16_t code;
    bool down;
    int64_t time_ns;             // press clock when it arrived
    double cursor_x, cursor_y;   // the pointer then, window pixels from the top-left
    uint64_t typed;              // a press also in the typed stream: its place there + 1; 0 none
};

// The edges delivered and not yet shown to a frame, oldest first. Each frame
// shows a key or button changing at most once, so a press and its release that
// arrive between two frames are seen in two: the press, then the release. The
// first edge that would change one again waits, and so does every edge after
// it, which keeps their order (a Ctrl+Z tap is Z struck with Ctrl down).
struct InputEventQueue {
    static constexpr uint32_t kCapacity = 64;
    InputEvent events[kCapacity];
    uint32_t count;
    bool overflowed;             // an edge found no room: the next frame polls the window instead
};

struct CanvasPoint {
    float x, y;
};

// The UI's view of the frame's input, filled by updateUiInput before any
// widget runs.
struct UiInput {
    int64_t last_press_time;     // press clock (monotonic ns) of the last unpaired left press; 0 none
    float scroll;                // -frame_scroll: positive when the wheel turns towards the user
    float mouse_world_x, mouse_world_y;
    float mouse_dx, mouse_dy;    // UI-space change since the previous frame
    float frame_dt;              // seconds; 1/60 on the first frame
    // The node-panel widgets' drag block; emptied on every left release.
    std::optional<int32_t> drag_start_fraction;   // thousandths of the travel
    std::optional<CanvasPoint> drag_start_pos;
    float mouse_x, mouse_y;      // UI space
    float last_press_x, last_press_y;
    float press_world_x, press_world_y;
    bool press_active;
    bool right_released;
    bool right_down;
    bool middle_down;
    bool double_click;
    bool left_down;
    bool middle_released;
    bool left_released;
    bool dragging;               // the tracked press moved more than 5 canvas units
    bool delete_shortcut;        // Backspace or Delete went down this frame
    bool right_pressed;
    bool middle_pressed;
    bool ctrl_down;
    bool shift_down;
    bool click;                  // one-shot: left press not yet taken by a consumer
};

// What was typed between drains, oldest first, in one stream: characters, the
// presses of the keys a field edits with (fieldKey) and the repeats of those
// it edits with while held (pushTypedRepeat), so a field applies a
// burst typed faster than frames exactly as it was typed, whatever number of
// frames the key edges take to show. An entry that finds no room is dropped
// with the rest of its burst, so what gets through is a clean prefix, never a
// head and a tail with a gap; the burst ends with the first frame whose poll
// brought nothing typed. What is typed belongs to the field that has the
// keyboard in the frame it arrives in: while no field has it, nothing is kept
// (endTypedFrame).
//
// A key press counts once: one a field took from the stream is taken from the
// frame that shows its edge too (then or later), and one a shortcut took
// first (takeKey) is skipped by the field. A repeat has no edge: only a field
// sees it.
struct TypedRing {
    static constexpr uint64_t kCapacity = 256;
    static constexpr uint32_t kKeyBit = 0x80000000u;
    enum : uint8_t { kPending, kApplied, kTaken };
    uint64_t write_index;        // entries stored so far; slot = index % kCapacity
    uint64_t read_index;         // entries taken so far; empty when equal to write_index
    uint32_t entries[kCapacity]; // a codepoint, or kKeyBit | a GLFW key code
    uint8_t state[kCapacity];    // of a key entry: pending, applied by a field, taken by a shortcut
    uint64_t last_kept[512];     // by GLFW key code: place + 1 of its last press or repeat kept; 0 none
    bool dropping;               // an entry of the current burst found no room
    bool arrived;                // something was typed since the last frame's poll
    bool closed;                 // no field had the keyboard when the last frame ended
};

// One thing typed: a character, or the press of a key a field edits with.
struct Typed {
    uint32_t codepoint;          // 0 for a key
    int key;                     // GLFW key code; 0 for a character
};

struct TextFieldState;

// Process-wide UI state (GUI thread only).
inline InputSnapshot input_snapshot{};
inline InputEventQueue input_events{};
inline UiInput ui_input{};
inline TypedRing typed_ring{};
inline int32_t window_width = 1600;    // framebuffer size in pixels
inline int32_t window_height = 1200;
inline float canvas_pan_x = 0.0f;
inline float canvas_pan_y = 0.0f;
inline float canvas_zoom = 2.0f;
// The part of the window the canvas shows (UI space, heights): above the
// inspector and below the top bar. The editor sets it every frame; a list
// that drops from a node panel stays within it.
inline ListSpan canvas_view_span;
inline float* active_slider = nullptr;                 // the value a captured slider edits
inline TextFieldState* focused_text_field = nullptr;   // the field that has the keyboard
inline double last_frame_time = 0.0;

// GLFW key codes read by the update, the text field and the canvas shortcuts.
constexpr int kKeySpace = 32;
constexpr int kKeyMinus = 45;
constexpr int kKeyEqual = 61;
constexpr int kKeyC = 67;
constexpr int kKeyG = 71;
constexpr int kKeyS = 83;
constexpr int kKeyV = 86;
constexpr int kKeyX = 88;
constexpr int kKeyY = 89;
constexpr int kKeyZ = 90;
constexpr int kKeyEscape = 256;
constexpr int kKeyEnter = 257;
constexpr int kKeyBackspace = 259;
constexpr int kKeyDelete = 261;
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeyDown = 264;
constexpr int kKeyUp = 265;
constexpr int kKeyHome = 268;
constexpr int kKeyEnd = 269;
constexpr int kKeyKpSubtract = 333;
constexpr int kKeyKpAdd = 334;
constexpr int kKeyLeftShift = 340;
constexpr int kKeyLeftControl = 341;
constexpr int kKeyRightShift = 344;
constexpr int kKeyRightControl = 345;

// Queues an edge (the window's key and button callbacks); a full queue is
// marked overflowed instead.
void queueInputEvent(InputEventQueue& q, const InputEvent& e);

// The window's own current device state, read when no edge waits.
struct PolledInput {
    bool (*key)(int k);                       // codes 0-511
    bool (*button)(int b);                    // 0-7
    void (*cursor)(double* x, double* y);     // window pixels from the top-left
};

// Refreshes the snapshot for a frame: this frame's scroll, the previous
// states, then the queued edges that fit in the frame: up to the first press,
// and no second edge of one key or button (a latch is freed with its key or
// button); a button let go away from where the last frame showed the pointer
// waits for a frame that shows it there, button down. While edges wait for a
// later frame the cursor is where the pointer was when the first of them
// arrived. When none waits, the polled
// state holds for every key and button this frame did not change (it agrees
// with the edges unless one was lost) and for the cursor. An overflowed queue
// is emptied unread: the polled state takes over, so nothing stays stuck down.
void buildInputSnapshot(InputSnapshot& s, InputEventQueue& q, const PolledInput& poll);

// Once per frame, before any widget: reads glfwGetTime and the press clock.
void updateUiInput();
// The same with the clocks given: now in seconds of the frame clock, and the
// press clock in ns (a left press the window timed is paired by its own time).
void updateUiInputAt(double now_seconds, int64_t press_clock_ns);

// A consumer accepts the frame's left press: clears click and latches the
// button while it is freshly down.
void takeClick();
// The same for the right button's press (right_pressed).
void takeRightClick();
// A consumer accepts key k only on its fresh, unlatched press; true when taken.
bool takeKey(int key);

// Key k is down and no one took its press: not a field that applied it
// from the typed stream, nor a shortcut. For what acts while a key is held.
bool keyHeld(int key);

// The keys a field edits with (and Space, which types): their presses go
// into the typed stream beside the characters.
bool fieldKey(int key);

// The character callback's push: dropped when kCapacity are pending, and
// from then on until the burst ends; dropped too while no field has the
// keyboard.
void pushTypedChar(uint32_t codepoint);
// The key callback's push of a press, under the same rules; a key that is
// not a fieldKey is not kept. Returns the press's place in the stream + 1
// (for its edge, InputEvent::typed), 0 when not kept.
uint64_t pushTypedKey(int key);
// The key callback's push of a held key's repeat: kept, under the same
// rules, for the keys a field edits with while they are held (BackSpace,
// Delete, the arrows, Home, End), and only while the repeats follow a press
// (or a repeat) that went to a field: not one typed while no field had the
// keyboard, thrown away with what was typed before a field got it, or taken
// by a shortcut. So a held key edits in the field that took its press, and
// a shortcut still acts once per press.
void pushTypedRepeat(int key);
// Once a frame, after the window's events are polled: a poll that brought
// nothing typed ends the burst, and with it any dropping.
void endTypedPoll();
// Once a frame, when every field has had its turn: with no field holding
// the keyboard now, what is pending is dropped, and so is everything typed
// until a frame ends with a field holding it. A field given the keyboard
// thus starts with nothing typed before.
void endTypedFrame(bool keyboard_taken);
// Takes the next thing typed, for the field with the keyboard; false when
// nothing is pending. A key press taken here is taken from the frames too.
bool popTyped(Typed* typed);

// Canvas point to draw space with the current pan and zoom.
CanvasPoint canvasToDraw(float cx, float cy);

// Precise wall-clock time in ns since the Unix epoch.
int64_t wallClockNs();
// The clock double-clicks are timed with: monotonic ns, so a change of the
// system time can neither make nor break a double-click.
int64_t pressClockNs();

}  // namespace vt
