#pragma once

#include <cstddef>

#include "app/engine/Neighbourhood.h"
#include "app/engine/Progress.h"
#include "app/engine/Threads.h"

class Cimg;

// What lies outside the picture: "neither" black nor white (Hilditch's rule
// here, so a figure is not worn away from the edge it touches), or white, as
// if the picture had a one-pixel white border.
enum class Edge { Neither, White };

// Hilditch's sequential thinning of the store's picture within W x H (clamped
// to the store's recorded size): passes in raster order, each marking at once
// every black pixel that may go and whitening the marks at its end, until a
// pass marks nothing. Returns the number of passes, the last one included.
// With two threads, consecutive passes run side by side, a few rows apart,
// where the picture is at least 62 pixels wide and 9 rows high, and the
// late passes that still mark many pixels run in two bands of rows; the
// result is the same. The plan says when a second thread may start and when
// it is losing to other work and steps aside (Threads.h); the default reads
// the machine.
//
// With a progress record, another thread may follow the work and stop it:
// a stop request is seen before the engine's next row, and then Thin leaves
// the store's pixels as they were when it started and returns 0.
int Thin(Cimg& store, int W, int H, int threads = 1, ThinningProgress* progress = nullptr,
         ThreadPlan& plan = MachinePlan(), Edge edge = Edge::Neither);

// The threads worth giving Thin for a W x H picture on this machine: two
// where the process has two usable cores (UsableCores) and the picture is big enough for the second
// thread to gain more than it costs.
int ThinningThreads(int W, int H);

// The most memory the thinning of a W x H picture takes beside the picture:
// the plane with its frame, the marks the passes keep, and the bit-planes
// of the dense passes.
std::size_t ThinningBytes(int W, int H);
