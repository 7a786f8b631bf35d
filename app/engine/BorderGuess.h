#pragma once

#include <cstdint>

#include "app/engine/Edge.h"

class PictureRows;

// About how many black pixels of the picture have a white edge neighbour:
// the pixels its first pass decides, and so about the marks it makes. Read
// from a few rows spread over the picture (every row of a low picture), a
// small share of the work of a pass: the thinning chooses its first passes
// by it (Thinning.cpp). Exact where every row is read.
std::uint64_t GuessBorderPixels(PictureRows& rows, int width, int height, Edge edge);
