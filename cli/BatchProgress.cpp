/*
 * Formats the status line from the counts and the elapsed time, which the caller supplies.
 */
#include "cli/BatchProgress.h"

#include <cstdio>

namespace {

// m:ss, or h:mm:ss from an hour on.
std::string Clock(std::chrono::steady_clock::duration time) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

std::string BatchProgress(int done, int total, std::chrono::steady_clock::duration taken) {
    std::string line = std::to_string(done) + " of " + std::to_string(total) + " files, " +
                       Clock(taken) + " taken";
    // With no file done there is no average to divide by, and with all done nothing is left. 10 of
    // 40 files in 20 s average 2 s, so the 30 left take about 1:00.
    if (done > 0 && done < total)
        line += ", about " + Clock(taken / done * (total - done)) + " left";
    return line;
}
