#pragma once

#include <atomic>
#include <cstdint>

class Cimg;

// Pixel values of the thinning vocabulary, read from the red byte and
// written to all three.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kMarked = 128;
inline constexpr std::uint8_t kWhite = 255;

// Hilditch's sequential thinning of the store's picture within W x H (clamped
// to the store's recorded size): passes in raster order, each marking at once
// every black pixel that may go and whitening the marks at its end, until a
// pass marks nothing. Returns the number of passes, the last one included.
// With two threads, consecutive passes run side by side, a few rows apart,
// where the picture is at least 62 pixels wide and 9 rows high, and the
// late passes that still mark many pixels run in two bands of rows; the
// result is the same. Where other work holds the cores, the second thread
// steps aside and the engine goes on alone.
//
// With a progress record, another thread may follow the work and stop it:
// a stop request is seen before the engine's next row, and then Thin leaves
// the store's pixels as they were when it started and returns 0.
struct ThinningProgress;
int Thin(Cimg& store, int W, int H, int threads = 1, ThinningProgress* progress = nullptr);

// Shared between the thinning and one thread that watches it; either side
// may touch it at any time. The engine writes pass and row, the watcher
// writes stop.
struct ThinningProgress {
    std::atomic<int> pass{0};           // the oldest pass still running, from 1; 0 before the first
    std::atomic<std::int64_t> row{0};   // rows of that pass decided so far
    std::atomic<std::int64_t> rows{0};  // rows in a pass: the height thinned
    std::atomic<bool> stop{false};      // set by the watcher; the engine stops at its next row
};

// The threads worth giving Thin for a W x H picture on this machine: two
// where it has two cores and the picture is big enough for the second
// thread to gain more than it costs.
int ThinningThreads(int W, int H);
