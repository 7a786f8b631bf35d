#pragma once

#include "cli/Options.h"
#include "cli/StepClock.h"

class Cimg;

// Makes the loaded picture black and white as the options say, and cleans
// it for thinning: ink, threshold, specks, holes, in that order, each step
// timed on the clock.
void BinariseAndClean(Cimg& store, const Options& options, StepClock& clock);
