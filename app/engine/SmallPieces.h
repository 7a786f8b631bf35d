#pragma once

#include <cstdint>

class Cimg;

// Clean-up of a black-and-white picture before thinning, told by the red
// byte as the thinning tells it: black is 0, anything else is white. A
// recoloured pixel gets the new colour in all three bytes.

// Whitens every black piece (8-connected) of fewer than minSize pixels,
// as scikit-image's remove_small_objects(mask, min_size, connectivity=2).
void RemoveSmallObjects(Cimg& store, std::uint64_t minSize);

// Blackens every white hole (a 4-connected white piece that does not touch
// the picture's edge) of fewer than areaThreshold pixels, as scikit-image's
// remove_small_holes(mask, area_threshold, connectivity=1) does but for a
// white piece touching the edge: there that is a hole too, here it is not.
void FillSmallHoles(Cimg& store, std::uint64_t areaThreshold);
