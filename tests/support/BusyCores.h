#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Threads that keep every core busy while the object lives, as another
// program might.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned k = 0; k < cores; ++k)
            spinners_.emplace_back([this] {
                while (!done_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores() {
        done_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> spinners_;
};
