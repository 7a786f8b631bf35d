// The memory a process may use under control groups, from fake hierarchies
// laid out as the kernel lays out v1 and v2; and the budget that files of a
// run share.

#include "platform/system/CgroupMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system/Error.h"
#include "platform/system/MemoryBudget.h"
#include "platform/system/MemoryLimit.h"
#include "tests/support/TestFiles.h"

namespace platform {
namespace {

using testing_support::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

void Put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

TEST(CgroupMemoryLimitBytes, TakesTheLowestLimitOnTheWayUpEitherVersion) {
    TempDir dir;
    const std::filesystem::path v1 = dir.Path() / "memory", v2 = dir.Path() / "unified";
    // v1: the job's group has none, its parent 14 GB, the root "no limit".
    Put(v1 / "memory.limit_in_bytes", "9223372036854771712");
    Put(v1 / "slurm/memory.limit_in_bytes", "14000000000");
    Put(v1 / "slurm/job7/memory.limit_in_bytes", "9223372036854771712");
    // v2: "max" at the top, 3 GiB in the middle, 5 GiB below it.
    Put(v2 / "user.slice/memory.max", std::to_string(3 * 1024 * kMiB));
    Put(v2 / "user.slice/app/memory.max", std::to_string(5 * 1024 * kMiB));
    Put(v2 / "memory.max", "max");
    struct Case {
        const char* groups;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"4:memory:/slurm/job7\n0::/\n", 14000000000ull},
        {"5:cpuacct,memory:/slurm/job7\n", 14000000000ull},
        {"4:memory:/\n", 0},                        // the root's "no limit"
        {"0::/user.slice/app\n", 3 * 1024 * kMiB},  // the middle binds
        {"0::/other\n", 0},                         // "max", and a group not seen
        {"4:memory:/slurm/job7\n0::/user.slice/app\n", 3 * 1024 * kMiB},  // lower of both
        {"4:cpu:/slurm/job7\n", 0},  // not the memory controller
        {"garbage\n\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        EXPECT_EQ(CgroupMemoryLimitBytes(c.groups, v1.string(), v2.string()), c.limit);
    }
}

TEST(UsableMemoryBytes, IsNeverMoreThanThePhysicalMemory) {
    const std::uint64_t usable = UsableMemoryBytes();
    EXPECT_GT(usable, 0u);
    EXPECT_LE(usable, PhysicalMemoryBytes());
    const std::uint64_t cgroup = CgroupMemoryLimitBytes();
    if (cgroup != 0) {
        EXPECT_LE(usable, cgroup);
    }
    EXPECT_EQ(DefaultMaxMemory(), std::min<std::uint64_t>(MaxPixelBytesFor(usable), usable / 2));
}

TEST(MemoryBudget, RefusesAShareLargerThanAllAndWaitsForOneLargerThanWhatIsLeft) {
    MemoryBudget budget(100);
    try {
        budget.Take(101);
        FAIL() << "a share past the whole budget was given";
    } catch (const Error& e) {
        EXPECT_EQ(e.reason(), Reason::TooLarge);
    }
    MemoryBudget::Share first = budget.Take(60);
    std::atomic<bool> taken{false};
    std::thread second([&] {
        const MemoryBudget::Share share = budget.Take(50);
        taken = true;
        EXPECT_LE(budget.Held(), budget.Total());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken) << "60 + 50 were held at once in a budget of 100";
    first.Release();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, SharesMovedAreGivenBackOnce) {
    MemoryBudget budget(10);
    {
        MemoryBudget::Share a = budget.Take(4);
        MemoryBudget::Share b = std::move(a);
        EXPECT_EQ(a.Bytes(), 0u);  // NOLINT(bugprone-use-after-move): what a move leaves
        EXPECT_EQ(b.Bytes(), 4u);
        MemoryBudget::Share c = budget.Take(6);
        c = std::move(b);  // c's 6 go back, b's 4 stay with c
        EXPECT_EQ(budget.Held(), 4u);
    }
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(ThreadMaxPixelBytes, HoldsForItsThreadAlone) {
    const std::size_t program = MaxPixelBytes();
    {
        const ThreadMaxPixelBytes here(12345);
        EXPECT_EQ(MaxPixelBytes(), 12345u);
        std::size_t there = 0;
        std::thread([&] { there = MaxPixelBytes(); }).join();
        EXPECT_EQ(there, program);
    }
    EXPECT_EQ(MaxPixelBytes(), program);
}

}  // namespace
}  // namespace platform
