#include <gtest/gtest.h>

#include "nodes/common/random.h"

namespace vt {
namespace {

TEST(Random, StepIsXorshiftWithShifts13_17_5) {
    EXPECT_EQ(xorshift32Step(1u), 270369u);
    EXPECT_EQ(xorshift32Step(0x12345678u), 0x87985aa5u);
}

TEST(Random, SharedSourceDrawsOneSequence) {
    // Whichever name a node draws through, the draws are consecutive values
    // of the one generator.
    const uint32_t a = GlobalRandom::next();
    const uint32_t b = xorshift32();
    const uint32_t c = GlobalRandom::next();
    EXPECT_EQ(b, xorshift32Step(a));
    EXPECT_EQ(c, xorshift32Step(b));
    EXPECT_NE(a, 0u);
}

TEST(Random, SeedMixesBothHalvesOfTheClock) {
    EXPECT_EQ(GlobalRandom::seedFrom(0x0000000100000002ull), 0x12345678u ^ 1u ^ 2u);
    // A clock reading that would give the stuck state 0 does not.
    EXPECT_NE(GlobalRandom::seedFrom(0x1234567800000000ull), 0u);
}

TEST(Random, FractionUsesTheLow16Bits) {
    EXPECT_EQ(randomFraction(0xFFFF0000u), 0.0f);
    EXPECT_EQ(randomFraction(0x00008000u), 0.5f);
    EXPECT_EQ(randomFraction(0xFFFFFFFFu), 65535.0f / 65536.0f);
}

TEST(Random, UniformCoversItsRangeInclusive) {
    struct Case {
        int32_t lo, hi, want_lo, want_hi;
    };
    // A reversed range draws from hi + 1 .. lo; an empty one always gives lo.
    for (Case c : {Case{0, 3, 0, 3}, Case{10, 5, 7, 10}, Case{5, 4, 5, 5}, Case{3, 3, 3, 3}}) {
        int32_t seen_lo = INT32_MAX, seen_hi = INT32_MIN;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = GlobalRandom::uniform(c.lo, c.hi);
            seen_lo = std::min(seen_lo, v);
            seen_hi = std::max(seen_hi, v);
        }
        EXPECT_EQ(seen_lo, c.want_lo) << c.lo << ".." << c.hi;
        EXPECT_EQ(seen_hi, c.want_hi) << c.lo << ".." << c.hi;
    }
}

TEST(Random, BipolarStaysBelowOne) {
    for (int i = 0; i < 5000; ++i) {
        const float v = GlobalRandom::bipolar();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(Random, SeededSourceDrawsTheReferenceSequence) {
    GlobalRandom::seed(1);
    for (uint32_t want : {0x00042021u, 0x04080601u, 0x9dcca8c5u, 0x1255994fu, 0x8ef917d1u})
        EXPECT_EQ(GlobalRandom::next(), want);
    // A zero seed would be stuck at 0 for good.
    GlobalRandom::seed(0);
    EXPECT_NE(GlobalRandom::next(), 0u);
}

}  // namespace
}  // namespace vt
