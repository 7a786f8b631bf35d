#pragma once

#include <chrono>
#include <string>

// The status line of a batch: "12 of 200 files, 0:05 taken, about 0:40
// left", the estimate from the time the files done so far took on average.
std::string BatchProgress(int done, int total, std::chrono::steady_clock::duration taken);
