#include "nodes/common/random.h"

#include <ctime>

namespace vt::GlobalRandom {

namespace {

constexpr uint32_t kUnseeded = 0x12345678u;

uint32_t state = kUnseeded;
bool seeded = false;

uint64_t wallClockNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Whole 100-ns ticks, the resolution the seed has always been taken at.
    const uint64_t ticks = static_cast<uint64_t>(ts.tv_sec) * 10'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
    return ticks * 100u;
}

}  // namespace

uint32_t seedFrom(uint64_t unix_ns) {
    uint32_t s = static_cast<uint32_t>(unix_ns >> 32) ^ static_cast<uint32_t>(unix_ns) ^ kUnseeded;
    // A zero state would make every later draw zero.
    return s != 0 ? s : kUnseeded;
}

void seed(uint32_t s) {
    state = s != 0 ? s : kUnseeded;
    seeded = true;
}

uint32_t next() {
    if (!seeded) {
        state = seedFrom(wallClockNanoseconds());
        seeded = true;
    }
    state = xorshift32Step(state);
    return state;
}

int32_t uniform(int32_t lo, int32_t hi) {
    // The product is taken in single precision and truncated toward zero, so
    // hi below lo draws from hi + 1 .. lo.
    const float span = static_cast<float>(static_cast<int64_t>(hi) - lo + 1);
    return static_cast<int32_t>(lo + static_cast<int64_t>(fraction() * span));
}

}  // namespace vt::GlobalRandom
