#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace platform {

// A point of a centre line in pixel units: x to the right, y down, (0, 0)
// the picture's top left corner, so pixel (x, y)'s centre is at
// (x + 0.5, y + 0.5). Floats hold such centres exactly below 2^23.
struct PathPoint {
    float x;
    float y;
};

// Paths as one array of points and where each ends: path i is
// points[ends[i - 1] .. ends[i]), ends[-1] taken as 0. A path of one point
// is a dot; a closed path repeats its first point at its end.
struct Polylines {
    std::vector<PathPoint> points;
    std::vector<std::size_t> ends;

    std::size_t Count() const { return ends.size(); }
    std::span<const PathPoint> Path(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return {points.data() + begin, ends[i] - begin};
    }
};

}  // namespace platform
