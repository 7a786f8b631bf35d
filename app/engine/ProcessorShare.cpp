#include "app/engine/ProcessorShare.h"

#include <time.h>

#include <cstdio>
#include <thread>

namespace {

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

ProcessorShare::ProcessorShare(double leastShare)
    : leastShare_(leastShare),
      wall_(Nanoseconds(CLOCK_MONOTONIC)),
      processor_(Nanoseconds(CLOCK_THREAD_CPUTIME_ID)) {}

bool ProcessorShare::Behind() {
    const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
    if (++steps_ < kSteps && wall - wall_ < kRunNanoseconds) return false;
    // The thread's clock is a system call: read once a run.
    const std::int64_t processor = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const bool behind = static_cast<double>(processor - processor_) <
                        leastShare_ * static_cast<double>(wall - wall_);
    steps_ = 0;
    wall_ = wall;
    processor_ = processor;
    return behind && MoreReadyThanCores(0);
}

// The fourth field of /proc/loadavg is "ready/all": the tasks running or
// waiting for a core at this moment, and all there are.
bool MoreReadyThanCores(int adding) {
    std::FILE* const loadavg = std::fopen("/proc/loadavg", "r");
    if (!loadavg) return false;
    unsigned long ready = 0;
    const bool read = std::fscanf(loadavg, "%*s %*s %*s %lu/", &ready) == 1;
    std::fclose(loadavg);
    const unsigned cores = std::thread::hardware_concurrency();
    return read && cores != 0 && ready + static_cast<unsigned long>(adding) > cores;
}
