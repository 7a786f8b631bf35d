#pragma once

#include "app/engine/Neighbourhood.h"
#include "app/engine/Progress.h"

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
// result is the same. Where other work holds the cores, the second thread
// steps aside and the engine goes on alone.
//
// With a progress record, another thread may follow the work and stop it:
// a stop request is seen before the engine's next row, and then Thin leaves
// the store's pixels as they were when it started and returns 0.
int Thin(Cimg& store, int W, int H, int threads = 1, ThinningProgress* progress = nullptr,
         Edge edge = Edge::Neither);

// The threads worth giving Thin for a W x H picture on this machine: two
// where it has two cores and the picture is big enough for the second
// thread to gain more than it costs.
int ThinningThreads(int W, int H);
