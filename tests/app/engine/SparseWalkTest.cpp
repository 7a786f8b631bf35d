#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "app/engine/SparseWalk.h"

namespace {

using Position = std::uint64_t;
constexpr Position kPast = Position{1} << 62;

struct MarkRun {
    MarkRun(const Position* first, Position shift) : at(first), centre(*first + shift) {}
    void Next(Position shift) { centre = *++at + shift; }
    const Position* at;
    Position centre;
};

// Marks of a plane `stride` wide (frame cells at each row's ends), sorted,
// ending in a position past all.
std::vector<Position> RandomMarks(std::mt19937& random, std::size_t stride, std::size_t rows,
                                  double density) {
    std::vector<Position> marks;
    std::bernoulli_distribution mark(density);
    for (std::size_t r = 1; r <= rows; ++r)
        for (std::size_t x = 1; x + 1 < stride; ++x)
            if (mark(random)) marks.push_back(r * stride + x);
    marks.push_back(kPast);
    return marks;
}

// Every position next to a mark's three centres, within rows 1 .. rows, is
// handed back once and in order, whatever the spacing of the marks, and
// with a stop the positions from it on are not.
TEST(SparseWalk, HandsBackEveryPositionNextToACentreOnceInOrder) {
    std::mt19937 random(2027);
    for (const std::size_t stride : {3u, 10u, 66u, 130u, 700u}) {
        for (const double density : {0.002, 0.05, 0.5, 1.0}) {
            const std::size_t rows = 40;
            const std::vector<Position> marks = RandomMarks(random, stride, rows, density);
            for (const std::size_t stopRow : {rows + 1, rows / 2}) {
                const Position stop = stopRow * stride;
                std::set<Position> expected;
                for (std::size_t k = 0; k + 1 < marks.size(); ++k)
                    for (const Position centre : {marks[k] - stride, marks[k], marks[k] + stride})
                        if (centre >= stride && centre < stop)
                            for (const Position p : {centre - 1, centre, centre + 1})
                                if (p % stride != 0 && p % stride != stride - 1) expected.insert(p);
                // Centres in the frame row above are skipped, as a pass does.
                std::size_t up = 0;
                while (marks[up] - stride < stride) ++up;
                SparseWalk<MarkRun> walk(stride, MarkRun(&marks[up], -stride),
                                         MarkRun(&marks[0], 0), MarkRun(&marks[0], stride), stop);
                std::vector<Position> handed;
                while (walk.First() - 1 < stop) {
                    const Position base = walk.First() - 1;
                    for (std::uint64_t due = walk.Take(); due != 0; due &= due - 1) {
                        const Position p = base + static_cast<unsigned>(__builtin_ctzll(due));
                        // The frame cells next to a centre come back too;
                        // the plane's states leave them out.
                        if (p % stride != 0 && p % stride != stride - 1) handed.push_back(p);
                    }
                }
                EXPECT_EQ(handed, std::vector<Position>(expected.begin(), expected.end()))
                    << "stride " << stride << ", density " << density << ", stop row " << stopRow;
            }
        }
    }
}

}  // namespace
