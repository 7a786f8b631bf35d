#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "app/engine/Neighbourhood.h"
#include "app/engine/StatePlane.h"

// What the engine rests on beyond the conditions themselves, over every
// neighbourhood there is.

namespace {

NeighbourhoodCode WithNeighbour(NeighbourhoodCode code, int k, State state) {
    const unsigned cleared = code & ~(3u << (2 * k));
    return static_cast<NeighbourhoodCode>(cleared | static_cast<unsigned>(state) << (2 * k));
}

bool Conditions(NeighbourhoodCode code) {
    return IsBorder(code) && IsNotEndPoint(code) && IsNotIsolated(code) &&
           KeepsConnectivity(code) && KeepsWidthTwoLines(code);
}

// A pass decides a pixel once and does not come back when a neighbour is
// marked after it: that is exact only if a black neighbour turning marked
// never makes a kept pixel removable.
TEST(Invariants, MarkingABlackNeighbourNeverMakesAPixelRemovable) {
    int cases = 0;
    for (int c = 0; c < kNeighbourhoodCodes; ++c) {
        const auto code = static_cast<NeighbourhoodCode>(c);
        for (int k = 0; k < 8; ++k) {
            if (NeighbourState(code, k) != State::Black) continue;
            ++cases;
            if (Removable(code)) continue;
            ASSERT_FALSE(Removable(WithNeighbour(code, k, State::Marked)))
                << "code " << c << ", neighbour " << k;
        }
    }
    EXPECT_EQ(cases, 131072) << "every black neighbour of every neighbourhood";
}

// The table the passes decide by, read as they read it from a plane of
// cells, says for every neighbourhood what the conditions say; a white
// neighbour the thinning whitened reads as white.
TEST(Invariants, TheRemovalTableEqualsItsConditions) {
    // Three rows of a plane, with room for the four-cell reads past the
    // right-hand column.
    constexpr std::size_t kStride = 8;
    const RemovalTable& table = Removal();
    int removable = 0;
    for (int c = 0; c < kNeighbourhoodCodes; ++c) {
        const auto code = static_cast<NeighbourhoodCode>(c);
        for (const Cell white : {Cell::White, Cell::Whitened}) {
            std::array<Cell, 3 * kStride> cells{};
            cells.fill(Cell::Neither);
            Cell* const centre = &cells[kStride + 1];
            *centre = Cell::Black;
            for (int k = 0; k < 8; ++k) {
                const State state = NeighbourState(code, k);
                centre[Neighbour[k].y * static_cast<std::ptrdiff_t>(kStride) + Neighbour[k].x] =
                    state == State::White ? white : static_cast<Cell>(state);
            }
            ASSERT_EQ(table.Goes(centre, kStride) == 1, Conditions(code))
                << "code " << c << (white == Cell::Whitened ? ", whitened" : "");
        }
        removable += Conditions(code);
    }
    // Both answers occur, so the comparison cannot pass vacuously.
    EXPECT_GT(removable, 0);
    EXPECT_LT(removable, kNeighbourhoodCodes);
}

}  // namespace
