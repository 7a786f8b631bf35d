#pragma once

#include <cstdint>

// How much of the machine a second thread of the thinning would get. On a
// machine whose other cores are busy, a thread that waits on another for
// every pass or every few rows waits a time slice whenever that one is put
// aside, and two threads lose to one several times over; these tell the
// engine when to work alone.

// Whether a thread had the processor for at least a share of the time, over
// each run of kSteps steps, or of the steps in a millisecond if fewer, from
// the moment it was made on that thread (a step slowed by other work may
// take a time slice, so the first counts too), while other work holds the
// cores. A thread also loses the processor for a moment where it waits on
// the system, as for a lock on the memory map, or as the first passes of a
// process do while their memory is mapped: that is not other work, and
// MoreReadyThanCores tells the two apart.
class ProcessorShare {
public:
    // The least share for a second thread to go on; 0: any.
    static constexpr double kLeastShare = 0.75;
    static constexpr int kSteps = 16;
    static constexpr std::int64_t kRunNanoseconds = 1'000'000;

    explicit ProcessorShare(double leastShare);

    // After a step: true if the run it ends had the processor for less than
    // the share and more tasks are ready than cores.
    bool Behind();

private:
    double leastShare_;
    int steps_ = 0;
    std::int64_t wall_;
    std::int64_t processor_;
};

// True when the tasks ready to run on the machine right now, the caller
// among them, and `adding` more would outnumber its cores: some thread
// would wait for a core. False where that cannot be told.
bool MoreReadyThanCores(int adding);
