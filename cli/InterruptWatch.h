#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

// Takes SIGINT and SIGTERM for the process while it lives: they are held
// back from this thread and every thread started after it, and a thread of
// its own waits for them. At the first one it calls `beforeEnd` (erase the
// status line, say a summary), then ends the process by that very signal,
// as it would have ended: the temporary files of saves under way are
// removed, no output is left in part, and a shell sees 130 (143 for
// SIGTERM). A signal the process ignores (a background job's SIGINT) stays
// ignored.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> beforeEnd);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    void Watch();

    std::function<void()> beforeEnd_;
    sigset_t taken_;
    sigset_t previous_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
