#pragma once
// The bench tools' clock: CLOCK_MONOTONIC in milliseconds, the clock `stamp` writes too.
#include <ctime>

inline double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void sleepMs(double ms)
{
    const timespec t{time_t(ms / 1000), long(ms * 1e6) % 1000000000L};
    nanosleep(&t, nullptr);
}
