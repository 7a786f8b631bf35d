#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/SkeletonPixels.h"
#include "platform/raster/Point.h"

class Cimg;

// The pixels of the spurs shorter than minLength: every branch from an end
// point to a junction with fewer than minLength pixels, the junction's
// pixel not counted (it stays). Lines with two free ends, loops and dots
// are kept. Pixels are linked as in the skeleton graph (SkeletonPixels),
// and a junction is any pixel of three links or more, so the branches and
// spurs are the graph's. One round: a branch that becomes a spur once
// others are gone stays. Each pixel once, in no set order.
//
// Found without building the graph: one scan for the end points, and from
// each a walk of at most minLength pixels along its chain.
std::vector<platform::TPoint> SpurPixels(const PixelRows& rows, int minLength);

// Whitens the spurs of the store's thinned picture (black 0, white 255)
// within W x H; returns how many pixels went.
std::uint64_t Prune(Cimg& store, int W, int H, int minLength);
