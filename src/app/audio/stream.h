#pragma once
// The one audio stream of the process: opening it with fallbacks at start-up,
// and closing it at shut-down.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "app/audio/pulse_server.h"
#include "app/audio/settings.h"
#include "engine/stream_config.h"
#include "engine/error.h"

namespace vt {

// The render function: interleaved host buffers (null when absent) with their
// sample counts (frames x channels) and the frame count.
using RenderFn = void (*)(float* out, size_t out_count, const float* in, size_t in_count, size_t frames);

// The library's stream callback shape (interleaved 32-bit float buffers).
using StreamCallbackFn = int (*)(void* out, void* in, unsigned int frames, double stream_time,
                                 unsigned int status, void* user);

// Handed to the library as the stream's user data. `render` is attached by
// start-up once the graph exists; `running` clear makes the callback write
// silence until shut-down stops the stream. `thread_priority` is written
// once, by the first callback: the real-time priority its thread runs at, 0
// for normal scheduling (-1 until then). `device_gone` is set by the callback
// when the device has stopped taking audio at its pace; `pace_start_ns`,
// `pace_frames` and `pace_missed_ns` (how far the device has fallen behind
// and not made up yet, which it may make up at once) are the callback's own measure of that.
// `callbacks` counts every callback, running or not: the GUI thread's sign
// that the stream's thread still comes back from the library. `stand_in`
// set: the stream has stopped on its own and the stand-in
// (audio/stand_in.h) runs the graph; the callback then plays silence.
// `rendering` is held by whichever of the two threads is inside `render`,
// taken without waiting (takeRender), so never both are, whatever the order
// in which the GUI thread hands the graph over.
struct AudioCallbackContext {
    std::atomic<RenderFn> render{nullptr};
    const AudioStreamConfig* config = &activeStreamConfig;
    std::atomic<bool> running{false};
    std::atomic<int> thread_priority{-1};
    std::atomic<bool> device_gone{false};
    std::atomic<uint64_t> callbacks{0};
    std::atomic<bool> stand_in{false};
    std::atomic<bool> rendering{false};
    int64_t pace_start_ns = 0;
    uint64_t pace_frames = 0;
    int64_t pace_missed_ns = 0;
};
AudioCallbackContext& audioCallbackContext();

// Enters the render function if no other thread is in it; false at once
// otherwise (never waits). A true answer is paired with leaveRender.
inline bool takeRender(AudioCallbackContext& ctx) { return !ctx.rendering.exchange(true, std::memory_order_acquire); }
inline void leaveRender(AudioCallbackContext& ctx) { ctx.rendering.store(false, std::memory_order_release); }

// The running stream. `realtime_refused`: the open that asked for real-time
// scheduling failed and the stream was opened without it.
struct AudioDevice {
    void* handle = nullptr;
    AudioCallbackContext* context = nullptr;
    AudioStreamConfig config{};
    bool running = false;
    bool fell_back = false;  // start-up could not open the settings file's settings
    AudioApi backend = AudioApi::Auto;  // the back-end that opened ("auto" tries several)
    bool realtime_refused = false;
    bool scheduling_reported = false;
    // Said once: the device is gone or the callbacks stopped; cleared when
    // they come back at the device's pace. `callbacks_at_stop` is the count
    // then; `back_since_ns` and `back_from` when and at which count they were
    // seen moving again (0: not since).
    bool stopped_on_its_own = false;
    uint64_t callbacks_at_stop = 0;
    int64_t back_since_ns = 0;
    uint64_t back_from = 0;
    // A stop did not return (the stream's thread can wait for good inside
    // the sound server's client library when the server dies): any further
    // call on the handle could wait for ever, so none is made, and the
    // handle is left as it is.
    bool stuck = false;
    // The callback count the GUI thread last saw, and when it last moved.
    uint64_t callbacks_seen = 0;
    int64_t moved_at_ns = 0;
    // The sound server's answers to the watch's requests as the GUI thread
    // last saw them, and since when it has seen the next request waiting (0:
    // none seen waiting).
    uint64_t answers_seen = 0;
    int64_t waiting_since_ns = 0;
    // The sound server as last seen, and how many times it has been seen
    // to change (to silent, gone, or answering again) so far.
    SoundServerState server_seen = SoundServerState::Answers;
    uint64_t server_changes = 0;
    // Start-up went on with no stream: no back-end opened and a sound server
    // did not answer. The stand-in runs the graph at `config` meanwhile.
    bool without_sound = false;
};

// The real-time priority the stream asks for its thread: above every thread
// at normal priority (the renderer's among them), low among real-time ones,
// within the rtprio limits systems grant audio users.
inline constexpr int kAudioThreadPriority = 10;
AudioDevice& audioDevice();

// How long the callbacks may pause before the stream counts as stopped: many
// times the longest buffer (1024 frames at 8000 Hz, 128 ms).
inline constexpr int64_t kStreamStallNs = 1'000'000'000;
// How long a stream said to have stopped must call back at its pace again
// before it counts as back.
inline constexpr int64_t kStreamBackNs = 250'000'000;
// At shut-down, how long the callbacks of a stream whose sound server is
// known to be gone may pause before its thread is taken for stuck.
inline constexpr int64_t kGoneStallNs = 150'000'000;
// How long a stop or close of the stream is waited for; with the stall
// above, a quit never takes 2 s however the library behaves.
inline constexpr int64_t kLibraryCallLimitNs = 700'000'000;

// How long start-up waits for one answer of a back-end (its handle, a
// device of its list, its open) before taking its sound server for one that
// does not answer, and how long the Settings dialog's listing runs before it
// says so. A server that takes connections and never answers (hung, or
// stopped) holds such a call for good: ALSA's "default" device goes through
// PulseAudio's plugin.
inline constexpr int64_t kServerAnswerNs = 2'000'000'000;
// How long one back-end's whole attempt may take while its server answers
// each call in time: the library makes a JACK client anew for every device
// it counts or lists, and on a busy machine (load 36 on 8 cores) a JACK 1
// listing and open took up to 0.9 s in all, a JACK 2 one over 2 s.
inline constexpr int64_t kAttemptLimitNs = 12'000'000'000;

// How many buffers of the stream the sound server (PulseAudio) or the device
// (ALSA's periods) holds ahead of what is heard. Left to itself PulseAudio
// keeps about 130 ms of the stream, and every knob turn, note and Space is
// heard that late; fewer buffers lose more of them when the machine is busy.
inline constexpr uint32_t kStreamBuffers = 3;

// One side of a stream request as the library takes it.
struct StreamSide {
    uint32_t device = 0;
    uint32_t channels = 0;
    uint32_t first_channel = 0;
};

// The audio library as this layer uses it, as a table of functions so tests
// can stand in for the device. Handles are opaque; failures come back as
// null or false. `open` asks for `buffers` buffers held ahead (0: the
// library's choice) and for real-time scheduling of the stream's thread at
// `realtime_priority` when that is above 0.
struct AudioLibrary {
    void* (*create)(int api) = nullptr;  // null when the back-end is unavailable
    uint32_t (*default_output)(void* h) = nullptr;
    uint32_t (*default_input)(void* h) = nullptr;
    bool (*open)(void* h, const StreamSide* out, const StreamSide* in, uint32_t sample_rate, uint32_t* frames,
                 uint32_t buffers, StreamCallbackFn cb, void* user, int realtime_priority) = nullptr;
    // How late the open stream is heard, in frames, as the library knows it;
    // 0 when it does not say (RtAudio's ALSA back-end only says once the
    // stream runs). Null: never says.
    uint32_t (*latency)(void* h) = nullptr;
    bool (*start)(void* h) = nullptr;
    bool (*is_open)(void* h) = nullptr;
    bool (*is_running)(void* h) = nullptr;  // null: a stream that is open counts as running
    void (*stop)(void* h) = nullptr;
    void (*close)(void* h) = nullptr;
    void (*destroy)(void* h) = nullptr;
    // Whether the sound server the open stream plays to is known to be gone
    // (its connection closed). Null: the library cannot tell.
    bool (*server_gone)(void* h) = nullptr;
    // The requests asked of that sound server to see that it still answers.
    // Null: the library cannot tell.
    ServerRequests (*server_requests)(void* h) = nullptr;
    // Device probing for the Settings dialog's lists.
    bool (*compiled)(int api) = nullptr;  // null: every back-end counts as built in
    uint32_t (*device_count)(void* h) = nullptr;
    bool (*device_info)(void* h, uint32_t index, AudioDeviceInfo* out) = nullptr;  // false: unreadable
    // The library's text for the last failure on a handle (a null handle: the
    // last create); null when it gave none.
    const char* (*error)(void* h) = nullptr;
};
const AudioLibrary& rtAudioLibrary();
// Null restores the real library.
void setAudioLibrary(const AudioLibrary* lib);
// The table in use.
const AudioLibrary& audioLibrary();

// A back-end that "auto" tries, with the text the log lines show.
struct AudioBackend {
    const char* text;
    int api;  // the library's API constant
    AudioApi id;
};
extern const AudioBackend autoApiOrder[3];

// Creates a handle for one back-end and opens the stream on it, its thread
// real-time where the library can make it so (an open that fails with the
// request is tried again without it, which `realtime_refused` tells); null
// when creating or opening fails, with the reason in `why` when given.
// `latency` gets how late the stream is heard, in frames: the library's
// figure, else the kStreamBuffers buffers it holds.
void* openAudioStream(int api, const AudioStreamConfig& config, std::string* why = nullptr,
                      bool* realtime_refused = nullptr, uint32_t* latency = nullptr);

// Whether a device of RtAudio's JACK list (each client with audio ports) is
// the client of a stream RtAudio opened, this program's own among them: a
// stream into it would play into itself.
bool rtAudioStreamClient(std::string_view jack_device);

// The back-ends one start-up has given up on because their sound server did
// not answer within kServerAnswerNs, or answered and had no stream within
// kAttemptLimitNs; its later rounds pass them over. `server_silent`: the
// PulseAudio server itself left a question unanswered.
struct UnansweredBackends {
    bool of[std::size(autoApiOrder)] = {};
    bool slow[std::size(autoApiOrder)] = {};  // it answered, too slowly
    bool server_silent = false;
    bool any() const;
};

// Opens and starts the stream for a configuration, trying the back-ends in
// order, each for at most kServerAnswerNs (one that takes longer is given up
// and noted in `unanswered`, and one noted there is not tried). Success at
// once when a stream already runs. The devices `named` names (when given)
// are looked up by name on each back-end tried; one that is not there gives
// the default device and an info line.
// `quit` set (a quit signal) ends the waits and the attempts at once, with
// AudioInitFailed and no line. `meanwhile`, when given, is called at every
// turn of the waits (every 10 ms), on the calling thread.
Error startAudio(const AudioStreamConfig& config, const AudioSettings* named = nullptr,
                 UnansweredBackends* unanswered = nullptr, const std::atomic<bool>* quit = nullptr,
                 void (*meanwhile)() = nullptr);

// Start-up: reads the settings, then tries them, the defaults and output-only
// in turn; afterwards block_size and sample_rate describe what opened. When
// none opened and a back-end was given up on, it goes on without sound
// (AudioDevice::without_sound) at the default configuration, and says so.
// `quit` set ends it between its steps and within its waits: nothing opened,
// nothing said, and None (the caller looks at its flag). `meanwhile` is
// called while it waits, as startAudio's.
Error openAudioDevice(const char* settings_path = kAudioSettingsPath, const std::atomic<bool>* quit = nullptr,
                      void (*meanwhile)() = nullptr);

// Start-up, once the graph exists: hands it to the stream's callback, or to
// the stand-in when start-up went on without sound.
void startRendering(RenderFn render);

// GUI thread, every frame: once the stream's first callback has found out
// how its thread is scheduled, one info line says whether real-time
// scheduling was granted. Nothing before that, nor after the line.
void reportAudioScheduling();

// GUI thread, every frame (`now_ns` on the monotonic clock): once the stream
// has stopped on its own (its device unplugged, its sound server gone, or
// its callbacks paused for kStreamStallNs, once under way or, before that,
// with a sound server that has left a request unanswered for
// kPulseAnswerNs: frozen, not only slow to start the stream) one warning line
// says so and the stand-in runs the graph (audio/stand_in.h); a stream the
// library still keeps going with no device behind it is stopped, as its
// thread would otherwise call back as fast as it can (said too when the
// stream had been said to stop until it comes back). Callbacks that come
// back at the device's pace for kStreamBackNs (a sound server that was
// frozen) get the graph back, and one info line says the stream plays again.
void watchAudioStream(int64_t now_ns);
void watchAudioStream();

// GUI thread: the running stream's sound server as its watch shows it by
// `now_ns` (silent: a request left waiting kPulseAnswerNs, as for
// watchAudioStream); unwatched with no stream, or on a back-end whose
// server is not watched.
SoundServerState watchedSoundServer(int64_t now_ns);
SoundServerState watchedSoundServer();
// GUI thread: how many times that server has been seen to change (to
// silent, gone, or answering again) since the stream opened, by the last
// frame or call above: what was asked of it while it did not answer, or
// across a change, may have gone without its answers.
uint64_t soundServerChanges();

// Stops, closes and forgets the stream if one runs (after a start-up without
// sound: stops the stand-in), whatever state the library left it in (stopped
// on its own included); the library's failures there end nothing, and
// neither does a library that never answers: a stream whose thread has
// stopped coming back is left alone (and said once), and a stop or close
// that has not returned within kLibraryCallLimitNs is given up.
void closeAudioStream();

// Sends the audio libraries' own diagnostics nowhere: the ALSA library's
// ("ALSA lib ..." lines, dozens on a machine without sound hardware) and the
// ones RtAudio writes to std::cerr (a line from its audio thread when
// real-time scheduling is asked for). The program reports in its own lines,
// which do not go through std::cerr.
void silenceAudioLibraryMessages();

}  // namespace vt
