// Times the steps for real scans on one picture file and prints them beside
// the fixed-threshold binarisation, in one run: Sauvola's threshold at
// several windows, the clean-up of specks and holes, thinning, and pruning
// (its figure also beside the thinning's).
//
//   corvanel-clean-bench FILE [ROUNDS]      (default: 5 rounds)
//
// Each step starts from the same loaded picture, copied aside first (the
// copy is not timed); each figure is the best of the rounds, the steps taken
// in turns so that other work on the machine slows them alike.
// bench/clean_peers.py makes the picture and runs this.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/Pruning.h"
#include "app/engine/Sauvola.h"
#include "app/engine/SmallPieces.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "platform/formats/PictureFormat.h"
#include "platform/raster/PixelConversion.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
    std::string name;
    std::function<void(Cimg&)> prepare;  // untimed, on the fresh copy
    std::function<void(Cimg&)> run;
    double best = 1e300;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvanel-clean-bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    platform::TBitmap loaded;
    platform::LoadPictureByContent(argv[1], loaded);
    const platform::TBitmap picture = platform::To24Bit(loaded);
    const int width = picture.Width(), height = picture.Height();

    const auto none = [](Cimg&) {};
    const auto sauvola = [](Cimg& store) { BinarizeSauvola(store, kDefaultSauvolaWindow, 0.2); };
    std::vector<Step> steps;
    steps.push_back({"binarise, fixed 128", none, [](Cimg& store) { Binarize(store, 128); }});
    for (const int window : {15, 25, 51, 101, 201})
        steps.push_back({"binarise, Sauvola " + std::to_string(window), none,
                         [window](Cimg& store) { BinarizeSauvola(store, window, 0.2); }});
    steps.push_back({"despeckle 20 + fill holes 20", sauvola, [](Cimg& store) {
                         RemoveSmallObjects(store, 20);
                         FillSmallHoles(store, 20);
                     }});
    steps.push_back({"thinning (1 thread)",
                     [&](Cimg& store) {
                         sauvola(store);
                         RemoveSmallObjects(store, 20);
                         FillSmallHoles(store, 20);
                     },
                     [&](Cimg& store) { Thin(store, width, height, 1); }});
    steps.push_back({"prune 8",
                     [&](Cimg& store) {
                         sauvola(store);
                         RemoveSmallObjects(store, 20);
                         FillSmallHoles(store, 20);
                         Thin(store, width, height, 1);
                     },
                     [&](Cimg& store) { Prune(store, width, height, 8); }});

    for (int round = 0; round < rounds; ++round)
        for (Step& step : steps) {
            Cimg store;
            store.Assign(picture);
            store.MakePrivate24Bit();
            step.prepare(store);
            const auto start = Clock::now();
            step.run(store);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (ms < step.best) step.best = ms;
        }

    std::printf("%d x %d, best of %d rounds\n", width, height, rounds);
    std::printf("%-30s %10s %14s\n", "step", "ms", "/ fixed");
    const double fixed = steps[0].best;
    for (const Step& step : steps)
        std::printf("%-30s %10.1f %14.2f\n", step.name.c_str(), step.best, step.best / fixed);
    const double thinning = steps[steps.size() - 2].best, prune = steps.back().best;
    std::printf("prune / thinning (1 thread): %.3f (target <= 0.3)\n", prune / thinning);
    return 0;
}
