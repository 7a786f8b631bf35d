#include "app/engine/PassChain.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "app/engine/Progress.h"

PassChain::PassChain(std::size_t steps, PassWork& work, ThinningProgress* progress,
                     std::uint64_t marksToFollow, ThreadPlan& plan)
    : steps_(steps),
      work_(work),
      progress_(progress),
      stop_(progress ? &progress->stop : nullptr),
      slots_(kSlots),
      marksToFollow_(std::max<std::uint64_t>(marksToFollow, 1)),
      plan_(plan) {
    Prepare(0);
}

int PassChain::LastPass() const {
    return Ended() ? lastPass_.load(std::memory_order_acquire) : 0;
}

int PassChain::HandedOver() const {
    return Ended() ? handedOver_.load(std::memory_order_acquire) : 0;
}

bool PassChain::Ended() const {
    const int last = std::max(lastPass_.load(std::memory_order_acquire),
                              handedOver_.load(std::memory_order_acquire));
    return last != 0 && Oldest() > last;
}

bool PassChain::TakesPass(int thread, int pass) {
    return thread != 1 || pass < kSharedPasses;
}

bool PassChain::Running(const Slot& slot, int pass) {
    return slot.pass.load(std::memory_order_acquire) == pass &&
           !slot.finished.load(std::memory_order_acquire);
}

// The steps the pass may have done by now, kLag behind the pass before
// it. The limit only grows.
std::size_t PassChain::Limit(int pass) {
    if (pass == 0) return steps_;
    Slot& before = SlotFor(pass - 1);
    if (before.finished.load(std::memory_order_acquire)) return steps_;
    const std::size_t done = before.done.load(std::memory_order_acquire);
    return done > kLag ? done - kLag : 0;
}

// Works down the chain from the oldest pass to the newest, advancing each
// that may go on; then starts the next pass if it is due and comes round
// again. Each pass looked at touches only its own slot and its neighbours',
// so two threads seldom meet.
void PassChain::Run(int thread) {
    const std::unique_ptr<HelperWatch> watch = thread == 1 ? plan_.WatchHelper() : nullptr;
    int idleRounds = 0;
    bool progressed = false;
    for (int pass = Oldest(); !Ended() && !StopAsked() && TakesPass(thread, Oldest()); ++pass) {
        if (pass <= Newest()) {
            if (TakesPass(thread, pass)) progressed |= TryAdvance(pass);
            continue;
        }
        StartNext();
        Retire();
        pass = Oldest() - 1;
        // Judged over rounds that did some work: rounds that wait are quick.
        if (watch && progressed && watch->Behind())
            return helperBehind_.store(true, std::memory_order_relaxed);
        idleRounds = progressed ? 0 : idleRounds + 1;
        progressed = false;
        // Waiting on the other thread.
        if (idleRounds > 16) std::this_thread::yield();
    }
}

// Takes the pass if it is free and may go on, and advances it a turn.
bool PassChain::TryAdvance(int pass) {
    Slot& slot = SlotFor(pass);
    if (!Running(slot, pass)) return false;
    const std::size_t limit = Limit(pass);
    if (limit <= slot.done.load(std::memory_order_relaxed)) return false;
    bool free = false;
    if (!slot.busy.compare_exchange_strong(free, true, std::memory_order_acquire)) return false;
    // Held now, the pass cannot finish under us, nor its slot or the one
    // before it be given to another pass. Only the holder clears the flag:
    // a thread that took a slot for a pass it held long ago finds it
    // running another pass and lets go.
    const bool advanced = Running(slot, pass) && AdvanceHeld(slot, pass, limit);
    slot.busy.store(false, std::memory_order_release);
    return advanced;
}

// The steps are published once per turn, not per row: the pass after reads
// the slot, and on the other thread every publication is a cache line
// moving between the cores.
bool PassChain::AdvanceHeld(Slot& slot, int pass, std::size_t limit) {
    // Another thread may have taken the pass on since the limit was read.
    const std::size_t done = slot.done.load(std::memory_order_relaxed);
    if (limit <= done) return false;
    const bool followed =
        pass < Newest() && SlotFor(pass + 1).pass.load(std::memory_order_acquire) == pass + 1;
    const PassWork::Advanced advanced = work_.Continue(pass, SlotOf(pass), done, limit, followed);
    const std::uint64_t marks = pass == 0 ? marksToFollow_ : advanced.marks;
    if (marks != 0)
        slot.marks.store(slot.marks.load(std::memory_order_relaxed) + marks,
                         std::memory_order_release);
    if (advanced.done == done) return false;
    slot.done.store(advanced.done, std::memory_order_release);
    if (pass > 0 && (pass == 1 || SlotFor(pass - 1).finished.load(std::memory_order_acquire)))
        Report(pass, advanced.done);
    if (advanced.done == steps_) {
        const std::uint64_t all = slot.marks.load(std::memory_order_relaxed);
        if (all == 0)
            lastPass_.store(pass, std::memory_order_release);
        else if (all < marksToFollow_)
            handedOver_.store(pass, std::memory_order_release);
        slot.finished.store(true, std::memory_order_release);
    }
    return true;
}

void PassChain::Prepare(int pass) {
    Slot& slot = SlotFor(pass);
    work_.Begin(pass, SlotOf(pass));
    slot.done.store(0, std::memory_order_relaxed);
    slot.marks.store(0, std::memory_order_relaxed);
    slot.finished.store(false, std::memory_order_relaxed);
    slot.pass.store(pass, std::memory_order_release);
}

// Starts the pass after the newest once the newest has marked something;
// one thread wins.
void PassChain::StartNext() {
    int newest = Newest();
    if (lastPass_.load(std::memory_order_acquire) != 0 || newest - Oldest() + 1 >= kPassesInFlight)
        return;
    Slot& slot = SlotFor(newest);
    if (slot.pass.load(std::memory_order_acquire) != newest ||
        slot.marks.load(std::memory_order_acquire) < marksToFollow_)
        return;
    if (newest_.compare_exchange_strong(newest, newest + 1)) Prepare(newest + 1);
}

// Lets go of finished passes at the old end of the chain.
void PassChain::Retire() {
    for (int oldest = Oldest(); oldest <= Newest(); ++oldest) {
        Slot& slot = SlotFor(oldest);
        if (slot.pass.load(std::memory_order_acquire) != oldest ||
            !slot.finished.load(std::memory_order_acquire) ||
            !oldest_.compare_exchange_strong(oldest, oldest + 1))
            return;
    }
}

// Pass 1 reports from its first turn; a later pass once the pass before it
// is finished, when it is the oldest thinning pass still running.
void PassChain::Report(int pass, std::size_t done) {
    if (!progress_) return;
    progress_->pass.store(pass, std::memory_order_relaxed);
    progress_->row.store(static_cast<std::int64_t>(done), std::memory_order_relaxed);
}
