// corvanel-thin's steps for real scans (--channel, --invert, --threshold
// sauvola, --despeckle, --fill-holes, --edge, with --prune after them): the
// program's output against the engine's steps run here in the order the
// program promises.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/Ink.h"
#include "app/engine/Pruning.h"
#include "app/engine/Sauvola.h"
#include "app/engine/SmallPieces.h"
#include "app/engine/Thinning.h"
#include "app/engine/Threshold.h"
#include "image/Cimg.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RowsOfFile;
using cli_testing::RunThin;
using testing_support::Bmp24;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

// The size is shared by LampLitScan, the bitmap written from it and the Thin and Prune calls in
// ByTheEngine, so all of them must go on using these two constants.
constexpr int kWidth = 90, kHeight = 70;

// Dark rings and specks, a few with pin-holes, on paper under a lamp, the
// ink reddish so that the channels differ.
std::vector<std::uint8_t> LampLitScan() {
    // The seed is fixed and the generator's raw output is reduced with %, because the standard
    // fixes the sequence of mt19937 but not the results of its distributions. Each call therefore
    // returns the same picture.
    std::mt19937 random(26);
    std::vector<std::uint8_t> bgr;
    // The mask holds one flag per pixel, row by row, at y * kWidth + x. Ink is settled here first
    // and turned into colours only in the last loop.
    std::vector<bool> ink(kWidth * kHeight, false);
    for (int ring = 0; ring < 12; ++ring) {
        const int cx = static_cast<int>(random() % kWidth),
                  cy = static_cast<int>(random() % kHeight);
        // The radius is 3 to 11 pixels, and pixels less than 1.6 from the circle become ink, so a
        // stroke is about three pixels thick. A centre near the border gives a cut-off ring; the
        // loops visit only pixels inside the picture.
        const double r = 3 + random() % 9;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::abs(std::hypot(x - cx, y - cy) - r) < 1.6) ink[y * kWidth + x] = true;
    }
    // Draws may repeat or land on a ring, so 40 is an upper bound for the specks. The holes come
    // after them and can clear a ring or a speck; on paper they change nothing.
    for (int speck = 0; speck < 40; ++speck) ink[random() % ink.size()] = true;
    for (int hole = 0; hole < 40; ++hole) ink[random() % ink.size()] = false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The light falls from 1.0 at the top left to about 0.51 at the opposite corner. Blue
            // paper of 215 drops to about 109 there, and even with the most noise, 14, it stays
            // under 128, so a fixed level takes that corner for ink.
            const double light = 1.0 - 0.5 * std::hypot(x, y) / std::hypot(kWidth, kHeight);
            const double noise = static_cast<double>(random() % 15);
            const bool dark = ink[y * kWidth + x];
            // The results fit a byte without clamping: the brightest is 235 + 14 = 249. The noise
            // is drawn once per pixel, so the three channels share it.
            const auto level = [&](double paper, double pen) {
                return static_cast<std::uint8_t>((dark ? pen : paper) * light + noise);
            };
            bgr.insert(bgr.end(), {level(215, 60), level(225, 50), level(235, 150)});  // B, G, R
        }
    return bgr;
}

// One case pairs the options as typed with the values the engine should get for them. The values
// are written out by hand, so the program's parsing and its defaults are tested too.
struct Steps {
    const char* arguments;
    Ink ink;
    int threshold;  // -1 Otsu, -2 Sauvola
    // The window and k are read only when the threshold is -2; other cases leave them 0.
    int window;
    double k;
    // For both size limits 0 stands for an option that was not given. The command line itself
    // refuses a 0.
    std::uint64_t specks;
    std::uint64_t holes;
    bool thin;
    Edge edge;
    int prune = 0;
};

// Works out the expected picture from a fresh load of the file, so nothing carries over from one
// case to the next.
std::vector<std::string> ByTheEngine(const std::string& file, const Steps& steps) {
    Cimg store;
    // A failed load is only recorded, because ASSERT_TRUE cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(store.Load(file));
    ApplyInk(store, steps.ink);
    // The ink has to be applied by now: OtsuThreshold reads the store, so its level depends on the
    // chosen channel and the inversion.
    if (steps.threshold == -2)
        BinarizeSauvola(store, steps.window, steps.k);
    else
        Binarize(store, steps.threshold == -1 ? OtsuThreshold(store) : steps.threshold);
    RemoveSmallObjects(store, steps.specks);
    FillSmallHoles(store, steps.holes);
    if (steps.thin) Thin(store, kWidth, kHeight, 1, nullptr, MachinePlan(), steps.edge);
    if (steps.prune > 0) Prune(store, kWidth, kHeight, steps.prune);
    return testing_support::RowsOf(store);
}

TEST(CorvanelThinCleaning, RunsInkThresholdSpecksHolesThinInThatOrder) {
    const Ink blue{}, grey{Channel::Grey, false}, redInverted{Channel::Red, true};
    // The order of the options varies while the expected order stays the same: --fill-holes 6
    // before --despeckle 3 still removes specks first. Parts left out of sauvola take the
    // defaults, so sauvola:9 means window 9 with k 0.2.
    const Steps cases[] = {
        {"", blue, 128, 0, 0, 0, 0, true, Edge::Neither},
        {"--channel grey", grey, 128, 0, 0, 0, 0, true, Edge::Neither},
        {"--channel red --invert --threshold otsu", redInverted, -1, 0, 0, 0, 0, true,
         Edge::Neither},
        {"--threshold sauvola", blue, -2, 25, 0.2, 0, 0, true, Edge::Neither},
        {"--threshold sauvola:15:0.35 --channel grey", grey, -2, 15, 0.35, 0, 0, true,
         Edge::Neither},
        {"--threshold sauvola --despeckle 20 --fill-holes 20", blue, -2, 25, 0.2, 20, 20, true,
         Edge::Neither},
        {"--fill-holes 6 --despeckle 3 --edge white", blue, 128, 0, 0, 3, 6, true, Edge::White},
        {"--prune 8 --threshold sauvola --despeckle 20 --fill-holes 20", blue, -2, 25, 0.2, 20, 20,
         true, Edge::Neither, 8},
        {"--edge white --prune 5 --channel grey", grey, 128, 0, 0, 0, 0, true, Edge::White, 5},
        {"--edge neither --threshold 140", blue, 140, 0, 0, 0, 0, true, Edge::Neither},
        // --no-thin with a clean-up writes the cleaned black and white picture.
        {"--no-thin --threshold sauvola:9 --despeckle 5 --fill-holes 4", blue, -2, 9, 0.2, 5, 4,
         false, Edge::Neither},
        {"--no-thin --channel blue", blue, 128, 0, 0, 0, 0, false, Edge::Neither},
        {"--no-thin --threshold 128", blue, 128, 0, 0, 0, 0, false, Edge::Neither},
    };
    TempDir dir;
    const std::string input = dir.File("scan.bmp");
    WriteBytes(input, Bmp24(kWidth, kHeight, LampLitScan()));
    for (const Steps& steps : cases) {
        const std::string output = dir.File("out.png");
        const Outcome outcome =
            RunThin(dir, std::string(steps.arguments) + " " + Quote(input) + " " + Quote(output));
        // Every case writes to the same out.png, so a failed run has to end the test here;
        // otherwise the picture of the case before could be compared.
        ASSERT_EQ(outcome.status, 0) << steps.arguments << ": " << outcome.err;
        EXPECT_EQ(RowsOfFile(output), ByTheEngine(input, steps)) << steps.arguments;
    }
}

TEST(CorvanelThinCleaning, TheStepsChangeTheResult) {
    // So that the comparison above cannot pass with options that do nothing.
    TempDir dir;
    const std::string input = dir.File("scan.bmp");
    WriteBytes(input, Bmp24(kWidth, kHeight, LampLitScan()));
    // Thinning is off, so the first comparisons look at the black and white pictures themselves.
    // Each variant below is a copy that differs from its partner only in the step under test.
    const Steps plain{"", {}, 128, 0, 0, 0, 0, false, Edge::Neither};
    const auto fixed = ByTheEngine(input, plain);
    Steps sauvola = plain;
    sauvola.threshold = -2;
    sauvola.window = 25;
    sauvola.k = 0.2;
    EXPECT_NE(ByTheEngine(input, sauvola), fixed);
    Steps specks = sauvola;
    specks.specks = 20;
    EXPECT_NE(ByTheEngine(input, specks), ByTheEngine(input, sauvola));
    Steps holes = sauvola;
    holes.holes = 20;
    EXPECT_NE(ByTheEngine(input, holes), ByTheEngine(input, sauvola));
    Steps grey = plain;
    grey.ink = {Channel::Grey, false};
    EXPECT_NE(ByTheEngine(input, grey), fixed);
    Steps white = plain;
    white.thin = true;
    // The copy is taken before the edge is set to White, so it keeps Neither and differs from
    // white in the edge alone.
    Steps neither = white;
    white.edge = Edge::White;
    EXPECT_NE(ByTheEngine(input, white), ByTheEngine(input, neither));
    Steps pruned = neither;
    pruned.prune = 8;
    EXPECT_NE(ByTheEngine(input, pruned), ByTheEngine(input, neither));
}

TEST(CorvanelThinCleaning, NoThinWithoutACleanUpWritesThePictureAsLoaded) {
    TempDir dir;
    const std::string input = dir.File("scan.bmp");
    WriteBytes(input, Bmp24(kWidth, kHeight, LampLitScan()));
    const Outcome outcome =
        RunThin(dir, "--no-thin " + Quote(input) + " " + Quote(dir.File("out.bmp")));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The files must match byte for byte, so the grey levels must survive: without a clean-up
    // option nothing is made black and white.
    EXPECT_EQ(testing_support::ReadBytes(dir.File("out.bmp")), testing_support::ReadBytes(input));
}

TEST(CorvanelThinCleaning, BadValuesAreUsageErrorsNamingTheOption) {
    struct Case {
        std::string arguments;
        std::string problem;
    };
    // The numbers sit just outside their ranges, such as window 2049 against 2047. K is all the
    // text after the second colon, which is why 0.2:3 is reported whole.
    const Case cases[] = {
        {"--channel cyan", "--channel 'cyan' is not blue, green, red or grey"},
        {"--channel Blue", "--channel 'Blue' is not"},
        {"--channel=", "--channel '' is not"},
        {"--invert=yes", "'--invert' takes no value"},
        {"--threshold sauvolax",
         "--threshold 'sauvolax' is not a level from 0 to 255, 'otsu' or "
         "'sauvola[:WINDOW[:K]]'"},
        {"--threshold sauvola:", "--threshold 'sauvola:': the window '' is not an odd number"},
        {"--threshold sauvola:24", "--threshold 'sauvola:24': the window '24' is not an odd"},
        {"--threshold sauvola:1", "the window '1' is not an odd number of pixels from 3 to 2047"},
        {"--threshold sauvola:2049", "the window '2049' is not"},
        {"--threshold sauvola:25:", "--threshold 'sauvola:25:': K '' is not a number from 0 to 1"},
        {"--threshold sauvola:25:1.5", "K '1.5' is not a number from 0 to 1"},
        {"--threshold sauvola:25:-0.2", "K '-0.2' is not"},
        {"--threshold sauvola:25:0.2:3", "K '0.2:3' is not"},
        {"--threshold sauvola:25:1e-1", "K '1e-1' is not"},
        {"--despeckle 0", "--despeckle '0' is not a number of pixels from 1 to 1000000000"},
        {"--despeckle -3", "--despeckle '-3' is not"},
        {"--despeckle 1000000001", "--despeckle '1000000001' is not"},
        {"--despeckle 99999999999", "--despeckle '99999999999' is not"},
        {"--fill-holes x", "--fill-holes 'x' is not a number of pixels"},
        {"--fill-holes", "'--fill-holes' needs a value"},
        {"--edge black", "--edge 'black' is not neither or white"},
        {"--no-thin --edge white", "--edge has no effect with --no-thin"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // A bare --fill-holes has to come last, since in front of the names it would take a.bmp as
        // its value.
        const std::string arguments = c.arguments == "--fill-holes" ? "a.bmp b.bmp --fill-holes"
                                                                    : c.arguments + " a.bmp b.bmp";
        const Outcome outcome = RunThin(dir, arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix of the message.
        EXPECT_EQ(outcome.err.rfind("corvanel-thin: ", 0), 0u) << arguments;
        EXPECT_NE(outcome.err.find(c.problem), std::string::npos)
            << arguments << ": " << outcome.err;
    }
}

}  // namespace
