/*
 * Turns a picture into black and white in place, each step working on what the one before left in
 * the same store. Steps the options leave out put no line on the clock.
 */
#include "cli/CleanUp.h"

#include <cstdio>
#include <string>

#include "app/engine/Binarize.h"
#include "app/engine/Ink.h"
#include "app/engine/Sauvola.h"
#include "app/engine/SmallPieces.h"
#include "app/engine/Threshold.h"
#include "image/Cimg.h"

namespace {

void MakeBlackAndWhite(Cimg& store, const Options& options, StepClock& clock) {
    const Threshold threshold = options.threshold.value_or(Threshold{});
    if (threshold.sauvola) {
        BinarizeSauvola(store, threshold.window, threshold.k);
        // The longest int and %g texts still fit in 64 bytes.
        char detail[64];
        std::snprintf(detail, sizeof detail, " (Sauvola, window %d, k %g)", threshold.window,
                      threshold.k);
        clock.Done("binarise", detail);
        return;
    }
    // Otsu's level is taken from the picture after any ink step, and the timing line shows the
    // level used.
    const int level = threshold.otsu ? OtsuThreshold(store) : threshold.level;
    Binarize(store, level);
    clock.Done("binarise", " (threshold " + std::to_string(level) + ")");
}

}  // namespace

void BinariseAndClean(Cimg& store, const Options& options, StepClock& clock) {
    const Cleaning& cleaning = options.cleaning;
    if (!cleaning.ink.IsDefault()) {
        ApplyInk(store, cleaning.ink);
        clock.Done("ink");
    }
    MakeBlackAndWhite(store, options, clock);
    // A size of 0 or 1 skips the step, as for holes below.
    if (cleaning.specks > 1) {
        RemoveSmallObjects(store, cleaning.specks);
        clock.Done("despeckle");
    }
    if (cleaning.holes > 1) {
        FillSmallHoles(store, cleaning.holes);
        clock.Done("holes");
    }
}
