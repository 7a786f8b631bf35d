#pragma once

#include "cli/ExitStatus.h"
#include "cli/Options.h"

// Sets the raster limit, then thins INPUT into OUTPUT, or every INPUT into
// the output folder, saying on standard error what went wrong; returns the
// exit status.
ExitStatus Run(const Options& options);
