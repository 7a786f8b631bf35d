// GuessBorderPixels, the count of the pixels a first pass decides, read from
// a few pieces of rows: exact where it reads every pixel, close where the
// border is spread over the picture, and far apart for a picture that wears
// away from one hole and for noise, the two the thinning tells apart by it.

#include "app/engine/BorderGuess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/engine/PictureRows.h"

namespace {

// A picture held as cells, row after row.
class CellRows final : public PictureRows {
public:
    CellRows(int width, int height, Cell value)
        : width(width), height(height), cells(std::size_t(width) * height, value) {}

    Cell& At(int x, int y) { return cells[std::size_t(y) * width + x]; }

    void Fill(std::size_t row, std::size_t from, Cell* out, std::size_t count) override {
        ASSERT_LE(from + count, std::size_t(width));
        std::copy_n(&cells[row * width + from], count, out);
    }
    void Put(std::size_t, const Cell*, std::size_t) override {}
    void PutWhitened(std::size_t, const std::uint64_t*, std::size_t) override {}

    // Black pixels with a white neighbour left, right, above or below; the
    // outside is `edge`.
    std::uint64_t BorderPixels(Edge edge) const {
        const auto white = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return edge == Edge::White;
            const Cell c = cells[std::size_t(y) * width + x];
            return c == Cell::White || c == Cell::Whitened;
        };
        std::uint64_t count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += cells[std::size_t(y) * width + x] == Cell::Black &&
                         (white(x - 1, y) || white(x + 1, y) || white(x, y - 1) || white(x, y + 1));
        return count;
    }

    int width, height;
    std::vector<Cell> cells;
};

CellRows Noise(int width, int height, double black, unsigned seed, bool otherStates = false) {
    std::mt19937 random(seed);
    std::bernoulli_distribution isBlack(black), odd(0.05);
    CellRows rows(width, height, Cell::White);
    for (Cell& c : rows.cells) {
        c = isBlack(random) ? Cell::Black : Cell::White;
        if (otherStates && odd(random)) c = random() % 2 ? Cell::Marked : Cell::Neither;
    }
    return rows;
}

TEST(GuessBorderPixels, CountsEveryBorderPixelWhereItReadsThemAll) {
    // Up to 32 rows and 1024 pixels a row are read whole, with either edge.
    std::mt19937 sizes(20270104);
    unsigned seed = 1;
    for (int round = 0; round < 40; ++round)
        for (const Edge edge : {Edge::Neither, Edge::White}) {
            const int width = 1 + int(sizes() % (round < 20 ? 40 : 1024));
            const int height = 1 + int(sizes() % 32);
            const CellRows rows =
                Noise(width, height, round % 3 == 0 ? 0.9 : 0.5, seed++, round % 2 == 0);
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            CellRows copy = rows;
            EXPECT_EQ(GuessBorderPixels(copy, width, height, edge), rows.BorderPixels(edge));
        }
}

TEST(GuessBorderPixels, IsCloseWhereTheBorderIsSpreadOver) {
    struct Case {
        int width, height;
        double black;
    };
    unsigned seed = 100;
    for (const Case c : {Case{1024, 1024, 0.5}, Case{3000, 700, 0.97}, Case{200000, 23, 0.5},
                         Case{37, 5000, 0.3}}) {
        CellRows rows = Noise(c.width, c.height, c.black, seed++);
        const double truth = double(rows.BorderPixels(Edge::Neither));
        const double guess = double(GuessBorderPixels(rows, c.width, c.height, Edge::Neither));
        EXPECT_NEAR(guess / truth, 1.0, 0.1) << c.width << " x " << c.height;
    }
}

TEST(GuessBorderPixels, TellsAPictureWornFromOneHoleFromNoise) {
    // Black with one white pixel: four border pixels however big; the
    // outside is no background.
    for (const int side : {100, 2000}) {
        CellRows square(side, side, Cell::Black);
        square.At(side / 2, side / 2) = Cell::White;
        EXPECT_LT(GuessBorderPixels(square, side, side, Edge::Neither), 64u) << side;
        // A white edge makes the whole rim border.
        const std::uint64_t rim = GuessBorderPixels(square, side, side, Edge::White);
        EXPECT_GE(rim, std::uint64_t(side)) << side;
        EXPECT_LE(rim, std::uint64_t(8 * side)) << side;
    }
    CellRows noise = Noise(2000, 2000, 0.5, 7);
    EXPECT_GT(GuessBorderPixels(noise, 2000, 2000, Edge::Neither), 2000u * 2000u / 4);
}

}  // namespace
