#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The memory the control groups this process is in let it use: the lowest
// limit of its memory group and the groups above it, for cgroup v2
// (memory.max) and v1 (memory.limit_in_bytes, the memory controller's
// hierarchy). 0 when no group sets one, as on a machine without limits.
std::uint64_t CgroupMemoryLimitBytes();

// The same, from the text of /proc/self/cgroup and the folders the two
// hierarchies are mounted on (the v2 one may be "/sys/fs/cgroup" or
// "/sys/fs/cgroup/unified").
std::uint64_t CgroupMemoryLimitBytes(std::string_view procSelfCgroup, const std::string& v1Root,
                                     const std::string& v2Root);

// The memory this process may really use: the physical memory, or the
// control group's limit where that is lower. 0 when neither is known.
std::uint64_t UsableMemoryBytes();

}  // namespace platform
