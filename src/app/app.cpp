#define GLFW_INCLUDE_NONE
#include "app/app.h"

#include <GLFW/glfw3.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <memory>

#include "app/audio/callbacks.h"
#include "app/audio/device_probe.h"
#include "app/audio/midi_input.h"
#include "app/audio/settings.h"
#include "app/audio/stream.h"
#include "app/frame_loop.h"
#include "app/plugins/plugins.h"
#include "nodes/node_table.h"
#include "app/window.h"
#include "editor/canvas_frame.h"
#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "editor/palette.h"
#include "editor/patch_files.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"
#include "engine/log.h"
#include "engine/memory.h"
#include "inspector/inspector_panel.h"
#include "render/draw_list.h"

namespace vt {

namespace {

void deinitArenas() {
    frameArena().destroy();
    guiArena().destroy();
    graphArena().destroy();
}

// What start-up has built so far, released in the reverse order.
enum class Built { Window, Audio, GlobalBuffers, Graph, Editor };

// Releases what start-up has built so far.
void releaseStartup(Built built) {
    if (built >= Built::Editor) {
        freeUndoHistory();
        editorState() = EditorState{};
        g_editor = nullptr;
    }
    if (built >= Built::Graph) deinitGraph(processGraph());
    if (built >= Built::GlobalBuffers) {
        freeSamplePreview();
        freeGlobalBuffers();
    }
    if (built >= Built::Audio) closeAudioStream();
    unloadPlugins();
    deinitArenas();
    teardownWindow();
}

// Ends a failed start-up; `reported` when the error's line is already out.
int failStartup(Error e, Built built, bool reported = false) {
    releaseStartup(built);
    if (!reported) logError("%s", errorName(e));
    if (e == Error::AudioInitFailed)
        logLine("Vantorel needs a running audio server (PulseAudio, ALSA or JACK) with an output device");
    return 1;
}

// Until the audio start-up begins nothing is made that a quit must undo (no
// stream, no project), so SIGINT and SIGTERM end the process there and then,
// rather than once the window's or the plugins' set-up returns, which can
// take seconds (a busy machine, an X server slow to answer).
std::atomic<bool> quitEndsAtOnce{true};

// From then on they only raise the flag the audio start-up's waits and the
// frame loop read; the normal shut-down then stops the stream before anything
// it reads is freed. A second signal finds the default action back and ends
// the process at once.
void onStopSignal(int) {
    if (quitEndsAtOnce.load()) _exit(0);
    stopSignalled.store(true);
}

}  // namespace

void takeStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

namespace {

// The last thing done before the process ends on a lost X connection: the
// audio thread must be out of the callback and stay out, as the exit that
// follows does not wait for it.
void stopAudioBeforeExit() { closeAudioStream(); }

// Waits until the audio thread is outside the graph and keeps it out.
void holdAudioThreadOff(Graph& g) {
    flag(g.paused).store(1, std::memory_order_seq_cst);
    beginGraphEdit(g);
}

}  // namespace

int appMain() {
    silenceAudioLibraryMessages();
    resetDrawList();
    installXErrorHandlers(stopAudioBeforeExit);
    if (!ok(createWindow())) return 1;
    setMinimumWindowSize(kMinWindowWidth, kMinWindowHeight);
    if (!ok(initGraphics())) return 1;

    registerNodeTypes();
    loadPlugins("plugins");

    // The waits for a sound server end on a quit signal, and so does start-up;
    // the window shows its empty canvas meanwhile.
    quitEndsAtOnce.store(false);
    if (Error e = openAudioDevice(kAudioSettingsPath, &stopSignalled, drawWhileStarting); !ok(e))
        return failStartup(e, Built::Window);
    if (stopSignalled.load()) {
        releaseStartup(Built::Audio);
        return 0;
    }
    if (Error e = allocGlobalBuffers(); !ok(e)) return failStartup(e, Built::Audio);

    useMidiInputLibrary(nullptr);
    auto scratch = std::make_unique<Graph>();
    if (Error e = initGraph(*scratch, &processCommandRing(), &processReplyRing()); !ok(e))
        return failStartup(e, Built::GlobalBuffers);
    Graph& graph = processGraph();
    installGraph(graph, *scratch);
    scratch.reset();
    flag(graph.paused).store(0, std::memory_order_seq_cst);

    SettingsFault fault;
    auto settings = loadAudioSettings(kAudioSettingsPath, &fault);
    if (!settings) {
        logError("%s", settingsErrorText(kAudioSettingsPath, settings.error(), fault).c_str());
        return failStartup(settings.error(), Built::Graph, true);
    }
    if (Error e = buildPaletteLists(paletteLists()); !ok(e)) return failStartup(e, Built::Graph);

    EditorState& editor = editorState();
    editor = EditorState{};
    editor.graph = &graph;
    editor.top_bar_graph = &graph;
    editor.bpm = globalBpm.load();
    editor.root_pitch = static_cast<float>(globalRootPitch.load());
    editor.clock_division = static_cast<float>(clockDivisionIndex.load());
    editor.volume = 0.8f;
    editor.settings = *settings;
    g_editor = &editor;
    setAudioDeviceProbe(&audioDeviceProbe());
    initEditHistory(editor);
    initEditorServices(editor);
    installInspector();
    resetCanvasView();

    if (Error e = addDefaultOutputNode(editor, graph); !ok(e)) return failStartup(e, Built::Editor);
    // The empty project is nothing to save.
    markProjectSaved(editor);
    startRendering(audioBlockCallback);

    runFrameLoop(editor, glfwGetTime());

    holdAudioThreadOff(graph);
    closeAudioStream();
    writeHeldLogLines();
    freeUndoHistory();
    editor = EditorState{};
    g_editor = nullptr;
    deinitGraph(graph);
    freeSamplePreview();
    freeGlobalBuffers();
    unloadPlugins();
    deinitArenas();
    teardownWindow();
    return windowSystemFailed.load() ? 1 : 0;
}

}  // namespace vt
