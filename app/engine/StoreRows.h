#pragma once

#include "app/engine/SkeletonPixels.h"

class Cimg;

// The store's picture within W x H (clamped to its size) as rows for the
// skeleton graph: black is a blue byte of 0. Makes the raster 24-bit and
// private first, so the rows stay where they are until the next Load or
// Assign. An empty store gives 0 x 0 rows.
PixelRows RowsOfStore(Cimg& store, int W, int H);
