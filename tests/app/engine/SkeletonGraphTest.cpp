/*
 * Checks each stage on the way from a black and white mask to its centre lines. SkeletonPixels
 * lists the black pixels in raster order with their links, SkeletonGraph joins them into nodes and
 * branches, and DistanceToWhite, BranchWidths and TraceCentreLines work from the finished graph or
 * its pixels. Small drawn skeletons are compared with a table of graphs, and random ones with
 * rules or a brute-force answer. The large pictures exceed the sizes at which a second thread is
 * used, and their results must equal those of one thread exactly. Random pictures come from fixed
 * seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "SkeletonText.h"
#include "app/engine/CentreLines.h"
#include "app/engine/DistanceToWhite.h"
#include "app/engine/Neighbourhood.h"
#include "app/engine/SkeletonGraph.h"
#include "support/ScriptedThreads.h"

using skeleton_text::Mask;

namespace {

// The length of one diagonal step, where a step to an edge neighbour counts 1. Three pixels on a
// diagonal make two such steps, hence the 2 * kCorner in the table.
const double kCorner = std::sqrt(2.0);

// What a small skeleton's graph must be: the nodes by kind, and each
// branch's kind, pixel count and length, sorted.
struct GraphCase {
    const char* name;
    std::vector<std::string> rows;
    int ends, junctions, dots;
    // The kind is the enumerator's integer value. In the cases below, 0 joins two ends, 1 an end
    // and a junction, 2 two junctions or one junction with itself, and 3 is a closed ring with
    // neither. The pixel count includes the pixels at both ends, so a junction's pixel is counted
    // again by each branch that meets there.
    std::vector<std::tuple<int, unsigned, double>> branches;  // kind, pixels, length
    // Compared without sorting, so the counts must stand in the order in which the graph lists its
    // junctions.
    std::vector<int> junctionPixels;                          // each junction's pixel count
};

// Sorting makes the comparison independent of the order in which the graph lists its branches.
// Lengths are rounded to six decimals before the sort, because a sum of steps and a product such
// as 4 * kCorner may differ in the last bits, which would upset both the order and the equality.
std::vector<std::tuple<int, unsigned, double>> BranchesOf(const SkeletonGraph& g) {
    std::vector<std::tuple<int, unsigned, double>> found;
    for (const SkeletonBranch& b : g.Branches())
        found.emplace_back(static_cast<int>(b.kind), b.steps, std::round(b.length * 1e6) / 1e6);
    std::sort(found.begin(), found.end());
    return found;
}

// The table's lengths need the same rounding as BranchesOf applies, since the tuples are compared
// for exact equality.
double Rounded(double v) {
    return std::round(v * 1e6) / 1e6;
}

class SmallSkeletons : public testing::TestWithParam<GraphCase> {};

TEST_P(SmallSkeletons, HaveTheirGraph) {
    const GraphCase& c = GetParam();
    const Mask mask = Mask::FromRows(c.rows);
    const SkeletonGraph graph(mask.Rows());
    int ends = 0, junctions = 0, dots = 0;
    std::vector<int> junctionPixels;
    for (const SkeletonNode& n : graph.Nodes()) {
        // The comparison yields 0 or 1, so each sum counts the nodes of its kind.
        ends += n.kind == NodeKind::End;
        dots += n.kind == NodeKind::Dot;
        if (n.kind == NodeKind::Junction) {
            ++junctions;
            junctionPixels.push_back(static_cast<int>(n.pixels));
        }
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(junctions, c.junctions);
    EXPECT_EQ(dots, c.dots);
    EXPECT_EQ(junctionPixels, c.junctionPixels);
    auto expected = c.branches;
    // The binding refers into the copied list, so the length is rounded in place. This has to come
    // before the sort, as it does in BranchesOf.
    for (auto& [kind, pixels, length] : expected) length = Rounded(length);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(BranchesOf(graph), expected);
    // Each branch starts and ends on its nodes' pixels.
    for (const SkeletonBranch& b : graph.Branches()) {
        // The steps are pixel indices from the source to the target, so the first and last of them
        // can be looked up with NodeOf.
        const auto steps = graph.StepsOf(b);
        EXPECT_EQ(graph.NodeOf(steps.front()), b.source);
        EXPECT_EQ(graph.NodeOf(steps.back()), b.target);
    }
}

// The counts follow from the link rule: a corner neighbour is linked only when neither edge
// neighbour beside it is black. The staircase's 9 pixels are therefore joined by 8 edge steps,
// length 8, with no shortcuts over the corners. The ring has 12 pixels but 13 steps, because its
// first pixel is repeated to close it: 8 edge and 4 corner steps. Where a crossing leaves a 2 x 2
// block, the four pixels form one junction, and each arm counts the block pixel it ends on, giving
// 3 pixels.
INSTANTIATE_TEST_SUITE_P(
    Graph, SmallSkeletons,
    testing::Values(
        GraphCase{"line", {"#####"}, 2, 0, 0, {{0, 5, 4.0}}, {}},
        GraphCase{"L", {"#...", "#...", "####"}, 2, 0, 0, {{0, 6, 5.0}}, {}},
        GraphCase{
            "staircase", {"#....", "##...", ".##..", "..##.", "...##"}, 2, 0, 0, {{0, 9, 8.0}}, {}},
        GraphCase{"diagonal", {"#..", ".#.", "..#"}, 2, 0, 0, {{0, 3, 2 * kCorner}}, {}},
        GraphCase{"T",
                  {"#####", "..#..", "..#.."},
                  3,
                  1,
                  0,
                  {{1, 3, 2.0}, {1, 3, 2.0}, {1, 3, 2.0}},
                  {1}},
        GraphCase{"Y",
                  {"#...#", ".#.#.", "..#..", "..#.."},
                  3,
                  1,
                  0,
                  {{1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}, {1, 2, 1.0}},
                  {1}},
        GraphCase{"plus",
                  {"..#..", "..#..", "#####", "..#..", "..#.."},
                  4,
                  1,
                  0,
                  {{1, 3, 2.0}, {1, 3, 2.0}, {1, 3, 2.0}, {1, 3, 2.0}},
                  {1}},
        GraphCase{
            "X",
            {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},
            4,
            1,
            0,
            {{1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}},
            {1}},
        GraphCase{"ring",
                  {".###.", "#...#", "#...#", "#...#", ".###."},
                  0,
                  0,
                  0,
                  {{3, 13, 8 + 4 * kCorner}},
                  {}},
        GraphCase{"figure eight",
                  {".#.#.", "#.#.#", ".#.#."},
                  0,
                  1,
                  0,
                  {{2, 5, 4 * kCorner}, {2, 5, 4 * kCorner}},
                  {1}},
        GraphCase{"two rings touching",
                  {"#####", "#.#.#", "#####"},
                  0,
                  2,
                  0,
                  {{2, 3, 2.0}, {2, 7, 6.0}, {2, 7, 6.0}},
                  {1, 1}},
        GraphCase{"ring with a spur",
                  {".###...", "#...#..", "#...###", "#...#..", ".###..."},
                  1,
                  1,
                  0,
                  {{1, 3, 2.0}, {2, 13, 8 + 4 * kCorner}},
                  {1}},
        GraphCase{
            "the block a crossing leaves",
            {"#....#", ".#..#.", "..##..", "..##..", ".#..#.", "#....#"},
            4,
            1,
            0,
            {{1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}, {1, 3, 2 * kCorner}},
            {4}},
        GraphCase{"dot", {"...", ".#.", "..."}, 0, 0, 1, {}, {}},
        GraphCase{"two pixels", {"##"}, 2, 0, 0, {{0, 2, 1.0}}, {}},
        GraphCase{"lines along the edge", {"#####", "#....", "#...."}, 2, 0, 0, {{0, 7, 6.0}}, {}},
        GraphCase{"ring along the edge", {"####", "#..#", "####"}, 0, 0, 0, {{3, 11, 10.0}}, {}}),
    [](const testing::TestParamInfo<GraphCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
        // spaces have to go. The names must also stay distinct after the replacement.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SkeletonGraph, NumbersPiecesAndCountsDegrees) {
    // Pixel indices count black pixels only: the line holds 0 to 2, the dot is 3 and the T holds 4
    // to 7. Pixels 0, 3 and 4 are looked up below because they are a line end, the dot and the T's
    // left end. Each therefore has a node, and NodeOf gives a usable index into Nodes().
    const Mask mask = Mask::FromRows({"###..#", "......", ".###..", "..#..."});
    const SkeletonGraph graph(mask.Rows());
    EXPECT_EQ(graph.Skeletons(), 3);
    for (const SkeletonBranch& b : graph.Branches())
        EXPECT_EQ(b.skeleton, graph.Nodes()[static_cast<std::size_t>(b.source)].skeleton);
    // The line is first in raster order, the dot second, the T third.
    EXPECT_EQ(graph.Nodes()[graph.NodeOf(0)].skeleton, 0);
    EXPECT_EQ(graph.Nodes()[graph.NodeOf(3)].skeleton, 1);
    EXPECT_EQ(graph.Nodes()[graph.NodeOf(4)].skeleton, 2);
}

// On thinned random pictures: every pixel on a branch or a node, each
// non-node pixel on exactly one branch, degrees adding up to twice the
// branches between nodes.
TEST(SkeletonGraph, CoversRandomSkeletonsOnce) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // The size grows with the seed, from 71 x 52 to 95 x 100, so row widths of many remainders
        // are covered.
        const Mask mask = skeleton_text::RandomSkeleton(seed, 70 + seed, 50 + 2 * seed);
        const SkeletonGraph graph(mask.Rows());
        std::vector<int> onBranches(graph.Pixels().Count(), 0);
        long degrees = 0, branchesWithNodes = 0;
        for (const SkeletonBranch& b : graph.Branches()) {
            const auto steps = graph.StepsOf(b);
            // A loop lists its first pixel again as its last step. Leaving that one out counts
            // each of its pixels once: a ring of 12 pixels has 13 steps, of which 12 are counted.
            const std::size_t inner = b.kind == BranchKind::Loop ? steps.size() - 1 : steps.size();
            for (std::size_t i = 0; i < inner; ++i) ++onBranches[steps[i]];
            // A loop adds nothing to a node's degree, so it is left out of the sum. A branch from
            // a junction back to itself still counts, as both of its ends add to that junction's
            // degree.
            branchesWithNodes += b.kind != BranchKind::Loop;
            // A branch starts and ends on a pixel of each of its nodes.
            EXPECT_EQ(graph.NodeOf(steps.front()), b.source) << "seed " << seed;
            EXPECT_EQ(graph.NodeOf(steps.back()), b.target) << "seed " << seed;
            // Its first and last pixels are where its steps say.
            EXPECT_EQ(
                std::tie(b.x0, b.y0, b.x1, b.y1),
                std::make_tuple(graph.Pixels().X(steps.front()), graph.Pixels().Y(steps.front()),
                                graph.Pixels().X(steps.back()), graph.Pixels().Y(steps.back())))
                << "seed " << seed;
            double length = 0;
            for (std::size_t i = 1; i < steps.size(); ++i) {
                const int dx =
                    std::abs(int(graph.Pixels().X(steps[i])) - int(graph.Pixels().X(steps[i - 1])));
                const int dy =
                    std::abs(int(graph.Pixels().Y(steps[i])) - int(graph.Pixels().Y(steps[i - 1])));
                // Consecutive steps must be neighbouring pixels. Stopping here also keeps the
                // length below meaningful, since it knows only steps of 1 and of kCorner.
                ASSERT_LE(std::max(dx, dy), 1) << "seed " << seed;
                ASSERT_EQ(dx + dy > 0, true);
                // With dx and dy at most 1, a sum of 2 can only be a diagonal step.
                length += dx + dy == 2 ? kCorner : 1.0;
            }
            // The tolerance allows for the graph adding its steps up in another order or grouping.
            EXPECT_NEAR(length, b.length, 1e-9);
        }
        for (const SkeletonNode& n : graph.Nodes()) degrees += n.degree;
        EXPECT_EQ(degrees, 2 * branchesWithNodes) << "seed " << seed;
        for (std::uint32_t p = 0; p < graph.Pixels().Count(); ++p) {
            // The test against kNoNode must come first, as it guards the index into Nodes(). End
            // pixels are held to one branch like the pixels without a node. Junctions and dots are
            // not: the T's junction pixel lies on three branches, and a dot's pixel on none.
            const bool end =
                graph.NodeOf(p) != kNoNode && graph.Nodes()[graph.NodeOf(p)].kind == NodeKind::End;
            if (graph.NodeOf(p) == kNoNode || end) {
                EXPECT_EQ(onBranches[p], 1) << "seed " << seed << " pixel " << p;
            }
        }
    }
}

// A bar k pixels thick is k wide at its middle, by the distance to white
// of the picture before thinning.
TEST(BranchWidths, AreTheBarsThicknessAtItsMiddle) {
    // The thicknesses are odd so that the bar has a middle row of whole pixels, row 3 + k / 2.
    for (const int k : {1, 3, 5, 7, 9}) {
        Mask before;
        before.width = 40;
        before.height = k + 6;
        before.bytes.assign(
            static_cast<std::size_t>(before.width) * static_cast<std::size_t>(before.height), 0);
        for (int y = 3; y < 3 + k; ++y)
            for (int x = 2; x < 38; ++x)
                before.bytes[static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)] = 1;
        // Both masks need the same size, because the distances are read in the picture before
        // thinning at the skeleton's pixel positions.
        Mask skeleton = before;
        std::fill(skeleton.bytes.begin(), skeleton.bytes.end(), 0);
        // The line stops k / 2 short of the bar at both ends, so its end pixels are as far from
        // white sideways as up and down. For k = 5 it starts at x = 4, three from the white column
        // 1, just as row 5 is three from the white row 2.
        for (int x = 2 + k / 2; x < 38 - k / 2; ++x)
            skeleton.bytes[static_cast<std::size_t>(3 + k / 2) * 40 + static_cast<std::size_t>(x)] =
                1;
        const SkeletonGraph graph(skeleton.Rows());
        const std::vector<float> distance = DistanceToWhite(before.Rows(), graph.Pixels());
        const std::uint32_t middle = graph.Pixels().Count() / 2;
        // The distance runs to the centre of the nearest white pixel, one more than the black
        // pixels on that side of the middle. For k = 5 it is 3, and 2 * 3 - 1 gives back 5.
        EXPECT_FLOAT_EQ(2 * distance[middle] - 1, static_cast<float>(k)) << "bar " << k;
        const auto widths = BranchWidths(graph, distance);
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_DOUBLE_EQ(widths[0].max, k);
    }
}

// The transform against the brute force nearest white pixel, on random
// pictures whose figures touch the edge (outside is not white).
TEST(DistanceToWhite, IsTheExactEuclideanDistance) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Mask before;
        const Mask skeleton = skeleton_text::RandomSkeleton(seed, 40, 30, &before);
        const SkeletonGraph graph(skeleton.Rows());
        const std::vector<float> distance = DistanceToWhite(before.Rows(), graph.Pixels());
        for (std::uint32_t p = 0; p < graph.Pixels().Count(); ++p) {
            // Starting from infinity gives the expected answer for a picture without a white pixel
            // as well.
            double best = INFINITY;
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x)
                    if (!before.At(x, y))
                        best = std::min(best, std::hypot(x - double(graph.Pixels().X(p)),
                                                         y - double(graph.Pixels().Y(p))));
            // The search runs in double and is narrowed only here, to the precision in which the
            // distances are returned.
            ASSERT_FLOAT_EQ(distance[p], static_cast<float>(best)) << "seed " << seed;
        }
    }
    // With no white inside and the outside not counting as white, there is nothing to measure to,
    // so the distance is infinite.
    const Mask allBlack = Mask::FromRows({"###", "###"});
    const SkeletonGraph graph(allBlack.Rows());
    EXPECT_TRUE(std::isinf(DistanceToWhite(allBlack.Rows(), graph.Pixels())[0]));
}

}  // namespace

namespace {

// Every neighbourhood of a pixel, each in a 3 x 3 tile of its own: the
// links the pixel index finds from its rows of pixels are those the rule
// gives, read straight from the tile: an edge neighbour always, a corner
// only when neither edge neighbour beside it is black.
TEST(SkeletonPixels, LinkEveryNeighbourhoodAsTheRuleSays) {
    // Tiles lie 4 apart, which leaves a blank row and column between them, so no tile's pixels
    // touch the next one's. Sixteen tiles a side make the mask 64 x 64.
    constexpr int kTiles = 256, kPerRow = 16, kSide = 4 * kPerRow;
    Mask mask;
    mask.width = mask.height = kSide;
    mask.bytes.assign(static_cast<std::size_t>(kSide) * kSide, 0);
    const auto put = [&](int x, int y) {
        mask.bytes[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)] = 1;
    };
    for (int code = 0; code < kTiles; ++code) {
        // Bit k of the code says whether the neighbour in direction k is black. Code 37 lies in
        // column 5 of row 2, so its centre is at (21, 9).
        const int cx = 4 * (code % kPerRow) + 1, cy = 4 * (code / kPerRow) + 1;
        put(cx, cy);
        for (int k = 0; k < 8; ++k)
            if (code >> k & 1) put(cx + Neighbour[k].x, cy + Neighbour[k].y);
    }
    const SkeletonPixels pixels(mask.Rows());
    int checked = 0;
    for (std::uint32_t p = 0; p < pixels.Count(); ++p) {
        const int x = static_cast<int>(pixels.X(p)), y = static_cast<int>(pixels.Y(p));
        // Only centres have both coordinates at remainder 1. The tile's other pixels have
        // remainder 0 or 2 in at least one of them.
        if (x % 4 != 1 || y % 4 != 1) continue;
        // Undoes the placing above: (21, 9) gives 2 * 16 + 5 = 37.
        const int code = (y / 4) * kPerRow + x / 4;
        int expected = 0;
        for (int k = 0; k < 8; ++k) {
            const bool black = code >> k & 1;
            // Directions run round the pixel, even ones to edges and odd ones to corners, so the
            // two beside k are k + 1 and k - 1, the latter written k + 7 to stay positive under
            // the remainder. Code 3 has edge 0 and corner 1 black, and only bit 0 remains; code 2
            // has the corner alone, which keeps its link.
            const bool besideBlack = (code >> ((k + 1) % 8) & 1) || (code >> ((k + 7) % 8) & 1);
            if (black && (k % 2 == 0 || !besideBlack)) expected |= 1 << k;
        }
        EXPECT_EQ(pixels.Links(p), expected) << "neighbourhood " << code;
        EXPECT_EQ(LinksOf(static_cast<std::uint8_t>(code)), expected);
        // Each link leads to the pixel in that direction, and back.
        for (int k = 0; k < 8; ++k) {
            if (!(expected >> k & 1)) continue;
            const std::uint32_t q = pixels.Linked(p, k);
            EXPECT_EQ(static_cast<int>(pixels.X(q)), x + Neighbour[k].x);
            EXPECT_EQ(static_cast<int>(pixels.Y(q)), y + Neighbour[k].y);
            // Direction k + 4 is the opposite one. Links are mutual because the two pixels beside
            // a diagonal step are the same seen from either end.
            EXPECT_TRUE(pixels.Links(q) >> ((k + 4) % 8) & 1) << "a link one way only";
        }
        ++checked;
    }
    // Guards against a pass in which centres were missing from the index and so were not compared.
    EXPECT_EQ(checked, kTiles);
}

}  // namespace

namespace {

// A picture big enough to be read on two threads: every black pixel listed
// once, in raster order, with its row and the links its neighbours give.
TEST(SkeletonPixels, ListBigPicturesInRasterOrder) {
    constexpr int kWidth = 2053, kHeight = 2011;  // rows of no multiple of eight
    // Fails the build if the threshold outgrows this picture, which would otherwise leave the
    // reading on two threads untested without a sign.
    static_assert(std::int64_t{kWidth} * kHeight >= SkeletonPixels::kTwoThreadPixels);
    std::mt19937 random(26);
    Mask mask;
    mask.width = kWidth;
    mask.height = kHeight;
    mask.bytes.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto& b : mask.bytes) b = random() % 50 == 0;
    const SkeletonPixels pixels(mask.Rows());
    std::uint32_t p = 0;
    for (int y = 0; y < kHeight; ++y) {
        // Checked for each row, empty or not: a row begins at the number of black pixels in the
        // rows above it.
        EXPECT_EQ(pixels.RowBegin(y), p);
        for (int x = 0; x < kWidth; ++x) {
            if (!mask.At(x, y)) continue;
            ASSERT_EQ(pixels.X(p), static_cast<std::uint32_t>(x));
            ASSERT_EQ(pixels.Y(p), static_cast<std::uint32_t>(y));
            int around = 0;
            for (int k = 0; k < 8; ++k) {
                const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
                // Neighbours outside the picture count as white. The bounds must be tested first,
                // since At does not check them.
                if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight && mask.At(nx, ny))
                    around |= 1 << k;
            }
            ASSERT_EQ(pixels.Links(p), LinksOf(static_cast<std::uint8_t>(around)));
            ++p;
        }
    }
    // The scan matched the pixels one by one, so equal totals rule out extra entries at the end.
    EXPECT_EQ(pixels.Count(), p);
}

}  // namespace

namespace {

// Thinned random tiles side by side, big enough to be read on two
// threads, their pieces meeting across the tiles and the middle row.
Mask TiledSkeleton() {
    constexpr int kTile = 300, kAcross = 7, kDown = 7;
    Mask mask;
    mask.width = kTile * kAcross;
    mask.height = kTile * kDown;
    mask.bytes.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    // Tiles fill the rows from left to right: tile 10 has its corner at (900, 300). Each has its
    // own seed. The seams are not thinned again, so pieces of neighbouring tiles may touch there
    // in ways a thinned picture would not show.
    for (int t = 0; t < kAcross * kDown; ++t) {
        const Mask tile = skeleton_text::RandomSkeleton(100 + t, kTile, kTile);
        const int left = kTile * (t % kAcross), top = kTile * (t / kAcross);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
                mask.bytes[static_cast<std::size_t>(top + y) * mask.width + left + x] =
                    tile.At(x, y);
    }
    return mask;
}

// The second thread changes nothing: the same pixels, links, nodes and
// branches as one thread gives, and each link leads to its neighbour.
TEST(SkeletonGraph, IsTheSameReadOnOneThreadOrTwo) {
    const Mask mask = TiledSkeleton();
    // The 2100 repeats the 300 * 7 of TiledSkeleton and has to change with it.
    static_assert(std::int64_t{2100} * 2100 >= SkeletonPixels::kTwoThreadPixels);
    ScriptedThreads alone({.busyFrom = 0}), beside;
    const SkeletonGraph one(mask.Rows(), alone), two(mask.Rows(), beside);
    // The two checks on Added show that the first graph was built without a helper thread and the
    // second with one. Otherwise the comparison below could pass while setting one thread against
    // itself.
    EXPECT_EQ(alone.Added(), 0);
    EXPECT_GT(beside.Added(), 0);
    const SkeletonPixels &a = one.Pixels(), &b = two.Pixels();
    ASSERT_EQ(a.Count(), b.Count());
    // The pixel count must reach this second threshold too, or the picture would be too small for
    // what the test sets out to compare.
    ASSERT_GE(a.Count(), SkeletonGraph::kTwoThreadSteps);
    ASSERT_EQ(a.NodePixels(), b.NodePixels());
    for (std::uint32_t p = 0; p < a.Count(); ++p) {
        ASSERT_EQ(a.X(p), b.X(p));
        ASSERT_EQ(a.Y(p), b.Y(p));
        ASSERT_EQ(a.Links(p), b.Links(p));
        ASSERT_EQ(one.NodeOf(p), two.NodeOf(p));
        for (int k = 0; k < 8; ++k) {
            if (!(a.Links(p) >> k & 1)) continue;
            // The links were just found equal, so a direction present in one index may be followed
            // in both.
            const std::uint32_t q = b.Linked(p, k);
            ASSERT_EQ(a.Linked(p, k), q) << "pixel " << p << " direction " << k;
            ASSERT_EQ(int(b.X(q)), int(b.X(p)) + Neighbour[k].x) << "pixel " << p;
            ASSERT_EQ(int(b.Y(q)), int(b.Y(p)) + Neighbour[k].y) << "pixel " << p;
        }
    }
    ASSERT_EQ(one.Nodes().size(), two.Nodes().size());
    for (std::size_t i = 0; i < one.Nodes().size(); ++i) {
        const SkeletonNode &m = one.Nodes()[i], &n = two.Nodes()[i];
        EXPECT_EQ(std::tie(m.kind, m.firstPixel, m.pixels, m.x, m.y, m.degree, m.skeleton),
                  std::tie(n.kind, n.firstPixel, n.pixels, n.x, n.y, n.degree, n.skeleton));
    }
    ASSERT_EQ(one.Branches().size(), two.Branches().size());
    for (std::size_t i = 0; i < one.Branches().size(); ++i) {
        const SkeletonBranch &m = one.Branches()[i], &n = two.Branches()[i];
        EXPECT_EQ(std::tie(m.source, m.target, m.kind, m.length, m.straight, m.skeleton),
                  std::tie(n.source, n.target, n.kind, n.length, n.straight, n.skeleton));
        const auto ms = one.StepsOf(m), ns = two.StepsOf(n);
        // Compares the whole run of pixels and its length, so a branch walked in the opposite
        // direction would count as a difference.
        ASSERT_TRUE(std::equal(ms.begin(), ms.end(), ns.begin(), ns.end())) << "branch " << i;
        // Its straight distance between the ends the pixels say.
        EXPECT_DOUBLE_EQ(m.straight, std::hypot(double(a.X(ms.back())) - a.X(ms.front()),
                                                double(a.Y(ms.back())) - a.Y(ms.front())));
    }
}

// The centre lines written into their order on two threads are the ones
// one thread gives, with every option.
TEST(CentreLines, AreTheSameWrittenOnOneThreadOrTwo) {
    const Mask mask = TiledSkeleton();
    const SkeletonGraph graph(mask.Rows());
    for (const TraceOptions options :
         {TraceOptions{}, TraceOptions{0.0, true}, TraceOptions{1.5, true}}) {
        // Made anew for each set of options, so that Added counts the threads of this round alone.
        ScriptedThreads alone({.busyFrom = 0}), beside;
        const platform::Polylines one = TraceCentreLines(graph, options, alone),
                                  two = TraceCentreLines(graph, options, beside);
        EXPECT_GT(beside.Added(), 0) << "simplify " << options.simplify;
        // Both the ends and the points are compared exactly, without a tolerance: the number of
        // threads may not change even the last bit. The sizes are asserted first, as the loop
        // indexes both lists.
        EXPECT_EQ(one.ends, two.ends);
        ASSERT_EQ(one.points.size(), two.points.size());
        for (std::size_t i = 0; i < one.points.size(); ++i)
            ASSERT_TRUE(one.points[i].x == two.points[i].x && one.points[i].y == two.points[i].y)
                << "point " << i;
    }
}

// Rows wider than the spans their counts are kept in: every link leads to
// its neighbour, on either side of a span's edge.
TEST(SkeletonPixels, LinkAcrossTheSpansOfVeryWideRows) {
    Mask mask;
    // Wide enough to pass two span edges, at 65536 and at 131072.
    mask.width = 140000;
    mask.height = 6;
    mask.bytes.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    std::mt19937 random(5);
    for (int x = 0; x < mask.width; ++x) {
        // Zigzags, and dense speckle about the spans' edges.
        const bool edge = std::abs(x % 65536 - 32768) > 32700;
        for (int y = 0; y < mask.height; ++y)
            if ((edge && random() % 3 == 0) || (!edge && (x + y) % 97 == 0))
                mask.bytes[static_cast<std::size_t>(y) * mask.width + x] = 1;
    }
    const SkeletonPixels pixels(mask.Rows());
    int checked = 0;
    for (std::uint32_t p = 0; p < pixels.Count(); ++p)
        for (int k = 0; k < 8; ++k) {
            if (!(pixels.Links(p) >> k & 1)) continue;
            const std::uint32_t q = pixels.Linked(p, k);
            ASSERT_EQ(int(pixels.X(q)), int(pixels.X(p)) + Neighbour[k].x) << "pixel " << p;
            ASSERT_EQ(int(pixels.Y(q)), int(pixels.Y(p)) + Neighbour[k].y) << "pixel " << p;
            // Counts the links that start beyond the first span, so that the final check proves
            // the later spans were really exercised.
            checked += pixels.X(p) >= 65536;
        }
    EXPECT_GT(checked, 1000);
}

}  // namespace
