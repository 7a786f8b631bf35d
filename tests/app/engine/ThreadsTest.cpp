#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/Threads.h"

namespace {

TEST(Threads, QuotasGiveTheCoresTheyAllow) {
    struct Case {
        const char* text;
        std::optional<int> cores;
    };
    for (const Case& c : std::vector<Case>{
             {"max 100000\n", std::nullopt},
             {"100000 100000\n", 1},
             {"150000 100000\n", 2},
             {"50000 100000", 1},
             {"400000 100000", 4},
             {"", std::nullopt},
             {"100000", std::nullopt},
             {"x 100000", std::nullopt},
             {"100000 0", std::nullopt},
         })
        EXPECT_EQ(CoresOfCpuMax(c.text), c.cores) << '"' << c.text << '"';
    EXPECT_EQ(CoresOfCfsQuota("-1\n", "100000\n"), std::nullopt) << "v1's no quota";
    EXPECT_EQ(CoresOfCfsQuota("250000\n", "100000\n"), 3);
    EXPECT_EQ(CoresOfCfsQuota("", ""), std::nullopt);
}

// The CPU set of the calling thread, as taskset sets it for a process.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

bool Pin(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// On one core of the CPU set the plan adds no thread; on two it may, unless
// a quota allows fewer.
TEST(Threads, TheCpuSetDecidesTheCores) {
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    const int all = UsableCores();
    EXPECT_LE(all, static_cast<int>(cpus.size()));
    std::thread([&] {
        ASSERT_TRUE(Pin({cpus[0]}));
        EXPECT_EQ(UsableCores(), 1);
        EXPECT_FALSE(MachinePlan().MayAddThread(0));
        if (cpus.size() < 2) return;
        ASSERT_TRUE(Pin({cpus[0], cpus[1]}));
        EXPECT_EQ(UsableCores(), std::min(all, 2));
        EXPECT_EQ(MachinePlan().MayAddThread(0), all >= 2);
    }).join();
}

// A helper that shares its core with a thread that never yields waits for
// it about half the time: behind within a run of steps. Asked on another
// core, or where nothing else runs, the answer would not be forced; this is.
TEST(Threads, AHelperSharingItsCoreIsBehind) {
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    std::atomic<bool> done{false};
    std::thread spinner([&] {
        Pin({cpus[0]});
        while (!done.load(std::memory_order_relaxed)) {
        }
    });
    bool behind = false;
    std::thread helper([&] {
        Pin({cpus[0]});
        const std::unique_ptr<HelperWatch> watch = MachinePlan().WatchHelper();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!behind && std::chrono::steady_clock::now() < until) {
            // A step of work, a few microseconds long.
            const auto stepEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
            while (std::chrono::steady_clock::now() < stepEnd) {
            }
            behind = watch->Behind();
        }
    });
    helper.join();
    done = true;
    spinner.join();
    EXPECT_TRUE(behind);
}

// The helper's error comes out on the caller's thread after both have
// returned, and stops the caller's work; the caller's own error wins.
TEST(Threads, RunTwoCarriesTheHelpersErrorBack) {
    std::atomic<bool> stop{false};
    bool firstReturned = false;
    EXPECT_THROW(RunTwo(
                     [&] {
                         while (!stop.load()) std::this_thread::yield();
                         firstReturned = true;
                     },
                     [] { throw std::runtime_error("helper"); }, [&] { stop = true; }),
                 std::runtime_error);
    EXPECT_TRUE(firstReturned);

    stop = false;
    try {
        RunTwo([] { throw std::logic_error("caller"); },
               [&] {
                   while (!stop.load()) std::this_thread::yield();
               },
               [&] { stop = true; });
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "caller");
    }

    std::atomic<int> ran{0};
    RunTwo([&] { ran += 1; }, [&] { ran += 2; }, [] {});
    EXPECT_EQ(ran, 3);
}

// The bands wait after a refusal; after being behind twice as long each
// time they are behind again at once, and the first wait again once bands
// ran as long as the last wait.
TEST(Threads, TheBackOffDoublesWhileOtherWorkStays) {
    constexpr int kAlone = BackOff::kPassesAlone;
    BackOff backOff;
    EXPECT_TRUE(backOff.MayTry(0));
    backOff.Refused(10);
    EXPECT_FALSE(backOff.MayTry(10 + kAlone - 1));
    EXPECT_TRUE(backOff.MayTry(10 + kAlone));
    struct Step {
        int ran, wait;  // passes the bands ran, and the wait after
    };
    int tried = 100;
    for (const Step& step : std::vector<Step>{
             {2, 2 * kAlone}, {2, 4 * kAlone}, {4 * kAlone, kAlone}, {1, 2 * kAlone}}) {
        const int next = tried + step.ran;
        backOff.Behind(tried, next);
        EXPECT_FALSE(backOff.MayTry(next + step.wait - 1)) << tried;
        EXPECT_TRUE(backOff.MayTry(next + step.wait)) << tried;
        tried = next + step.wait;
    }
}

}  // namespace
