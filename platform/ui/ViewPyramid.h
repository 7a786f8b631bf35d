#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/Bitmap.h"

namespace platform {

// How a picture is reduced for a view smaller than it. A black-and-white
// picture (every pixel pure black or pure white) keeps a block black when any
// of its pixels is black, so that every one-pixel line stays visible; grey
// and colour pictures average the block.
enum class ViewKind { BlackAndWhite, Grey, Colour };

ViewKind KindOf(const TBitmap& picture);

// One level of a pyramid. Black-and-white levels hold a bit a pixel, 1 for
// black, the leftmost pixel in the top bit of a byte; grey levels a byte;
// colour levels blue, green, red bytes.
struct ViewLevel {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* Row(int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * stride;
    }
    std::uint8_t* Row(int y) { return bytes.data() + static_cast<std::size_t>(y) * stride; }
    // A black-and-white level's pixel.
    bool Black(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

// The halved copies of a picture a view draws from when it shows the picture
// smaller than it is: level k is 2^k times smaller (sizes rounded up), each
// pixel made from the block of 2 x 2 pixels of the level above it, down to a
// level of 1 x 1. Level 0 is the picture itself and is not held here, so
// together the levels take a third of the memory of a raster of the
// pyramid's pixel kind (and a row and a column more a level, for the sizes
// rounded up).
class ViewPyramid {
public:
    ViewPyramid() = default;

    // Made from the picture; returns an empty pyramid as soon as stop is seen
    // true (the picture is being replaced).
    static ViewPyramid Build(const TBitmap& picture, const std::atomic<bool>* stop = nullptr);

    ViewKind Kind() const noexcept { return kind_; }
    // The levels below the picture, level 1 first; none for a 1 x 1 picture
    // or an empty one.
    int Levels() const noexcept { return static_cast<int>(levels_.size()); }
    // k from 1 to Levels().
    const ViewLevel& Level(int k) const { return levels_.at(static_cast<std::size_t>(k - 1)); }
    std::size_t Bytes() const noexcept;

private:
    ViewKind kind_ = ViewKind::Colour;
    std::vector<ViewLevel> levels_;
};

}  // namespace platform
