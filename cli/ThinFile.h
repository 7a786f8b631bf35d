#pragma once

#include <string>

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Options.h"
#include "platform/formats/OutputFormat.h"

// One picture to load, thin and save.
struct FileJob {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    OutputFormat format = OutputFormat::Bmp;
    bool inBatch = false;  // timings name the input; thinning runs on one thread
                           // when other files are thinned beside it
    bool oneThread = false;
    std::string graph;  // the branch table's file; empty: none
};

// Loads, thins as the options say and saves one picture, telling the
// console what went wrong in one line (warnings apart) and, for a picture
// alone, how far a long thinning has come. Returns kSuccess, kCannotLoad
// (also for not enough memory to thin) or kCannotSave; never raises.
ExitStatus ThinFile(const FileJob& job, const Options& options, Console& console);
