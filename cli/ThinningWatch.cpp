/*
 * Runs a thread that redraws the status line from the counters in progress_, until the destructor
 * sets finished_ and joins it.
 */
#include "cli/ThinningWatch.h"

#include <chrono>

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

ThinningWatch::ThinningWatch(Console& console, std::string input)
    : console_(console), input_(std::move(input)) {
    if (console_.IsTerminal()) thread_ = std::thread([this] { Watch(); });
}

ThinningWatch::~ThinningWatch() {
    if (!thread_.joinable()) return;
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test and its wait.
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Cleared after the join, so the thread cannot draw the line again.
    console_.ClearStatus();
}

void ThinningWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Thinning that ends within the quiet time shows nothing.
    if (wake_.wait_for(lock, kQuietTime, [this] { return finished_; })) return;
    do {
        console_.ShowStatus(Status());
    } while (!wake_.wait_for(lock, kRedrawEvery, [this] { return finished_; }));
}

std::string ThinningWatch::Status() const {
    const int pass = progress_.pass.load(std::memory_order_relaxed);
    const auto row = progress_.row.load(std::memory_order_relaxed);
    const auto rows = progress_.rows.load(std::memory_order_relaxed);
    // Row 150 of 600 gives 25; rows is tested first to avoid dividing by zero.
    const auto percent = rows > 0 ? row * 100 / rows : 0;
    return "thinning " + input_ + ": pass " + std::to_string(pass) + ", " +
           std::to_string(percent) + "% done";
}
