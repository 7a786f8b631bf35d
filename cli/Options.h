#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/engine/Binarize.h"
#include "platform/formats/OutputFormat.h"

// The level a picture is made black and white at: a fixed one, or Otsu's
// for each picture.
struct Threshold {
    bool otsu = false;
    int level = kDefaultThreshold;
};

// What one run of corvanel-thin does: INPUT to OUTPUT, or with an output
// folder every INPUT to the folder.
struct Options {
    bool thin = true;
    bool timings = false;
    bool force = false;                  // write a picture to a terminal all the same
    std::optional<Threshold> threshold;  // nothing: kDefaultThreshold
    std::optional<OutputFormat> format;  // nothing: by OUTPUT's extension, BMP in a batch
    std::vector<std::string> inputs;
    std::string output;                    // without an output folder
    std::string outputDir;                 // empty: one INPUT, one OUTPUT
    int jobs = 0;                          // files thinned at once; 0: one per usable core
    int threads = 0;                       // threads a picture may take; 0: the engine's choice
    std::optional<std::size_t> maxMemory;  // nothing: the machine's share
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
