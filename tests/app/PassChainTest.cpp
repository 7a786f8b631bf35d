#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "app/PassChain.h"
#include "app/Thinning.h"

namespace {

// Passes that check what the chain lets them do: each step only kLag steps
// behind the pass before, one thread at a time in a pass, a slot begun again
// only once the last pass to read its old contents is finished. Passes
// 1 .. lastMarking - 1 mark something; each turn goes a pseudo-random way
// up to its limit, and a followed pass now and then waits for the next.
class CheckedPasses final : public PassWork {
public:
    static constexpr int kMaxPasses = 2000;

    CheckedPasses(std::size_t steps, int lastMarking, int stopAt = -1,
                  ThinningProgress* progress = nullptr)
        : steps_(steps), lastMarking_(lastMarking), stopAt_(stopAt), progress_(progress) {}

    void Begin(int pass, std::size_t slot) override {
        // Returning here keeps a pass number that is too high from indexing past the arrays.
        if (pass >= kMaxPasses || slot != PassChain::SlotOf(pass))
            return Fail("pass or slot out of range");
        // The old contents are those of pass - kSlots, last read by the pass after it. With 4
        // slots, say, pass 9 replaces pass 5, so pass 6 must have done all its steps. A negative
        // number means there is no reader to wait for.
        const int lastReader = pass - static_cast<int>(PassChain::kSlots) + 1;
        if (lastReader >= 0 && done_[lastReader].load() != steps_) Fail("slot reused while read");
        begun_[pass] = true;
    }

    Advanced Continue(int pass, std::size_t slot, std::size_t done, std::size_t limit,
                      bool followed) override {
        if (inside_[pass].exchange(true)) Fail("two threads in one pass");
        if (!begun_[pass] || slot != PassChain::SlotOf(pass)) Fail("pass not begun");
        if (done != done_[pass].load() || limit <= done || limit > steps_)
            Fail("steps out of order");
        if (pass > 0) {
            const std::size_t before = done_[pass - 1].load();
            // The distance is measured from the limit, not from done, so it holds even if this
            // turn goes all the way.
            if (before != steps_ && before < limit + PassChain::kLag)
                Fail("too close to the pass before");
        }
        Advanced advanced{done, false};
        const unsigned turn = ++turns_;
        // A followed pass gives back done unchanged when the turn number, counted over both
        // threads, divides by 3. Without a follower it has to move on.
        if (!(followed && turn % 3 == 0)) {
            // Between 1 and 9 steps, cut at the limit: turn 1 gives 40503 % 9 = 3, so 4 steps.
            advanced.done = std::min(limit, done + 1 + (turn * 2654435761u >> 16) % 9);
            advanced.marks = pass < lastMarking_ ? 1 : 0;
        }
        // Stored before inside_ is cleared; the other way round, a thread entering next could
        // compare its done with an old count.
        done_[pass].store(advanced.done);
        // The default stopAt_ of -1 matches no pass, so progress_ may be null then; any real pass
        // number needs a progress.
        if (pass == stopAt_) progress_->stop = true;
        inside_[pass] = false;
        return advanced;
    }

    std::string Failure() const { return failure_.load() ? failure_.load() : ""; }
    std::size_t Done(int pass) const { return done_[pass].load(); }

private:
    void Fail(const char* why) {
        const char* none = nullptr;
        // Succeeds only while failure_ is null, so the first failure stays. The pointer is kept,
        // not the text, so why must outlive this object, as a literal does.
        failure_.compare_exchange_strong(none, why);
    }

    std::size_t steps_;
    int lastMarking_;
    int stopAt_;
    ThinningProgress* progress_;
    std::array<std::atomic<std::size_t>, kMaxPasses> done_{};
    std::array<std::atomic<bool>, kMaxPasses> inside_{};
    std::array<std::atomic<bool>, kMaxPasses> begun_{};
    std::atomic<unsigned> turns_{0};
    std::atomic<const char*> failure_{nullptr};
};

void RunChain(PassChain& chain, int threads) {
    if (threads == 1) {
        chain.Run(-1);
        return;
    }
    std::thread helper([&] { chain.Run(1); });
    chain.Run(0);
    // Joined before returning, so the tests read their results with both runs over.
    helper.join();
}

// The first pass to mark nothing is the last, however many passes run and
// however the slots go round; progress ends on its last step.
TEST(PassChain, RunsPassesUntilOneMarksNothing) {
    for (const int threads : {1, 2}) {
        for (const auto& [steps, lastMarking] :
             {std::pair<std::size_t, int>{1, 1}, {5, 3}, {40, 30}, {25, 1500}, {300, 600}}) {
            CheckedPasses passes(steps, lastMarking);
            ThinningProgress progress;
            PassChain chain(steps, passes, &progress);
            RunChain(chain, threads);
            const std::string where = std::to_string(steps) + " steps, " +
                                      std::to_string(lastMarking) + " passes, threads " +
                                      std::to_string(threads);
            EXPECT_EQ(passes.Failure(), "") << where;
            EXPECT_EQ(chain.LastPass(), lastMarking) << where;
            for (int pass = 0; pass <= lastMarking; ++pass)
                ASSERT_EQ(passes.Done(pass), steps) << where;
            EXPECT_EQ(passes.Done(lastMarking + 1), 0u) << "no pass after the last: " << where;
            EXPECT_EQ(progress.pass, lastMarking) << where;
            EXPECT_EQ(progress.row, static_cast<std::int64_t>(steps)) << where;
        }
    }
}

TEST(PassChain, AStopEndsTheRunWithoutALastPass) {
    for (const int threads : {1, 2}) {
        ThinningProgress progress;
        CheckedPasses stopping(50, 1000, 40, &progress);
        PassChain chain(50, stopping, &progress);
        RunChain(chain, threads);
        EXPECT_EQ(stopping.Failure(), "");
        EXPECT_TRUE(chain.StopAsked());
        EXPECT_EQ(chain.LastPass(), 0);
        // Pass 40 asks for the stop in its first turn, so pass 100 must not have got through its
        // 50 steps.
        EXPECT_LT(stopping.Done(100), 50u) << "stopped long before the end";
    }
}

TEST(PassChain, AbortEndsTheRunOnBothThreads) {
    class Aborting final : public PassWork {
    public:
        // Holds a reference to the pointer because the chain needs its work when it is built,
        // before its own address can be handed over.
        explicit Aborting(PassChain*& chain) : chain_(chain) {}
        void Begin(int, std::size_t) override {}
        Advanced Continue(int pass, std::size_t, std::size_t done, std::size_t limit,
                          bool) override {
            if (pass == 20) chain_->Abort();
            // Each turn marks, so no pass can end the run by marking nothing; that leaves Abort.
            return {std::min(limit, done + 3), 1};
        }

    private:
        PassChain*& chain_;
    };
    for (const int threads : {1, 2}) {
        PassChain* chainOf = nullptr;
        Aborting passes(chainOf);
        PassChain chain(100, passes, nullptr);
        chainOf = &chain;
        RunChain(chain, threads);
        EXPECT_TRUE(chain.StopAsked());
        EXPECT_EQ(chain.LastPass(), 0);
    }
}

}  // namespace
