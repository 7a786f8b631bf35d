#pragma once

#include <string>
#include <variant>
#include <vector>

// What one run of corvanel-thin does.
struct Options {
    bool thin = true;
    bool timings = false;
    std::string input;
    std::string output;
};

struct ShowHelp {};
struct ShowVersion {};

// A command line that asks for nothing sensible; `problem` names the
// argument at fault ("unknown option '--bogus'").
struct UsageError {
    std::string problem;
};

using Command = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// Options may come before, between or after the names; "--" ends them, and
// --help and --version before it win over everything else.
Command ParseCommandLine(const std::vector<std::string>& args);

// The usage line, and the rest of the --help text after it.
extern const char kSynopsis[];
extern const char kHelpText[];
