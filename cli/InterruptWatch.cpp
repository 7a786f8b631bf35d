#include "cli/InterruptWatch.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

constexpr int kTaken[] = {SIGINT, SIGTERM};
// How often the watch looks whether it should end.
constexpr long kLookEveryNanoseconds = 50'000'000;

bool IsIgnored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

// Lets the signal through on this thread alone and raises it here: the
// clean-up of saves, where armed, runs and hands it on to the default
// action.
[[noreturn]] void EndBy(int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    // A handler that let the process live: end as the signal would.
    std::_Exit(128 + signal);
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> beforeEnd) : beforeEnd_(std::move(beforeEnd)) {
    sigemptyset(&taken_);
    for (const int signal : kTaken)
        if (!IsIgnored(signal)) sigaddset(&taken_, signal);
    ::pthread_sigmask(SIG_BLOCK, &taken_, &previous_);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatch::~InterruptWatch() {
    finished_.store(true, std::memory_order_relaxed);
    thread_.join();
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptWatch::Watch() {
    const timespec every{0, kLookEveryNanoseconds};
    while (!finished_.load(std::memory_order_relaxed)) {
        const int signal = ::sigtimedwait(&taken_, nullptr, &every);
        if (signal <= 0) continue;  // EAGAIN: time to look again; EINTR
        beforeEnd_();
        EndBy(signal);
    }
}
