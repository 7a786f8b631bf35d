#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/SkeletonGraph.h"

class Cimg;

// The pixels of the spurs shorter than minLength: every branch from an end
// point to a junction with fewer than minLength pixels, the junction's
// pixel not counted (it stays). Lines with two free ends, loops and dots
// are kept. One round: a branch that becomes a spur once others are gone
// stays. Indices into graph.Pixels().
std::vector<std::uint32_t> SpurPixels(const SkeletonGraph& graph, int minLength);

// Whitens the spurs of the store's thinned picture (black 0, white 255)
// within W x H; returns how many pixels went.
std::uint64_t Prune(Cimg& store, int W, int H, int minLength);
