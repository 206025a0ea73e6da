#pragma once
// What the audio tests do to a PulseAudio server of their own: send the
// process's client library to it, and take its only sink away and bring it
// back again and again while the code under test lists and opens.
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vt::test {

// The process's client library sent to another server for a test's span.
struct PulseServerOverride {
    std::optional<std::string> saved;
    explicit PulseServerOverride(const char* address) {
        if (const char* v = std::getenv("PULSE_SERVER")) saved = v;
        setenv("PULSE_SERVER", address, 1);
    }
    ~PulseServerOverride() { saved ? setenv("PULSE_SERVER", saved->c_str(), 1) : unsetenv("PULSE_SERVER"); }
    PulseServerOverride(const PulseServerOverride&) = delete;
    PulseServerOverride& operator=(const PulseServerOverride&) = delete;
};

// Connections to a server's socket (`address`: a path, or "unix:" and a
// path) that the server has not taken, made until its queue of them is full
// and it refuses the next, as connections given up on fill the queue of a
// server that takes none (frozen). They stay queued after this goes.
struct FullQueue {
    std::vector<int> waiting;
    bool full = false;
    explicit FullQueue(std::string_view address) {
        if (address.starts_with("unix:")) address.remove_prefix(5);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        address.copy(at.sun_path, sizeof(at.sun_path) - 1);
        while (!full && waiting.size() < 1000) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0) {
                waiting.push_back(fd);
                continue;
            }
            full = errno == EAGAIN;
            close(fd);
            if (!full) break;
        }
    }
    ~FullQueue() {
        for (int fd : waiting) close(fd);
    }
    FullQueue(const FullQueue&) = delete;
    FullQueue& operator=(const FullQueue&) = delete;
};

// Loads a null sink named "toggled" on `address`, holds it 0-2 ms, unloads
// it, waits 0-2 ms, and again, through one connection of its own, until it
// is destroyed (which leaves the sink loaded). Every wait is bounded, so a
// server that stops answering ends the toggling, never the test.
class SinkToggler {
public:
    explicit SinkToggler(std::string address) : address_(std::move(address)), thread_([this] { run(); }) {}
    ~SinkToggler() {
        stop_.store(true);
        thread_.join();
    }
    SinkToggler(const SinkToggler&) = delete;
    SinkToggler& operator=(const SinkToggler&) = delete;

    int toggles() const { return toggles_.load(); }
    bool connected() const { return connected_.load(); }

private:
    struct Answer {
        bool done = false;
        uint32_t index = PA_INVALID_INDEX;
    };

    // Runs the loop until `done` or the context failed, at most 2 s.
    template <class Done>
    static bool step(pa_mainloop* m, pa_context* c, Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) || std::chrono::steady_clock::now() > until) return false;
            if (pa_mainloop_prepare(m, 100'000) < 0 || pa_mainloop_poll(m) < 0 || pa_mainloop_dispatch(m) < 0)
                return false;
        }
        return true;
    }

    void run() {
        pa_mainloop* m = pa_mainloop_new();
        pa_context* c = pa_context_new(pa_mainloop_get_api(m), "sink-toggler");
        std::mt19937 random(7);
        const auto hold = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000)); };
        bool up = pa_context_connect(c, address_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                  step(m, c, [&] { return pa_context_get_state(c) == PA_CONTEXT_READY; });
        connected_.store(up);
        while (up) {
            Answer loaded;
            pa_operation* op = pa_context_load_module(
                c, "module-null-sink", "sink_name=toggled",
                [](pa_context*, uint32_t index, void* a) { *static_cast<Answer*>(a) = {true, index}; }, &loaded);
            up = op && step(m, c, [&] { return loaded.done; }) && loaded.index != PA_INVALID_INDEX;
            if (op) pa_operation_unref(op);
            if (!up || stop_.load()) break;
            hold();
            Answer unloaded;
            op = pa_context_unload_module(
                c, loaded.index, [](pa_context*, int, void* a) { static_cast<Answer*>(a)->done = true; }, &unloaded);
            up = op && step(m, c, [&] { return unloaded.done; });
            if (op) pa_operation_unref(op);
            toggles_.fetch_add(1);
            hold();
        }
        pa_context_disconnect(c);
        pa_context_unref(c);
        pa_mainloop_free(m);
    }

    std::string address_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> toggles_{0};
    std::thread thread_;
};

}  // namespace vt::test
