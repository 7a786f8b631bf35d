#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/Ink.h"
#include "app/engine/Sauvola.h"
#include "app/engine/Thinning.h"
#include "platform/formats/OutputFormat.h"

// The level a picture is made black and white at: a fixed one, Otsu's for
// each picture, or Sauvola's for each pixel.
struct Threshold {
    bool otsu = false;
    int level = kDefaultThreshold;
    bool sauvola = false;
    int window = kDefaultSauvolaWindow;
    double k = kDefaultSauvolaK;
};

// The steps for real scans: which ink, and the clean-up before thinning.
struct Cleaning {
    bool asked = false;        // any of these options given: --no-thin then binarises
    Ink ink;                   // --channel, --invert
    std::uint64_t specks = 0;  // --despeckle N: pieces of fewer than N pixels go
    std::uint64_t holes = 0;   // --fill-holes N: holes of fewer than N pixels filled
};

// What one run of corvanel-thin does: INPUT to OUTPUT, or with an output
// folder every INPUT to the folder.
struct Options {
    bool thin = true;
    bool timings = false;
    bool force = false;                  // write a picture to a terminal all the same
    std::optional<Threshold> threshold;  // nothing: kDefaultThreshold
    Cleaning cleaning;
    std::optional<Edge> edge;            // --edge; nothing: Edge::Neither
    std::optional<OutputFormat> format;  // nothing: by OUTPUT's extension, BMP in a batch
    std::vector<std::string> inputs;
    std::string output;                    // without an output folder
    std::string outputDir;                 // empty: one INPUT, one OUTPUT
    int jobs = 0;                          // files thinned at once; 0: one per usable core
    int threads = 0;                       // threads a picture may take; 0: the engine's choice
    std::optional<std::size_t> maxMemory;  // the run's; nothing: the machine's share
    int prune = 0;                         // spurs shorter than this go; 0: none
    std::string graph;                     // the branch table's file (.csv, .json); empty: none
    bool join = false;                     // centre lines go on through junctions
    double simplify = 0.0;                 // Douglas-Peucker tolerance in pixels
};

struct ShowHelp {};
struct ShowVersion {};

// A command line that asks for nothing sensible; `problem` names the
// argument at fault ("unknown option '--bogus'").
struct UsageError {
    std::string problem;
};

using Command = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// Options may come before, between or after the names, with their value as
// the next argument or after "="; "--" ends them, and --help and --version
// before it win over everything else.
Command ParseCommandLine(const std::vector<std::string>& args);

// The usage lines, and the rest of the --help text after them.
extern const char kSynopsis[];
extern const char kHelpText[];
