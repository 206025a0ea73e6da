#pragma once
#include <atomic>

#include "engine/error.h"

struct GLFWwindow;

namespace vt {

// The one window with its OpenGL 3.3 core context.
inline GLFWwindow* mainWindow = nullptr;

// Set by the X error handler when the display refused a request for our
// window (it was destroyed from outside, the server is going away): the frame
// loop then ends and the program shuts down normally with exit code 1.
inline std::atomic<bool> windowSystemFailed{false};

// Initialises GLFW and creates the 1600 x 1200 "Vantorel" window (3.3 core,
// 4 samples), asks for a dark title bar, makes the context current with swap
// interval 0 and installs the framebuffer-size, scroll, character, refresh,
// key, mouse-button and cursor callbacks. GLFW's own errors are printed as
// "error: " lines with its reason ("error: cannot open the display: " and
// the reason while GLFW starts). On failure prints "Failed to initialize
// GLFW" or "Failed to create GLFW window" (then the OpenGL 3.3 it needs),
// releases what it made and fails with WindowInitFailed.
Error createWindow();

// After createWindow: loads the OpenGL functions, opens the embedded font and
// builds the renderer's objects (shape program, vertex array and buffer, glyph
// atlas, projection, blending, unpack alignment). On failure prints "Failed to
// initialize GLAD", "Failed to initialize FreeType", "Failed to load font" or
// an "error: " line for a shader that does not build, tears everything down
// (teardownWindow) and returns the error.
Error initGraphics();

// Deletes the atlas and the renderer's objects, frees the glyph cache,
// terminates GLFW (closing the window) and releases FreeType. Safe after a
// partial start-up and when called twice.
void teardownWindow();

// Asks the desktop, through GLFW, to keep the window at least this large.
// Where no window manager holds the window to it (or one ignores the
// request), the framebuffer-size callback asks for the missing size itself.
void setMinimumWindowSize(int width, int height);

// Window callbacks (GUI thread, inside glfwPollEvents).
void framebufferSizeCallback(GLFWwindow* window, int width, int height);
void onScroll(GLFWwindow* window, double x_offset, double y_offset);
void onChar(GLFWwindow* window, unsigned int codepoint);
// Key and button edges go to the input queue with the time they arrived and
// the pointer then (the last motion the window reported), so that every press
// and release reaches a frame, in order, however quickly they follow.
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
void onCursorPos(GLFWwindow* window, double x, double y);
// The pointer as the window's motion events last placed it.
inline double event_cursor_x = 0, event_cursor_y = 0;
// The window system lost the window's contents (an expose): the next frame is
// drawn even when it equals the last one.
void onRefresh(GLFWwindow* window);

// Installs the process's X error handlers, before createWindow so that they
// cover the whole run (createWindow puts the protocol error handler back after
// GLFW has reset it). A protocol error is printed
// once ("error: X error: " and Xlib's text) and sets windowSystemFailed. A
// lost connection cannot be survived (Xlib ends the process when its handler
// returns): it prints "error: lost the connection to the X server", runs
// `before_exit` (which must stop the audio stream, so that nothing the audio
// callback reads is freed by exit-time destructors) and ends the process with
// _exit(1).
void installXErrorHandlers(void (*before_exit)());

// Runs the window's callbacks for the events that came (glfwPollEvents).
// Every key press read from the display reaches the key callback, however its
// X time compares with the key's last press: the window library would take a
// press no later than that for an input method's copy and drop it, so
// createWindow has each one moved on past it as it is read.
void pollWindowEvents();
// Waits until an event comes or `seconds` pass, leaving the events to
// pollWindowEvents.
void waitForWindowEvents(double seconds);

// Asks the desktop for the dark variant of the window decoration (X11).
void applyDarkTitleBar(GLFWwindow* window);

}  // namespace vt
