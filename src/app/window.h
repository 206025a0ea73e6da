#pragma once
#include "engine/error.h"

struct GLFWwindow;

namespace vt {

// The one window with its OpenGL 3.3 core context.
inline GLFWwindow* mainWindow = nullptr;

// Initialises GLFW and creates the 1600 x 1200 "Vantorel" window (3.3 core,
// 4 samples), asks for a dark title bar, makes the context current with swap
// interval 0 and installs the framebuffer-size, scroll and character
// callbacks. On failure prints "Failed to initialize GLFW" or "Failed to
// create GLFW window", releases what it made and fails with WindowInitFailed.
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

// Window callbacks (GUI thread, inside glfwPollEvents).
void framebufferSizeCallback(GLFWwindow* window, int width, int height);
void onScroll(GLFWwindow* window, double x_offset, double y_offset);
void onChar(GLFWwindow* window, unsigned int codepoint);

// Asks the desktop for the dark variant of the window decoration (X11).
void applyDarkTitleBar(GLFWwindow* window);

}  // namespace vt
