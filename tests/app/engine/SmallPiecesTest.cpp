/*
 * Runs each case of a table through one call: a picture drawn as text is loaded into a Cimg,
 * either FillSmallHoles or RemoveSmallObjects recolours it, and the rows read back must equal the
 * expected ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/SmallPieces.h"
#include "image/Cimg.h"
#include "support/Pictures.h"

using testing_support::LoadPicture;
using testing_support::RowsOf;
using testing_support::TempDir;
using testing_support::TextPicture;

namespace {

struct Case {
    const char* name;
    bool holes;  // FillSmallHoles, else RemoveSmallObjects
    // Pieces with fewer pixels than this are recoloured; a piece of exactly this size stays.
    std::uint64_t size;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SmallPieces : public ::testing::TestWithParam<Case> {};

TEST_P(SmallPieces, RecolourThePiecesBelowTheSize) {
    const Case& c = GetParam();
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, TextPicture::FromRows(c.before));
    if (c.holes)
        FillSmallHoles(store, c.size);
    else
        RemoveSmallObjects(store, c.size);
    EXPECT_EQ(RowsOf(store), c.after);
}

// Black pieces join over corners and white ones only over edges, so the same diagonal is one
// object but two holes. In the case with white at the edge, the two-pixel notch open at the top
// stays although 2 is below 9, while the enclosed single pixel is filled.
const Case kCases[] = {
    {"ASpeckGoesAndABigPieceStays",
     false,
     3,
     {"#.....", "...###", "......", ".##..."},
     {"......", "...###", "......", "......"}},
    {"CornersJoinAPiece",  // 8-connected: the diagonal three are one piece
     false,
     3,
     {"#.....", ".#....", "..#...", "....#."},
     {"#.....", ".#....", "..#...", "......"}},
    {"APieceOfExactlyTheSizeStays", false, 2, {"##..#"}, {"##..."}},
    {"OneAndZeroRemoveNothing", false, 1, {"#.#", "...", "#.#"}, {"#.#", "...", "#.#"}},
    {"APieceJoinedLateIsOnePiece",  // two arms meet only in the last row
     false,
     6,
     {"#...#", "#...#", "#####", "....."},
     {"#...#", "#...#", "#####", "....."}},
    {"AHoleIsFilled",
     true,
     2,
     {".....", ".###.", ".#.#.", ".###.", "....."},
     {".....", ".###.", ".###.", ".###.", "....."}},
    {"AHoleOfExactlyTheSizeStays",
     true,
     2,
     {"#####", "#..##", "#####"},
     {"#####", "#..##", "#####"}},
    {"WhiteTouchingTheEdgeIsNoHole",
     true,
     9,
     {"#.###", "#.#.#", "#####"},
     {"#.###", "#.###", "#####"}},
    {"CornersDoNotJoinWhite",  // 4-connected: two holes, one pixel each
     true,
     2,
     {"#####", "#.###", "##.##", "#####"},
     {"#####", "#####", "#####", "#####"}},
    {"AUShapedHoleClosedLateIsOneHole",  // six pixels: fewer than 7
     true,
     7,
     {"######", "#.##.#", "#....#", "######"},
     {"######", "######", "######", "######"}},
    {"AUShapedHoleCountsBothArms",  // six pixels: not fewer than 6
     true,
     6,
     {"######", "#.##.#", "#....#", "######"},
     {"######", "#.##.#", "#....#", "######"}},
};

// The names become test names, so they must be distinct and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SmallPieces, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
