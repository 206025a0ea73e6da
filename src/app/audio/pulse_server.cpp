#include "app/audio/pulse_server.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

// What the server said about itself and its devices.
struct ServerReport {
    bool ready = false;
    bool failed = false;  // the connection failed or ended, or a list was refused
    bool no_client = false;  // no memory to make the client
    bool queue_full = false;  // refused by a server that is there (see queueFull)
    int error = 0;
    int pending = 0;  // answers still awaited once ready
    bool answered = false;
    PulseDevices devices;

    bool done() const { return failed || (ready && pending == 0); }
};

// One entry of the sink or source list. Devices are named by their
// description property, as the audio library names them; no field of the
// answer is taken to be there (a sink that goes while it is listed can
// leave names out).
template <class Info, std::vector<PulseDevice> PulseDevices::*list>
void onDevice(pa_context* c, const Info* info, int eol, void* user) {
    auto& r = *static_cast<ServerReport*>(user);
    if (eol < 0) {
        r.failed = true;
        r.error = pa_context_errno(c);
    } else if (eol > 0) {
        --r.pending;
    } else if (info) {
        const char* description =
            info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_DESCRIPTION) : nullptr;
        if (info->name)
            (r.devices.*list).push_back({info->name, description ? description : info->name, info->sample_spec.channels});
    }
}

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto& r = *static_cast<ServerReport*>(user);
    if (info) {
        r.answered = true;
        if (info->default_sink_name) r.devices.default_sink = info->default_sink_name;
        if (info->default_source_name) r.devices.default_source = info->default_source_name;
    }
    --r.pending;
}

// Once connected, the three questions at once.
void onProbeState(pa_context* c, void* user) {
    auto& r = *static_cast<ServerReport*>(user);
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            r.ready = true;
            pa_operation* ops[] = {
                pa_context_get_server_info(c, onServerInfo, &r),
                pa_context_get_sink_info_list(c, onDevice<pa_sink_info, &PulseDevices::sinks>, &r),
                pa_context_get_source_info_list(c, onDevice<pa_source_info, &PulseDevices::sources>, &r),
            };
            for (pa_operation* op : ops) {
                if (op) {
                    ++r.pending;
                    pa_operation_unref(op);
                } else {
                    r.failed = true;
                    r.error = pa_context_errno(c);
                }
            }
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            r.failed = true;
            r.error = pa_context_errno(c);
            break;
        default:
            break;
    }
}

std::string failure(const char* what, int error) {
    return std::string(what) + " (" + (error ? pa_strerror(error) : "no reason given") + ")";
}

// The local sockets the client library tries for `server` (null: its own
// choice: PULSE_SERVER, else the user's server, then the system's), with the
// one `c` tried last (a choice made by its configuration files).
std::vector<std::string> localSockets(const char* server, pa_context* c) {
    std::vector<std::string> paths;
    auto add = [&](std::string_view a) {
        // "{machine}" before an address keeps it to that machine.
        if (a.starts_with('{')) a.remove_prefix(std::min(a.size(), a.find('}') + 1));
        // A path after "unix:" is connected to as it stands, a relative one
        // from the working folder, as the client library does; without
        // "unix:" only an absolute path is a socket (anything else a host).
        if (a.starts_with("unix:"))
            a.remove_prefix(5);
        else if (!a.starts_with('/'))
            return;
        if (!a.empty()) paths.emplace_back(a);
    };
    if (const char* list = server ? server : std::getenv("PULSE_SERVER")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const size_t end = std::min(rest.size(), rest.find_first_of(" \t\n"));
            add(rest.substr(0, end));
            rest.remove_prefix(std::min(rest.size(), end + 1));
        }
    } else {
        if (const char* run = std::getenv("PULSE_RUNTIME_PATH"))
            add(std::string(run) + "/native");
        else if (const char* user = std::getenv("XDG_RUNTIME_DIR"))
            add(std::string(user) + "/pulse/native");
        add("/var/run/pulse/native");
    }
    if (const char* last = pa_context_get_server(c)) add(last);
    return paths;
}

// Whether a server listens at `path` and its queue of connections waiting to
// be taken is full: a connection that may not wait is refused with EAGAIN
// then, while no server there (no socket, or one nobody listens on) gives
// ENOENT or ECONNREFUSED. The client library's own refusal says neither.
bool queueFull(const std::string& path) {
    sockaddr_un a{};
    if (path.size() >= sizeof(a.sun_path)) return false;
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof(a.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool full = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) < 0 && errno == EAGAIN;
    close(fd);
    return full;
}

// Why the server gave nothing to play to.
std::optional<std::string> unreachable(const ServerReport& r, bool timed_out) {
    if (r.no_client) return "no memory for the sound server's client";
    if (timed_out) return kPulseNoAnswer;
    if (r.queue_full) return kPulseQueueFull;
    if (r.failed) return failure(r.ready ? "the sound server stopped answering" : "no sound server", r.error);
    if (!r.answered) return "the sound server did not describe itself";
    if (r.devices.sinks.empty()) return "the sound server has no sink";
    return std::nullopt;
}

// Asks the server its three questions; false when it did not answer them
// all within kPulseAnswerNs. A client that could not be made is a failed
// report.
bool askServer(const char* server, ServerReport& report) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* c = loop ? pa_context_new(pa_mainloop_get_api(loop), kPulseClientName) : nullptr;
    if (!c) {
        if (loop) pa_mainloop_free(loop);
        report.no_client = true;
        return true;
    }
    bool timed_out = false;
    pa_context_set_state_callback(c, onProbeState, &report);
    // No flags: a configuration that starts the server on demand does so
    // here, as for any client.
    if (pa_context_connect(c, server, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        report.failed = true;
        report.error = pa_context_errno(c);
    }
    // One step of the loop at a time, none waiting past the deadline.
    const auto deadline = Clock::now() + std::chrono::nanoseconds(kPulseAnswerNs);
    while (!report.done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        if (pa_mainloop_prepare(loop, static_cast<int>(left)) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            report.failed = true;
            break;
        }
    }
    // A refused connection is no server only when no server is there.
    if (report.failed && !report.ready && report.error == PA_ERR_CONNECTIONREFUSED)
        report.queue_full = std::ranges::any_of(localSockets(server, c), queueFull);
    // No callback may reach `report` once this returns.
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
    pa_mainloop_free(loop);
    return !timed_out;
}

}  // namespace

bool pulseServerSilent(std::string_view why) { return why == kPulseNoAnswer || why == kPulseQueueFull; }

std::expected<PulseDevices, std::string> pulseDevices(const char* server) {
    ServerReport report;
    const bool answered = askServer(server, report);
    if (std::optional<std::string> why = unreachable(report, !answered)) return std::unexpected(std::move(*why));
    return std::move(report.devices);
}

// ---- The connection watch ----------------------------------------------------

namespace {

struct Watch {
    pa_threaded_mainloop* loop = nullptr;  // GUI thread's
    pa_context* context = nullptr;
    pa_time_event* next_ping = nullptr;  // the loop's, under its lock
    std::mutex m;  // with `changed`: the start waiting for the connection
    std::condition_variable changed;
    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> waiting{false};
    std::atomic<uint64_t> answered{0};
};

// Never destroyed: a watch not stopped by the exit keeps its thread, which
// may still call back while static objects go.
Watch& watch() {
    static Watch& w = *new Watch;
    return w;
}

void ping(pa_context* c);

// The mainloop's thread, as every callback below. Asks again kPulsePingNs
// from now.
void pingLater(pa_context* c) {
    Watch& w = watch();
    const pa_usec_t due = pa_rtclock_now() + static_cast<pa_usec_t>(kPulsePingNs / 1000);
    if (w.next_ping)
        pa_context_rttime_restart(c, w.next_ping, due);
    else
        w.next_ping = pa_context_rttime_new(c, due, [](pa_mainloop_api*, pa_time_event*, const timeval*,
                                                        void* c) { ping(static_cast<pa_context*>(c)); }, c);
}

// A reply with no description (an error, or the client library's own limit
// of half a minute passed) is no answer: the request still counts as
// waiting, and is asked again, so that a server that goes on is seen to.
void onPingAnswer(pa_context* c, const pa_server_info* info, void*) {
    Watch& w = watch();
    if (info) {
        w.answered.fetch_add(1, std::memory_order_release);
        w.waiting.store(false, std::memory_order_release);
    }
    pingLater(c);
}

// The server's description: the cheapest question it answers.
void ping(pa_context* c) {
    if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
    pa_operation* op = pa_context_get_server_info(c, onPingAnswer, nullptr);
    if (!op) return;  // the connection is failing: said by the state
    watch().waiting.store(true, std::memory_order_release);
    pa_operation_unref(op);
}

void onWatchState(pa_context* c, void*) {
    Watch& w = watch();
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            w.ready.store(true, std::memory_order_release);
            ping(c);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (w.ready.load(std::memory_order_acquire)) w.gone.store(true, std::memory_order_release);
            w.ended.store(true, std::memory_order_release);
            break;
        default:
            return;
    }
    std::lock_guard lock(w.m);
    w.changed.notify_all();
}

}  // namespace

bool startPulseWatch(const char* server) {
    Watch& w = watch();
    if (w.loop) return true;
    w.ready.store(false);
    w.ended.store(false);
    w.gone.store(false);
    w.waiting.store(false);
    w.answered.store(0);
    w.loop = pa_threaded_mainloop_new();
    if (!w.loop) return false;
    // Not "threaded-ml", the name of the stream's own client threads, which
    // get the audio thread's real-time priority.
    pa_threaded_mainloop_set_name(w.loop, "vt-pulse-watch");
    w.context = pa_context_new(pa_threaded_mainloop_get_api(w.loop), kPulseClientName);
    if (!w.context) {
        stopPulseWatch();
        return false;
    }
    pa_context_set_state_callback(w.context, onWatchState, nullptr);
    // The loop's thread is not running yet: nothing else touches the context.
    if (pa_context_connect(w.context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(w.loop) < 0) {
        stopPulseWatch();
        return false;
    }
    bool ready = false;
    {
        std::unique_lock lock(w.m);
        w.changed.wait_for(lock, std::chrono::nanoseconds(kPulseAnswerNs),
                           [&] { return w.ready.load() || w.ended.load(); });
        ready = w.ready.load() && !w.ended.load();
    }
    if (!ready) stopPulseWatch();
    return ready;
}

bool pulseServerGone() { return watch().gone.load(std::memory_order_acquire); }

ServerRequests pulseServerRequests() {
    const Watch& w = watch();
    return {w.waiting.load(std::memory_order_acquire), w.answered.load(std::memory_order_acquire)};
}

void stopPulseWatch() {
    Watch& w = watch();
    if (!w.loop) return;
    if (w.context) {
        // Our own disconnect is no server gone. Closing the socket asks
        // nothing of the server, dead or frozen.
        pa_threaded_mainloop_lock(w.loop);
        if (w.next_ping) pa_threaded_mainloop_get_api(w.loop)->time_free(w.next_ping);
        w.next_ping = nullptr;
        pa_context_set_state_callback(w.context, nullptr, nullptr);
        pa_context_disconnect(w.context);
        pa_context_unref(w.context);
        pa_threaded_mainloop_unlock(w.loop);
        w.context = nullptr;
    }
    // Stopping a loop that was never started only returns.
    pa_threaded_mainloop_stop(w.loop);
    pa_threaded_mainloop_free(w.loop);
    w.loop = nullptr;
    w.waiting.store(false);
    w.answered.store(0);
}

}  // namespace vt
