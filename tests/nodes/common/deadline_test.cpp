#include "nodes/common/deadline.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vt {
namespace {

using namespace std::chrono_literals;

TEST(RunWithDeadline, AWorkThatEndsInTimeGivesItsResult) {
    bool discarded = false;
    std::optional<int> r = runWithDeadline<int>(60s, [] { return 7; }, [&](int&) { discarded = true; });
    EXPECT_EQ(r, 7);
    EXPECT_FALSE(discarded);
}

// A work past its deadline is abandoned: the caller goes on without it, and
// the work, when it ends, frees its own result (a leak here shows in the
// sanitizer builds).
TEST(RunWithDeadline, AStuckWorkIsAbandonedAndFreesItsOwnResult) {
    struct Gate {
        std::mutex m;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> discarded{false};
    };
    auto gate = std::make_shared<Gate>();
    std::optional<int*> r = runWithDeadline<int*>(
        10ms,
        [gate] {
            std::unique_lock lock(gate->m);
            gate->opened.wait(lock, [&] { return gate->open; });
            return new int(5);
        },
        [gate](int*& late) {
            delete late;
            gate->discarded = true;
        });
    EXPECT_FALSE(r.has_value());
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->opened.notify_all();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!gate->discarded && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(gate->discarded);
}

}  // namespace
}  // namespace vt
