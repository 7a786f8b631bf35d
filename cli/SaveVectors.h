#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ThinFile.h"

class Cimg;

// Whether the job writes centre lines or the branch table, which are
// traced from the thinned picture.
bool WantsSkeletonOutputs(const FileJob& job);

// Traces the store's thinned picture (black 0) and writes the job's centre
// lines (SVG, DXF, GeoJSON: a world file beside the input places GeoJSON on
// the map) and branch table, each through SafeSave. `figures` is the
// picture before thinning, one byte a pixel (1 black), for the widths;
// empty: widths not measured. Raises platform::Error.
void SaveSkeletonOutputs(Cimg& store, const std::vector<std::uint8_t>& figures, const FileJob& job,
                         const Options& options);

// The figures of the store's black-and-white picture, one byte a pixel.
std::vector<std::uint8_t> FiguresOf(Cimg& store);
