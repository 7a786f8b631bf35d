// ThinFigures, the thinning of bytes laid out as an array library lays them
// out, judged by Thin on the store's 24-bit picture of the same figures.

#include "app/engine/ThinFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/engine/DensePasses.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "platform/raster/Bitmap.h"

namespace {

// Builds seeded random figures, thins them twice and compares the outcomes. One route paints them
// black on white into a store and runs Thin, which gives the expected pixels and pass count. The
// other hands the raw bytes to ThinFigures in several memory layouts, under each dense choice and
// both kept values. The dense choice is a setting outside the calls, so a test that changes it
// must put it back. The last test covers a run that is told to stop before it begins.
struct Figures {
    int width, height;
    std::vector<std::uint8_t> bytes;  // C order; 0 background, else figure
};

// Filled boxes and noise of a given density, many pressed against the edges.
Figures Random(int width, int height, double noise, unsigned seed) {
    std::mt19937 random(seed);
    Figures f{width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 0)};
    std::uniform_int_distribution<int> value(1, 255);
    for (int box = 0; box < 12; ++box) {
        const int x0 = int(random() % width), y0 = int(random() % height);
        // The + 1 inside the modulus keeps it from being zero on pictures under three pixels wide
        // or high. At width 13 a box is 1 to 5 wide; one of 5 starting at column 11 is clipped to
        // columns 11 and 12.
        const int w = 1 + int(random() % (width / 3 + 1)), h = 1 + int(random() % (height / 3 + 1));
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x)
                f.bytes[std::size_t(y) * width + x] = std::uint8_t(value(random));
    }
    std::bernoulli_distribution speck(noise);
    // A speck inverts its pixel: it punches a hole in a figure or puts a lone dot on the
    // background. With noise 0 the boxes stay whole.
    for (std::uint8_t& b : f.bytes)
        if (speck(random)) b = b ? 0 : std::uint8_t(value(random));
    return f;
}

// What Thin leaves of the figures: 1 where a pixel stays black.
std::vector<std::uint8_t> ThinnedByTheStore(const Figures& f, int threads, int& passes) {
    platform::TBitmap picture;
    picture.SetSize(f.width, f.height, platform::pf24bit);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // Three bytes a pixel, all set alike, so the grey is pure black or pure white and the
            // channel order does not matter.
            std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = f.bytes[std::size_t(y) * f.width + x] ? 0 : 255;
        }
    Cimg store;
    store.Assign(picture);
    // Thin works in place, so the store holds the result from here on.
    passes = Thin(store, f.width, f.height, threads);
    std::vector<std::uint8_t> kept;
    // Row by row, so that entry y * width + x lines up with the same pixel in f.bytes.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) kept.push_back(store.GetR(x, y) == 0);
    return kept;
}

TEST(ThinFigures, LeavesWhatThinLeavesOnEveryLayoutAndThreadCount) {
    struct Case {
        int width, height;
        double noise;
    };
    // In the 1 x 1 case each box lands on the only pixel, so it is a figure for certain.
    const Case cases[] = {{1, 1, 0},      {7, 1, 0.3},     {1, 9, 0.3},      {13, 5, 0.2},
                          {64, 64, 0.05}, {300, 200, 0.5}, {1000, 800, 0.02}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        // Made once per case, so both thread counts thin the same figures.
        const Figures f = Random(c.width, c.height, c.noise, seed++);
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                         std::to_string(threads) + " threads");
            int expectedPasses = 0;
            const std::vector<std::uint8_t> expected =
                ThinnedByTheStore(f, threads, expectedPasses);
            // C order; the same bytes transposed (column stride a row);
            // and upside down, read with a negative row stride.
            std::vector<std::uint8_t> transposed(f.bytes.size());
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x)
                    transposed[std::size_t(x) * f.height + y] =
                        f.bytes[std::size_t(y) * f.width + x];
            std::vector<std::uint8_t> flipped(f.bytes.size());
            for (int y = 0; y < f.height; ++y)
                std::copy_n(&f.bytes[std::size_t(f.height - 1 - y) * f.width], f.width,
                            &flipped[std::size_t(y) * f.width]);
            // After the size come the row stride and then the column stride. For 13 x 5, pixel (2,
            // 1) lies at 2 * 5 + 1 = 11 in the transposed bytes. The flipped layout starts at byte
            // 52, the last stored row, and steps back 13 to reach picture row 1.
            const FigureBytes layouts[] = {
                {f.bytes.data(), f.width, f.height, f.width, 1},
                {transposed.data(), f.width, f.height, 1, f.height},
                {flipped.data() + std::size_t(f.height - 1) * f.width, f.width, f.height, -f.width,
                 1},
            };
            // The bit-planes write the result when they end the thinning
            // (always), else the plane of states does (never).
            for (const DenseChoice dense :
                 {DenseChoice::ByShare, DenseChoice::Always, DenseChoice::Never})
                for (const FigureBytes& layout : layouts)
                    for (const KeptValue kept : {KeptValue::One, KeptValue::Input}) {
                        SCOPED_TRACE("dense choice " + std::to_string(int(dense)));
                        // The filler is neither 0 nor 1, so with KeptValue::One a byte that was
                        // never written fails the comparison.
                        std::vector<std::uint8_t> out(f.bytes.size(), 0xAA);
                        ChooseDensePasses(dense);
                        const int passes = ThinFigures(layout, out.data(), kept, threads);
                        // Put back before the checks, because a failing ASSERT_EQ returns from the
                        // test at once and would leave the choice set for later tests.
                        ChooseDensePasses(DenseChoice::ByShare);
                        EXPECT_EQ(passes, expectedPasses);
                        // The result is in C order whatever the input layout, so one index serves
                        // out, expected and f.bytes.
                        for (std::size_t i = 0; i < out.size(); ++i) {
                            const std::uint8_t want = !expected[i]             ? 0
                                                      : kept == KeptValue::One ? 1
                                                                               : f.bytes[i];
                            ASSERT_EQ(out[i], want)
                                << "pixel " << i % f.width << ", " << i / f.width;
                        }
                    }
        }
    }
}

TEST(ThinFigures, StoppedLeavesTheResultUntouched) {
    const Figures f = Random(500, 400, 0.1, 99);
    ThinningProgress progress;
    progress.stop = true;
    std::vector<std::uint8_t> out(f.bytes.size(), 0xAA);
    for (const int threads : {1, 2}) {
        // A finished run returns the pass count of Thin, which is 1 even for an all-white picture,
        // so 0 tells a stopped run apart.
        EXPECT_EQ(ThinFigures({f.bytes.data(), f.width, f.height, f.width, 1}, out.data(),
                              KeptValue::One, threads, &progress),
                  0);
        EXPECT_EQ(out, std::vector<std::uint8_t>(f.bytes.size(), 0xAA));
    }
}

}  // namespace
