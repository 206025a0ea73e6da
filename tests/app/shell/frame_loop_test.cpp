#include <gtest/gtest.h>

#include "app/frame_loop.h"

namespace vt {
namespace {

TEST(FramePacing, SleepsTheRestOfASixtiethInWholeMilliseconds) {
    struct Case {
        double elapsed;
        int64_t sleep_ms;
    };
    const Case cases[] = {{0.0052, 11}, {0.020, 0}, {1.0 / 60.0, 0}, {0.0162, 0}, {0.0, 16}};
    for (const Case& c : cases) EXPECT_EQ(frameSleepMs(c.elapsed), c.sleep_ms) << c.elapsed;
}

}  // namespace
}  // namespace vt
