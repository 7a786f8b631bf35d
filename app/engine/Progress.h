#pragma once

#include <atomic>
#include <cstdint>

// Shared between the thinning and one thread that watches it; either side
// may touch it at any time. The engine writes pass and row, the watcher
// writes stop.
struct ThinningProgress {
    std::atomic<int> pass{0};           // the oldest pass still running, from 1; 0 before the first
    std::atomic<std::int64_t> row{0};   // rows of that pass decided so far
    std::atomic<std::int64_t> rows{0};  // rows in a pass: the height thinned
    std::atomic<bool> stop{false};      // set by the watcher; the engine stops at its next row
};
