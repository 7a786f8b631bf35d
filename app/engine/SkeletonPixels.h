#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/engine/BitCount.h"
#include "platform/system/LargeMemory.h"

class ThreadPlan;

// How many links a links byte holds: its set bits, without relying on a
// popcount instruction.
inline constexpr std::array<std::uint8_t, 256> kLinkCount = [] {
    std::array<std::uint8_t, 256> counts{};
    for (int byte = 0; byte < 256; ++byte)
        for (int k = 0; k < 8; ++k) counts[static_cast<std::size_t>(byte)] += byte >> k & 1;
    return counts;
}();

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
// symmetric. Node pixels are those with other than two links (ends, dots,
// junctions); they are numbered in raster order. The pixel linked is found
// from the picture's black pixels kept as bits, with the count of those
// before each word of bits. 5 bytes a skeleton pixel, a bit and a quarter a
// picture pixel, and 13 bytes a node pixel.
class SkeletonPixels {
public:
    explicit SkeletonPixels(const PixelRows& rows);
    // `plan` says whether a big picture may be read on two threads.
    SkeletonPixels(const PixelRows& rows, ThreadPlan& plan);

    std::uint32_t Count() const { return count_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t X(std::uint32_t pixel) const { return xs_[pixel]; }
    // Looked up for a node pixel, searched among the rows for the others:
    // along a chain of pixels YBeside is quicker.
    std::uint32_t Y(std::uint32_t pixel) const;
    // The row of `pixel`, linked to a pixel of row y: y - 1, y or y + 1.
    std::uint32_t YBeside(std::uint32_t pixel, std::uint32_t y) const {
        if (pixel < rowBegin_[y]) return y - 1;
        return pixel < rowBegin_[static_cast<std::size_t>(y) + 1] ? y : y + 1;
    }
    // Bit k set: linked to the neighbour in direction k (Neighbour[k]).
    std::uint8_t Links(std::uint32_t pixel) const { return links_[pixel]; }
    int Degree(std::uint32_t pixel) const { return kLinkCount[links_[pixel]]; }
    // The pixel linked in direction k.
    std::uint32_t Linked(std::uint32_t pixel, int k) const {
        return LinkedAt(pixel, X(pixel), Y(pixel), k);
    }
    // The same for a pixel at (x, y), as a walk along the pixels knows.
    std::uint32_t LinkedAt(std::uint32_t pixel, std::uint32_t x, std::uint32_t y, int k) const {
        if (k == 0) return pixel + 1;  // same row, next in order
        if (k == 4) return pixel - 1;
        // Directions 1 to 3 go up, 5 to 7 down; 1 and 7 right, 3 and 5 left.
        const std::uint32_t row = k < 4 ? y - 1 : y + 1;
        const std::uint32_t column = k == 1 || k == 7 ? x + 1 : k == 3 || k == 5 ? x - 1 : x;
        return RankInRow(row, column);
    }
    // The pixels of row y: [RowBegin(y), RowBegin(y + 1)).
    std::uint32_t RowBegin(int y) const { return rowBegin_[static_cast<std::size_t>(y)]; }

    bool IsNodePixel(std::uint32_t pixel) const { return Degree(pixel) != 2; }
    std::uint32_t NodePixels() const { return static_cast<std::uint32_t>(nodePixels_.size()); }
    // Node pixel number i, and the number of a node pixel.
    std::uint32_t NodePixel(std::uint32_t i) const { return nodePixels_[i]; }
    // The column, row and links of node pixel number i.
    std::uint32_t NodeX(std::uint32_t i) const { return nodeXs_[i]; }
    std::uint32_t NodeY(std::uint32_t i) const { return nodeYs_[i]; }
    std::uint8_t NodeLinks(std::uint32_t i) const { return nodeLinks_[i]; }
    // The number of `pixel` where it is a node pixel, else none.
    std::optional<std::uint32_t> NodePixelNumberOf(std::uint32_t pixel) const {
        if (!(nodeBits_[pixel / 64] >> (pixel % 64) & 1)) return std::nullopt;
        return NodePixelNumber(pixel);
    }
    std::uint32_t NodePixelNumber(std::uint32_t pixel) const {
        const std::size_t word = pixel / 64;
        const std::uint64_t below = (std::uint64_t{1} << (pixel % 64)) - 1;
        return nodesBefore_[word] + static_cast<std::uint32_t>(BitsSet(nodeBits_[word] & below));
    }

    // Pictures from this size on are read on two threads where there are two.
    static constexpr std::int64_t kTwoThreadPixels = 4'000'000;

private:
    // The node pixels one thread finds in its rows, with their columns,
    // rows and links.
    struct NodeList {
        std::vector<std::uint32_t> pixels, xs, ys;
        std::vector<std::uint8_t> links;
    };

    void CountRows(const PixelRows& rows, int from, int to);
    void ListRows(int from, int to, NodeList& nodes);
    // The black pixel at `column` of `row`.
    std::uint32_t RankInRow(std::uint32_t row, std::uint32_t column) const {
        const std::size_t at = static_cast<std::size_t>(row) * words_ + column / 64;
        const std::uint64_t below = (std::uint64_t{1} << (column % 64)) - 1;
        return spanBegin_[static_cast<std::size_t>(row) * spans_ + column / (64 * kSpanWords)] +
               before_[at] + static_cast<std::uint32_t>(BitsSet(bits_[at] & below));
    }
    const std::uint64_t* BitRow(int y) const;

    // Words of bits whose counts are kept from the start of their span.
    static constexpr std::size_t kSpanWords = 1024;
    static_assert((kSpanWords - 1) * 64 <= 0xffff, "a count within a span fits 16 bits");

    int width_, height_;
    std::size_t words_;  // bit words a row
    std::size_t spans_;  // spans a row
    std::uint32_t count_ = 0;
    // The picture's black pixels as bits; the first pixel of each span of
    // a row's words, and the pixels before each word since its span began.
    platform::ZeroedArray<std::uint64_t> bits_;
    std::vector<std::uint32_t> spanBegin_;
    platform::ZeroedArray<std::uint16_t> before_;
    std::vector<std::uint32_t> rowBegin_;  // height + 1 entries
    platform::ZeroedArray<std::uint32_t> xs_;
    platform::ZeroedArray<std::uint8_t> links_;
    // The node pixels with their columns, rows and links; a bit per pixel
    // for node pixels, and the node pixels before each word of those bits.
    std::vector<std::uint32_t> nodePixels_, nodeXs_, nodeYs_;
    std::vector<std::uint8_t> nodeLinks_;
    std::vector<std::uint64_t> nodeBits_;
    std::vector<std::uint32_t> nodesBefore_;
};

// The links a pixel keeps of its 8-neighbourhood (bit k: neighbour k
// black): corners whose two edge neighbours beside them are both white.
std::uint8_t LinksOf(std::uint8_t blackNeighbours);
