// corvanel-thin: the window's Open, Thin and Save without a window.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Options.h"
#include "cli/Run.h"
#include "platform/system/MessageStyle.h"

// Turns the parsed command line into one exit status: help and version go to standard output and
// succeed, while a usage error goes to standard error with the synopsis.
int main(int argc, char** argv) {
    platform::SetMessageStyle(platform::UsersStyle());
    const Command command = ParseCommandLine({argv + 1, argv + argc});
    if (std::holds_alternative<ShowHelp>(command)) {
        std::fputs(kSynopsis, stdout);
        std::fputs(kHelpText, stdout);
        return kSuccess;
    }
    if (std::holds_alternative<ShowVersion>(command)) {
        std::printf("corvanel-thin %s\n", CORVANEL_VERSION);
        return kSuccess;
    }
    if (const auto* error = std::get_if<UsageError>(&command)) {
        std::fprintf(stderr, "corvanel-thin: %s\n%sTry 'corvanel-thin --help' for more.\n",
                     error->problem.c_str(), kSynopsis);
        return kUsage;
    }
    // std::get throws when the command holds another alternative, and this line is outside the
    // try, so every other kind of command has to return before it.
    const Options& options = std::get<Options>(command);
    try {
        return Run(options);
    } catch (const std::exception& e) {
        // Nothing the steps foresee (no thread for a batch's worker, say).
        std::fprintf(stderr, "corvanel-thin: %s\n", e.what());
        return kCannotLoad;
    }
}
