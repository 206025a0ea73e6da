#include "app/audio/pulse_stream.h"

#include <pthread.h>
#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/pulse_server.h"

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

// The stream status bits the stream callback takes, as the audio library
// gives them.
constexpr unsigned kInputOverflow = 0x1;
constexpr unsigned kOutputUnderflow = 0x2;

// How many buffers of recorded input are kept for the callbacks to take
// before the oldest is dropped.
constexpr size_t kInputBuffers = 8;
// The most fragments of recorded input taken in one go: the server's
// record buffer holds no more.
constexpr int kMaxFragments = 64;

// A device as the table lists it. A sink and a source of one description
// are one entry, and of two sinks (or sources) of one description only one
// is listed, as the audio library lists them: the settings save devices by
// this name. That one is the server's default where it is one of them.
struct Listed {
    std::string name;
    std::string sink;  // the server's names; empty: none on that side
    std::string source;
    uint32_t output_channels = 0;
    uint32_t input_channels = 0;
};

struct Listing {
    std::vector<Listed> devices;
    uint32_t default_output = 0;
    uint32_t default_input = 0;
};

Listing listingOf(const PulseDevices& d) {
    Listing l;
    auto add = [&](const PulseDevice& device, bool sink) {
        auto it = std::find_if(l.devices.begin(), l.devices.end(),
                               [&](const Listed& e) { return e.name == device.description; });
        if (it == l.devices.end()) it = l.devices.insert(l.devices.end(), Listed{device.description});
        std::string& name = sink ? it->sink : it->source;
        if (!name.empty() && device.name != (sink ? d.default_sink : d.default_source)) return;
        name = device.name;
        (sink ? it->output_channels : it->input_channels) = device.channels;
    };
    for (const PulseDevice& s : d.sinks) add(s, true);
    for (const PulseDevice& s : d.sources) add(s, false);
    // The server's default where it names one that is listed, else the
    // first device of the side.
    auto pick = [&](const std::string& named, std::string Listed::*side) {
        std::optional<uint32_t> first;
        for (uint32_t i = 0; i < l.devices.size(); ++i) {
            const std::string& n = l.devices[i].*side;
            if (n.empty()) continue;
            if (n == named) return i;
            if (!first) first = i;
        }
        return first.value_or(0);
    };
    l.default_output = pick(d.default_sink, &Listed::sink);
    l.default_input = pick(d.default_source, &Listed::source);
    return l;
}

// A handle: the devices as last listed and, while a stream is open, its own
// connection to the server. The mainloop's lock guards what its thread
// touches (the streams, the callback's buffers and counts); the states are
// also kept in atomics, for reads without the lock and for the GUI
// thread's bounded waits, which `changed` wakes.
struct PulseStream {
    Listing listing;
    std::string error;  // the last failure

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* play = nullptr;
    pa_stream* record = nullptr;

    StreamCallbackFn callback = nullptr;
    void* user = nullptr;
    uint32_t frames = 0;
    uint32_t rate = 0;
    int priority = 0;
    unsigned status = 0;  // under- and overflows since the last callback
    uint64_t frames_played = 0;
    std::vector<float> out;   // one buffer
    std::vector<float> in;    // one buffer
    std::vector<float> ring;  // recorded input not yet handed on
    size_t ring_start = 0;    // samples
    size_t ring_size = 0;

    std::atomic<bool> started{false};
    std::atomic<bool> lost{false};  // the connection failed after it was made
    std::atomic<int> context_state{PA_CONTEXT_UNCONNECTED};
    std::atomic<int> play_state{PA_STREAM_UNCONNECTED};
    std::atomic<int> record_state{PA_STREAM_UNCONNECTED};
    std::mutex m;
    std::condition_variable changed;
};

PulseStream& stream(void* h) { return *static_cast<PulseStream*>(h); }

thread_local std::string g_create_error;

// ---- The loop's thread -----------------------------------------------------

void notify(PulseStream& p) {
    std::lock_guard lock(p.m);
    p.changed.notify_all();
}

void onContextState(pa_context* c, void* user) {
    PulseStream& p = stream(user);
    const pa_context_state_t s = pa_context_get_state(c);
    if (!PA_CONTEXT_IS_GOOD(s) && p.context_state.load() == PA_CONTEXT_READY) p.lost.store(true);
    p.context_state.store(s);
    notify(p);
}

template <std::atomic<int> PulseStream::*state>
void onStreamState(pa_stream* s, void* user) {
    PulseStream& p = stream(user);
    (p.*state).store(pa_stream_get_state(s));
    notify(p);
}

void onUnderflow(pa_stream*, void* user) { stream(user).status |= kOutputUnderflow; }

// Keeps `n` recorded samples (null: a hole in the recording, silence),
// dropping the oldest ones that do not fit.
void keepInput(PulseStream& p, const float* data, size_t n) {
    const size_t cap = p.ring.size();
    if (cap == 0) return;
    if (n > cap) {
        if (data) data += n - cap;
        n = cap;
    }
    if (n > cap - p.ring_size) {
        const size_t dropped = n - (cap - p.ring_size);
        p.ring_start = (p.ring_start + dropped) % cap;
        p.ring_size -= dropped;
        p.status |= kInputOverflow;
    }
    size_t at = (p.ring_start + p.ring_size) % cap;
    p.ring_size += n;
    while (n > 0) {
        const size_t part = std::min(n, cap - at);
        if (data) {
            std::copy_n(data, part, p.ring.data() + at);
            data += part;
        } else {
            std::fill_n(p.ring.data() + at, part, 0.0f);
        }
        n -= part;
        at = 0;
    }
}

// One buffer of input for the callback; what has not come yet is silence.
void takeInput(PulseStream& p) {
    const size_t cap = p.ring.size();
    size_t n = std::min(p.in.size(), p.ring_size);
    float* dst = p.in.data();
    std::fill(dst + n, dst + p.in.size(), 0.0f);
    p.ring_size -= n;
    while (n > 0) {
        const size_t part = std::min(n, cap - p.ring_start);
        std::copy_n(p.ring.data() + p.ring_start, part, dst);
        dst += part;
        n -= part;
        p.ring_start = (p.ring_start + part) % cap;
    }
}

void onReadable(pa_stream* s, size_t, void* user) {
    PulseStream& p = stream(user);
    for (int i = 0; i < kMaxFragments && pa_stream_readable_size(s) > 0; ++i) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        keepInput(p, static_cast<const float*>(data), bytes / sizeof(float));
        pa_stream_drop(s);
    }
}

// As many whole buffers as the server has room for (at most what it holds
// ahead), each made by the stream callback. Nothing is allocated here: the
// client library copies the buffer.
void fill(PulseStream& p) {
    if (!p.started.load(std::memory_order_relaxed) || !p.play) return;
    const size_t bytes = p.out.size() * sizeof(float);
    size_t writable = pa_stream_writable_size(p.play);
    while (writable != size_t(-1) && writable >= bytes) {
        if (p.record) takeInput(p);
        const unsigned status = std::exchange(p.status, 0u);
        // The stream goes on whatever the callback answers; the stop is the
        // GUI thread's.
        p.callback(p.out.data(), p.record ? p.in.data() : nullptr, p.frames, double(p.frames_played) / p.rate,
                   status, p.user);
        p.frames_played += p.frames;
        if (pa_stream_write(p.play, p.out.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        writable -= bytes;
    }
}

void onWritable(pa_stream*, size_t, void* user) { fill(stream(user)); }

// The first thing the loop's thread does when the stream's thread is asked
// to be real-time. Refused (no right to it), the thread stays at normal
// priority, which the first callback finds and reports.
void raisePriority(pa_mainloop_api*, void* user) {
    sched_param s{};
    s.sched_priority = stream(user).priority;
    pthread_setschedparam(pthread_self(), SCHED_RR, &s);
}

// ---- The GUI thread ------------------------------------------------------------

void unrefOperation(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

template <class Settled>
bool awaitLoop(PulseStream& p, Clock::time_point deadline, Settled settled) {
    std::unique_lock lock(p.m);
    return p.changed.wait_until(lock, deadline, settled);
}

// Ends the stream's connection, if any. The socket is closed without a
// word to the server and the loop's thread is stopped between two of its
// steps, so this never waits on the server, dead or frozen.
void endConnection(PulseStream& p) {
    if (!p.loop) return;
    pa_threaded_mainloop_lock(p.loop);
    p.started.store(false);
    for (pa_stream** s : {&p.play, &p.record}) {
        if (!*s) continue;
        pa_stream_set_state_callback(*s, nullptr, nullptr);
        pa_stream_set_write_callback(*s, nullptr, nullptr);
        pa_stream_set_read_callback(*s, nullptr, nullptr);
        pa_stream_set_underflow_callback(*s, nullptr, nullptr);
        pa_stream_disconnect(*s);
        pa_stream_unref(*s);
        *s = nullptr;
    }
    if (p.context) {
        pa_context_set_state_callback(p.context, nullptr, nullptr);
        pa_context_disconnect(p.context);
        pa_context_unref(p.context);
        p.context = nullptr;
    }
    pa_threaded_mainloop_unlock(p.loop);
    pa_threaded_mainloop_stop(p.loop);
    pa_threaded_mainloop_free(p.loop);
    p.loop = nullptr;
}

bool said(PulseStream& p, std::string why) {
    p.error = std::move(why);
    return false;
}

bool failed(PulseStream& p, std::string why) {
    endConnection(p);
    return said(p, std::move(why));
}

// The listed device a side asks for, if it has channels on that side.
const Listed* deviceFor(const PulseStream& p, const StreamSide& side, bool output) {
    if (side.device >= p.listing.devices.size()) return nullptr;
    const Listed& d = p.listing.devices[side.device];
    return (output ? d.output_channels : d.input_channels) > 0 ? &d : nullptr;
}

// At most the channels the device has, as the audio library took them: the
// server would mix more into fewer, out of the program's sight.
bool tooManyChannels(const Listed& d, const StreamSide& side, bool output) {
    return side.channels > (output ? d.output_channels : d.input_channels);
}

pa_stream* newStream(PulseStream& p, const char* name, const pa_sample_spec& spec) {
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    return pa_stream_new(p.context, name, &spec, &map);
}

// Loop locked. The playback stream holds at most `buffers` buffers ahead
// (the server's own choice for 0) and starts playing from the first one;
// the record stream hands its input on a buffer at a time. Both start
// corked, so nothing is called back before the start.
bool connectStreams(PulseStream& p, const Listed& sink, const Listed* source, const pa_sample_spec& out_spec,
                    const pa_sample_spec& in_spec, uint32_t buffers) {
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    p.play = newStream(p, "Playback", out_spec);
    if (!p.play) return false;
    pa_stream_set_state_callback(p.play, onStreamState<&PulseStream::play_state>, &p);
    pa_stream_set_write_callback(p.play, onWritable, &p);
    pa_stream_set_underflow_callback(p.play, onUnderflow, &p);
    const uint32_t bytes = p.frames * static_cast<uint32_t>(pa_frame_size(&out_spec));
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    attr.tlength = buffers > 0 ? buffers * bytes : UINT32_MAX;
    attr.prebuf = bytes;
    attr.minreq = bytes;
    attr.fragsize = UINT32_MAX;
    if (pa_stream_connect_playback(p.play, sink.sink.c_str(), &attr, flags, nullptr, nullptr) < 0) return false;
    if (!source) return true;
    p.record = newStream(p, "Record", in_spec);
    if (!p.record) return false;
    pa_stream_set_state_callback(p.record, onStreamState<&PulseStream::record_state>, &p);
    pa_stream_set_read_callback(p.record, onReadable, &p);
    pa_buffer_attr in_attr{};
    in_attr.maxlength = UINT32_MAX;
    in_attr.tlength = in_attr.prebuf = in_attr.minreq = UINT32_MAX;
    in_attr.fragsize = p.frames * static_cast<uint32_t>(pa_frame_size(&in_spec));
    return pa_stream_connect_record(p.record, source->source.c_str(), &in_attr, flags) >= 0;
}

bool streamsSettled(const PulseStream& p) {
    const auto good = [](int s) { return PA_STREAM_IS_GOOD(static_cast<pa_stream_state_t>(s)); };
    const int play = p.play_state.load(), record = p.record_state.load();
    const bool ready = play == PA_STREAM_READY && (!p.record || record == PA_STREAM_READY);
    const bool bad = !good(play) || (p.record && !good(record)) ||
                     !PA_CONTEXT_IS_GOOD(static_cast<pa_context_state_t>(p.context_state.load()));
    return ready || bad;
}

bool streamsReady(const PulseStream& p) {
    return p.context_state.load() == PA_CONTEXT_READY && p.play_state.load() == PA_STREAM_READY &&
           (!p.record || p.record_state.load() == PA_STREAM_READY);
}

// ---- The table -------------------------------------------------------------------

void* create(int) {
    g_create_error.clear();
    std::expected<PulseDevices, std::string> devices = pulseDevices();
    if (!devices) {
        g_create_error = std::move(devices.error());
        return nullptr;
    }
    auto* p = new (std::nothrow) PulseStream;
    if (!p) {
        g_create_error = "no memory for the sound server's client";
        return nullptr;
    }
    p->listing = listingOf(*devices);
    return p;
}

uint32_t deviceCount(void* h) {
    PulseStream& p = stream(h);
    std::expected<PulseDevices, std::string> devices = pulseDevices();
    if (!devices) {
        p.error = std::move(devices.error());
        p.listing = {};
        return 0;
    }
    p.listing = listingOf(*devices);
    return static_cast<uint32_t>(p.listing.devices.size());
}

bool deviceInfo(void* h, uint32_t index, AudioDeviceInfo* out) {
    const PulseStream& p = stream(h);
    if (index >= p.listing.devices.size()) return false;
    const Listed& d = p.listing.devices[index];
    out->name = d.name;
    out->output_channels = d.output_channels;
    out->input_channels = d.input_channels;
    return true;
}

bool open(void* h, const StreamSide* out, const StreamSide* in, uint32_t rate, uint32_t* frames, uint32_t buffers,
          StreamCallbackFn cb, void* user, int realtime_priority) {
    PulseStream& p = stream(h);
    if (p.loop) return said(p, "a stream is already open");
    const Listed* sink = deviceFor(p, *out, true);
    const Listed* source = in ? deviceFor(p, *in, false) : nullptr;
    if (!sink) return said(p, "no output device of that number");
    if (in && !source) return said(p, "no input device of that number");
    if (tooManyChannels(*sink, *out, true)) return said(p, "PulseAudio: unsupported number of output channels");
    if (in && tooManyChannels(*source, *in, false))
        return said(p, "PulseAudio: unsupported number of input channels");
    if (out->first_channel != 0 || (in && in->first_channel != 0))
        return said(p, "the sound server's streams start at the first channel");
    const pa_sample_spec out_spec{PA_SAMPLE_FLOAT32NE, rate, static_cast<uint8_t>(out->channels)};
    const pa_sample_spec in_spec{PA_SAMPLE_FLOAT32NE, rate, static_cast<uint8_t>(in ? in->channels : 1)};
    if (!cb || *frames == 0 || out->channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&out_spec) ||
        (in && (in->channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&in_spec))))
        return said(p, "the stream's parameters are not valid");
    try {
        p.out.assign(size_t{*frames} * out->channels, 0.0f);
        p.in.assign(in ? size_t{*frames} * in->channels : 0, 0.0f);
        p.ring.assign(p.in.size() * kInputBuffers, 0.0f);
    } catch (const std::bad_alloc&) {
        return said(p, "no memory for the stream");
    }
    p.callback = cb;
    p.user = user;
    p.frames = *frames;
    p.rate = rate;
    p.priority = realtime_priority;
    p.status = 0;
    p.frames_played = 0;
    p.ring_start = p.ring_size = 0;
    p.lost.store(false);
    p.context_state.store(PA_CONTEXT_UNCONNECTED);
    p.play_state.store(PA_STREAM_UNCONNECTED);
    p.record_state.store(PA_STREAM_UNCONNECTED);

    // The whole open, connection and streams, within one limit.
    const auto deadline = Clock::now() + std::chrono::nanoseconds(kPulseAnswerNs);
    const std::string no_answer = kPulseNoAnswer;
    p.loop = pa_threaded_mainloop_new();
    p.context = p.loop ? pa_context_new(pa_threaded_mainloop_get_api(p.loop), kPulseClientName) : nullptr;
    if (!p.context) return failed(p, "no memory for the sound server's client");
    pa_context_set_state_callback(p.context, onContextState, &p);
    if (realtime_priority > 0) pa_mainloop_api_once(pa_threaded_mainloop_get_api(p.loop), raisePriority, &p);
    // The loop's thread is not running yet: nothing else touches the context.
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        pa_threaded_mainloop_start(p.loop) < 0)
        return failed(p, "no sound server");
    const bool answered = awaitLoop(p, deadline, [&] {
        const int s = p.context_state.load();
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(static_cast<pa_context_state_t>(s));
    });
    if (!answered) return failed(p, no_answer);
    if (p.context_state.load() != PA_CONTEXT_READY) return failed(p, "no sound server");

    pa_threaded_mainloop_lock(p.loop);
    const bool connecting = connectStreams(p, *sink, source, out_spec, in_spec, buffers);
    const int error = pa_context_errno(p.context);
    pa_threaded_mainloop_unlock(p.loop);
    if (!connecting) return failed(p, std::string("the sound server refused the stream (") + pa_strerror(error) + ")");
    if (!awaitLoop(p, deadline, [&] { return streamsSettled(p); })) return failed(p, no_answer);
    if (!streamsReady(p)) {
        // The device went meanwhile, or the server refused the format.
        pa_threaded_mainloop_lock(p.loop);
        const int refused = pa_context_errno(p.context);
        pa_threaded_mainloop_unlock(p.loop);
        return failed(p, std::string("the sound server refused the stream (") + pa_strerror(refused) + ")");
    }
    return true;
}

// A stream the server has dropped since the open (its sink went) starts
// as one whose device goes just after the start: it is not running, which
// the caller sees and says, and the program goes on without sound.
bool start(void* h) {
    PulseStream& p = stream(h);
    if (!p.loop) return said(p, "no stream is open");
    pa_threaded_mainloop_lock(p.loop);
    p.started.store(true);
    for (pa_stream* s : {p.record, p.play})
        if (s) unrefOperation(pa_stream_cork(s, 0, nullptr, nullptr));
    // The server asked for the first buffers when the stream was made,
    // before it started: the loop's thread makes them now.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(p.loop), [](pa_mainloop_api*, void* u) { fill(stream(u)); }, &p);
    pa_threaded_mainloop_unlock(p.loop);
    return true;
}

// No callback comes once this returns: the callbacks run with the loop
// locked.
void stop(void* h) {
    PulseStream& p = stream(h);
    if (!p.loop) return;
    pa_threaded_mainloop_lock(p.loop);
    p.started.store(false);
    for (pa_stream* s : {p.play, p.record})
        if (s) unrefOperation(pa_stream_cork(s, 1, nullptr, nullptr));
    pa_threaded_mainloop_unlock(p.loop);
}

void destroy(void* h) {
    endConnection(stream(h));
    delete &stream(h);
}

const AudioLibrary kPulse{
    .create = create,
    .default_output = [](void* h) { return stream(h).listing.default_output; },
    .default_input = [](void* h) { return stream(h).listing.default_input; },
    .open = open,
    // Asked to adjust its latency, the server holds the buffers asked for
    // in all, which is the figure the caller assumes.
    .latency = nullptr,
    .start = start,
    .is_open = [](void* h) { return stream(h).loop != nullptr; },
    .is_running = [](void* h) { return stream(h).started.load() && !stream(h).lost.load() && streamsReady(stream(h)); },
    .stop = stop,
    .close = [](void* h) { endConnection(stream(h)); },
    .destroy = destroy,
    .server_gone = [](void* h) { return stream(h).lost.load(); },
    .compiled = nullptr,
    .device_count = deviceCount,
    .device_info = deviceInfo,
    .error = [](void* h) { return h ? stream(h).error.c_str() : g_create_error.c_str(); },
};

}  // namespace

const AudioLibrary& pulseStreamLibrary() { return kPulse; }

}  // namespace vt
