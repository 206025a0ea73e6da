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
// been polled: previous states, latches released with their key, cursor.
void snapshotInput();

// Milliseconds to sleep after a frame that took `elapsed` seconds, so frames
// start at most 60 times a second.
int64_t frameSleepMs(double elapsed);

// The GUI thread's loop from the first frame until the window may close (at
// once, or once "Save before closing?" is answered), a stop signal arrives or
// the window system fails. `start` is the first frame's start time (glfwGetTime).
void runFrameLoop(EditorState& editor, double start);

}  // namespace vt
