#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/engine/Threads.h"

struct ThinningProgress;

// What the passes do, for the chain to schedule: each pass is a run of
// steps 1 .. steps, one per row, done in order.
class PassWork {
public:
    struct Advanced {
        std::size_t done;     // steps done now
        std::uint64_t marks;  // marks these steps made
    };

    // The pass starts in this slot of the chain; called once, before any
    // Continue of the pass, on any thread.
    virtual void Begin(int pass, std::size_t slot) = 0;
    // Takes the pass, which has done `done` steps, on as far as it likes up
    // to `limit` (> done). Only one thread at a time continues a pass.
    // `followed`: the next pass has started, so this one may wait for it
    // (and must not while it has not: it may be what starts it).
    virtual Advanced Continue(int pass, std::size_t slot, std::size_t done, std::size_t limit,
                              bool followed) = 0;

protected:
    ~PassWork() = default;
};

// Passes in a chain, run down the picture together a few rows apart so that
// all of them work while the rows are in the cache. Pass 0 makes the rows,
// pass p >= 1 is the thinning's pass p. Pass p + 1 starts once pass p has
// made marksToFollow marks (pass 0 counts as making enough); the first pass
// to mark nothing is the last, and the chain ends too after a pass that
// marked something but fewer: it is handed over, and the engine runs the
// passes after it another way (HandedOver).
//
// Invariants:
// - Pass p does step q only once pass p - 1 has done step q + kLag (or is
//   finished). From then on pass p - 1 reads and writes only rows below
//   q + kLag and pass p + 1 only rows above q - kLag, so a step of pass p
//   may read rows q - 1 .. q + 1 (and the first bytes of row q + 2) and
//   write rows q and q + 1 while the other passes run on another thread.
// - The engine may end a turn of a followed pass without advancing it,
//   to let the next pass catch up; that one may always go on up to kLag
//   behind, and the newest pass is never followed, so the chain always has
//   a pass that may advance.
// - A pass is advanced by one thread at a time: the thread that sets its
//   busy flag (acquire) holds its slot and the engine's state for it until
//   it clears the flag (release).
// - A pass publishes its steps done with release after every turn, and the
//   engine publishes what the next pass reads before that; a pass reading
//   the steps of the one before with acquire sees all it wrote in them.
// - A slot is reused for pass p only when pass p - kSlots + 1, the last to
//   read what the slot's old pass left, is finished.
// - With two threads, either takes any of the first kSharedPasses passes
//   that is free, a few rows at a time, so the threads share the heavy
//   early passes: making the rows, the first pass, which looks at every
//   pixel, and the next ones, which often still whiten much. The later,
//   lighter passes stay on thread 0, and thread 1 leaves once the shared
//   passes are finished: a pass reads the rows the pass before it has just
//   written, and handing passes between the cores would move those rows
//   between caches and keep one thread waiting on the other, which costs
//   more than a light pass gains.
// - Thread 1 leaves early where the plan's watch finds it behind after a
//   turn that did some work (HelperWatch): other work holds the cores, and
//   a pass thread 1 holds while put aside stops every pass after it for a
//   time slice. Thread 0 takes every pass, so the chain goes on alone.
class PassChain {
public:
    static constexpr int kPassesInFlight = 512;
    static constexpr std::size_t kSlots = kPassesInFlight + 2;
    static constexpr std::size_t kLag = 2;
    static constexpr int kSharedPasses = 8;

    PassChain(std::size_t steps, PassWork& work, ThinningProgress* progress,
              std::uint64_t marksToFollow = 1, ThreadPlan& plan = MachinePlan());

    // Advances whatever pass is free and may go on until the chain ends, a
    // stop is asked or Abort is called (thread 1: until the passes it may
    // take are finished, or it is behind). Thread -1 works alone; threads 0
    // and 1 work side by side.
    void Run(int thread);
    // Thread 1 left the chain as other work held the cores.
    bool HelperBehind() const { return helperBehind_.load(std::memory_order_relaxed); }
    // Makes every Run return soon, after an error on one thread.
    void Abort() { aborted_.store(true, std::memory_order_relaxed); }

    // The number of the last pass once the chain has ended, else 0.
    int LastPass() const;
    // The pass handed over once the chain has ended with one, else 0.
    int HandedOver() const;
    // Asked to stop by the progress record's watcher, or aborted.
    bool StopAsked() const {
        return aborted_.load(std::memory_order_relaxed) ||
               (stop_ && stop_->load(std::memory_order_relaxed));
    }
    static std::size_t SlotOf(int pass) { return static_cast<std::size_t>(pass) % kSlots; }

private:
    struct alignas(64) Slot {
        std::atomic<int> pass{-1};         // the pass held, once ready
        std::atomic<bool> busy{false};     // a thread is advancing it
        std::atomic<std::size_t> done{0};  // steps done
        std::atomic<std::uint64_t> marks{0};
        std::atomic<bool> finished{false};
    };

    Slot& SlotFor(int pass) { return slots_[SlotOf(pass)]; }
    int Oldest() const { return oldest_.load(std::memory_order_acquire); }
    int Newest() const { return newest_.load(std::memory_order_acquire); }
    bool Ended() const;
    static bool TakesPass(int thread, int pass);
    static bool Running(const Slot& slot, int pass);
    std::size_t Limit(int pass);
    bool TryAdvance(int pass);
    bool AdvanceHeld(Slot& slot, int pass, std::size_t limit);
    void Prepare(int pass);
    void StartNext();
    void Retire();
    void Report(int pass, std::size_t done);

    std::size_t steps_;
    PassWork& work_;
    ThinningProgress* progress_;
    const std::atomic<bool>* stop_;
    std::vector<Slot> slots_;
    std::atomic<int> oldest_{0};
    std::atomic<int> newest_{0};
    std::uint64_t marksToFollow_;
    ThreadPlan& plan_;
    std::atomic<bool> helperBehind_{false};
    std::atomic<int> lastPass_{0};
    std::atomic<int> handedOver_{0};
    std::atomic<bool> aborted_{false};
};
