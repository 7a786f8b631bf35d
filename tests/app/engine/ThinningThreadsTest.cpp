#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

#include "app/engine/DensePasses.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "support/Pictures.h"
#include "support/ScriptedThreads.h"

using testing_support::LoadPicture;
using testing_support::RowsOf;
using testing_support::TempDir;
using testing_support::TextPicture;

// The engine's answers to a busy machine, from scripted plans: the same
// pixels and passes as on one thread whatever the plan says, and a second
// thread only where it lets one start.

namespace {

TextPicture SquareWithAHole(int side) {
    std::vector<std::string> rows(static_cast<std::size_t>(side), std::string(side, '#'));
    rows[side / 2][side / 2] = '.';
    return TextPicture::FromRows(rows);
}

struct Thinned {
    int passes;
    std::vector<std::string> rows;
};

Thinned ThinWith(const TextPicture& picture, int threads, ThreadPlan& plan) {
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, picture);
    const int passes = Thin(store, picture.width, picture.height, threads, nullptr, plan);
    return {passes, RowsOf(store)};
}

// Big enough for the chain side by side, the bands of the late passes and
// the write-back on two threads.
const TextPicture& Square() {
    static const TextPicture square = SquareWithAHole(700);
    return square;
}
// The engine on one thread, which the literal thinning judges in
// ThinningTest.cpp (here it would take most of a minute under the thread
// sanitizer).
const Thinned& Judged() {
    static ScriptedThreads none;
    static const Thinned judged = ThinWith(Square(), 1, none);
    return judged;
}

// Discs of many sizes, overlapping: tens of passes that each decide much of
// the picture, for the passes on bit-planes.
TextPicture Discs(int width, int height) {
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(width, '.'));
    for (int k = 0; k < 12; ++k) {
        const int cx = (k * 97) % width, cy = (k * 61) % height, r = 8 + (k * 13) % 30;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
    return TextPicture::FromRows(rows);
}

// The passes on bit-planes: a second thread found behind leaves after its
// pass and the first runs every pass after it, whichever pass that is; the
// pixels and passes stay those of one thread.
TEST(ThinningThreads, ADensePassHelperFoundBehindLeavesTheRestToTheFirst) {
    const TextPicture discs = Discs(300, 260);
    for (const DenseChoice dense : {DenseChoice::Always, DenseChoice::ByShare}) {
        ChooseDensePasses(dense);
        ScriptedThreads none;
        const Thinned alone = ThinWith(discs, 1, none);
        ASSERT_GT(alone.passes, 12) << "enough passes for the helper to leave late";
        for (const int after : {1, 2, 5}) {
            SCOPED_TRACE("behind after " + std::to_string(after) + ", dense choice " +
                         std::to_string(static_cast<int>(dense)));
            ScriptedThreads plan({.behindAfter = after});
            const Thinned two = ThinWith(discs, 2, plan);
            // Every pass on bit-planes: only their helper is watched.
            if (dense == DenseChoice::Always) {
                EXPECT_EQ(plan.FoundBehind(), 1) << "it leaves the first time it is behind";
            } else {
                EXPECT_GE(plan.FoundBehind(), 1);
            }
            EXPECT_EQ(two.passes, alone.passes);
            EXPECT_EQ(two.rows, alone.rows);
        }
    }
    ChooseDensePasses(DenseChoice::ByShare);
}

// Busy from the start, as on a process given one core: two threads asked
// for, none started.
TEST(ThinningThreads, BusyFromTheStartStartsNoThread) {
    ScriptedThreads plan({.busyFrom = 0});
    const Thinned thinned = ThinWith(Square(), 2, plan);
    EXPECT_EQ(plan.Added(), 0);
    EXPECT_GT(plan.Refused(), 0);
    EXPECT_EQ(thinned.passes, Judged().passes);
    EXPECT_EQ(thinned.rows, Judged().rows);
}

// Idle throughout, the engine starts its second thread for the chain and
// again later; busy from pass 40, only before it.
TEST(ThinningThreads, BusyFromPass40StartsThreadsOnlyBefore) {
    ScriptedThreads idle;
    const Thinned alongside = ThinWith(Square(), 2, idle);
    EXPECT_GE(idle.Added(), 2) << "the chain, then the bands or the write-back";
    EXPECT_EQ(idle.Refused(), 0);
    EXPECT_EQ(alongside.passes, Judged().passes);
    EXPECT_EQ(alongside.rows, Judged().rows);

    ScriptedThreads busyLater({.busyFrom = 40});
    const Thinned thinned = ThinWith(Square(), 2, busyLater);
    EXPECT_EQ(busyLater.Added(), 1) << "the chain, at the start";
    EXPECT_GT(busyLater.Refused(), 0);
    EXPECT_EQ(thinned.passes, Judged().passes);
    EXPECT_EQ(thinned.rows, Judged().rows);
}

// A helper behind after its third turn leaves, whether in the chain or in
// the bands, and the engine ends alone with the same pixels.
TEST(ThinningThreads, AHelperBehindAfterThreeTurnsLeaves) {
    ScriptedThreads plan({.behindAfter = 3});
    const Thinned thinned = ThinWith(Square(), 2, plan);
    EXPECT_GE(plan.FoundBehind(), 1);
    EXPECT_EQ(thinned.passes, Judged().passes);
    EXPECT_EQ(thinned.rows, Judged().rows);
}

// On one core of the CPU set, as under `taskset -c 0`, the threads worth
// giving even a big picture are one; where two are allowed, a big picture
// gets two and a small one still one.
TEST(ThinningThreads, OneUsableCoreGetsOneThread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus[0], &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(ThinningThreads(2000, 2000), 1);
        if (cpus.size() < 2) return;
        CPU_SET(cpus[1], &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        if (UsableCores() < 2) return;  // a quota of one core
        EXPECT_EQ(ThinningThreads(2000, 2000), 2);
        EXPECT_EQ(ThinningThreads(300, 300), 1);
    }).join();
}

}  // namespace
