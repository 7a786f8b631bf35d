#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/engine/Thinning.h"
#include "cli/Console.h"

// Shows how far the thinning of one picture has come, on the console's
// status line, once it has run longer than a second: the pass and how much
// of it is done, redrawn a few times a second and erased when the watch
// ends. Does nothing when standard error is not a terminal.
class ThinningWatch {
public:
    ThinningWatch(Console& console, std::string input);
    ~ThinningWatch();
    ThinningWatch(const ThinningWatch&) = delete;
    ThinningWatch& operator=(const ThinningWatch&) = delete;

    // The record to give Thin.
    ThinningProgress* Progress() noexcept { return &progress_; }

private:
    void Watch();
    std::string Status() const;

    Console& console_;
    std::string input_;
    ThinningProgress progress_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;
};
