#include "platform/system/CgroupMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/system/MemoryLimit.h"

namespace platform {
namespace {

// A limit file's number; 0 for "max", the v1 "no limit" (a page short of
// 2^63) and anything unreadable.
std::uint64_t LimitIn(const std::string& fileName) {
    std::ifstream file(fileName);
    std::string text;
    if (!(file >> text)) return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    constexpr std::uint64_t kNoLimitAbove = std::uint64_t{1} << 62;
    return value >= kNoLimitAbove ? 0 : value;
}

std::uint64_t Lower(std::uint64_t a, std::uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return std::min(a, b);
}

// The lowest limit in the group at `path` under root and every group above
// it. Inside a container the path may name groups the container does not
// see: the walk then finds the limits of the ones it does.
std::uint64_t LowestOnTheWay(const std::string& root, std::string path, const char* limitFile) {
    std::uint64_t lowest = 0;
    while (true) {
        lowest = Lower(lowest, LimitIn(root + path + (path.ends_with('/') ? "" : "/") + limitFile));
        if (path.empty() || path == "/") break;
        const std::size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "" : path.substr(0, slash);
        if (path.empty()) path = "/";
    }
    return lowest;
}

bool NamesMemory(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::uint64_t CgroupMemoryLimitBytes(std::string_view procSelfCgroup, const std::string& v1Root,
                                     const std::string& v2Root) {
    std::uint64_t lowest = 0;
    std::istringstream lines{std::string(procSelfCgroup)};
    // Each line: hierarchy-ID:controllers:path; v2's is "0::path".
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            lowest = Lower(lowest, LowestOnTheWay(v2Root, path, "memory.max"));
        else if (NamesMemory(controllers))
            lowest = Lower(lowest, LowestOnTheWay(v1Root, path, "memory.limit_in_bytes"));
    }
    return lowest;
}

std::uint64_t CgroupMemoryLimitBytes() {
    std::ifstream file("/proc/self/cgroup");
    std::stringstream text;
    text << file.rdbuf();
    const std::string groups = text.str();
    const std::uint64_t unified =
        CgroupMemoryLimitBytes(groups, "/sys/fs/cgroup/memory", "/sys/fs/cgroup/unified");
    return Lower(unified,
                 CgroupMemoryLimitBytes(groups, "/sys/fs/cgroup/memory", "/sys/fs/cgroup"));
}

std::uint64_t UsableMemoryBytes() {
    return Lower(PhysicalMemoryBytes(), CgroupMemoryLimitBytes());
}

}  // namespace platform
