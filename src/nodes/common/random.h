#pragma once
#include <bit>
#include <cstdint>

namespace vt {

// One step of the 32-bit xorshift generator (shifts 13, 17, 5). Node types
// that keep a generator of their own step it with this too.
constexpr uint32_t xorshift32Step(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One step of xoshiro256++ over a four-word state, answering the draw. Node
// types that keep a 64-bit generator of their own step it with this.
constexpr uint64_t xoshiro256ppStep(uint64_t (&s)[4]) {
    const uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return result;
}

// The low 16 bits of a draw as a fraction in [0, 1).
constexpr float randomFraction(uint32_t x) { return static_cast<float>(x & 0xFFFFu) / 65536.0f; }

// The process-wide random source that the random node types share. It is
// seeded from the wall clock on its first draw. Only the audio thread draws
// from it (and creates, which on the GUI thread run under the edit lock), so
// it needs no lock; draws of different nodes interleave in processing order.
namespace GlobalRandom {

// Advances the generator and answers the new state.
uint32_t next();

// next(), as a fraction in [0, 1) in steps of 2^-16.
inline float fraction() { return randomFraction(next()); }

// next(), as a value in [-1, 1) in steps of 2^-15.
inline float bipolar() { return fraction() * 2.0f - 1.0f; }

// next(), as a whole number from lo to hi: lo + trunc(fraction * (hi - lo + 1)).
int32_t uniform(int32_t lo, int32_t hi);

// The seed taken from nanoseconds since 1970-01-01. Never 0, the one state
// xorshift cannot leave.
uint32_t seedFrom(uint64_t unix_ns);

// Puts the generator in a known state instead of the clock seed, so tests can
// expect exact draws. A state of 0 is replaced as seedFrom does.
void seed(uint32_t state);

}  // namespace GlobalRandom

// The shared source under the name the control node types use.
inline uint32_t xorshift32() { return GlobalRandom::next(); }

}  // namespace vt
