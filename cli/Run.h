#pragma once

#include "cli/ExitStatus.h"
#include "cli/Options.h"

// Loads INPUT, thins it unless told not to, and saves it to OUTPUT, saying
// on standard error what went wrong; returns the exit status.
ExitStatus Run(const Options& options);
