#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A black-and-white picture of bytes laid out in rows, as the skeleton
// graph reads it: the store's 24-bit raster (black is 0) or a NumPy mask
// (a figure is non-zero). Nothing is copied.
struct PixelRows {
    const std::uint8_t* origin = nullptr;  // pixel (0, 0)
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t pixelStride = 1;
    int width = 0;
    int height = 0;
    bool blackIsZero = true;

    bool IsBlack(int x, int y) const {
        const std::uint8_t v = origin[y * rowStride + x * pixelStride];
        return blackIsZero ? v == 0 : v != 0;
    }
};

// The black pixels of a skeleton in raster order, with the links between
// them: 8-neighbours, except that a corner neighbour also reached through
// an edge neighbour is not linked (a staircase is a line, and the 2 x 2
// block of a crossing links its four pixels in a square). Links are
// symmetric. 13 bytes a pixel.
class SkeletonPixels {
public:
    explicit SkeletonPixels(const PixelRows& rows);

    std::uint32_t Count() const { return static_cast<std::uint32_t>(xs_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t X(std::uint32_t pixel) const { return xs_[pixel]; }
    std::uint32_t Y(std::uint32_t pixel) const { return ys_[pixel]; }
    // Bit k set: linked to the neighbour in direction k (Neighbour[k]).
    std::uint8_t Links(std::uint32_t pixel) const { return links_[pixel]; }
    int Degree(std::uint32_t pixel) const;
    // The pixel linked in direction k.
    std::uint32_t Linked(std::uint32_t pixel, int k) const;
    // The pixels of row y: [RowBegin(y), RowBegin(y + 1)).
    std::uint32_t RowBegin(int y) const { return rowBegin_[static_cast<std::size_t>(y)]; }

    // Pictures from this size on are read on two threads where there are two.
    static constexpr std::int64_t kTwoThreadPixels = 4'000'000;

private:
    void CollectRows(const PixelRows& rows, int from, int to, std::vector<std::uint32_t>& xs);
    void FindLinks(bool twoThreads);
    void FindLinksOfRows(int from, int to);

    int width_, height_;
    std::vector<std::uint32_t> xs_, ys_;
    std::vector<std::uint8_t> links_;
    // The first pixel at or right of x - 1 in the row below.
    std::vector<std::uint32_t> belowFrom_;
    std::vector<std::uint32_t> rowBegin_;  // height + 1 entries
};

// The links a pixel keeps of its 8-neighbourhood (bit k: neighbour k
// black): corners whose two edge neighbours beside them are both white.
std::uint8_t LinksOf(std::uint8_t blackNeighbours);
