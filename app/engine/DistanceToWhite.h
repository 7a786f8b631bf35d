#pragma once

#include <vector>

#include "app/engine/SkeletonGraph.h"
#include "app/engine/SkeletonPixels.h"

// The exact Euclidean distance from each skeleton pixel to the nearest
// white pixel of `picture` (the figures before thinning, of the skeleton's
// size), infinity where the picture has no white pixel; outside the picture
// is not white. As in Felzenszwalb and Huttenlocher's transform, each
// column's distance to white first (kept for one row at a time, each
// column's nearest white pixel below found once), then along the row: the
// columns within the distance found so far, outward from the pixel's own,
// for the exact minimum of dx^2 + dy^2. Time linear in the picture plus
// the strokes' widths summed over the skeleton; two rows of memory.
std::vector<float> DistanceToWhite(const PixelRows& picture, const SkeletonPixels& at);

// The stroke's width along a branch: 2 d - 1 at each of its pixels, d the
// distance to white.
struct BranchWidth {
    double mean;
    double max;
};
std::vector<BranchWidth> BranchWidths(const SkeletonGraph& graph,
                                      const std::vector<float>& distance);
