#include "app/audio/stream.h"

#include <alsa/asoundlib.h>
#include <linux/capability.h>
#include <rtaudio_c.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/audio/callbacks.h"
#include "app/audio/pulse_server.h"
#include "app/audio/pulse_stream.h"
#include "app/audio/stand_in.h"
#include "engine/block.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/off_thread.h"

namespace vt {

namespace {

// ---- RtAudio ---------------------------------------------------------------
// The C interface reports failures through rtaudio_error() on the handle
// rather than by return value, and a handle asked for a back-end the library
// was built without quietly runs another one; both are checked here.

rtaudio_t rt(void* h) { return static_cast<rtaudio_t>(h); }

// Why the last create on this thread failed, when the library said; its own
// text goes with the handle. Creates run on threads of their own (start-up's
// attempts, the Settings dialog's listing), each reading its own.
thread_local char g_create_error[256] = "";

bool compiledApi(int api) {
    const rtaudio_api_t* apis = rtaudio_compiled_api();
    for (unsigned i = 0; i < rtaudio_get_num_compiled_apis(); ++i)
        if (apis[i] == api) return true;
    return false;
}

void* rtCreate(int api) {
    g_create_error[0] = '\0';
    if (!compiledApi(api)) return nullptr;
    rtaudio_t h = rtaudio_create(static_cast<rtaudio_api_t>(api));
    if (!h) return nullptr;
    if (rtaudio_error(h) || rtaudio_current_api(h) != api) {
        if (const char* e = rtaudio_error(h)) std::snprintf(g_create_error, sizeof g_create_error, "%s", e);
        rtaudio_destroy(h);
        return nullptr;
    }
    // Its warnings would interleave with our own lines on standard error.
    rtaudio_show_warnings(h, 0);
    return h;
}

bool rtOpen(void* h, const StreamSide* out, const StreamSide* in, uint32_t rate, uint32_t* frames,
            uint32_t buffers, StreamCallbackFn cb, void* user, int realtime_priority) {
    rtaudio_stream_parameters_t o{out->device, out->channels, out->first_channel};
    rtaudio_stream_parameters_t i{};
    if (in) i = {in->device, in->channels, in->first_channel};
    rtaudio_stream_options_t options{};
    options.flags = RTAUDIO_FLAGS_MINIMIZE_LATENCY;
    // ALSA: the periods.
    options.num_buffers = buffers;
    // The ALSA back-end then creates its thread SCHED_RR at this priority,
    // and a normal one where the system refuses; JACK's thread is the
    // server's to schedule.
    if (realtime_priority > 0) {
        options.flags |= RTAUDIO_FLAGS_SCHEDULE_REALTIME;
        options.priority = realtime_priority;
    }
    unsigned int n = *frames;
    int r = rtaudio_open_stream(rt(h), &o, in ? &i : nullptr, RTAUDIO_FORMAT_FLOAT32, rate, &n, cb, user, &options,
                                nullptr);
    *frames = n;
    return r == 0 && !rtaudio_error(rt(h));
}

// The name RtAudio gives a stream's JACK client when the stream asks for
// none, as rtOpen does.
constexpr std::string_view kRtAudioJackClient = "RtApiJack";

bool rtStart(void* h) {
    rtaudio_start_stream(rt(h));
    return !rtaudio_error(rt(h));
}

uint32_t rtDeviceCount(void* h) {
    const int n = rtaudio_device_count(rt(h));
    return rtaudio_error(rt(h)) || n < 0 ? 0 : static_cast<uint32_t>(n);
}

bool rtDeviceInfo(void* h, uint32_t index, AudioDeviceInfo* out) {
    const rtaudio_device_info_t info = rtaudio_get_device_info(rt(h), static_cast<int>(index));
    if (rtaudio_error(rt(h))) return false;
    // The name field is fixed-size and need not be terminated.
    try {
        out->name.assign(info.name, strnlen(info.name, sizeof(info.name)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    out->output_channels = info.output_channels;
    out->input_channels = info.input_channels;
    return true;
}

// Stopping and closing through the C interface can still throw the
// library's C++ errors (closing is not guarded at all, and a back-end may
// report a stream its device has left); at shut-down there is nothing to do
// about them.
template <auto call>
void quietly(void* h) {
    try {
        call(rt(h));
    } catch (...) {
    }
}

// RtAudio for ALSA and JACK. Its PulseAudio back-end reads names the
// server may leave out (a crash when the only sink goes while it lists) and
// its failed open can wait for good: PulseAudio is our own (pulse_stream.h).
const AudioLibrary kRtAudioOnly{
    .create = rtCreate,
    .default_output = [](void* h) { return rtaudio_get_default_output_device(rt(h)); },
    .default_input = [](void* h) { return rtaudio_get_default_input_device(rt(h)); },
    .open = rtOpen,
    .latency = [](void* h) {
        const int frames = rtaudio_get_stream_latency(rt(h));
        return rtaudio_error(rt(h)) || frames < 0 ? 0u : static_cast<uint32_t>(frames);
    },
    .start = rtStart,
    .is_open = [](void* h) { return rtaudio_is_stream_open(rt(h)) != 0; },
    .is_running = [](void* h) { return rtaudio_is_stream_running(rt(h)) != 0; },
    .stop = quietly<rtaudio_stop_stream>,
    .close = quietly<rtaudio_close_stream>,
    .destroy = [](void* h) { rtaudio_destroy(rt(h)); },
    .server_gone = nullptr,
    .compiled = compiledApi,
    .device_count = rtDeviceCount,
    .device_info = rtDeviceInfo,
    .error = [](void* h) -> const char* { return h ? rtaudio_error(rt(h)) : g_create_error; },
};

// ---- The back-ends as one table ------------------------------------------------
// A handle of the real table is the back-end's table with that back-end's
// own handle; each call goes to the table the handle came from.

struct Handle {
    const AudioLibrary* lib;
    void* h;
    int api;
};

Handle& handle(void* h) { return *static_cast<Handle*>(h); }

// The table whose create failed last, for the reason.
thread_local const AudioLibrary* g_failed_create = &kRtAudioOnly;

const AudioLibrary& backendTable(int api) {
    return api == RTAUDIO_API_LINUX_PULSE ? pulseStreamLibrary() : kRtAudioOnly;
}

void* dispatchCreate(int api) {
    const AudioLibrary& lib = backendTable(api);
    g_failed_create = &lib;
    void* own = lib.create(api);
    if (!own) return nullptr;
    auto* h = new (std::nothrow) Handle{&lib, own, api};
    if (!h) lib.destroy(own);
    return h;
}

// Forwards a call to the handle's own table; a function that table lacks
// answers nothing, no or none, as the table's contract says of a null one.
template <auto member>
struct Forward;
template <class R, class... A, R (*AudioLibrary::*member)(void*, A...)>
struct Forward<member> {
    static R call(void* h, A... a) {
        const Handle& x = handle(h);
        if (x.lib->*member) return (x.lib->*member)(x.h, a...);
        if constexpr (!std::is_void_v<R>) return R{};
    }
};
template <auto member>
constexpr auto forward = Forward<member>::call;

// The handle whose stream's sound server is watched: the stream's thread
// can be stuck in the server's client library when the server dies, and the
// server's own connection says so at once, whatever that thread does.
// Destroyed on the thread that closes the stream.
std::atomic<void*> g_watched{nullptr};

// Whether ALSA's "default" device is PulseAudio's plugin, on the server the
// client library picks by default (its configuration names no other), as on
// most desktops. Asks the configuration only, not the server.
bool alsaDefaultIsPulse() {
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0) return false;
    snd_config_t* pcm = nullptr;
    bool pulse = false;
    if (snd_config_search_definition(top, "pcm", "default", &pcm) >= 0) {
        snd_config_t* field = nullptr;
        const char* type = nullptr;
        pulse = snd_config_search(pcm, "type", &field) == 0 && snd_config_get_string(field, &type) == 0 &&
                std::string_view(type) == "pulse" && snd_config_search(pcm, "server", &field) < 0;
        snd_config_delete(pcm);
    }
    snd_config_unref(top);
    return pulse;
}

// Whether the stream opened on `h` plays through the PulseAudio server:
// on its back-end, or on ALSA's "default" device where that is the
// server's plugin. Such a stream's server is watched.
bool playsThroughPulse(void* h, const StreamSide* out, const StreamSide* in) {
    const Handle& x = handle(h);
    if (x.lib == &pulseStreamLibrary()) return true;
    if (x.api != RTAUDIO_API_LINUX_ALSA || !x.lib->device_info || !alsaDefaultIsPulse()) return false;
    for (const StreamSide* side : {out, in}) {
        AudioDeviceInfo info;
        if (side && x.lib->device_info(x.h, side->device, &info) && info.name == "default") return true;
    }
    return false;
}

bool dispatchOpen(void* h, const StreamSide* out, const StreamSide* in, uint32_t rate, uint32_t* frames,
                  uint32_t buffers, StreamCallbackFn cb, void* user, int realtime_priority) {
    const bool opened =
        forward<&AudioLibrary::open>(h, out, in, rate, frames, buffers, cb, user, realtime_priority);
    if (opened && playsThroughPulse(h, out, in) && startPulseWatch()) g_watched.store(h);
    return opened;
}

bool dispatchServerGone(void* h) {
    return (g_watched.load() == h && pulseServerGone()) || forward<&AudioLibrary::server_gone>(h);
}

ServerRequests dispatchServerRequests(void* h) {
    return g_watched.load() == h ? pulseServerRequests() : ServerRequests{};
}

void dispatchDestroy(void* h) {
    void* watched = h;
    if (g_watched.compare_exchange_strong(watched, nullptr)) stopPulseWatch();
    const Handle& x = handle(h);
    x.lib->destroy(x.h);
    delete &x;
}

// Whether the library still runs the stream; a library that cannot say is
// taken at its word that the stream is open.
bool libraryRuns(const AudioLibrary& lib, void* h) { return lib.is_running ? lib.is_running(h) : lib.is_open(h); }

void stopStream(const AudioLibrary& lib, void* h) {
    if (libraryRuns(lib, h)) lib.stop(h);
}

bool dispatchIsRunning(void* h) {
    const Handle& x = handle(h);
    return libraryRuns(*x.lib, x.h);
}

const AudioLibrary kRtAudio{
    .create = dispatchCreate,
    .default_output = forward<&AudioLibrary::default_output>,
    .default_input = forward<&AudioLibrary::default_input>,
    .open = dispatchOpen,
    .latency = forward<&AudioLibrary::latency>,
    .start = forward<&AudioLibrary::start>,
    .is_open = forward<&AudioLibrary::is_open>,
    .is_running = dispatchIsRunning,
    .stop = forward<&AudioLibrary::stop>,
    .close = forward<&AudioLibrary::close>,
    .destroy = dispatchDestroy,
    .server_gone = dispatchServerGone,
    .server_requests = dispatchServerRequests,
    .compiled = [](int api) { return api == RTAUDIO_API_LINUX_PULSE || compiledApi(api); },
    .device_count = forward<&AudioLibrary::device_count>,
    .device_info = forward<&AudioLibrary::device_info>,
    .error = [](void* h) -> const char* {
        if (!h) return g_failed_create->error ? g_failed_create->error(nullptr) : nullptr;
        return forward<&AudioLibrary::error>(h);
    },
};

const AudioLibrary* g_library = &kRtAudio;

// The back-ends a configuration asks for: all of "auto", or the one named.
std::span<const AudioBackend> backendsFor(AudioApi api) {
    if (api == AudioApi::Auto) return autoApiOrder;
    for (size_t i = 0; i < std::size(autoApiOrder); ++i)
        if (autoApiOrder[i].id == api) return std::span(autoApiOrder).subspan(i, 1);
    return {};  // the other systems' back-ends do not exist here
}

AudioStreamConfig savedStreamConfig(const AudioSettings& s) {
    AudioStreamConfig c;
    c.sample_rate = s.sample_rate;
    c.buffer_frames = s.buffer_size;
    c.output_channels = s.channels;
    c.input_channels = s.input_channels;
    c.api = s.api;
    return c;
}

// Why back-end `api` gave no handle.
const char* createFailure(const AudioLibrary& lib, int api) {
    if (lib.compiled && !lib.compiled(api)) return "not built in";
    const char* e = lib.error ? lib.error(nullptr) : nullptr;
    return e && *e ? e : "not available";
}

// How many devices the library lists on a handle; none when it cannot say.
std::optional<uint32_t> listedDevices(const AudioLibrary& lib, void* h) {
    if (!lib.device_count || !lib.device_info) return std::nullopt;
    return lib.device_count(h);
}

// The device a side takes when the settings name none: the library's
// default, unless its list shows that device without channels on this side,
// then the first that has them. A sound server that flags no default (two of
// its devices share a description, and the library keeps one entry for both)
// makes the library answer device 0, which may be a monitor source with no
// outputs. None when the library lists devices and none has channels here.
std::optional<uint32_t> defaultDevice(const AudioLibrary& lib, void* h, uint32_t count, bool output) {
    const uint32_t fallback = output ? lib.default_output(h) : lib.default_input(h);
    if (count == 0) return fallback;  // nothing to check against: the library decides
    auto channels = [&](uint32_t i) -> std::optional<uint32_t> {
        AudioDeviceInfo info;
        if (!lib.device_info(h, i, &info)) return std::nullopt;
        return output ? info.output_channels : info.input_channels;
    };
    // A default beyond the list or unreadable is the library's to judge.
    if (fallback >= count || channels(fallback).value_or(1) > 0) return fallback;
    for (uint32_t i = 0; i < count; ++i)
        if (channels(i).value_or(0) > 0) return i;
    return std::nullopt;
}

// A failure text as one line's tail: its first line, without the closing
// full stop.
std::string reasonText(std::string_view why) {
    why = why.substr(0, why.find('\n'));
    while (!why.empty() && (why.back() == '.' || why.back() == ' ' || why.back() == '\r')) why.remove_suffix(1);
    return std::string(why.empty() ? std::string_view("unknown") : why);
}

// Points `c` at the devices the settings name, as back-end `b` lists them. A
// name it does not list (the device was unplugged, or belongs to another
// back-end) leaves the default device, and a line in `notes` says so.
void findNamedDevices(const AudioLibrary& lib, const AudioBackend& b, const AudioSettings& s, AudioStreamConfig& c,
                      std::vector<std::string>& notes) {
    if (s.output_device.empty() && s.input_device.empty()) return;
    void* h = lib.create(b.api);
    if (!h) return;  // the open fails on this back-end anyway
    const uint32_t count = listedDevices(lib, h).value_or(0);
    struct Side {
        const std::string& name;
        bool output;
        uint32_t& device;
        bool& has_device;
    } sides[2] = {{s.output_device, true, c.output_device, c.has_output_device},
                  {s.input_device, false, c.input_device, c.has_input_device}};
    for (Side& side : sides) {
        if (side.name.empty()) continue;
        for (uint32_t i = 0; i < count && !side.has_device; ++i) {
            AudioDeviceInfo info;
            if (!lib.device_info(h, i, &info) || info.name != side.name) continue;
            if ((side.output ? info.output_channels : info.input_channels) == 0) continue;
            side.device = i;
            side.has_device = true;
        }
        if (!side.has_device)
            notes.push_back(std::string("Audio: ") + (side.output ? "output" : "input") + " device \"" + side.name +
                            "\" not found on " + b.text + ", using the default device");
    }
    lib.destroy(h);
}

// Whether this process may raise a thread to real-time scheduling whatever
// its rtprio limit says.
bool haveCapSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE);
}

// Why the stream's thread runs at normal priority, as far as this process can
// tell: the rights it lacks, or else the system's own refusal (a container's
// or a control group's real-time budget, a JACK server that is not real-time).
void refusalReason(char* text, size_t size, bool open_refused) {
    rlimit limit{};
    if (open_refused) {
        std::snprintf(text, size, "the stream would not open with it");
    } else if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur < rlim_t{kAudioThreadPriority} &&
               !haveCapSysNice()) {
        std::snprintf(text, size, "rtprio limit %llu, no CAP_SYS_NICE",
                      static_cast<unsigned long long>(limit.rlim_cur));
    } else {
        std::snprintf(text, size, "refused by the system");
    }
}

// The PulseAudio client library (ALSA's PulseAudio plugin) runs a mainloop
// thread that hands each buffer to the server and wakes the audio thread;
// left at normal priority it makes the audio thread wait behind every busy
// process. Those threads get the audio thread's priority (the PulseAudio
// back-end's own mainloop thread is the audio thread, raised already).
void raiseSoundServerClientThreads(int priority) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* t = readdir(tasks)) {
        const int tid = std::atoi(t->d_name);
        if (tid <= 0) continue;
        char path[64], name[32] = {};
        std::snprintf(path, sizeof(path), "/proc/self/task/%d/comm", tid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        const bool named = std::fgets(name, sizeof(name), f) && std::strcmp(name, "threaded-ml\n") == 0;
        std::fclose(f);
        if (!named) continue;
        sched_param p{};
        p.sched_priority = priority;
        sched_setscheduler(tid, SCHED_RR, &p);
    }
    closedir(tasks);
}

}  // namespace

// The sound server first, then the hardware directly, then JACK.
const AudioBackend autoApiOrder[3] = {
    {audioApiLabel(AudioApi::Pulse), RTAUDIO_API_LINUX_PULSE, AudioApi::Pulse},
    {audioApiLabel(AudioApi::Alsa), RTAUDIO_API_LINUX_ALSA, AudioApi::Alsa},
    {audioApiLabel(AudioApi::Jack), RTAUDIO_API_UNIX_JACK, AudioApi::Jack},
};

const AudioLibrary& rtAudioLibrary() { return kRtAudio; }
void setAudioLibrary(const AudioLibrary* lib) { g_library = lib ? lib : &kRtAudio; }
const AudioLibrary& audioLibrary() { return *g_library; }

AudioCallbackContext& audioCallbackContext() {
    static AudioCallbackContext c;
    return c;
}

AudioDevice& audioDevice() {
    static AudioDevice d;
    return d;
}

namespace {
void* openStreamOn(const AudioLibrary& lib, int api, const AudioStreamConfig& c, std::string* why,
                   bool* realtime_refused, uint32_t* latency) {
    auto fail = [&](const char* reason) -> void* {
        if (why) *why = reason;
        return nullptr;
    };
    void* h = lib.create(api);
    if (!h) return fail(createFailure(lib, api));
    const std::optional<uint32_t> listed = listedDevices(lib, h);
    const auto out_device =
        c.has_output_device ? c.output_device : defaultDevice(lib, h, listed.value_or(0), true);
    if (!out_device) {
        lib.destroy(h);
        return fail("no output device");
    }
    StreamSide out{*out_device, c.output_channels, 0};
    StreamSide in{};
    if (c.duplex) {
        const auto in_device = c.has_input_device ? c.input_device : defaultDevice(lib, h, listed.value_or(0), false);
        if (!in_device) {
            lib.destroy(h);
            return fail("no input device");
        }
        in = {*in_device, c.input_channels, c.input_first_channel};
    }
    // The library may report another buffer size back; the engine block stays
    // as requested and the callbacks take host buffers of any length.
    // A library that fails the open for the real-time request, rather than
    // making a normal thread, gets the same request without it: the stream
    // matters more than its priority.
    bool refused = false;
    for (int priority : {kAudioThreadPriority, 0}) {
        uint32_t frames = c.buffer_frames;
        if (lib.open(h, &out, c.duplex ? &in : nullptr, c.sample_rate, &frames, kStreamBuffers, audioStreamCallback,
                     &audioCallbackContext(), priority)) {
            if (realtime_refused) *realtime_refused = refused;
            if (latency) {
                const uint32_t said = lib.latency ? lib.latency(h) : 0;
                *latency = said > 0 ? said : kStreamBuffers * frames;
            }
            return h;
        }
        refused = true;
    }
    // With nothing listed the library's own text only says the device
    // number is wrong.
    const char* e = lib.error ? lib.error(h) : nullptr;
    if (why) *why = listed == 0u ? "no device" : e && *e ? e : "the stream did not open";
    lib.destroy(h);
    return nullptr;
}

// Stopped already (on its own, or when its device went), or never started,
// it is only closed: stopping it again is an error to the library.
void stopCloseAndDestroy(const AudioLibrary& lib, void* h) {
    if (lib.is_open(h)) {
        stopStream(lib, h);
        lib.close(h);
    }
    lib.destroy(h);
}

// ---- An attempt's answers ------------------------------------------------
// Start-up gives a back-end up when one call to it has not returned within
// kServerAnswerNs, however many it has made before: each return is stamped,
// on the attempt's own thread, through a table of the calls that ask the
// sound server something.

thread_local const AudioLibrary* t_attempt_library = nullptr;
thread_local std::atomic<int64_t>* t_answered_ns = nullptr;

template <auto member>
struct Stamped;
template <class R, class... A, R (*AudioLibrary::*member)(A...)>
struct Stamped<member> {
    static R call(A... a) {
        struct Stamp {
            ~Stamp() { t_answered_ns->store(monotonicNs(), std::memory_order_release); }
        } stamp;
        return (t_attempt_library->*member)(a...);
    }
};

template <auto member>
void stamp(AudioLibrary& t) {
    if (t.*member) t.*member = Stamped<member>::call;
}

// `lib` with its server's questions stamped in `answered_ns`; the thread
// that calls it is the one that made it.
AudioLibrary stampedLibrary(const AudioLibrary& lib, std::atomic<int64_t>* answered_ns) {
    t_attempt_library = &lib;
    t_answered_ns = answered_ns;
    AudioLibrary t = lib;
    stamp<&AudioLibrary::create>(t);
    stamp<&AudioLibrary::default_output>(t);
    stamp<&AudioLibrary::default_input>(t);
    stamp<&AudioLibrary::open>(t);
    stamp<&AudioLibrary::device_count>(t);
    stamp<&AudioLibrary::device_info>(t);
    return t;
}

// One back-end's attempt at the stream: its named devices looked up and the
// stream opened, not started (no handle when it failed, with why), and the
// lines it has to say.
struct BackendAttempt {
    void* handle = nullptr;
    AudioStreamConfig config{};
    std::string why;
    bool realtime_refused = false;
    uint32_t latency = 0;
    std::vector<std::string> notes;
};

// Why an attempt was given up.
enum class GaveUp { Silent, Slow, Quit };

// How often a wait of start-up looks at the quit flag.
constexpr int64_t kQuitCheckNs = 10'000'000;

// Makes the attempt on a thread of its own and waits for it while each of its
// calls returns within kServerAnswerNs, for at most kAttemptLimitNs, and
// until `quit` is set, calling `meanwhile` at every turn of the wait; nothing
// when it has not answered by then, with why in `gave_up`. Given up, it closes and destroys what it made whenever its
// calls return, and touches nothing else: all it reads was copied to it, the
// library table included.
std::optional<BackendAttempt> attemptWithin(const AudioBackend& b, const AudioStreamConfig& config,
                                            const AudioSettings* named, const std::atomic<bool>* quit,
                                            void (*meanwhile)(), GaveUp* gave_up) {
    const AudioLibrary* lib = g_library;
    std::optional<AudioSettings> names;
    if (named) names = *named;
    const int64_t start = monotonicNs();
    auto answered_ns = std::make_shared<std::atomic<int64_t>>(start);
    auto attempt = [lib, &b, config, names, answered_ns] {
        const AudioLibrary stamped = stampedLibrary(*lib, answered_ns.get());
        BackendAttempt a;
        a.config = config;
        if (names) findNamedDevices(stamped, b, *names, a.config, a.notes);
        a.handle = openStreamOn(stamped, b.api, a.config, &a.why, &a.realtime_refused, &a.latency);
        return a;
    };
    auto discard = [lib](BackendAttempt& a) {
        if (a.handle) stopCloseAndDestroy(*lib, a.handle);
    };
    auto call = callOffThread<BackendAttempt>(attempt, discard);
    auto keep_waiting = [&] {
        if (meanwhile) meanwhile();
        const int64_t now = monotonicNs();
        if (quit && quit->load())
            *gave_up = GaveUp::Quit;
        else if (now - answered_ns->load(std::memory_order_acquire) >= kServerAnswerNs)
            *gave_up = GaveUp::Silent;
        else if (now - start >= kAttemptLimitNs)
            *gave_up = GaveUp::Slow;
        else
            return true;
        return false;
    };
    if (!awaitWhile(*call, kQuitCheckNs, keep_waiting)) return std::nullopt;
    return std::move(call->result);
}

constexpr int seconds(int64_t ns) { return static_cast<int>(ns / 1'000'000'000); }

constexpr size_t backendIndex(const AudioBackend& b) { return static_cast<size_t>(&b - autoApiOrder); }
}  // namespace

void* openAudioStream(int api, const AudioStreamConfig& c, std::string* why, bool* realtime_refused,
                      uint32_t* latency) {
    return openStreamOn(*g_library, api, c, why, realtime_refused, latency);
}

bool rtAudioStreamClient(std::string_view jack_device) {
    if (!jack_device.starts_with(kRtAudioJackClient)) return false;
    // JACK gives a taken name "-01", "-02" and on.
    const std::string_view suffix = jack_device.substr(kRtAudioJackClient.size());
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return suffix.empty() || (suffix.size() == 3 && suffix[0] == '-' && digit(suffix[1]) && digit(suffix[2]));
}

bool UnansweredBackends::any() const { return std::ranges::any_of(of, [](bool b) { return b; }); }

Error startAudio(const AudioStreamConfig& config, const AudioSettings* named, UnansweredBackends* unanswered,
                 const std::atomic<bool>* quit, void (*meanwhile)()) {
    AudioDevice& dev = audioDevice();
    if (dev.running) return Error::None;
    activeStreamConfig = config;
    AudioCallbackContext& ctx = audioCallbackContext();
    ctx.render.store(nullptr);
    ctx.config = &activeStreamConfig;
    ctx.running.store(true);
    ctx.thread_priority.store(-1);
    ctx.device_gone.store(false);
    ctx.pace_start_ns = 0;
    ctx.pace_frames = 0;
    ctx.pace_missed_ns = 0;
    ctx.callbacks.store(0);

    UnansweredBackends own;
    if (!unanswered) unanswered = &own;
    std::optional<BackendAttempt> opened;
    const AudioBackend* used = nullptr;
    const std::span<const AudioBackend> backends = backendsFor(config.api);
    if (backends.empty())
        logLine("Audio: %s failed, trying next... (not available on this system)", audioApiLabel(config.api));
    for (const AudioBackend& b : backends) {
        if (quit && quit->load()) return Error::AudioInitFailed;
        const size_t i = backendIndex(b);
        bool& passed = unanswered->of[i];
        if (passed) {
            logLine("Audio: %s failed, trying next... (passed over: %s)", b.text,
                    unanswered->slow[i] ? "it had no stream in time" : "the sound server did not answer");
            continue;
        }
        // Device numbers are each back-end's own: names are looked up anew.
        GaveUp gave_up = GaveUp::Silent;
        std::optional<BackendAttempt> a = attemptWithin(b, config, named, quit, meanwhile, &gave_up);
        if (!a) {
            if (gave_up == GaveUp::Quit) return Error::AudioInitFailed;
            passed = true;
            unanswered->slow[i] = gave_up == GaveUp::Slow;
            if (gave_up == GaveUp::Slow) {
                logLine("Audio: %s failed, trying next... (no stream within %d s, though the sound server answered)",
                        b.text, seconds(kAttemptLimitNs));
            } else {
                if (b.id == AudioApi::Pulse) unanswered->server_silent = true;
                logLine("Audio: %s failed, trying next... (the sound server did not answer within %d s)", b.text,
                        seconds(kServerAnswerNs));
            }
            continue;
        }
        for (const std::string& note : a->notes) logInfo("%s", note.c_str());
        if (a->handle) {
            opened = std::move(a);
            used = &b;
            break;
        }
        // A server that took the connection and left the questions waiting,
        // or took none with its queue full, is as silent as one the attempt
        // was given up on.
        if (pulseServerSilent(a->why)) passed = unanswered->server_silent = true;
        logLine("Audio: %s failed, trying next... (%s)", b.text, reasonText(a->why).c_str());
    }
    if (!opened) return Error::AudioInitFailed;
    void* h = opened->handle;
    activeStreamConfig = opened->config;
    if (!g_library->start(h)) {
        const char* e = g_library->error ? g_library->error(h) : nullptr;
        logLine("Audio: %s failed to start its stream (%s)", used->text, reasonText(e ? e : "").c_str());
        g_library->destroy(h);
        return Error::StreamStartFailed;
    }
    // Said only of a stream that runs.
    const uint32_t latency = opened->latency;
    auto ms = [&](uint32_t frames) { return double(frames) / double(config.sample_rate) * 1000.0; };
    logLine("Audio: API=%s, sample_rate=%u, buffer=%u frames (%.1fms), latency=%u frames (%.1fms), duplex=%s",
            used->text, config.sample_rate, config.buffer_frames, ms(config.buffer_frames), latency, ms(latency),
            config.duplex ? "true" : "false");
    dev.handle = h;
    dev.context = &ctx;
    dev.config = activeStreamConfig;
    dev.running = true;
    dev.backend = used->id;
    dev.realtime_refused = opened->realtime_refused;
    return Error::None;
}

Error openAudioDevice(const char* settings_path, const std::atomic<bool>* quit, void (*meanwhile)()) {
    // An unreadable settings file means the defaults here; start-up reads it
    // again for the Settings dialog and reports the error then.
    bool found = false;
    const Result<AudioSettings> saved = loadAudioSettings(settings_path, nullptr, &found);
    // Only a file's own settings can fail to open: with no file (or one
    // start-up refuses) there are none to show in the Settings dialog.
    const bool from_file = found && saved.has_value();
    AudioSettings s = usableAudioSettings(saved.value_or(AudioSettings{}));
    block_size = s.buffer_size;
    sample_rate = float(s.sample_rate);
    // A back-end whose server did not answer costs its wait once.
    UnansweredBackends unanswered;
    auto quitting = [quit] { return quit && quit->load(); };
    Error e = startAudio(savedStreamConfig(s), &s, &unanswered, quit, meanwhile);
    const bool fell_back = !ok(e) && from_file;
    if (!ok(e) && !quitting()) {
        logLine("Audio init with saved settings failed, trying defaults...");
        e = startAudio(defaultStreamConfig, nullptr, &unanswered, quit, meanwhile);
    }
    if (!ok(e) && !quitting()) {
        logLine("Duplex audio failed, trying output-only...");
        e = startAudio(outputOnlyStreamConfig, nullptr, &unanswered, quit, meanwhile);
    }
    if (!ok(e) && quitting()) return Error::None;
    if (e == Error::AudioInitFailed && unanswered.any()) {
        // The server may answer later; the project must not wait for it.
        AudioDevice& dev = audioDevice();
        activeStreamConfig = defaultStreamConfig;
        dev.config = defaultStreamConfig;
        dev.context = &audioCallbackContext();
        dev.without_sound = true;
        dev.fell_back = from_file;
        block_size = defaultStreamConfig.buffer_frames;
        sample_rate = float(defaultStreamConfig.sample_rate);
        // Said as it was: a back-end that ran out of time while its server
        // answered is no server that does not answer.
        if (unanswered.server_silent) {
            logWarning("Audio: the sound server does not answer; no sound until the next start, edits and saves go "
                       "on");
        } else {
            std::string late;
            for (size_t i = 0; i < std::size(autoApiOrder); ++i)
                if (unanswered.of[i]) late += (late.empty() ? "" : " and ") + std::string(autoApiOrder[i].text);
            logWarning("Audio: %s did not open in time; no sound until the next start, edits and saves go on",
                       late.c_str());
        }
        return Error::None;
    }
    if (!ok(e)) return e;
    audioDevice().fell_back = fell_back;
    block_size = activeStreamConfig.buffer_frames;
    sample_rate = float(activeStreamConfig.sample_rate);
    return Error::None;
}

namespace {
void standIn(AudioDevice& dev);
}

void startRendering(RenderFn render) {
    AudioDevice& dev = audioDevice();
    if (!dev.running && !dev.without_sound) return;
    audioCallbackContext().render.store(render);
    if (dev.without_sound) standIn(dev);
}

void reportAudioScheduling() {
    AudioDevice& dev = audioDevice();
    if (!dev.running || dev.scheduling_reported) return;
    const int priority = dev.context->thread_priority.load(std::memory_order_acquire);
    if (priority < 0) return;  // no callback yet
    dev.scheduling_reported = true;
    if (priority > 0) {
        logInfo("Audio: real-time scheduling granted (priority %d)", priority);
        raiseSoundServerClientThreads(priority);
        return;
    }
    char reason[96];
    refusalReason(reason, sizeof(reason), dev.realtime_refused);
    logInfo("Audio: real-time scheduling not granted (%s), the audio thread runs at normal priority", reason);
}

namespace {
bool libraryRuns(void* h) { return libraryRuns(*g_library, h); }

// Runs `call` on the stream's handle on a thread of its own and waits at most
// `limit_ns` for it to return; false when it has not (it may never: a
// library's stop can wait for a stream thread stuck in a sound server's
// client library). The handle is then the call's for good.
bool callWithin(void (*call)(const AudioLibrary&, void*), void* h, int64_t limit_ns) {
    const AudioLibrary* lib = g_library;
    auto done = callOffThread<bool>([lib, call, h] {
        call(*lib, h);
        return true;
    });
    return awaitOrGiveUp(*done, limit_ns);
}

// A stream is under way once its first input has come: its first callbacks
// come before the library waits for it, and a sound server can
// take over a second to deliver it. Until then a pause is not taken for a
// stuck thread (a server that dies meanwhile is seen by serverGone).
constexpr uint64_t kUnderWayCallbacks = 3;
bool underWay(uint64_t callbacks) { return callbacks >= kUnderWayCallbacks; }

// Whether the sound server behind the stream is known to be gone; a library
// that cannot tell says no.
bool serverGone(void* h) { return g_library->server_gone && g_library->server_gone(h); }

// Whether the sound server behind the stream has left a request waiting
// for kPulseAnswerNs by `now_ns`, as far as the GUI thread has seen it wait
// (hung or frozen: a live server answers at once, however slow its stream).
// A library that cannot tell says no.
bool serverSilent(AudioDevice& dev, int64_t now_ns) {
    const ServerRequests r = g_library->server_requests ? g_library->server_requests(dev.handle) : ServerRequests{};
    if (!r.waiting) {
        dev.waiting_since_ns = 0;
        return false;
    }
    if (r.answered != dev.answers_seen || dev.waiting_since_ns == 0) {
        dev.answers_seen = r.answered;
        dev.waiting_since_ns = now_ns;
        return false;
    }
    return now_ns - dev.waiting_since_ns >= kPulseAnswerNs;
}

// The sound server behind the stream as seen by `now_ns`, each change
// counted.
SoundServerState serverState(AudioDevice& dev, int64_t now_ns) {
    const SoundServerState s = serverGone(dev.handle)          ? SoundServerState::Gone
                               : serverSilent(dev, now_ns) ? SoundServerState::Silent
                                                           : SoundServerState::Answers;
    if (s != dev.server_seen) ++dev.server_changes;
    dev.server_seen = s;
    return s;
}

// Whether the stream's callbacks have paused for kStreamStallNs by
// `now_ns`; notes when they last moved. Before the stream is under way a
// pause counts only with a server that no longer answers (`silent`): a
// live one can take that long over the first input.
bool streamStalled(AudioDevice& dev, uint64_t n, int64_t now_ns, bool silent) {
    if (n != dev.callbacks_seen) {
        dev.callbacks_seen = n;
        dev.moved_at_ns = now_ns;
    }
    return (underWay(n) || (n > 0 && silent)) && now_ns - dev.moved_at_ns >= kStreamStallNs;
}

// Says once that the stream has stopped.
void sayStopped(AudioDevice& dev) {
    if (dev.stopped_on_its_own) return;
    dev.stopped_on_its_own = true;
    dev.callbacks_at_stop = dev.callbacks_seen;
    dev.back_since_ns = 0;
    logWarning("Audio: the stream stopped on its own (its device or sound server is gone); no sound until it comes "
               "back or the next start");
}

// The stand-in runs the graph from now on, so that every edit is still
// carried out.
void standIn(AudioDevice& dev) {
    if (!startStandIn(*dev.context, dev.config.buffer_frames, dev.config.sample_rate, dev.config.output_channels))
        logWarning("Audio: no thread to run the graph without the stream; edits wait for the next start");
}

// Whether a stream said to have stopped calls back again at its device's
// pace (a sound server that was frozen, a machine that stalled). Judged over
// kStreamBackNs of callbacks: a library whose device has gone can call back
// as fast as it can, which is no sound. `n` is the callback count now.
bool streamCameBack(AudioDevice& dev, uint64_t n, int64_t now_ns) {
    if (n == dev.callbacks_at_stop) return false;
    if (dev.back_since_ns == 0) {
        dev.back_since_ns = now_ns;
        dev.back_from = n;
        return false;
    }
    const int64_t elapsed = now_ns - dev.back_since_ns;
    if (elapsed < kStreamBackNs) return false;
    const uint64_t made = n - dev.back_from;
    const uint64_t paced = static_cast<uint64_t>(elapsed / 1'000'000) * dev.config.sample_rate /
                           (1000 * uint64_t{std::max<uint32_t>(1, dev.config.buffer_frames)});
    if (made > 0 && made <= 2 * paced + kStreamBuffers + 1) return true;
    dev.back_since_ns = now_ns;  // paused again, or unpaced: measured anew
    dev.back_from = n;
    return false;
}

// Shut-down: whether the stream's thread no longer comes back from the
// library (then its stop would wait for that thread for ever). One that
// works has called back since the last frame, or does within a buffer; one
// under way that has not for the stall limit is stuck, and so is one whose
// sound server is gone that has not for a few buffers.
bool threadStuck(AudioDevice& dev) {
    if (dev.stuck) return true;
    const uint64_t seen = dev.callbacks_seen;
    const bool server_gone = serverGone(dev.handle);
    if ((!server_gone && !underWay(seen)) || !libraryRuns(dev.handle)) return false;
    const int64_t limit = server_gone ? kGoneStallNs : kStreamStallNs;
    // The pause the watch has already seen counts, but the wait itself is
    // timed on the clock from here: a quit waits at most `limit`, whatever
    // time the watch was last handed.
    const int64_t start = monotonicNs();
    const int64_t still = std::clamp<int64_t>(start - dev.moved_at_ns, 0, limit);
    while (dev.context->callbacks.load(std::memory_order_acquire) == seen) {
        if (still + (monotonicNs() - start) >= limit) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
}  // namespace

void watchAudioStream(int64_t now_ns) {
    AudioDevice& dev = audioDevice();
    if (!dev.running || dev.stuck) return;
    const bool said_stopped = dev.stopped_on_its_own;
    const uint64_t n = dev.context->callbacks.load(std::memory_order_acquire);
    const SoundServerState server = serverState(dev, now_ns);
    const bool stalled = streamStalled(dev, n, now_ns, server == SoundServerState::Silent);
    const bool device_gone = dev.context->device_gone.load(std::memory_order_acquire);
    const bool runs = libraryRuns(dev.handle);
    const bool gone = device_gone || !runs || server == SoundServerState::Gone;
    if (!dev.stopped_on_its_own) {
        // A stalled thread is left as it is: should it come back, the stream plays on.
        if (stalled || gone) {
            sayStopped(dev);
            standIn(dev);
        }
    } else if (gone) {
        dev.back_since_ns = 0;
    } else if (streamCameBack(dev, n, now_ns)) {
        stopStandIn();
        dev.stopped_on_its_own = false;
        logInfo("Audio: the stream plays again");
    }
    // With no device behind it the library's thread calls back as fast as it
    // can: stopped, which is answered at once unless the library hangs. A
    // stream said before to have stopped until it comes back (it paused)
    // now will not: said too.
    if (device_gone && runs) {
        dev.stuck = !callWithin(stopStream, dev.handle, kLibraryCallLimitNs);
        if (said_stopped)
            logWarning("Audio: the stream's device is gone (it takes the audio faster than it plays); the stream is "
                       "stopped, no sound until the next start");
    }
}

void watchAudioStream() { watchAudioStream(monotonicNs()); }

SoundServerState watchedSoundServer(int64_t now_ns) {
    AudioDevice& dev = audioDevice();
    if (!dev.running || !dev.handle || g_watched.load() != dev.handle) return SoundServerState::Unwatched;
    return serverState(dev, now_ns);
}

SoundServerState watchedSoundServer() { return watchedSoundServer(monotonicNs()); }

uint64_t soundServerChanges() { return audioDevice().server_changes; }

void closeAudioStream() {
    AudioDevice& dev = audioDevice();
    if (dev.without_sound) {
        stopStandIn();
        audioCallbackContext().render.store(nullptr);
        dev = AudioDevice{};
        return;
    }
    if (!dev.running) return;
    AudioCallbackContext& ctx = audioCallbackContext();
    ctx.running.store(false);
    stopStandIn();
    // A stuck stream is left as it is, and said. A stop or close that does
    // not return is given up without a word: it also waits for a stream's
    // first input, which a sound server can take over a second to deliver,
    // so it tells nothing of the device.
    if (threadStuck(dev))
        sayStopped(dev);
    else
        callWithin(stopCloseAndDestroy, dev.handle, kLibraryCallLimitNs);
    ctx.render.store(nullptr);
    ctx.config = nullptr;
    dev = AudioDevice{};
}

namespace {
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void silenceAudioLibraryMessages() {
    snd_lib_error_set_handler(ignoreAlsaMessage);
    // A failed stream writes nothing; set before any stream (and its
    // thread) exists.
    std::cerr.setstate(std::ios::badbit);
}

}  // namespace vt
