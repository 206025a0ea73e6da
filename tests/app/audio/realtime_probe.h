#pragma once
// Whether this process may create a thread with real-time scheduling at a
// priority: what its rtprio limit and capabilities grant, found by trying.
#include <pthread.h>
#include <sched.h>

namespace vt::test {

inline bool mayCreateRealtimeThread(int priority) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    sched_param p{};
    p.sched_priority = priority;
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedparam(&attr, &p);
    pthread_t t;
    const bool may = pthread_create(&t, &attr, [](void*) -> void* { return nullptr; }, nullptr) == 0;
    if (may) pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return may;
}

}  // namespace vt::test
