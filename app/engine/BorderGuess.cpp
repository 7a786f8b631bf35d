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

}  // namespace

std::uint64_t GuessBorderPixels(PictureRows& rows, int width, int height, Edge edge) {
    if (width <= 0 || height <= 0) return 0;
    const Cell frame = edge == Edge::White ? Cell::White : Cell::Neither;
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
    const int pieces = std::min(height, kPieces);
    std::uint64_t border = 0;
    for (int k = 0; k < pieces; ++k) {
        // Every row of a low picture, else the middles of `pieces` equal
        // parts; the pieces spread over the columns, by the golden ratio.
        const int row = pieces == height
                            ? k
                            : static_cast<int>((2 * static_cast<std::int64_t>(k) + 1) * height /
                                               (2 * static_cast<std::int64_t>(pieces)));
        const std::size_t from = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(k) * 40503 % 65536) * (w - piece) / 65536);
        fill(row - 1, from, 0);
        fill(row, from, 1);
        fill(row + 1, from, 2);
        const Cell* p = cells.data() + stride + 1;
        for (std::size_t x = 0; x < piece; x += 16) {
            std::uint64_t bits = StatePlane::BlackBorder16(p + x, stride);
            if (piece - x < 16) bits &= (std::uint64_t{1} << (piece - x)) - 1;
            border += static_cast<std::uint64_t>(std::popcount(bits));
        }
    }
    const std::uint64_t read = static_cast<std::uint64_t>(pieces) * piece;
    const double pixels = static_cast<double>(w) * static_cast<double>(height);
    return static_cast<std::uint64_t>(static_cast<double>(border) * pixels /
                                      static_cast<double>(read));
}
