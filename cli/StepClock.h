#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// Prints how long each step took on standard error, when asked to.
class StepClock {
public:
    explicit StepClock(bool on) : on_(on) {}

    void Done(const char* step, const std::string& detail = {}) {
        const auto now = std::chrono::steady_clock::now();
        if (on_)
            std::fprintf(stderr, "%-9s %9.1f ms%s\n", step,
                         std::chrono::duration<double, std::milli>(now - start_).count(),
                         detail.c_str());
        start_ = now;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
