#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/engine/ProcessorShare.h"
#include "support/BusyCores.h"

namespace {

// A thread that sleeps through its steps, beside threads that keep every
// core busy, had the processor for almost none of the time; asked for no
// share, it is never behind.
TEST(ProcessorShare, AThreadThatWaitsIsBehind) {
    const BusyCores busy;
    if (!MoreReadyThanCores(0)) GTEST_SKIP() << "the tasks ready to run cannot be counted here";
    ProcessorShare wanting(ProcessorShare::kLeastShare);
    ProcessorShare content(0);
    bool behind = false;
    bool contentBehind = false;
    for (int step = 0; step < ProcessorShare::kSteps; ++step) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        behind = wanting.Behind() || behind;
        contentBehind = content.Behind() || contentBehind;
    }
    EXPECT_TRUE(behind) << "judged by the end of its run of steps";
    EXPECT_FALSE(contentBehind);
}

}  // namespace
