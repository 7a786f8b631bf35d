// Otsu's threshold on pictures whose best threshold is known, checked by the
// split Binarize then makes.

#include "app/engine/Threshold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/engine/Binarize.h"
#include "image/Cimg.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace {

using testing_support::LoadBgr;
using testing_support::TempDir;

// A one-row picture of the given blue bytes; green and red differ, so only
// blue can decide.
void LoadBlues(Cimg& store, const TempDir& dir, const std::vector<std::uint8_t>& blues) {
    std::vector<std::uint8_t> bgr;
    for (const std::uint8_t b : blues)
        bgr.insert(bgr.end(), {b, static_cast<std::uint8_t>(255 - b), 77});
    LoadBgr(store, dir, static_cast<int>(blues.size()), 1, bgr);
}

std::vector<std::uint8_t> Levels(std::initializer_list<std::pair<int, int>> levelAndCount) {
    std::vector<std::uint8_t> blues;
    for (const auto& [level, count] : levelAndCount) blues.insert(blues.end(), count, level);
    return blues;
}

// The between-class variance of splitting at t, from the pixels themselves.
double BetweenClassVariance(const std::vector<std::uint8_t>& blues, int t) {
    double n0 = 0, n1 = 0, s0 = 0, s1 = 0;
    for (const std::uint8_t b : blues) (b <= t ? n0 : n1) += 1, (b <= t ? s0 : s1) += b;
    if (n0 == 0 || n1 == 0) return 0;
    const double d = s1 / n1 - s0 / n0;
    return n0 * n1 * d * d;
}

TEST(OtsuThreshold, SplitsPicturesWhoseBestSplitIsKnown) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> blues;
        int threshold;
    } cases[] = {
        // Two levels: every t from 60 to 189 splits them; the middle is taken.
        {"two levels", Levels({{60, 30}, {190, 70}}), 124},
        // Blue ink (blue byte 200) on white paper: at 128 all would be white.
        {"blue ink on paper", Levels({{200, 10}, {250, 90}}), 224},
        // 0 x5, 120 x3, 255 x2: splitting after 0 gives 0.25 * 174^2 = 7569,
        // after 120 only 0.16 * 210^2 = 7056, so 120 goes with the light.
        {"middle level with the light", Levels({{0, 5}, {120, 3}, {255, 2}}), 59},
        // The mirror picture: 135 goes with the dark.
        {"middle level with the dark", Levels({{0, 2}, {135, 3}, {255, 5}}), 194},
        // Spread clusters: the split falls in the gap between 50 and 200.
        {"ink and paper with noise",
         Levels({{20, 4}, {35, 9}, {50, 3}, {200, 5}, {215, 30}, {230, 10}}), 124},
        // Fewer than two levels have no split.
        {"one level", Levels({{77, 12}}), kDefaultThreshold},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Cimg store;
        LoadBlues(store, dir, c.blues);
        EXPECT_EQ(OtsuThreshold(store), c.threshold) << c.name;
    }
}

// A noisy scan of two overlapping populations: the threshold gives the
// greatest between-class variance of all 256, judged from the pixels.
TEST(OtsuThreshold, MaximisesTheBetweenClassVariance) {
    std::mt19937 random(7);
    std::normal_distribution<double> ink(70, 25), paper(180, 30);
    std::vector<std::uint8_t> blues;
    for (int i = 0; i < 3000; ++i) {
        const double v = i % 3 == 0 ? ink(random) : paper(random);
        blues.push_back(static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)));
    }
    TempDir dir;
    Cimg store;
    LoadBlues(store, dir, blues);
    const int t = OtsuThreshold(store);
    double best = 0;
    for (int u = 0; u < 256; ++u) best = std::max(best, BetweenClassVariance(blues, u));
    EXPECT_DOUBLE_EQ(BetweenClassVariance(blues, t), best) << "threshold " << t;
    EXPECT_GT(t, 70);
    EXPECT_LT(t, 180);
}

TEST(OtsuThreshold, BinarizeAtItMakesTheDarkClassBlack) {
    TempDir dir;
    Cimg store;
    LoadBlues(store, dir, {200, 250, 200, 250});
    Binarize(store, OtsuThreshold(store));
    EXPECT_EQ(store.GetR(0, 0), 0);
    EXPECT_EQ(store.GetR(1, 0), 255);
}

TEST(OtsuThreshold, AStoreWithoutAPictureGetsTheDefault) {
    Cimg store;
    EXPECT_EQ(OtsuThreshold(store), kDefaultThreshold);
}

}  // namespace
