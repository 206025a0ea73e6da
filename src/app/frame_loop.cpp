#define GLFW_INCLUDE_NONE
#include "app/frame_loop.h"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/audio/midi_input.h"
#include "app/audio/stream.h"
#include "app/canvas_dump.h"
#include "app/window.h"
#include "editor/canvas_input.h"
#include "editor/editor_state.h"
#include "editor/file_menu.h"
#include "engine/memory.h"
#include "render/draw_list.h"
#include "render/flush.h"
#include "render/frame_record.h"
#include "render/ui_input.h"

namespace vt {

void snapshotInput() {
    static constexpr PolledInput window_state{
        // GLFW knows the codes 32-348; every other code reads as up.
        .key = [](int k) { return k >= GLFW_KEY_SPACE && k <= GLFW_KEY_LAST && glfwGetKey(mainWindow, k) == GLFW_PRESS; },
        .button = [](int b) { return glfwGetMouseButton(mainWindow, b) == GLFW_PRESS; },
        .cursor = [](double* x, double* y) { glfwGetCursorPos(mainWindow, x, y); },
    };
    buildInputSnapshot(input_snapshot, input_events, window_state);
    endTypedPoll();
}

namespace {

// Frames start at most 60 times a second.
constexpr double kBudget = 1.0 / 60.0;

void clearWindow() {
    glClearColor(29.0f / 255.0f, 32.0f / 255.0f, 33.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

int64_t frameSleepMs(double elapsed) {
    if (elapsed >= kBudget) return 0;
    const auto remaining_ns = static_cast<int64_t>((kBudget - elapsed) * 1e9);
    return remaining_ns / 1'000'000;
}

bool runFrame(EditorState& editor, double start, double prev_start) {
    pollWindowEvents();
    snapshotInput();
    resetDrawList();
    // The frame's OpenGL calls are kept until it is known whether they draw
    // anything new.
    const bool recording = skipUnchangedFrames;
    if (recording)
        beginFrameRecording();
    else
        clearWindow();
    canvasFrame(editor);
    panelsFrame(editor);
    // The pickers' name lists live in the frame arena, reset below.
    endPanelFrame(editor.panel);
    // Typed characters wait only for a field that has the keyboard.
    endTypedFrame(keyboardTaken(editor));
    // MIDI ports are opened and closed here, never on the audio thread.
    midiServiceDevices();
    // Said here, once the audio thread has run: it does no I/O itself.
    reportAudioScheduling();
    watchAudioStream();
    dumpCanvasForTests(editor);

    FrameTimings& t = editor.timings;
    t.graph_ms[t.index] = static_cast<float>(audioGraphTimeNs.load(std::memory_order_relaxed)) / 1e6f;
    t.callback_ms[t.index] = static_cast<float>(audioCallbackTimeNs.load(std::memory_order_relaxed)) / 1e6f;
    t.ui_ms[t.index] = static_cast<float>((glfwGetTime() - start) * 1000.0);
    t.interval_ms[t.index] = static_cast<float>((start - prev_start) * 1000.0);
    t.index = (t.index + 1) % 256;

    frameArena().reset();
    flushFrame();
    if (recording) {
        if (!endFrameRecording()) return false;
        clearWindow();
        presentRecordedFrame();
    }
    glfwSwapBuffers(mainWindow);
    return true;
}

// An empty frame, as the frame loop records and presents one: the window is
// cleared and swapped once, and again only when it lost its contents.
void drawWhileStarting() {
    pollWindowEvents();
    beginFrameRecording();
    if (!endFrameRecording()) return;
    clearWindow();
    presentRecordedFrame();
    glfwSwapBuffers(mainWindow);
}

void waitForNextFrame(double elapsed, bool drawn) {
    if (drawn) {
        if (int64_t ms = frameSleepMs(elapsed); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (elapsed < kBudget) waitForWindowEvents(kBudget - elapsed);
}

void runFrameLoop(EditorState& editor, double start) {
    while (!stopSignalled.load() && !windowSystemFailed.load()) {
        // Closing the window over unsaved changes asks first; the answer ends
        // the loop, or Cancel keeps it going.
        if (glfwWindowShouldClose(mainWindow)) {
            if (mayCloseWindow(editor)) break;
            glfwSetWindowShouldClose(mainWindow, GLFW_FALSE);
        }
        if (editor.close_confirmed) break;
        const double prev_start = start;
        start = glfwGetTime();
        const bool drawn = runFrame(editor, start, prev_start);
        waitForNextFrame(glfwGetTime() - start, drawn);
    }
}

}  // namespace vt
