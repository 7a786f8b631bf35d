#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/Polylines.h"

namespace platform {

// An ESRI world file: the six numbers that take the centre of pixel
// (column, row) to the map, x' = A column + B row + C, y' = D column +
// E row + F, in the order the file gives them (A, D, B, E, C, F).
struct WorldFile {
    double a, d, b, e, c, f;
};

// The page the centre lines were traced on.
struct VectorPage {
    int width = 0;                   // pixels
    int height = 0;                  // pixels
    std::int32_t xPelsPerMeter = 0;  // 0: not known
    std::int32_t yPelsPerMeter = 0;
    std::optional<WorldFile> world;  // GeoJSON only
};

// Runs the two parts of a writer's work, on two threads where the caller's
// thread policy allows (the engine's RunHalves), else one after the other.
// Each part writes memory of its own; the text is the same either way.
using TwoParts =
    std::function<void(const std::function<void()>& first, const std::function<void()>& second)>;

// Each writer gives the whole file's text, for SafeSave.
//
// SVG 1.1: one <path> per polyline, stroked one pixel wide, not filled;
// a dot a zero-length path that its round cap shows. The viewBox is in
// pixels, width and height in millimetres where the resolution is known.
// Given `parts`, a big file is written in two halves through it.
std::string EncodeSvg(const Polylines& lines, const VectorPage& page, const TwoParts& parts = {});

// ASCII DXF (AutoCAD 2000): an LWPOLYLINE per polyline (a closed one
// flagged so), a POINT per dot, in millimetres where the resolution is
// known (else pixels), y up.
std::string EncodeDxf(const Polylines& lines, const VectorPage& page);

// A GeoJSON FeatureCollection of LineStrings and Points, in pixel
// coordinates (y down) or, with a world file, in its map coordinates.
std::string EncodeGeoJson(const Polylines& lines, const VectorPage& page);

// The world file beside a picture: scan.tfw, scan.pgw, scan.jgw, scan.wld
// and the like (the extension's first and last letters and 'w', or the
// extension and 'w', or .wld), the first one found; nothing when there is
// none. Raises Error(CannotOpen) for one that is there but not six numbers.
std::optional<WorldFile> WorldFileBeside(const std::string& pictureName);

}  // namespace platform
