#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/engine/DensePasses.h"
#include "app/engine/Neighbourhood.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "support/LiteralThinning.h"
#include "support/Pictures.h"

using testing_support::LoadBgr;
using testing_support::LoadPicture;
using testing_support::RowsOf;
using testing_support::TempDir;
using testing_support::TextPicture;

namespace {

std::vector<std::uint8_t> RasterBytes(Cimg& store) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < store.GetHeight(); ++y) {
        const std::uint8_t* row = store.Row(static_cast<int>(y));
        bytes.insert(bytes.end(), row, row + 3 * store.GetWidth());
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// The decision table against the literal conditions

// Every neighbourhood code as the centre of its own 3 x 3 tile: "neither"
// becomes a grey inside the picture, which the conditions treat like the
// outside.
TEST(RemovalTable, EveryNeighbourhoodAgreesWithTheLiteralConditions) {
    constexpr int kTilesPerRow = 256;
    constexpr int kSide = 3 * kTilesPerRow;
    const std::uint8_t valueOf[4] = {255, 0, 128, 77};  // white, black, marked, neither
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kSide) * kSide * 3, 0);
    auto put = [&](int x, int y, std::uint8_t v) {
        const std::size_t at = (static_cast<std::size_t>(y) * kSide + x) * 3;
        bgr[at] = bgr[at + 1] = bgr[at + 2] = v;
    };
    for (int code = 0; code < kNeighbourhoodCodes; ++code) {
        const int cx = (code % kTilesPerRow) * 3 + 1, cy = (code / kTilesPerRow) * 3 + 1;
        put(cx, cy, 0);
        for (int k = 0; k < 8; ++k)
            put(cx + Neighbour[k].x, cy + Neighbour[k].y, valueOf[(code >> (2 * k)) & 3]);
    }
    TempDir dir;
    Cimg store;
    LoadBgr(store, dir, kSide, kSide, bgr);
    literal::Thinning judge(store, kSide, kSide);

    int removable = 0;
    for (int code = 0; code < kNeighbourhoodCodes; ++code) {
        const auto c = static_cast<NeighbourhoodCode>(code);
        const int x = (code % kTilesPerRow) * 3 + 1, y = (code / kTilesPerRow) * 3 + 1;
        ASSERT_EQ(IsBorder(c), judge.IsBorder(x, y)) << code;
        ASSERT_EQ(IsNotEndPoint(c), judge.IsNotEndPoint(x, y)) << code;
        ASSERT_EQ(IsNotIsolated(c), judge.IsNotIsolated(x, y)) << code;
        ASSERT_EQ(ConnectivityNumber(c), judge.ConnectivityNumber(x, y)) << code;
        ASSERT_EQ(KeepsWidthTwoLines(c), judge.KeepsWidthTwoLines(x, y)) << code;
        const bool literalRemovable = judge.IsBorder(x, y) && judge.IsNotEndPoint(x, y) &&
                                      judge.IsNotIsolated(x, y) && judge.KeepsConnectivity(x, y) &&
                                      judge.KeepsWidthTwoLines(x, y);
        ASSERT_EQ(Removable(c), literalRemovable) << code;
        removable += literalRemovable;
    }
    // Both answers occur, so the comparison above cannot pass vacuously.
    EXPECT_GT(removable, 0);
    EXPECT_LT(removable, kNeighbourhoodCodes);
}

TEST(ConnectivityNumber, CountsSeparateWhiteRunsAroundThePixel) {
    auto code = [](const char* ring) {  // states of N0..N7: w, b, m, n
        NeighbourhoodCode c = 0;
        for (int k = 0; k < 8; ++k) {
            const int s = ring[k] == 'w' ? 0 : ring[k] == 'b' ? 1 : ring[k] == 'm' ? 2 : 3;
            c = static_cast<NeighbourhoodCode>(c | s << (2 * k));
        }
        return c;
    };
    EXPECT_EQ(ConnectivityNumber(code("wwwwwwww")), 0);  // surrounded by white
    EXPECT_EQ(ConnectivityNumber(code("bbbbbbbb")), 0);  // no white at all
    EXPECT_EQ(ConnectivityNumber(code("bwwwwwww")), 1);  // end of a line
    EXPECT_EQ(ConnectivityNumber(code("bwwwbwww")), 2);  // inside a line
    EXPECT_EQ(ConnectivityNumber(code("bwbwbwbw")), 0);  // corners do not count alone
    EXPECT_EQ(ConnectivityNumber(code("wbwbwbwb")), 4);
    EXPECT_EQ(ConnectivityNumber(code("nwwwwwww")), 1);  // outside is not white
    EXPECT_EQ(ConnectivityNumber(code("mwwwmwww")), 2);  // a mark is not white
}

// ---------------------------------------------------------------------------
// Known pictures

struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    int passes;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KnownPictures : public ::testing::TestWithParam<Case> {};

TEST_P(KnownPictures, ThinAsHilditchPrescribes) {
    const Case& c = GetParam();
    const TextPicture picture = TextPicture::FromRows(c.before);
    TempDir dir;

    Cimg fast;
    LoadPicture(fast, dir, picture);
    EXPECT_EQ(Thin(fast, picture.width, picture.height), c.passes);
    EXPECT_EQ(RowsOf(fast), c.after);

    Cimg judged;
    LoadPicture(judged, dir, picture);
    EXPECT_EQ(literal::Thinning(judged, picture.width, picture.height).Thin(), c.passes);
    EXPECT_EQ(RowsOf(judged), c.after);
}

const Case kKnownPictures[] = {
    {"AllWhite", {".....", ".....", "....."}, {".....", ".....", "....."}, 1},
    {"AllBlack", {"#####", "#####", "#####"}, {"#####", "#####", "#####"}, 1},
    {"SinglePixel", {"...", ".#.", "..."}, {"...", ".#.", "..."}, 1},
    {"HorizontalLine", {"......", ".####.", "......"}, {"......", ".####.", "......"}, 1},
    {"VerticalLine", {"...", ".#.", ".#.", ".#.", "..."}, {"...", ".#.", ".#.", ".#.", "..."}, 1},
    {"DiagonalLine",
     {".....", ".#...", "..#..", "...#.", "....."},
     {".....", ".#...", "..#..", "...#.", "....."},
     1},
    {"Square2", {"....", ".##.", ".##.", "...."}, {"....", "....", "..#.", "...."}, 2},
    {"Square3",
     {".....", ".###.", ".###.", ".###.", "....."},
     {".....", ".....", "..#..", ".....", "....."},
     2},
    {"Square4",
     {"......", ".####.", ".####.", ".####.", ".####.", "......"},
     {"......", "......", "......", "...#..", "......", "......"},
     3},
    {"Bar8x2",
     {"..........", ".########.", ".########.", ".........."},
     {"..........", "..........", "..######..", ".........."},
     2},
    {"Bar8x3",
     {"..........", ".########.", ".########.", ".########.", ".........."},
     {"..........", "..........", "..######..", "..........", ".........."},
     2},
    {"VerticalBar2x8",
     {"....", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", "...."},
     {"....", "....", "..#.", "..#.", "..#.", "..#.", "..#.", "..#.", "....", "...."},
     2},
    {"Rectangle5x7",
     {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.",
      "......."},
     {".......", ".......", ".......", "...#...", "...#...", "...#...", ".......", ".......",
      "......."},
     3},
    {"Plus",
     {"...........", "....###....", "....###....", "....###....", ".#########.", ".#########.",
      ".#########.", "....###....", "....###....", "....###....", "..........."},
     {"...........", "...........", ".....#.....", ".....#.....", ".....#.....", "..#######..",
      ".....#.....", ".....#.....", ".....#.....", "...........", "..........."},
     3},
    {"LineAlongTopEdge",
     {".######.", "........", "........"},
     {".#....#.", "........", "........"},
     2},
    {"LineAlongLeftEdge",
     {"..", "#.", "#.", "#.", "#.", ".."},
     {"..", "#.", "..", "..", "#.", ".."},
     2},
    {"BarAlongBottomEdge",
     {"..........", "..........", ".########.", ".########.", ".########."},
     {"..........", "..........", "..........", "..........", "...#..#..."},
     4},
    // The second pass marks over 32 pixels of the top row before it decides
    // the row below, which must still see them as marks.
    {"ALaterPassKeepsItsTopRowMarksWhileTheRowBelowReadsThem",
     {"###################################.....#####",
      "##################################.......###.",
      "..........................................#..",
      "............................................."},
     {"#................................#........#..",
      ".............................................",
      ".............................................",
      "............................................."},
     3},
    {"MarksAreErasedAfterThePass", {".....", ".m#m.", "....."}, {".....", "..#..", "....."}, 1},
    {"GreyIsNeitherBlackNorWhite", {"ggggg", "g###g", "ggggg"}, {"ggggg", "g###g", "ggggg"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Thinning, KnownPictures, ::testing::ValuesIn(kKnownPictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Thinning, ThinningItsOwnResultChangesNothing) {
    const TextPicture picture =
        TextPicture::FromRows({"............", ".#######....", ".##########.", "...#######..",
                               "....####....", "............"});
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, picture);
    Thin(store, picture.width, picture.height);
    const auto once = RowsOf(store);
    EXPECT_EQ(Thin(store, picture.width, picture.height), 1);
    EXPECT_EQ(RowsOf(store), once);
}

TEST(Thinning, BoundsOfZeroMakeOneEmptyPass) {
    const TextPicture picture = TextPicture::FromRows({"....", ".##.", ".##.", "...."});
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, picture);
    EXPECT_EQ(Thin(store, 0, 4), 1);
    EXPECT_EQ(Thin(store, 4, 0), 1);
    EXPECT_EQ(RowsOf(store), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
    Cimg empty;
    EXPECT_EQ(Thin(empty, 10, 10), 1);
}

// Bounds past the store's size would read 0 (black) outside it forever.
TEST(Thinning, BoundsPastTheStoreAreClampedToIt) {
    const TextPicture picture =
        TextPicture::FromRows({".....", ".###.", ".###.", ".###.", "....."});
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, picture);
    EXPECT_EQ(Thin(store, 1000, 1000), 2);
    EXPECT_EQ(RowsOf(store),
              (std::vector<std::string>{".....", ".....", "..#..", ".....", "....."}));
}

// Only the region inside the bounds is thinned; the rest is outside.
TEST(Thinning, SmallerBoundsLeaveTheRestAlone) {
    const TextPicture picture = TextPicture::FromRows({"######", "######", "######"});
    TempDir dir;
    Cimg fast, judged;
    LoadPicture(fast, dir, picture);
    LoadPicture(judged, dir, picture);
    EXPECT_EQ(Thin(fast, 3, 2), literal::Thinning(judged, 3, 2).Thin());
    EXPECT_EQ(RowsOf(fast), RowsOf(judged));
}

TEST(Thinning, AStaleSizeAfterAFailedLoadRaisesTheRowError) {
    const TextPicture picture = TextPicture::FromRows({"....", ".##.", "...."});
    TempDir dir;
    Cimg store;
    LoadPicture(store, dir, picture);
    ASSERT_FALSE(store.Load(dir.File("missing.bmp")));
    try {
        Thin(store, 4, 3);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "スキャンライン のインデックスが範囲を越えました");
    }
}

// A stop asked for before the work starts leaves the pixels as they were,
// on one thread and on two; without one, the progress ends at the last
// pass and its last row.
TEST(Thinning, AStopRequestLeavesTheStoreUntouchedAndProgressIsReported) {
    std::vector<std::string> rows(200, std::string(200, '#'));
    rows[100][100] = '.';
    const TextPicture picture = TextPicture::FromRows(rows);
    TempDir dir;
    for (const int threads : {1, 2}) {
        Cimg store;
        LoadPicture(store, dir, picture);
        const auto before = RasterBytes(store);
        ThinningProgress stopped;
        stopped.stop = true;
        EXPECT_EQ(Thin(store, 200, 200, threads, &stopped), 0) << threads;
        EXPECT_EQ(RasterBytes(store), before) << threads;

        ThinningProgress progress;
        const int passes = Thin(store, 200, 200, threads, &progress);
        EXPECT_GT(passes, 50) << threads;
        EXPECT_EQ(progress.rows, 200) << threads;
        EXPECT_EQ(progress.pass, passes) << threads;
        EXPECT_EQ(progress.row, 200) << threads;
        EXPECT_NE(RasterBytes(store), before) << threads;
    }
}

// ---------------------------------------------------------------------------
// Random pictures, fast engine against the literal one, with the passes on
// bit-planes chosen as the engine chooses them, for every pass (on the
// widest words the processor has, and on four and two words a step), or
// never.

struct DenseRun {
    DenseChoice choice;
    int words;  // the most a step
};

class ThinningAgainstLiteral : public ::testing::TestWithParam<DenseRun> {
protected:
    void SetUp() override {
        ChooseDensePasses(GetParam().choice);
        LimitDenseWords(GetParam().words);
    }
    void TearDown() override {
        ChooseDensePasses(DenseChoice::ByShare);
        LimitDenseWords(8);
    }
};

INSTANTIATE_TEST_SUITE_P(Thinning, ThinningAgainstLiteral,
                         ::testing::Values(DenseRun{DenseChoice::ByShare, 8},
                                           DenseRun{DenseChoice::Always, 8},
                                           DenseRun{DenseChoice::Always, 4},
                                           DenseRun{DenseChoice::Always, 2},
                                           DenseRun{DenseChoice::Never, 8}),
                         [](const ::testing::TestParamInfo<DenseRun>& info) {
                             switch (info.param.choice) {
                                 case DenseChoice::ByShare:
                                     return "DenseByShare";
                                 case DenseChoice::Always:
                                     return info.param.words == 8   ? "DenseAlways"
                                            : info.param.words == 4 ? "DenseAlwaysFourWordsAStep"
                                                                    : "DenseAlwaysTwoWordsAStep";
                                 case DenseChoice::Never:
                                     return "DenseNever";
                             }
                             return "";
                         });

struct RandomShape {
    int width;
    int height;
    double density;     // chance of a black pixel, or of a blob at a pixel
    bool blobs;         // filled discs and bars instead of salt and pepper
    bool oddValues;     // a few marks and greys in the input
    int maxRadius = 6;  // of the blobs
};

std::vector<std::uint8_t> RandomPicture(const RandomShape& shape, std::mt19937& random) {
    std::vector<std::uint8_t> values(static_cast<std::size_t>(shape.width) * shape.height, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto at = [&](int x, int y) -> std::uint8_t& {
        return values[static_cast<std::size_t>(y) * shape.width + x];
    };
    if (shape.blobs) {
        const int count =
            std::max(1, static_cast<int>(shape.density * shape.width * shape.height / 40));
        for (int i = 0; i < count; ++i) {
            const int cx = static_cast<int>(unit(random) * shape.width);
            const int cy = static_cast<int>(unit(random) * shape.height);
            const int r = 1 + static_cast<int>(unit(random) * shape.maxRadius);
            const bool disc = unit(random) < 0.5;
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (x >= 0 && y >= 0 && x < shape.width && y < shape.height &&
                        (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r))
                        at(x, y) = 0;
        }
    } else {
        for (auto& v : values) v = unit(random) < shape.density ? 0 : 255;
    }
    if (shape.oddValues) {
        for (auto& v : values) {
            const double u = unit(random);
            if (u < 0.02)
                v = 128;
            else if (u < 0.03)
                v = static_cast<std::uint8_t>(1 + random() % 254);
        }
    }
    return values;
}

std::vector<std::uint8_t> RandomBgr(const RandomShape& shape, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bgr;
    for (const auto v : RandomPicture(shape, random)) {
        // Red decides; blue and green differ so a byte mix-up shows.
        bgr.insert(bgr.end(),
                   {static_cast<std::uint8_t>(v ^ 1), static_cast<std::uint8_t>(v ^ 2), v});
    }
    return bgr;
}

// The fast engine, on one thread and on two (`runs` times), against the
// literal one.
void ExpectEnginesAgree(const std::string& name, int width, int height,
                        const std::vector<std::uint8_t>& bgr, int runs = 1) {
    TempDir dir;
    Cimg judged;
    LoadBgr(judged, dir, width, height, bgr);
    const int judgedPasses = literal::Thinning(judged, width, height).Thin();
    const auto expected = RasterBytes(judged);
    for (const int threads : {1, 2}) {
        for (int run = 0; run < (threads == 1 ? 1 : runs); ++run) {
            Cimg fast;
            LoadBgr(fast, dir, width, height, bgr);
            ASSERT_EQ(Thin(fast, width, height, threads), judgedPasses)
                << name << ", threads " << threads;
            ASSERT_EQ(RasterBytes(fast), expected)
                << name << ", threads " << threads << ", run " << run;
        }
    }
}

void ExpectFastMatchesLiteral(const RandomShape& shape, unsigned seed) {
    ExpectEnginesAgree(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " seed " +
                           std::to_string(seed),
                       shape.width, shape.height, RandomBgr(shape, seed));
}

TEST_P(ThinningAgainstLiteral, RandomPicturesOfManyShapes) {
    std::mt19937 sizes(20261215);
    unsigned seed = 1;
    for (int round = 0; round < 60; ++round) {
        for (const double density : {0.1, 0.45, 0.8}) {
            for (const bool blobs : {false, true}) {
                // The first rounds are narrow pictures, the rest up to 40 wide.
                const int w = 1 + static_cast<int>(sizes() % (round < 10 ? 4 : 40));
                const int h = 1 + static_cast<int>(sizes() % 40);
                ExpectFastMatchesLiteral({w, h, density, blobs, round % 3 == 0}, seed++);
            }
        }
    }
}

TEST_P(ThinningAgainstLiteral, ThinPicturesOfOneRowOrColumn) {
    unsigned seed = 100;
    for (const int length : {1, 2, 3, 7, 64, 65, 300}) {
        for (const double density : {0.3, 0.9}) {
            ExpectFastMatchesLiteral({length, 1, density, false, true}, seed++);
            ExpectFastMatchesLiteral({1, length, density, false, true}, seed++);
        }
    }
}

// The last three are wide enough for a later pass to need several turns for
// one row, and for a row of bit-planes to hold more than 64 words.
TEST_P(ThinningAgainstLiteral, LargerPicturesWithFiguresTouchingTheEdges) {
    unsigned seed = 1000;
    for (const RandomShape shape :
         {RandomShape{300, 200, 0.6, true, false}, RandomShape{127, 255, 0.3, true, true},
          RandomShape{256, 64, 0.5, false, false}, RandomShape{63, 129, 0.95, false, true},
          RandomShape{40000, 12, 0.5, false, true}, RandomShape{4500, 40, 0.4, true, false},
          RandomShape{8330, 26, 0.6, true, true}})
        ExpectFastMatchesLiteral(shape, seed++);
}

// Two threads share the passes, which run a few rows apart; whatever the
// timing, the result must be the literal one. Each picture thinned many
// times; the thick blobs need enough passes for the later passes to go to
// the threads by turns.
TEST_P(ThinningAgainstLiteral, TwoThreadsAgreeRunAfterRun) {
    unsigned seed = 5000;
    for (const RandomShape shape :
         {RandomShape{256, 256, 0.5, true, false}, RandomShape{640, 110, 0.7, false, true},
          RandomShape{300, 260, 0.6, true, true}, RandomShape{62, 1100, 0.4, true, false},
          RandomShape{257, 300, 0.9, false, false}, RandomShape{300, 260, 0.02, true, false, 70}}) {
        const unsigned s = seed++;
        ExpectEnginesAgree(std::to_string(shape.width) + "x" + std::to_string(shape.height),
                           shape.width, shape.height, RandomBgr(shape, s), 10);
    }
}

// Grey values, one a pixel, drawn by a function of (x, y).
template <typename Draw>
std::vector<std::uint8_t> Drawn(int width, int height, Draw draw) {
    std::vector<std::uint8_t> bgr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = draw(x, y);
            bgr.insert(bgr.end(), {v, v, v});
        }
    return bgr;
}

// A white square spiral one pixel wide on black, from the top-left corner
// inwards, its turns `wall` black pixels apart.
std::vector<std::uint8_t> WhiteSpiral(int side, int wall) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side, 0);
    int x = 0, y = 0, dx = 1, dy = 0, length = side - 1;
    for (int turns = 0; length > 0; ++turns) {
        for (int step = 0; step < length; ++step, x += dx, y += dy)
            grey[static_cast<std::size_t>(y) * side + x] = 255;
        const int t = dx;
        dx = -dy;
        dy = t;
        if (turns >= 2 && turns % 2 == 0) length -= wall + 1;
    }
    return Drawn(side, side,
                 [&](int px, int py) { return grey[static_cast<std::size_t>(py) * side + px]; });
}

// Pictures that need many passes, each deciding few pixels: a pass goes
// from one mark of the pass before to the next, over rows and columns it
// does not look at, and one thread's passes follow the other's.
TEST_P(ThinningAgainstLiteral, ManyPassesWithFewPixelsEach) {
    auto hole = [](int w, int h, int hx, int hy) {
        return Drawn(w, h,
                     [=](int x, int y) -> std::uint8_t { return x == hx && y == hy ? 255 : 0; });
    };
    struct Shape {
        const char* name;
        int width;
        int height;
        std::vector<std::uint8_t> bgr;
    };
    const Shape shapes[] = {
        {"square with a hole in the middle", 90, 90, hole(90, 90, 45, 45)},
        {"square with a hole near the edge", 70, 64, hole(70, 64, 3, 60)},
        {"strip with a hole in a corner", 700, 4, hole(700, 4, 0, 0)},
        {"strip two threads may share", 400, 12, hole(400, 12, 399, 11)},
        {"column with a hole at its foot", 5, 400, hole(5, 400, 2, 399)},
        {"square inside a white frame", 80, 70,
         Drawn(80, 70,
               [](int x, int y) -> std::uint8_t {
                   return x == 0 || y == 0 || x == 79 || y == 69 ? 255 : 0;
               })},
        {"white spiral in black, thin walls", 81, 81, WhiteSpiral(81, 3)},
        {"white spiral in black, thick walls", 120, 120, WhiteSpiral(120, 17)},
        {"rings of marks and greys", 75, 66,
         Drawn(75, 66,
               [](int x, int y) -> std::uint8_t {
                   const int d = (x - 37) * (x - 37) + (y - 30) * (y - 30);
                   return d < 30 ? 255 : d % 97 == 0 ? 128 : d % 89 == 0 ? 77 : 0;
               })},
    };
    for (const Shape& shape : shapes)
        ExpectEnginesAgree(shape.name, shape.width, shape.height, shape.bgr, 3);
    unsigned seed = 7000;
    for (const RandomShape blobs :
         {RandomShape{220, 180, 0.004, true, false, 45}, RandomShape{90, 300, 0.01, true, true, 30},
          RandomShape{400, 40, 0.01, true, false, 25}})
        ExpectFastMatchesLiteral(blobs, seed++);
}

// Pictures big enough that the engine guesses from a few rows which way to
// start (the chain where a first pass marks few, else the bit-planes), on
// both sides of the guess: rings worn away from one hole or from a few
// white pixels, and a thick ring and blobs whose first pass marks many.
TEST_P(ThinningAgainstLiteral, PicturesEitherSideOfTheFirstPassGuess) {
    const auto holes = [](int w, int h, const std::vector<std::pair<int, int>>& white) {
        return Drawn(w, h, [=](int x, int y) -> std::uint8_t {
            for (const auto& [hx, hy] : white)
                if (x == hx && y == hy) return 255;
            return 0;
        });
    };
    const auto ring = [](int w, int h, int inner, int outer) {
        return Drawn(w, h, [=](int x, int y) -> std::uint8_t {
            const int d = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2);
            return d >= inner * inner && d <= outer * outer ? 0 : 255;
        });
    };
    ExpectEnginesAgree("square 300 with a hole", 300, 300, holes(300, 300, {{150, 150}}), 2);
    ExpectEnginesAgree("strip 1500 x 40 with holes", 1500, 40,
                       holes(1500, 40, {{3, 3}, {700, 20}, {1499, 39}}), 2);
    ExpectEnginesAgree("thick ring", 260, 240, ring(260, 240, 30, 110), 2);
    unsigned seed = 7100;
    ExpectFastMatchesLiteral({400, 300, 0.3, true, true}, seed++);
}

}  // namespace

// ---------------------------------------------------------------------------
// A white edge: the same as thinning the picture inside a one-pixel white
// border, judged by the literal engine on the bordered picture.

namespace {

std::vector<std::uint8_t> InWhiteFrame(int width, int height,
                                       const std::vector<std::uint8_t>& bgr) {
    std::vector<std::uint8_t> framed(static_cast<std::size_t>(width + 2) * (height + 2) * 3, 255);
    for (int y = 0; y < height; ++y)
        std::copy_n(&bgr[static_cast<std::size_t>(y) * width * 3],
                    static_cast<std::size_t>(width) * 3,
                    &framed[(static_cast<std::size_t>(y + 1) * (width + 2) + 1) * 3]);
    return framed;
}

std::vector<std::uint8_t> FrameCutOff(Cimg& framed) {
    std::vector<std::uint8_t> bytes;
    const int width = static_cast<int>(framed.GetWidth()) - 2;
    for (std::uint32_t y = 1; y + 1 < framed.GetHeight(); ++y) {
        const std::uint8_t* row = framed.Row(static_cast<int>(y));
        bytes.insert(bytes.end(), row + 3, row + 3 + 3 * width);
    }
    return bytes;
}

void ExpectWhiteEdgeIsAWhiteFrame(const RandomShape& shape, unsigned seed) {
    const int w = shape.width, h = shape.height;
    const std::vector<std::uint8_t> bgr = RandomBgr(shape, seed);
    TempDir dir;
    Cimg judged;
    LoadBgr(judged, dir, w + 2, h + 2, InWhiteFrame(w, h, bgr));
    const int judgedPasses = literal::Thinning(judged, w + 2, h + 2).Thin();
    const auto expected = FrameCutOff(judged);
    // The passes on bit-planes have a frame of their own to make white.
    for (const DenseChoice dense : {DenseChoice::ByShare, DenseChoice::Always, DenseChoice::Never})
        for (const int threads : {1, 2}) {
            ChooseDensePasses(dense);
            // Two words a step on one thread, the widest on two.
            LimitDenseWords(threads == 2 ? 8 : 2);
            Cimg fast;
            LoadBgr(fast, dir, w, h, bgr);
            const std::string name = std::to_string(w) + "x" + std::to_string(h) + " seed " +
                                     std::to_string(seed) + ", threads " + std::to_string(threads) +
                                     ", dense choice " + std::to_string(static_cast<int>(dense));
            const int passes = Thin(fast, w, h, threads, nullptr, MachinePlan(), Edge::White);
            ChooseDensePasses(DenseChoice::ByShare);
            LimitDenseWords(8);
            ASSERT_EQ(passes, judgedPasses) << name;
            ASSERT_EQ(RasterBytes(fast), expected) << name;
        }
}

}  // namespace

TEST(WhiteEdge, ThinsAsInsideAOnePixelWhiteFrame) {
    std::mt19937 sizes(20270103);
    unsigned seed = 7000;
    for (int round = 0; round < 30; ++round)
        for (const double density : {0.2, 0.6, 0.95})
            for (const bool blobs : {false, true}) {
                const int w = 1 + static_cast<int>(sizes() % 40);
                const int h = 1 + static_cast<int>(sizes() % 40);
                ExpectWhiteEdgeIsAWhiteFrame({w, h, density, blobs, round % 3 == 0}, seed++);
            }
    // Big enough for the passes side by side, the light passes and the bands.
    for (const RandomShape shape :
         {RandomShape{300, 200, 0.6, true, false}, RandomShape{256, 256, 0.9, false, true},
          RandomShape{640, 110, 0.7, false, false}, RandomShape{300, 260, 0.05, true, false, 70},
          RandomShape{1, 300, 0.8, false, false}, RandomShape{300, 1, 0.8, false, true}})
        ExpectWhiteEdgeIsAWhiteFrame(shape, seed++);
}

TEST(WhiteEdge, ABarAlongTheEdgeThinsToALineInsteadOfDots) {
    const TextPicture bar = TextPicture::FromRows({
        "..........",
        ".########.",
        ".########.",
        ".########.",
    });
    TempDir dir;
    Cimg neither;
    LoadPicture(neither, dir, bar);
    Thin(neither, bar.width, bar.height);
    EXPECT_EQ(RowsOf(neither), (std::vector<std::string>{
                                   "..........",
                                   "..........",
                                   "..........",
                                   "...#..#...",
                               }));
    Cimg white;
    LoadPicture(white, dir, bar);
    Thin(white, bar.width, bar.height, 1, nullptr, MachinePlan(), Edge::White);
    EXPECT_EQ(RowsOf(white), (std::vector<std::string>{
                                 "..........",
                                 "..........",
                                 "..######..",
                                 "..........",
                             }));
}
