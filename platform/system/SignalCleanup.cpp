#include "platform/system/SignalCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The handler reads the slots, so they are plain memory behind a lock-free
// flag: only an armed slot is read, and an armed slot's fields do not change.
enum SlotState : int { kFree, kFilling, kArmed };
static_assert(std::atomic<int>::is_always_lock_free);

struct Slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[64] = {};
};

std::array<Slot, 16> slots;

// Only async-signal-safe calls here: unlinkat, sigaction, raise.
extern "C" void RemoveFilesThenRedeliver(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kArmed)
            ::unlinkat(slot.folder, slot.name, 0);
    // The signal is held while this runs; once it returns, the default
    // action ends the process as it would have without us.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Takes over each interrupt whose action is still the default; leaves alone
// the ones the program ignores or handles. Installing twice does no harm.
void TakeOverDefaultInterrupts() {
    for (const int signal : kInterrupts) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = RemoveFilesThenRedeliver;
        sigfillset(&ours.sa_mask);
        ::sigaction(signal, &ours, nullptr);
    }
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(int folder, const std::string& name) : slot_(-1) {
    if (name.size() >= sizeof(Slot::name)) return;
    TakeOverDefaultInterrupts();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(kArmed, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ >= 0)
        slots[static_cast<std::size_t>(slot_)].state.store(kFree, std::memory_order_release);
}

InterruptsHeld::InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kInterrupts) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
