#include "app/engine/BorderGuess.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "app/engine/PictureRows.h"
#include "app/engine/StatePlane.h"

namespace {

// Pieces of rows read, each this many pixels at most: enough to see a share
// of one pixel in a thousand, few enough to cost a small share of a pass
// over the rows, however wide or high the picture.
constexpr int kPieces = 32;
constexpr std::size_t kPieceWidth = 1024;

// The black pixels of the picture's first and last rows and columns.
std::uint64_t RimBlack(PictureRows& rows, int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<Cell> cells(w);
    std::uint64_t black = 0;
    const auto count = [&](std::size_t n) {
        for (std::size_t x = 0; x < n; ++x) black += cells[x] == Cell::Black;
    };
    for (int row = 0; row < height; ++row) {
        const auto r = static_cast<std::size_t>(row);
        if (row == 0 || row == height - 1) {
            rows.Fill(r, 0, cells.data(), w);
            count(w);
            continue;
        }
        rows.Fill(r, 0, cells.data(), 1);
        count(1);
        if (w > 1) {
            rows.Fill(r, w - 1, cells.data(), 1);
            count(1);
        }
    }
    return black;
}

}  // namespace

std::uint64_t GuessBorderPixels(PictureRows& rows, int width, int height, Edge edge) {
    if (width <= 0 || height <= 0) return 0;
    const Cell frame = FrameOf(edge);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t piece = std::min(w, kPieceWidth);
    // Three rows of a piece with a cell each side, and room past the last
    // for the sixteen cells read at a time.
    const std::size_t stride = piece + 2;
    std::vector<Cell> cells(3 * stride + 16, frame);
    // The piece from `from` of a row, and the pixel each side of it (or the
    // frame), into row `at` of the cells.
    const auto fill = [&](int row, std::size_t from, std::size_t at) {
        Cell* start = cells.data() + at * stride;
        std::fill_n(start, stride, frame);
        if (row < 0 || row >= height) return;
        const std::size_t first = from == 0 ? 0 : from - 1;
        const std::size_t end = std::min(w, from + piece + 1);
        rows.Fill(static_cast<std::size_t>(row), first, start + 1 - (from - first), end - first);
    };
    // With a white edge, every black pixel of the rim is border: the rim is
    // counted whole, and the pieces count only pixels inside it.
    const bool rim = edge == Edge::White;
    const std::uint64_t rimBorder = rim ? RimBlack(rows, width, height) : 0;
    const int pieces = std::min(height, kPieces);
    std::uint64_t border = 0;
    std::uint64_t read = 0;
    for (int k = 0; k < pieces; ++k) {
        // Every row of a low picture, else the middles of `pieces` equal
        // parts; the pieces spread over the columns, by the golden ratio.
        const int row = pieces == height
                            ? k
                            : static_cast<int>((2 * static_cast<std::int64_t>(k) + 1) * height /
                                               (2 * static_cast<std::int64_t>(pieces)));
        if (rim && (row == 0 || row == height - 1)) continue;
        const std::size_t from = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(k) * 40503 % 65536) * (w - piece) / 65536);
        fill(row - 1, from, 0);
        fill(row, from, 1);
        fill(row + 1, from, 2);
        const Cell* p = cells.data() + stride + 1;
        // The pixels of the piece counted: inside the rim if there is one.
        const std::size_t begin = rim && from == 0 ? 1 : 0;
        const std::size_t end = rim && from + piece == w ? piece - 1 : piece;
        if (end <= begin) continue;
        read += end - begin;
        for (std::size_t x = 0; x < piece; x += 16) {
            std::uint64_t bits = StatePlane::BlackBorder16(p + x, stride);
            for (std::size_t i = 0; i < 16; ++i)
                if (x + i < begin || x + i >= end) bits &= ~(std::uint64_t{1} << i);
            border += static_cast<std::uint64_t>(std::popcount(bits));
        }
    }
    if (read == 0) return rimBorder;
    const std::uint64_t inside =
        rim ? static_cast<std::uint64_t>(std::max(width - 2, 0)) *
                  static_cast<std::uint64_t>(std::max(height - 2, 0))
            : static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(height);
    return rimBorder +
           static_cast<std::uint64_t>(static_cast<double>(border) * static_cast<double>(inside) /
                                      static_cast<double>(read));
}
