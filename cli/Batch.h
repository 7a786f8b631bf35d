#pragma once

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Options.h"

// Thins every INPUT into the output folder, options.jobs files at once
// (one per core by default), each file on one thread when several run.
// Says one line for each file that failed and last "N done, N failed"; on a
// terminal a status line shows the files done of all, the time taken and
// an estimate of the time left. Returns kSuccess when all were done,
// kCannotSave when any output could not be written, else kCannotLoad; and
// kUsage, before any work, when two inputs would write the same file.
ExitStatus RunBatch(const Options& options, Console& console);
