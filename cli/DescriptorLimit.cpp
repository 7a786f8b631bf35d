#include "cli/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Open at once for one file: the input (and a copy of a pipe's), the
// output's folder and its new file, one spare.
constexpr long kDescriptorsPerJob = 5;
// Left for the libraries and the run's own (standard streams and such).
constexpr long kReserve = 16;

long OpenNow() {
    std::error_code error;
    long open = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++open;
    return error ? 3 : open;
}

}  // namespace

long OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<long>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<long>::max()));
}

int JobsTheDescriptorsAllow() {
    const long limit = OpenFileLimit();
    if (limit == 0) return std::numeric_limits<int>::max();
    const long free = limit - OpenNow() - kReserve;
    return static_cast<int>(
        std::clamp<long>(free / kDescriptorsPerJob, 1, std::numeric_limits<int>::max()));
}
