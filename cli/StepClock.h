#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/Console.h"

// Prints how long each step took on standard error, when asked to; in a
// batch each line starts with the input's name.
class StepClock {
public:
    StepClock(bool on, Console& console, std::string prefix = {})
        : on_(on), console_(console), prefix_(std::move(prefix)) {}

    void Done(const char* step, const std::string& detail = {}) {
        const auto now = std::chrono::steady_clock::now();
        if (on_) {
            char line[64];
            std::snprintf(line, sizeof line, "%-9s %9.1f ms", step,
                          std::chrono::duration<double, std::milli>(now - start_).count());
            console_.Print(prefix_ + line + detail);
        }
        start_ = now;
    }

private:
    bool on_;
    Console& console_;
    std::string prefix_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
