#pragma once
// Decoding outside input off the calling thread, with a deadline. A decoding
// library can spin for minutes on a malformed file; the GUI thread, which
// loads samples and SoundFonts, waits at most the deadline and then goes on
// without the file. The stuck decoder runs on alone and frees what it made
// when (if ever) it ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vt {

// How long a sample or SoundFont may take to decode before the load is
// abandoned and reported as failed: far beyond what a sound file of any
// usual size takes, short enough that a stuck window is noticed as a pause.
inline constexpr std::chrono::seconds kDecodeDeadline{5};

// Runs `work` (returning T) on a thread of its own and waits for it at most
// `deadline`: its result, or none when the deadline passed. An abandoned
// work keeps its own captures; `discard(T&)` frees its result when it ends.
// `work` owns everything it reads (nothing of the caller's stack). When no
// thread can be started, the work runs on the calling thread.
template <class T, class Work, class Discard>
std::optional<T> runWithDeadline(std::chrono::nanoseconds deadline, Work work, Discard discard) {
    // The worker's share: it may outlive this call.
    struct Shared {
        Work work;
        Discard discard;
        std::mutex m;
        std::condition_variable done;
        std::optional<T> result;
        bool abandoned = false;
    };
    auto shared = std::make_shared<Shared>(std::move(work), std::move(discard));
    std::thread worker;
    try {
        worker = std::thread([shared] {
            T r = shared->work();
            std::unique_lock lock(shared->m);
            if (shared->abandoned) {
                lock.unlock();
                shared->discard(r);
                return;
            }
            shared->result.emplace(std::move(r));
            shared->done.notify_one();
        });
    } catch (const std::system_error&) {
        return shared->work();
    }
    std::unique_lock lock(shared->m);
    if (!shared->done.wait_for(lock, deadline, [&] { return shared->result.has_value(); })) {
        shared->abandoned = true;
        lock.unlock();
        worker.detach();
        return std::nullopt;
    }
    std::optional<T> result = std::move(shared->result);
    lock.unlock();
    worker.join();
    return result;
}

}  // namespace vt
