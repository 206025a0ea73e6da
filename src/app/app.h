#pragma once
#include "engine/error.h"

namespace vt {

// The body of the process: start-up, the frame loop until the window is
// closed (or SIGINT or SIGTERM arrives, or the display fails), shut-down.
// Returns the process exit code: 0, or 1 after a failed start-up (which also
// prints "error: " and the error's name) or an X error. A lost X connection
// ends the process from inside Xlib, after stopping the audio stream.
int appMain();

// Makes SIGINT and SIGTERM the program's own: they end the process at once
// with 0 until the audio start-up begins, and from then on end it through the
// normal shut-down. Called before the libraries' initialisers run (main.cpp).
void takeStopSignals();

}  // namespace vt
