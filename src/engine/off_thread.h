#pragma once
// A call made on a thread of its own, for a library call that can wait on
// something outside the process for good (a sound server that takes the
// connection and never answers). Its caller waits for it at most a while,
// or looks in on it each frame, and may give it up. The two share only the
// record below, which both hold, so a call that comes back after it was
// given up touches nothing its caller owns: what it made then goes to its
// `discard`, on its own thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vt {

template <class T>
struct OffThreadCall {
    std::mutex m;
    std::condition_variable answered;
    bool done = false;      // `result` holds the answer, the caller's from here on
    bool given_up = false;  // the answer, should it come, is discarded
    T result{};
};

template <class T>
using OffThreadCallPtr = std::shared_ptr<OffThreadCall<T>>;

// Calls started and not yet ended, given-up ones included: what a test waits
// for so that nothing of it runs on into the next.
inline std::atomic<int> offThreadCallsRunning{0};

// Starts `work()`, which gives a T, on a thread of its own. With no thread
// to be had it runs here, and the answer is in on return.
template <class T, class Work>
OffThreadCallPtr<T> callOffThread(Work work, std::function<void(T&)> discard = {}) {
    auto call = std::make_shared<OffThreadCall<T>>();
    offThreadCallsRunning.fetch_add(1);
    auto run = [call, work, discard] {
        struct Ended {
            ~Ended() { offThreadCallsRunning.fetch_sub(1); }
        } ended;
        T made = work();
        std::unique_lock lock(call->m);
        if (call->given_up) {
            lock.unlock();
            if (discard) discard(made);
            return;
        }
        call->result = std::move(made);
        call->done = true;
        call->answered.notify_all();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run();
    }
    return call;
}

// Waits at most `limit_ns` for the answer: true when it is in (`result` is
// then the caller's); false when it is not, and the call is given up.
template <class T>
bool awaitOrGiveUp(OffThreadCall<T>& call, int64_t limit_ns) {
    std::unique_lock lock(call.m);
    if (!call.answered.wait_for(lock, std::chrono::nanoseconds(limit_ns), [&] { return call.done; }))
        call.given_up = true;
    return call.done;
}

// Waits for the answer as long as `keep_waiting()` holds, asked every
// `every_ns` (a flag a signal handler sets wakes no condition variable):
// true when the answer is in; false when it is not, and the call is given up.
template <class T, class Keep>
bool awaitWhile(OffThreadCall<T>& call, int64_t every_ns, Keep keep_waiting) {
    std::unique_lock lock(call.m);
    while (!call.done && keep_waiting())
        call.answered.wait_for(lock, std::chrono::nanoseconds(every_ns), [&] { return call.done; });
    if (!call.done) call.given_up = true;
    return call.done;
}

// Whether the answer is in, without waiting and without giving the call up.
template <class T>
bool answeredYet(OffThreadCall<T>& call) {
    std::lock_guard lock(call.m);
    return call.done;
}

}  // namespace vt
