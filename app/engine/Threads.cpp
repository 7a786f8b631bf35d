/*
 * Works out how many cores the process may use and judges whether a running second thread waits
 * too long for one. UsableCores takes the smaller of the CPU set's size, asked afresh at each
 * call, and the tightest CPU quota found in the control group files, kept from the first call. The
 * plan answers MayAddThread from that number. WatchHelper starts a watch whose clocks belong to
 * the thread that makes it, so the helper must create its watch and question it on its own thread.
 */
#include "app/engine/Threads.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- The cores

std::optional<long long> Number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    long long value = 0;
    // from_chars takes no leading blank, and the end check refuses text after the digits, so
    // "max", "12x" and empty text give none instead of a partial number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> CoresOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    // Adding period - 1 rounds up: 150000 over 100000 gives 249999 / 100000 = 2, and 50000 gives
    // 1.
    return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

// A file that cannot be opened gives empty text, which the quota parsers turn into "no quota", so
// callers need not check that a path exists.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int AffinityCores() {
    // The kernel answers EINVAL when its CPU mask is larger than the set offered, so the set
    // doubles from 1024 up to 65536 CPUs. Any other failure counts as one core, which rules out a
    // second thread.
    for (int cpus = 1024; cpus <= 1 << 16; cpus *= 2) {
        cpu_set_t* const set = CPU_ALLOC(cpus);
        if (!set) return 1;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const bool got = sched_getaffinity(0, size, set) == 0;
        const int count = got ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got) return std::max(count, 1);
        if (errno != EINVAL) return 1;  // else the set is bigger
    }
    return 1;
}

// The folder of the group and of each group above it, innermost first.
std::vector<std::string> GroupFolders(const std::string& mount, std::string path) {
    std::vector<std::string> folders;
    // With "/a/b" this gives mount/a/b, mount/a and, after the loop, the mount itself. A non-empty
    // path must begin with '/', since erase throws when rfind finds none.
    while (!path.empty() && path != "/") {
        folders.push_back(mount + path);
        path.erase(path.rfind('/'));
    }
    folders.push_back(mount);
    return folders;
}

bool ListsController(std::string_view controllers, std::string_view wanted) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        // Whole names are compared, so "cpu" does not match "cpuset" or "cpuacct". For the last
        // name comma is npos and substr takes all that is left.
        if (controllers.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

// The least quota of the process's group and those above it, v2 or v1.
std::optional<int> QuotaCores() {
    std::istringstream groups(FileText("/proc/self/cgroup"));
    std::optional<int> least;
    const auto take = [&](std::optional<int> cores) {
        // Groups without a quota are passed over; a limit on an outer group binds the inner ones
        // too, so the smallest counts.
        if (cores && (!least || *cores < *least)) least = cores;
    };
    for (std::string line; std::getline(groups, line);) {
        // "id:controllers:path"
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // An empty controller list marks the v2 line, as in "0::/a". A v1 line such as
        // "4:cpu,cpuacct:/a" is looked up under both the joined name and plain "cpu".
        if (controllers.empty()) {
            for (const std::string& folder : GroupFolders("/sys/fs/cgroup", path))
                take(CoresOfCpuMax(FileText(folder + "/cpu.max")));
        } else if (ListsController(controllers, "cpu")) {
            for (const std::string& mount :
                 {"/sys/fs/cgroup/" + std::string(controllers), std::string("/sys/fs/cgroup/cpu")})
                for (const std::string& folder : GroupFolders(mount, path))
                    take(CoresOfCfsQuota(FileText(folder + "/cpu.cfs_quota_us"),
                                         FileText(folder + "/cpu.cfs_period_us")));
        }
    }
    return least;
}

// ---- The helper's watch

long long Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The calling thread's time spent ready to run but waiting for a core, the
// second field of its schedstat; none where the system does not say.
std::optional<long long> WaitingNanoseconds() {
    std::FILE* const file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file) return std::nullopt;
    long long running = 0;
    long long waiting = 0;
    const bool read = std::fscanf(file, "%lld %lld", &running, &waiting) == 2;
    std::fclose(file);
    if (!read) return std::nullopt;
    return waiting;
}

class MachineWatch final : public HelperWatch {
public:
    MachineWatch()
        : wall_(Nanoseconds(CLOCK_MONOTONIC)),
          waiting_(WaitingNanoseconds()),
          processor_(Nanoseconds(CLOCK_THREAD_CPUTIME_ID)) {}

    // Compares the time lost since the last reading with a quarter of the wall time passed. In a
    // run of 400,000 ns the limit is 100,000, so a wait of 150,000 means behind.
    bool Behind() override {
        const long long wall = Nanoseconds(CLOCK_MONOTONIC);
        if (++steps_ < MachineThreads::kSteps && wall - wall_ < MachineThreads::kRunNanoseconds)
            return false;
        const double limit = MachineThreads::kMostWaiting * static_cast<double>(wall - wall_);
        bool behind = false;
        // The counters are system calls: read once a run.
        if (waiting_) {
            const std::optional<long long> waiting = WaitingNanoseconds();
            // Both readings are totals, so their difference is this run's wait. A failed reading
            // counts as not behind.
            behind = waiting && static_cast<double>(*waiting - *waiting_) > limit;
            waiting_ = waiting;
        } else {
            // Without the scheduler's count, time off the processor stands
            // for it.
            const long long processor = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
            // With 1,000,000 ns of wall time and 700,000 on the processor, 300,000 exceeds the
            // limit of 250,000. Unlike the scheduler's count, this includes time blocked on a lock
            // or the disk.
            behind = static_cast<double>(wall - wall_ - (processor - processor_)) > limit;
            processor_ = processor;
        }
        // Steps and wall time restart together, so an earlier delay does not weigh on the next
        // run.
        steps_ = 0;
        wall_ = wall;
        return behind;
    }

private:
    int steps_ = 0;
    long long wall_;
    std::optional<long long> waiting_;
    long long processor_;
};

}  // namespace

std::optional<int> CoresOfCpuMax(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<long long> quota = Number(cpuMax.substr(0, space));
    const std::optional<long long> period = Number(cpuMax.substr(space + 1));
    if (!quota || !period) return std::nullopt;  // "max": no quota
    return CoresOfQuota(*quota, *period);
}

std::optional<int> CoresOfCfsQuota(std::string_view quota, std::string_view period) {
    const std::optional<long long> q = Number(quota);
    const std::optional<long long> p = Number(period);
    if (!q || !p) return std::nullopt;
    return CoresOfQuota(*q, *p);  // -1: no quota
}

int UsableCores() {
    // The quota is set from outside and read once; the CPU set may change
    // under a running program, and is cheap to ask.
    static const std::optional<int> quota = QuotaCores();
    const int cores = AffinityCores();
    return quota ? std::min(cores, *quota) : cores;
}

bool MachineThreads::MayAddThread(int /*pass*/) {
    // The CPU set is read at each call, so a process narrowed to one core while running is refused
    // from then on.
    return UsableCores() >= 2;
}

std::unique_ptr<HelperWatch> MachineThreads::WatchHelper() {
    return std::make_unique<MachineWatch>();
}

ThreadPlan& MachinePlan() {
    // Built on the first call and shared by all callers; the plan has no fields of its own, and
    // each helper's state lives in its watch.
    static MachineThreads plan;
    return plan;
}
