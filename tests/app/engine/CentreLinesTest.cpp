/*
 * Checks how a skeleton is traced into centre lines. A text mask becomes a SkeletonGraph,
 * TraceCentreLines turns that into Polylines, and the tests compare the paths with the mask's
 * pixels and with the graph's branches and nodes. They cover paths left apart at junctions and
 * paths joined through them, dots, closed loops and the order the paths come in. Simplified is
 * tested by itself on hand-made paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SkeletonText.h"
#include "app/engine/CentreLines.h"
#include "app/engine/SkeletonGraph.h"

using platform::PathPoint;
using platform::Polylines;
using skeleton_text::Mask;

namespace {

// Draws the paths back pixel by pixel: each point's pixel, and the pixels
// between consecutive points (which are neighbours when nothing is
// simplified).
Mask DrawnBack(const Polylines& lines, int width, int height) {
    Mask m;
    m.width = width;
    m.height = height;
    m.bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Sets the pixel of each point and nothing between points, so a path that skipped a pixel
    // would leave a gap in the text. Points must lie inside the picture, as the index is not
    // checked.
    for (const PathPoint& p : lines.points) {
        const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
        // An exact comparison works because halves have an exact float value: pixel 3 has its
        // centre at 3.5.
        EXPECT_EQ(p.x, x + 0.5f);
        EXPECT_EQ(p.y, y + 0.5f);
        m.bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] = 1;
    }
    return m;
}

double PathLength(std::span<const PathPoint> path) {
    double length = 0;
    // Starting at 1 gives length 0 for an empty path and for a dot's single point.
    for (std::size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return length;
}

TEST(CentreLines, DrawBackExactlyTheSkeleton) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        const Mask skeleton = skeleton_text::RandomSkeleton(seed, 90, 70);
        const SkeletonGraph graph(skeleton.Rows());
        for (const bool join : {false, true}) {
            const Polylines lines = TraceCentreLines(graph, {0.0, join});
            EXPECT_EQ(DrawnBack(lines, skeleton.width, skeleton.height).Text(), skeleton.Text())
                << "seed " << seed << (join ? " joined" : "");
            double drawn = 0, branches = 0;
            for (std::size_t i = 0; i < lines.Count(); ++i) {
                const auto path = lines.Path(i);
                for (std::size_t j = 1; j < path.size(); ++j) {
                    const double dx = std::abs(path[j].x - path[j - 1].x),
                                 dy = std::abs(path[j].y - path[j - 1].y);
                    // With the next check, each step goes to one of the eight neighbours: at most
                    // one pixel along either axis, and never the same point twice running.
                    ASSERT_LE(std::max(dx, dy), 1.0) << "a jump inside a path, seed " << seed;
                    ASSERT_GT(dx + dy, 0.0);
                }
                drawn += PathLength(path);
            }
            for (const SkeletonBranch& b : graph.Branches()) branches += b.length;
            // Links to junction pixels no branch ends at come on top of the
            // branches; joining only merges paths.
            EXPECT_GE(drawn + 1e-3, branches) << "seed " << seed;
            // A dot has no branch, so it is counted separately as a path of its own.
            std::size_t dots = 0;
            for (const SkeletonNode& n : graph.Nodes()) dots += n.kind == NodeKind::Dot;
            if (join) {
                // Joining can bring the count below the number of branches, so only an upper bound
                // holds here; without it, links may add paths, so only a lower one does.
                EXPECT_LE(lines.Count(), graph.Branches().size() + graph.Nodes().size());
            } else {
                EXPECT_GE(lines.Count(), graph.Branches().size() + dots);
            }
        }
    }
}

// Without junctions of several pixels, the paths are exactly the branches
// and dots, and their lengths add up to the branches'.
TEST(CentreLines, BranchLengthsAddUpToThePaths) {
    // A T, a slanted stroke and a ring. There is no dot, so the path count must equal the branch
    // count.
    const Mask mask = Mask::FromRows({"#####.....#", "..#......#.", "..#.....#..", "..#........",
                                      "......###..", ".....#...#.", ".....#...#.", "......###.."});
    const SkeletonGraph graph(mask.Rows());
    const Polylines lines = TraceCentreLines(graph, {});
    double drawn = 0, branches = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i) drawn += PathLength(lines.Path(i));
    for (const SkeletonBranch& b : graph.Branches()) branches += b.length;
    EXPECT_NEAR(drawn, branches, 1e-4);
    EXPECT_EQ(lines.Count(), graph.Branches().size());
    EXPECT_EQ(DrawnBack(lines, mask.width, mask.height).Text(), mask.Text());
}

TEST(CentreLines, JoinGoesStraightThroughAPlus) {
    const Mask plus = Mask::FromRows(
        {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."});
    const SkeletonGraph graph(plus.Rows());
    const Polylines joined = TraceCentreLines(graph, {0.0, true});
    ASSERT_EQ(joined.Count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto path = joined.Path(i);
        // Two arms joined round the corner would also have 7 points and length 6, but would run
        // from, say, (3.5, 0.5) to (0.5, 3.5). The comparison of the ends rules that out.
        ASSERT_EQ(path.size(), 7u);
        // A straight stroke: the x or the y stays.
        EXPECT_TRUE(path.front().x == path.back().x || path.front().y == path.back().y);
        EXPECT_DOUBLE_EQ(PathLength(path), 6.0);
    }
    // Without joining, each of the four arms is a path of its own.
    EXPECT_EQ(TraceCentreLines(graph, {}).Count(), 4u);
}

TEST(CentreLines, DotsAreOnePointAndLoopsClose) {
    const Mask mask = Mask::FromRows({"#....", ".....", "..#..", ".#.#.", "..#.."});
    const Polylines lines = TraceCentreLines(SkeletonGraph(mask.Rows()), {});
    ASSERT_EQ(lines.Count(), 2u);
    // Nearest the top left corner first: the dot.
    ASSERT_EQ(lines.Path(0).size(), 1u);
    EXPECT_EQ(lines.Path(0)[0].x, 0.5f);
    const auto ring = lines.Path(1);
    // The ring has four pixels; the fifth point repeats the first to close it.
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
}

TEST(CentreLines, NextPathIsTheNearestEitherWay) {
    // Three horizontal lines; the second is nearest from its right end.
    const Mask mask =
        Mask::FromRows({"####......", "..........", "....######", "..........", "##........"});
    const Polylines lines = TraceCentreLines(SkeletonGraph(mask.Rows()), {});
    ASSERT_EQ(lines.Count(), 3u);
    EXPECT_EQ(lines.Path(0).front().x, 0.5f);
    EXPECT_EQ(lines.Path(1).front().x, 4.5f);  // from (3.5, 0.5), its left end is nearest
    EXPECT_EQ(lines.Path(1).back().x, 9.5f);
    // From (9.5, 2.5) the right end of the last line is 8 across and 2 down, the left end 9
    // across, so the path starts at 1.5.
    EXPECT_EQ(lines.Path(2).front().x, 1.5f);  // then the last one backwards
}

TEST(Simplified, KeepsCornersWithinTheTolerance) {
    std::vector<PathPoint> path;
    for (int i = 0; i <= 10; ++i) path.push_back({i + 0.5f, 0.5f});
    // Starts at 1 because the corner (10.5, 0.5) is already in the path.
    for (int i = 1; i <= 10; ++i) path.push_back({10.5f, i + 0.5f});
    const auto kept = Simplified(path, 0.5);
    // Both ends and the corner stay; the corner lies about 7 from the straight line between the
    // ends, far over 0.5.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].x, 10.5f);
    EXPECT_EQ(kept[1].y, 0.5f);
    // A tolerance of 0 drops nothing, not even points on a straight line.
    EXPECT_EQ(Simplified(path, 0.0).size(), path.size());
    // A zigzag of one pixel stays within a tolerance of 1.
    std::vector<PathPoint> zigzag;
    zigzag.reserve(20);
    for (int i = 0; i < 20; ++i) zigzag.push_back({i + 0.5f, (i % 2) + 0.5f});
    // The straight line from (0.5, 0.5) to (19.5, 1.5) passes at most 18/19 above or below a
    // point, so just the ends stay.
    EXPECT_EQ(Simplified(zigzag, 1.0).size(), 2u);
    // Each inner point is 1 away from the line through its two neighbours, more than 0.4.
    EXPECT_EQ(Simplified(zigzag, 0.4).size(), zigzag.size());
}

}  // namespace
