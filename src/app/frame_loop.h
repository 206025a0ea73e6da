#pragma once
#include <atomic>
#include <cstdint>

namespace vt {

struct EditorState;

// Time spent running the graph, and the whole audio callback, in the last
// completed callback (written by the audio thread, read per frame).
inline std::atomic<int64_t> audioGraphTimeNs{0};
inline std::atomic<int64_t> audioCallbackTimeNs{0};

// Set from the SIGINT and SIGTERM handlers: the frame loop ends at its next
// turn and the program shuts down normally (exit code 0).
inline std::atomic<bool> stopSignalled{false};

// Refreshes the keyboard and mouse snapshot after the window's events have
// been polled: previous states, the queued key and button edges that fit in
// this frame (the rest wait for the next), latches released with their key,
// cursor; the window's polled state once no edge waits. A poll without typed
// characters ends a burst of them.
void snapshotInput();

// Milliseconds to sleep after a frame that took `elapsed` seconds, so frames
// start at most 60 times a second.
int64_t frameSleepMs(double elapsed);

// Whether a frame that would draw what the window already shows is left out
// (no submission, no buffer swap). On in the program; the benchmarks turn it
// off to measure the window drawing every frame.
inline bool skipUnchangedFrames = true;

// One turn of the loop started at `start` (the previous turn at `prev_start`):
// events, input, the editor's logic and drawing, the test dump and the
// timings, then the frame drawn and swapped unless it is left out. True when
// it was drawn.
bool runFrame(EditorState& editor, double start, double prev_start);

// Between two frames, `elapsed` seconds after the frame started: a drawn frame
// sleeps the rest of its sixtieth as before; after a frame left out the
// thread waits for input or the next frame tick, whichever comes first.
void waitForNextFrame(double elapsed, bool drawn);

// While start-up waits (for a sound server), every turn of its wait: the
// window's events are taken and its empty canvas is drawn, and drawn again
// when the window lost it, so that it neither stands black nor looks hung.
void drawWhileStarting();

// The GUI thread's loop from the first frame until the window may close (at
// once, or once "Save before closing?" is answered), a stop signal arrives or
// the window system fails. `start` is the first frame's start time (glfwGetTime).
void runFrameLoop(EditorState& editor, double start);

}  // namespace vt
