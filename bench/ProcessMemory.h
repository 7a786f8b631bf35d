#pragma once

#include <cstring>
#include <fstream>
#include <string>

// This process's memory as Linux reports it, for the benches that print what
// a step took.
namespace bench {

// Peak resident memory is reset before a measured step, so its growth is
// what that step took.
inline void ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 where absent.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
    return 0;
}

}  // namespace bench
