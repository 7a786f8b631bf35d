#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// A point of a centre line in pixel units: x to the right, y down, (0, 0)
// the picture's top left corner, so pixel (x, y)'s centre is at
// (x + 0.5, y + 0.5). Floats hold such centres exactly below 2^23.
struct PathPoint {
    float x;
    float y;
};

// An allocator whose new items are left unwritten: room for a big trace is
// made at once and written by two threads, each taking its own pages,
// rather than written with zeros on one thread first.
template <typename T>
struct LeftUnwritten : std::allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>);
    template <typename U>
    struct rebind {
        using other = LeftUnwritten<U>;
    };
    LeftUnwritten() = default;
    template <typename U>
    explicit LeftUnwritten(const LeftUnwritten<U>& /*other*/) noexcept {}
    template <typename U>
    void construct(U* item) noexcept {
        ::new (static_cast<void*>(item)) U;
    }
    template <typename U, typename... Args>
    void construct(U* item, Args&&... args) {
        ::new (static_cast<void*>(item)) U(std::forward<Args>(args)...);
    }
};

// Paths as one array of points and where each ends: path i is
// points[ends[i - 1] .. ends[i]), ends[-1] taken as 0. A path of one point
// is a dot; a closed path repeats its first point at its end.
struct Polylines {
    std::vector<PathPoint, LeftUnwritten<PathPoint>> points;
    std::vector<std::size_t> ends;

    std::size_t Count() const { return ends.size(); }
    std::span<const PathPoint> Path(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return {points.data() + begin, ends[i] - begin};
    }
};

}  // namespace platform
