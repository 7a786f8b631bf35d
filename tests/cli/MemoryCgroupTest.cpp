// The run's memory budget inside a memory control group, as in a container
// or a batch job: the default comes from the group's limit, and a batch
// whose files together need three times the budget waits file by file and
// finishes inside it. Needs root and the cgroup v1 memory hierarchy (or a
// v2 one that lets this process make a group); skips saying so otherwise.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/formats/Png.h"
#include "platform/raster/Bitmap.h"
#include "tests/cli/ThinRunner.h"

namespace {

using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RunShell;
using testing_support::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A memory group of its own under this process's, with a limit; removed
// when done. Empty Path() when one cannot be made here.
class MemoryGroup {
public:
    explicit MemoryGroup(std::uint64_t limit) {
        std::ifstream groups("/proc/self/cgroup");
        std::string own;
        for (std::string line; std::getline(groups, line);) {
            const std::size_t colon = line.find(':'), second = line.find(':', colon + 1);
            if (colon != std::string::npos && second != std::string::npos &&
                line.substr(colon + 1, second - colon - 1) == "memory")
                own = line.substr(second + 1);
        }
        if (own.empty()) {
            why_ = "this process is in no cgroup v1 memory group";
            return;
        }
        std::random_device seed;
        const std::filesystem::path path = std::filesystem::path("/sys/fs/cgroup/memory") /
                                           own.substr(1) /
                                           ("corvanel-test-" + std::to_string(seed()));
        if (::mkdir(path.c_str(), 0755) != 0) {
            why_ = "cannot make a memory group at " + path.string() + " (needs root)";
            return;
        }
        path_ = path;
        std::ofstream(path / "memory.limit_in_bytes") << limit << std::flush;
        std::uint64_t set = 0;
        std::ifstream(path / "memory.limit_in_bytes") >> set;
        if (set != limit) why_ = "the memory group's limit cannot be set";
    }
    ~MemoryGroup() {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    const std::filesystem::path& Path() const { return path_; }
    const std::string& WhyNot() const { return why_; }

    // A shell command that runs `command` inside the group.
    std::string Inside(const std::string& command) const {
        // $$ of a shell of its own: a subshell's $$ is its parent's.
        return "sh -c " + Quote("echo $$ >" + Quote((path_ / "cgroup.procs").string()) +
                                " && exec " + command);
    }

private:
    std::filesystem::path path_;
    std::string why_;
};

// A black-and-white drawing of thick lines, as a 1-bit PNG.
void WriteDrawing(const std::string& file, int side) {
    platform::TBitmap picture;
    picture.SetSize(side, side, platform::pf24bit);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < side; ++x) {
            const bool line = (x / 7) % 40 == 0 || (y / 5) % 50 == 0 || (x + y) % 300 < 9;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = line ? 0 : 255;
        }
    }
    testing_support::WriteBytes(file, platform::EncodePng(picture));
}

TEST(CorvanelThinInAMemoryGroup, ABatchOfThreeTimesTheBudgetFinishesWithinIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under a sanitizer the program's memory is its shadow and quarantine besides "
                    "the buffers the budget counts";
#endif
    const std::uint64_t groupLimit = 256 * kMiB;
    const MemoryGroup group(groupLimit);
    if (!group.WhyNot().empty()) GTEST_SKIP() << "no memory group for the test: " << group.WhyNot();
    // The default budget: a quarter of the memory, at least 1 GiB, but
    // never more than half of it; here half of the group's limit.
    const std::uint64_t budget = groupLimit / 2;
    TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    // Each needs some 58 MiB (24-bit pixels, the plane, the PNG written):
    // less than the budget alone, eight of them more than the whole group.
    const int side = 3900, files = 8;
    std::string inputs;
    for (int i = 0; i < files; ++i) {
        const std::string name = dir.File("drawing" + std::to_string(i) + ".png");
        WriteDrawing(name, side);
        inputs += " " + Quote(name);
    }
    const std::uint64_t allNeed = std::uint64_t{files} * side * side * 4;
    ASSERT_GE(allNeed, 3 * budget);
    ASSERT_GT(allNeed, groupLimit);

    const std::string peakFile = dir.File("peak.txt");
    const Outcome batch = RunShell(
        dir, group.Inside("/usr/bin/time -f %M -o " + Quote(peakFile) + " " + cli_testing::Thin() +
                          " --jobs " + std::to_string(files) + " --format png" + inputs +
                          " --output-dir " + Quote(dir.File("out"))));
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_NE(batch.err.find(std::to_string(files) + " done, 0 failed"), std::string::npos)
        << batch.err;
    EXPECT_EQ(testing_support::Listing(dir.File("out")).size(), std::size_t{files});
    std::uint64_t peakKiB = 0;
    std::ifstream(peakFile) >> peakKiB;
    ASSERT_GT(peakKiB, 0u);
    EXPECT_LE(peakKiB * 1024, budget + 64 * kMiB) << "peak " << peakKiB / 1024 << " MiB";

    // The default came from the group: a picture needing more than half
    // of it is refused, naming that limit.
    const std::string big = dir.File("big.png");
    WriteDrawing(big, 6000);
    const Outcome alone = RunShell(dir, group.Inside(cli_testing::Thin() + " " + Quote(big) + " " +
                                                     Quote(dir.File("big.bmp"))));
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("more than the memory limit of 128 MiB; --max-memory sets it"),
              std::string::npos)
        << alone.err;
}

}  // namespace
