#pragma once

#include <vector>

#include "app/engine/SkeletonGraph.h"
#include "app/engine/SkeletonPixels.h"

// The exact Euclidean distance from each skeleton pixel to the nearest
// white pixel of `picture` (the figures before thinning, of the skeleton's
// size), infinity where the picture has no white pixel; outside the picture
// is not white. Felzenszwalb and Huttenlocher's transform: each column's
// distance to white, then the lower envelope of parabolas along each row
// that holds skeleton pixels. Linear time; a few rows of memory.
std::vector<float> DistanceToWhite(const PixelRows& picture, const SkeletonPixels& at);

// The stroke's width along a branch: 2 d - 1 at each of its pixels, d the
// distance to white.
struct BranchWidth {
    double mean;
    double max;
};
std::vector<BranchWidth> BranchWidths(const SkeletonGraph& graph,
                                      const std::vector<float>& distance);
