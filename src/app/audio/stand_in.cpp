#include "app/audio/stand_in.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>

#include "engine/block.h"

namespace vt {

namespace {

struct StandIn {
    std::thread thread;
    std::atomic<bool> quit{false};
    AudioCallbackContext* context = nullptr;
    std::vector<float> out;  // what the graph would have played
};
StandIn g_stand_in;

constexpr int64_t kNsPerSecond = 1'000'000'000;

timespec toTimespec(int64_t ns) { return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)}; }

// The stand-in's thread: one host buffer per period, each when its time
// comes, as the device would ask for them. After a pause longer than a few
// buffers (the machine stalled) it goes on from now rather than catching up
// in a burst.
void run(AudioCallbackContext* ctx, float* out, size_t out_count, uint32_t frames, uint32_t sample_rate) {
    const int64_t period = int64_t{frames} * kNsPerSecond / std::max<uint32_t>(1, sample_rate);
    int64_t next = monotonicNs();
    while (!g_stand_in.quit.load(std::memory_order_acquire)) {
        RenderFn render = ctx->render.load(std::memory_order_acquire);
        if (render && takeRender(*ctx)) {
            render(out, out_count, nullptr, 0, frames);
            leaveRender(*ctx);
        }
        next += period;
        const int64_t now = monotonicNs();
        if (now - next > 4 * period) next = now;
        const timespec until = toTimespec(next);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
}

}  // namespace

bool startStandIn(AudioCallbackContext& ctx, uint32_t frames, uint32_t sample_rate, uint32_t output_channels) {
    if (g_stand_in.thread.joinable()) return true;
    frames = std::max<uint32_t>(1, frames);
    const size_t out_count = size_t{std::max<uint32_t>(1, output_channels)} * frames;
    try {
        g_stand_in.out.assign(out_count, 0.0f);
        g_stand_in.quit.store(false);
        g_stand_in.context = &ctx;
        // Set first: from here the callback stays out of the graph.
        ctx.stand_in.store(true, std::memory_order_release);
        g_stand_in.thread = std::thread(run, &ctx, g_stand_in.out.data(), out_count, frames, sample_rate);
    } catch (const std::exception&) {
        ctx.stand_in.store(false, std::memory_order_release);
        g_stand_in.context = nullptr;
        return false;
    }
    return true;
}

void stopStandIn() {
    if (!g_stand_in.thread.joinable()) return;
    g_stand_in.quit.store(true, std::memory_order_release);
    g_stand_in.thread.join();
    g_stand_in.context->stand_in.store(false, std::memory_order_release);
    g_stand_in.context = nullptr;
}

bool standInRunning() { return g_stand_in.thread.joinable(); }

}  // namespace vt
