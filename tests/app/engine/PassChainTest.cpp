#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>

#include "app/engine/PassChain.h"
#include "app/engine/Thinning.h"
#include "support/ScriptedThreads.h"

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
        if (pass >= kMaxPasses || slot != PassChain::SlotOf(pass))
            return Fail("pass or slot out of range");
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
            if (before != steps_ && before < limit + PassChain::kLag)
                Fail("too close to the pass before");
        }
        Advanced advanced{done, 0};
        const unsigned turn = ++turns_;
        if (!(followed && turn % 3 == 0)) {
            advanced.done = std::min(limit, done + 1 + (turn * 2654435761u >> 16) % 9);
            advanced.marks = MarksOf(pass, done, advanced.done);
        }
        done_[pass].store(advanced.done);
        if (pass == stopAt_) progress_->stop = true;
        inside_[pass] = false;
        return advanced;
    }

    // From now on a pass marks `many` each turn, but pass `few` marks one
    // in its first turn only and pass `late` marks `many` in its last turn
    // only.
    void MarkFewIn(int few, int late, std::uint64_t many) {
        few_ = few;
        late_ = late;
        many_ = many;
    }

    std::string Failure() const { return failure_.load() ? failure_.load() : ""; }
    std::size_t Done(int pass) const { return done_[pass].load(); }

private:
    std::uint64_t MarksOf(int pass, std::size_t from, std::size_t to) const {
        if (pass >= lastMarking_) return 0;
        if (few_ < 0) return 1;
        if (pass == few_) return from == 0 ? 1 : 0;
        if (pass == late_) return to == steps_ ? many_ : 0;
        return many_;
    }

    void Fail(const char* why) {
        const char* none = nullptr;
        failure_.compare_exchange_strong(none, why);
    }

    std::size_t steps_;
    int lastMarking_;
    int stopAt_;
    ThinningProgress* progress_;
    int few_ = -1;
    int late_ = -1;
    std::uint64_t many_ = 0;
    std::array<std::atomic<std::size_t>, kMaxPasses> done_{};
    std::array<std::atomic<bool>, kMaxPasses> inside_{};
    std::array<std::atomic<bool>, kMaxPasses> begun_{};
    std::atomic<unsigned> turns_{0};
    std::atomic<const char*> failure_{nullptr};
};

// The chain's threads side by side whatever else the machine runs.
ThreadPlan& AnyShare() {
    static ScriptedThreads plan;
    return plan;
}

void RunChain(PassChain& chain, int threads) {
    if (threads == 1) {
        chain.Run(-1);
        return;
    }
    std::thread helper([&] { chain.Run(1); });
    chain.Run(0);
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
            PassChain chain(steps, passes, &progress, 1, AnyShare());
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

// A pass that makes fewer marks than the chain follows ends the chain,
// handed over: no pass after it starts, and none is the last. A pass that
// gets there only in its last turn is followed.
TEST(PassChain, HandsOverThePassWithFewMarks) {
    constexpr std::uint64_t kToFollow = 100;
    for (const int threads : {1, 2}) {
        for (const auto& [steps, few, late] : {std::tuple<std::size_t, int, int>{1, 1, -1},
                                               {30, 1, -1},
                                               {30, 7, 3},
                                               {40, 600, 599}}) {
            CheckedPasses passes(steps, 1000);
            passes.MarkFewIn(few, late, kToFollow);
            PassChain chain(steps, passes, nullptr, kToFollow, AnyShare());
            RunChain(chain, threads);
            const std::string where = std::to_string(steps) + " steps, few in " +
                                      std::to_string(few) + ", threads " + std::to_string(threads);
            EXPECT_EQ(passes.Failure(), "") << where;
            EXPECT_EQ(chain.LastPass(), 0) << where;
            EXPECT_EQ(chain.HandedOver(), few) << where;
            for (int pass = 0; pass <= few; ++pass) ASSERT_EQ(passes.Done(pass), steps) << where;
            EXPECT_EQ(passes.Done(few + 1), 0u) << "no pass after the one handed over: " << where;
        }
    }
}

TEST(PassChain, AStopEndsTheRunWithoutALastPass) {
    for (const int threads : {1, 2}) {
        ThinningProgress progress;
        CheckedPasses stopping(50, 1000, 40, &progress);
        PassChain chain(50, stopping, &progress, 1, AnyShare());
        RunChain(chain, threads);
        EXPECT_EQ(stopping.Failure(), "");
        EXPECT_TRUE(chain.StopAsked());
        EXPECT_EQ(chain.LastPass(), 0);
        EXPECT_LT(stopping.Done(100), 50u) << "stopped long before the end";
    }
}

TEST(PassChain, AbortEndsTheRunOnBothThreads) {
    class Aborting final : public PassWork {
    public:
        explicit Aborting(PassChain*& chain) : chain_(chain) {}
        void Begin(int, std::size_t) override {}
        Advanced Continue(int pass, std::size_t, std::size_t done, std::size_t limit,
                          bool) override {
            if (pass == 20) chain_->Abort();
            return {std::min(limit, done + 3), 1};
        }

    private:
        PassChain*& chain_;
    };
    for (const int threads : {1, 2}) {
        PassChain* chainOf = nullptr;
        Aborting passes(chainOf);
        PassChain chain(100, passes, nullptr, 1, AnyShare());
        chainOf = &chain;
        RunChain(chain, threads);
        EXPECT_TRUE(chain.StopAsked());
        EXPECT_EQ(chain.LastPass(), 0);
    }
}

// A helper found behind after its third turn leaves the chain and says so;
// thread 0 runs every pass to the end.
TEST(PassChain, TheHelperLeavesWhenFoundBehind) {
    // Enough turns in the shared passes for thread 1 to be judged.
    constexpr std::size_t kSteps = 200000;
    constexpr int kLastMarking = 20;
    CheckedPasses passes(kSteps, kLastMarking);
    ScriptedThreads plan({.behindAfter = 3});
    PassChain chain(kSteps, passes, nullptr, 1, plan);
    RunChain(chain, 2);
    EXPECT_TRUE(chain.HelperBehind());
    EXPECT_EQ(plan.FoundBehind(), 1) << "thread 1 leaves the first time it is behind";
    EXPECT_EQ(passes.Failure(), "");
    EXPECT_EQ(chain.LastPass(), kLastMarking);
    for (int pass = 0; pass <= kLastMarking; ++pass) ASSERT_EQ(passes.Done(pass), kSteps);
}

}  // namespace
