/*
 * Checks the finding and clearing of short spurs by comparing SpurPixels and Prune with hand-drawn
 * pictures, with properties on random skeletons and with a slower reference read off a
 * SkeletonGraph. SpurPixelsByGraph lists what should go, and Pruned and PrunedByGraph turn the two
 * lists into masks that Differences can compare. PiecesOf and HolesOf measure connectivity without
 * using the graph. The last tests run Prune on a Cimg store and read the picture back, so the
 * store path is held to the same reference as the mask path.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SkeletonText.h"
#include "app/engine/Pruning.h"
#include "app/engine/SkeletonGraph.h"

using skeleton_text::Mask;

namespace {

// The spurs as the skeleton graph has them, for reference: the pixels of
// the branches from an end point to a junction with fewer than minLength
// pixels, less the junction's.
std::vector<std::uint32_t> SpurPixelsByGraph(const SkeletonGraph& graph, int minLength) {
    std::vector<std::uint32_t> spurs;
    for (const SkeletonBranch& branch : graph.Branches()) {
        if (branch.kind != BranchKind::EndToJunction) continue;
        // The steps of a branch include its junction pixel, so the spur's own length is steps - 1.
        // An arm of 2 pixels has 3 steps: with minLength 3, 2 < 3 and it goes; with minLength 2 it
        // stays. With minLength 0 the unsigned comparison holds for every branch, so nothing is
        // listed.
        if (branch.steps - 1 >= static_cast<std::uint32_t>(minLength)) continue;
        for (const std::uint32_t p : graph.StepsOf(branch)) {
            const std::int32_t node = graph.NodeOf(p);
            // Junction pixels are left out because other branches meet there, and clearing one
            // could split the skeleton. The end point is a node too, but not a junction, so it is
            // listed. The kNoNode test has to come first, as the value is used as an index right
            // after it.
            if (node == kNoNode ||
                graph.Nodes()[static_cast<std::size_t>(node)].kind != NodeKind::Junction)
                spurs.push_back(p);
        }
    }
    return spurs;
}

// The spurs are found on the untouched mask and cleared in a copy, so the caller can still compare
// the result with the original.
Mask Pruned(const Mask& mask, int minLength) {
    Mask out = mask;
    for (const platform::TPoint p : SpurPixels(mask.Rows(), minLength))
        out.bytes[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(mask.width) +
                  static_cast<std::size_t>(p.x)] = 0;
    return out;
}

// Does the same as Pruned but takes its pixels from the graph, whose positions are single numbers
// that Pixels() splits into x and y.
Mask PrunedByGraph(const Mask& mask, int minLength) {
    const SkeletonGraph graph(mask.Rows());
    Mask out = mask;
    for (const std::uint32_t p : SpurPixelsByGraph(graph, minLength))
        out.bytes[graph.Pixels().Y(p) * static_cast<std::size_t>(mask.width) +
                  graph.Pixels().X(p)] = 0;
    return out;
}

// One picture before and after pruning, drawn as rows of equal width with '#' for black. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct PruneCase {
    const char* name;
    std::vector<std::string> before;
    int minLength;
    std::vector<std::string> after;
};

class PruneSmallSkeletons : public testing::TestWithParam<PruneCase> {};

// Compares whole pictures as text, so a pixel wrongly kept fails the case just as one wrongly
// removed does, and a failure prints both drawings.
TEST_P(PruneSmallSkeletons, LosesTheirShortSpurs) {
    const PruneCase& c = GetParam();
    EXPECT_EQ(Pruned(Mask::FromRows(c.before), c.minLength).Text(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Prune, PruneSmallSkeletons,
    testing::Values(
        // The short arm goes (2 pixels < 3); the junction pixel stays.
        PruneCase{"T_with_a_short_arm",
                  {"#######", "...#...", "...#...", "......."},
                  3,
                  {"#######", ".......", ".......", "......."}},
        // Arms of exactly L pixels stay.
        PruneCase{"T_arm_of_L_pixels_stays",
                  {"#######", "...#...", "...#...", "......."},
                  2,
                  {"#######", "...#...", "...#...", "......."}},
        // Both short arms go in one round; the long one is left, now a line.
        PruneCase{"Y_with_two_short_arms",
                  {"#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},
                  3,
                  {".....", ".....", "..#..", "..#..", "..#..", "..#.."}},
        // Every arm of a plus is a spur: the centre is left, a dot.
        PruneCase{"plus",
                  {"..#..", "..#..", "#####", "..#..", "..#.."},
                  5,
                  {".....", ".....", "..#..", ".....", "....."}},
        PruneCase{"ring_with_a_spur",
                  {".###...", "#...#..", "#...###", "#...#..", ".###..."},
                  4,
                  {".###...", "#...#..", "#...#..", "#...#..", ".###..."}},
        // A line with two free ends, a staircase, is kept however short.
        PruneCase{
            "staircase", {"#...", "##..", ".##.", "..##"}, 100, {"#...", "##..", ".##.", "..##"}},
        PruneCase{"dot", {"...", ".#.", "..."}, 100, {"...", ".#.", "..."}},
        PruneCase{"ring", {".#.", "#.#", ".#."}, 100, {".#.", "#.#", ".#."}}),
    [](const testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

// Pieces by 8-connectivity, for the properties on random skeletons.
std::vector<int> PiecesOf(const Mask& m, int& count) {
    // A label of -1 means white or not reached yet; pieces are numbered from 0 in scan order.
    std::vector<int> label(m.bytes.size(), -1);
    count = 0;
    for (int y0 = 0; y0 < m.height; ++y0)
        for (int x0 = 0; x0 < m.width; ++x0) {
            if (!m.At(x0, y0) || label[y0 * m.width + x0] >= 0) continue;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            // A pixel is labelled when it is pushed, not when it is popped, so it enters the stack
            // only once however many neighbours reach it. This also makes the step dx = dy = 0
            // below harmless.
            label[y0 * m.width + x0] = count;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
                        if (!m.At(nx, ny) || label[ny * m.width + nx] >= 0) continue;
                        label[ny * m.width + nx] = count;
                        stack.emplace_back(nx, ny);
                    }
            }
            ++count;
        }
    return label;
}

// Rings, counted as the picture's holes: white 4-connected pieces that
// do not touch the edge.
int HolesOf(const Mask& m) {
    std::vector<bool> seen(m.bytes.size(), false);
    int holes = 0;
    for (int y0 = 0; y0 < m.height; ++y0)
        for (int x0 = 0; x0 < m.width; ++x0) {
            if (m.At(x0, y0) || seen[y0 * m.width + x0]) continue;
            bool edge = false;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[y0 * m.width + x0] = true;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                // The fill goes on after the edge is met: stopping early would leave the rest of
                // this piece unseen, and the scan would count it again, perhaps as a hole.
                edge |= x == 0 || y == 0 || x == m.width - 1 || y == m.height - 1;
                // Black joins diagonally, so white must not. In the ring ".#.", "#.#", ".#." the
                // centre has four black side neighbours and counts as one hole; with diagonal
                // steps it would leak out to the corners.
                const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& d : step) {
                    const int nx = x + d[0], ny = y + d[1];
                    if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
                    if (m.At(nx, ny) || seen[ny * m.width + nx]) continue;
                    seen[ny * m.width + nx] = true;
                    stack.emplace_back(nx, ny);
                }
            }
            holes += !edge;
        }
    return holes;
}

TEST(PruneRandomSkeletons, RemovesOnlySpursAndKeepsPiecesAndLoops) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const Mask skeleton = skeleton_text::RandomSkeleton(seed, 80, 60);
        for (const int length : {2, 5, 12}) {
            const SkeletonGraph graph(skeleton.Rows());
            // Marks the pixels of all spurs, whatever their length, so the check below asks only
            // that nothing else was touched; the exact choice by length is tested against the
            // graph further down.
            std::vector<bool> spur(skeleton.bytes.size(), false);
            for (const SkeletonBranch& b : graph.Branches())
                if (b.kind == BranchKind::EndToJunction)
                    for (const auto p : graph.StepsOf(b)) {
                        const auto n = graph.NodeOf(p);
                        if (n == kNoNode || graph.Nodes()[n].kind != NodeKind::Junction)
                            spur[graph.Pixels().Y(p) * skeleton.width + graph.Pixels().X(p)] = true;
                    }
            const Mask pruned = Pruned(skeleton, length);
            for (std::size_t i = 0; i < skeleton.bytes.size(); ++i) {
                ASSERT_TRUE(!pruned.bytes[i] || skeleton.bytes[i]) << "not a subset, seed " << seed;
                if (skeleton.bytes[i] && !pruned.bytes[i]) {
                    ASSERT_TRUE(spur[i]) << "a pixel off the spurs went, seed " << seed;
                }
            }
            int before = 0, after = 0;
            PiecesOf(skeleton, before);
            PiecesOf(pruned, after);
            // An equal count on its own could hide one piece lost and another split, but the
            // checks above have already limited the removals to spur pixels.
            EXPECT_EQ(after, before) << "seed " << seed << " L " << length;
            EXPECT_EQ(HolesOf(pruned), HolesOf(skeleton)) << "seed " << seed << " L " << length;
            // Again with the same L: only the spurs the first round left
            // behind go, and those are spurs of the pruned skeleton.
            const Mask again = Pruned(pruned, length);
            // The graph has to be built anew: once arms are gone, a former junction may be an
            // ordinary pixel or an end point, so branches and their lengths change.
            const SkeletonGraph prunedGraph(pruned.Rows());
            const auto newSpurs = SpurPixelsByGraph(prunedGraph, length);
            std::size_t removed = 0;
            for (std::size_t i = 0; i < again.bytes.size(); ++i)
                removed += pruned.bytes[i] && !again.bytes[i];
            // Holds only if the reference lists no pixel twice, since the left side counts each
            // cleared pixel once.
            EXPECT_EQ(removed, newSpurs.size());
            for (const auto p : newSpurs) {
                const auto n = prunedGraph.NodeOf(p);
                if (n == kNoNode) continue;
                EXPECT_NE(prunedGraph.Nodes()[n].kind, NodeKind::Junction);
            }
        }
    }
}

// Random black pixels at several densities: crowded junctions, junction
// pixels side by side, spurs that meet a cluster of them, short lines.
Mask RandomPixels(unsigned seed, int width, int height, int percent) {
    // The standard fixes the sequence mt19937 gives for a seed, so a failing seed draws the same
    // picture on every platform.
    std::mt19937 random(seed);
    Mask m;
    m.width = width;
    m.height = height;
    for (int i = 0; i < width * height; ++i)
        m.bytes.push_back(static_cast<int>(random() % 100) < percent ? 1 : 0);
    return m;
}

// Counts the pixels at which two masks of equal size differ. Pruning only clears pixels, so
// between a picture and its pruned form this is the number removed.
std::size_t Differences(const Mask& a, const Mask& b) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) differ += a.bytes[i] != b.bytes[i];
    return differ;
}

TEST(PruneAgainstTheGraph, RemovesTheGraphsSpursExactly) {
    std::size_t removed = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // Widths run from 9 to 98 and heights from 5 to 74, changing at different rates so that
        // the shapes vary; seed 1 gives 16 x 6. The noise is 10 to 59 percent black.
        const int width = 9 + static_cast<int>(seed * 7 % 90),
                  height = 5 + static_cast<int>(seed % 70);
        const Mask thinned = skeleton_text::RandomSkeleton(seed, width, height);
        const Mask noise = RandomPixels(seed, width, height, 10 + static_cast<int>(seed % 50));
        for (const Mask* picture : {&thinned, &noise})
            for (const int length : {0, 1, 2, 3, 5, 8, 13, 40}) {
                const Mask expected = PrunedByGraph(*picture, length);
                const Mask pruned = Pruned(*picture, length);
                ASSERT_EQ(Differences(pruned, expected), 0u)
                    << "seed " << seed << " L " << length << " " << width << " x " << height
                    << (picture == &thinned ? " thinned" : " noise");
                const auto spurs = SpurPixels(picture->Rows(), length);
                // Clearing a pixel twice leaves the same mask, so the comparison above cannot
                // notice a repeated entry; the length of the list can.
                ASSERT_EQ(spurs.size(), Differences(*picture, expected)) << "a pixel twice";
                removed += spurs.size();
            }
    }
    // Without this the test would also pass if both sides found next to nothing.
    EXPECT_GT(removed, 10000u) << "the pictures have too few spurs to compare";
}

// Big enough to be scanned in two halves where a second core is free;
// spurs cross the middle row both ways.
TEST(PruneAgainstTheGraph, ABigPictureInHalvesAsInOne) {
    // 2048 x 2048 is 4,194,304 pixels, and the assertion below keeps anyone from shrinking the
    // picture under the size this test is about.
    const Mask noise = RandomPixels(7, 2048, 2048, 12);
    ASSERT_GE(std::int64_t{noise.width} * noise.height, 4'000'000);
    const Mask expected = PrunedByGraph(noise, 6);
    EXPECT_EQ(Differences(Pruned(noise, 6), expected), 0u);
    EXPECT_EQ(SpurPixels(noise.Rows(), 6).size(), Differences(noise, expected));
}

TEST(PruneAgainstTheGraph, PrunesTheStoreAsTheMask) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const int width = 17 + static_cast<int>(seed * 13 % 60),
                  height = 9 + static_cast<int>(seed % 40);
        const Mask thinned = skeleton_text::RandomSkeleton(seed, width, height);
        std::vector<std::uint8_t> bgr;
        // Each mask byte becomes three equal channel bytes, 0 for black and 255 for white, so
        // reading back any one channel is enough to recover the mask.
        for (const std::uint8_t b : thinned.bytes) bgr.insert(bgr.end(), 3, b ? 0 : 255);
        testing_support::TempDir dir;
        Cimg store;
        testing_support::LoadBgr(store, dir, width, height, bgr);
        const Mask expected = PrunedByGraph(thinned, 8);
        // The return value is checked against the number of pixels the reference removes, before
        // the picture itself is looked at.
        EXPECT_EQ(Prune(store, width, height, 8), Differences(thinned, expected))
            << "seed " << seed;
        // The copy supplies only the size; the loops overwrite each pixel with what the store now
        // holds.
        Mask pruned = thinned;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pruned.bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)] = store.GetB(x, y) == 0;
        EXPECT_EQ(pruned.Text(), expected.Text()) << "seed " << seed;
    }
}

TEST(Prune, WhitensTheStoresSpurs) {
    testing_support::TempDir dir;
    Cimg store;
    testing_support::LoadPicture(
        store, dir,
        testing_support::TextPicture::FromRows({"#######", "...#...", "...#...", "......."}));
    // The arm below the bar has 2 pixels, fewer than 3, so both turn white and are counted, while
    // the junction in the bar stays.
    EXPECT_EQ(Prune(store, 7, 4, 3), 2u);
    EXPECT_EQ(testing_support::RowsOf(store),
              (std::vector<std::string>{"#######", ".......", ".......", "......."}));
}

}  // namespace
