#include "app/window.h"

#include <algorithm>

#include "render/gl_api.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "engine/log.h"
#include "render/assets.h"
#include "render/frame_record.h"
#include "render/glyph_cache.h"
#include "render/shader.h"
#include "render/ui_input.h"

namespace vt {

namespace {
bool glfw_running = false;
bool gl_loaded = false;
bool glfw_starting = false;

void restoreXErrorHandler();
void readKeyPressesInTurn();

void onGlfwError(int, const char* description) {
    if (glfw_starting)
        logError("cannot open the display: %s", description);
    else
        logError("GLFW: %s", description);
}
}  // namespace

Error createWindow() {
    glfwSetErrorCallback(onGlfwError);
    glfw_starting = true;
    const bool started = glfwInit();
    glfw_starting = false;
    if (!started) {
        logLine("Failed to initialize GLFW");
        return Error::WindowInitFailed;
    }
    glfw_running = true;
    readKeyPressesInTurn();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_SAMPLES, 4);
    mainWindow = glfwCreateWindow(1600, 1200, "Vantorel", nullptr, nullptr);
    if (!mainWindow) {
        logLine("Failed to create GLFW window");
        // GLFW's own reason (GLXBadFBConfig, say) does not tell a user what
        // the display lacks; this nearly always is the context version.
        logLine("Vantorel needs OpenGL 3.3 (core profile) with 4-sample multisampling; this display does not offer it");
        teardownWindow();
        return Error::WindowInitFailed;
    }
    restoreXErrorHandler();
    applyDarkTitleBar(mainWindow);
    glfwMakeContextCurrent(mainWindow);
    glfwSwapInterval(0);
    glfwSetFramebufferSizeCallback(mainWindow, framebufferSizeCallback);
    glfwSetScrollCallback(mainWindow, onScroll);
    glfwSetCharCallback(mainWindow, onChar);
    glfwSetWindowRefreshCallback(mainWindow, onRefresh);
    glfwSetKeyCallback(mainWindow, onKey);
    glfwSetMouseButtonCallback(mainWindow, onMouseButton);
    glfwSetCursorPosCallback(mainWindow, onCursorPos);
    input_events = {};
    glfwGetCursorPos(mainWindow, &event_cursor_x, &event_cursor_y);
    return Error::None;
}

Error initGraphics() {
    if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(glfwGetProcAddress))) {
        logLine("Failed to initialize GLAD");
        teardownWindow();
        return Error::WindowInitFailed;
    }
    gl_loaded = true;
    useLoadedGl();
    if (Error e = openEmbeddedFont(); !ok(e)) {
        teardownWindow();
        return e;
    }
    Result<GLuint> program = buildShapeProgram(shapeVertexSource(), shapeFragmentSource());
    if (!program) {
        teardownWindow();
        return program.error();
    }
    uiProgram = *program;
    createVertexObjects();
    createGlyphAtlas();

    // The framebuffer may differ from the requested window size (a window
    // manager's constraints, a scaled display): start from what it really is.
    int width = 0, height = 0;
    glfwGetFramebufferSize(mainWindow, &width, &height);
    framebufferSizeCallback(mainWindow, width, height);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return Error::None;
}

void teardownWindow() {
    if (gl_loaded && mainWindow) {
        releaseGlyphAtlas();
        deleteShapeObjects();
    }
    gl_loaded = false;
    if (glfw_running) glfwTerminate();
    glfw_running = false;
    mainWindow = nullptr;
    closeFont();
}

namespace {

int min_window_width = 0, min_window_height = 0;

// A window found smaller than the minimum is asked back to it; a minimised
// one (0 x 0 on some desktops) is left alone.
void holdToMinimum(GLFWwindow* window) {
    if (!window || glfwGetWindowAttrib(window, GLFW_ICONIFIED)) return;
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0 || (w >= min_window_width && h >= min_window_height)) return;
    glfwSetWindowSize(window, std::max(w, min_window_width), std::max(h, min_window_height));
}

}  // namespace

void setMinimumWindowSize(int width, int height) {
    min_window_width = width;
    min_window_height = height;
    if (!mainWindow) return;
    glfwSetWindowSizeLimits(mainWindow, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    holdToMinimum(mainWindow);
}

void framebufferSizeCallback(GLFWwindow* window, int width, int height) {
    holdToMinimum(window);
    window_width = width;
    window_height = height;
    glViewport(0, 0, width, height);
    // A minimised window reports 0 x 0; the last usable projection stays
    // until a real size comes back.
    uploadProjection(width, height);
    invalidatePresentedFrame();
}

void onRefresh(GLFWwindow*) { invalidatePresentedFrame(); }

void onScroll(GLFWwindow*, double x_offset, double y_offset) {
    input_snapshot.scroll_x_sum += static_cast<float>(x_offset);
    input_snapshot.scroll_y_sum += static_cast<float>(y_offset);
}

void onChar(GLFWwindow*, unsigned int codepoint) { pushTypedChar(codepoint); }

void onCursorPos(GLFWwindow*, double x, double y) {
    event_cursor_x = x;
    event_cursor_y = y;
}

namespace {
void queueEdge(bool button, int code, int action, uint64_t typed = 0) {
    if (code < 0 || code >= (button ? 8 : 512)) return;
    queueInputEvent(input_events, {button, static_cast<int16_t>(code), action == GLFW_PRESS, pressClockNs(),
                                   event_cursor_x, event_cursor_y, typed});
}
}  // namespace

// A press of a key a field edits with goes into the typed stream too, in its
// place among the characters, and so do its repeats while it is held. The
// repeats make no edge: what acts on a press (a shortcut) acts once.
void onKey(GLFWwindow*, int key, int, int action, int) {
    if (action == GLFW_REPEAT)
        pushTypedRepeat(key);
    else
        queueEdge(false, key, action, action == GLFW_PRESS ? pushTypedKey(key) : 0);
}

void onMouseButton(GLFWwindow*, int button, int action, int) { queueEdge(true, button, action); }

}  // namespace vt

// Xlib's macros (None, Bool, Status) clash with our names, so its headers come
// last and only this function sees them.
#ifdef VT_HAVE_X11
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// For the wire-to-event hook; its min and max macros would break <cmath>.
#include <X11/Xlibint.h>
#undef min
#undef max
#endif

#include <poll.h>
#include <unistd.h>

#include <cmath>

namespace vt {

namespace {

void (*g_before_exit)() = nullptr;
bool g_x_handlers = false;

#ifdef VT_HAVE_X11
// Runs inside an Xlib call on the GUI thread. It must not make requests, so it
// only reports and raises the flag the frame loop reads.
int onXError(Display* display, XErrorEvent* event) {
    if (!windowSystemFailed.exchange(true)) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof(text));
        logError("X error: %s (request %u.%u)", text, unsigned(event->request_code), unsigned(event->minor_code));
    }
    return 0;
}

int onXConnectionLost(Display*) {
    logError("lost the connection to the X server");
    if (g_before_exit) g_before_exit();
    _exit(1);
}
#endif

// GLFW puts Xlib's default error handler back after creating the window.
void restoreXErrorHandler() {
#ifdef VT_HAVE_X11
    if (g_x_handlers) XSetErrorHandler(onXError);
#endif
}

}  // namespace

void installXErrorHandlers(void (*before_exit)()) {
    g_before_exit = before_exit;
    g_x_handlers = true;
#ifdef VT_HAVE_X11
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXConnectionLost);
#endif
}

namespace {

#ifdef VT_HAVE_X11
// The window library drops a press whose X time is not later than its key's
// last press, taking it for an input method's copy. Presses sent together (an
// auto-typing tool) share a millisecond, and a sender may even go back in
// time, so each press is made later than its key's last one as Xlib reads it
// off the connection, whoever reads it. An input method's copies never come
// off the connection: they keep the time of the press they copy.
Bool (*g_read_key_press)(Display*, XEvent*, xEvent*) = nullptr;
Time g_last_press[256];

Bool readKeyPress(Display* display, XEvent* event, xEvent* wire) {
    if (!g_read_key_press(display, event, wire)) return False;
    Time& t = event->xkey.time;
    Time& last = g_last_press[event->xkey.keycode & 255];
    // The library's own test: the key's first press, or one less than half
    // the clock's turn after its last.
    const Time since = t - last;
    if (last != 0 && (since == 0 || since >= (Time(1) << 31))) t = last + 1;
    last = t;
    return True;
}
#endif

// Before the window exists, so that no press is read without it.
void readKeyPressesInTurn() {
#ifdef VT_HAVE_X11
    Display* display = glfwGetX11Display();
    if (!display) return;
    std::fill(std::begin(g_last_press), std::end(g_last_press), Time(0));
    auto* before = XESetWireToEvent(display, KeyPress, readKeyPress);
    if (before != readKeyPress) g_read_key_press = before;
#endif
}

}  // namespace

void pollWindowEvents() { glfwPollEvents(); }

void waitForWindowEvents(double seconds) {
#ifdef VT_HAVE_X11
    if (Display* display = mainWindow ? glfwGetX11Display() : nullptr) {
        if (XEventsQueued(display, QueuedAfterFlush) > 0) return;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::ceil(seconds * 1000)));
        return;
    }
#endif
    glfwWaitEventsTimeout(seconds);
}

void applyDarkTitleBar([[maybe_unused]] GLFWwindow* window) {
#ifdef VT_HAVE_X11
    Display* display = glfwGetX11Display();
    const Window handle = glfwGetX11Window(window);
    if (!display || !handle) return;
    const Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    static const unsigned char dark[] = "dark";
    XChangeProperty(display, handle, variant, utf8, 8, PropModeReplace, dark, 4);
    XFlush(display);
#endif
}

}  // namespace vt
