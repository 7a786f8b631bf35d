#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

// Where the engine decides about threads: how many cores it may use, whether
// it may add a second thread now, when a second thread is losing to other
// work, how long to work alone after that, and how two workers run.
//
// A second thread is worth it only on a core of its own: where it shares one
// with other work it waits a time slice whenever it is put aside, every pass
// after the one it holds waits with it, and two threads lose to one several
// times over. So the engine asks before it adds the thread (MayAddThread)
// and watches the thread while it runs (HelperWatch::Behind); both questions
// go to a plan, which reads the machine (MachinePlan) or, in tests, follows
// a script.

// The cores this process may run on: those of its CPU set, cut to its
// control group's CPU quota where one is set; at least 1.
int UsableCores();

// The cores a quota allows, rounded up: cgroup v2's cpu.max ("max 100000"
// or "150000 100000"), or v1's cpu.cfs_quota_us and cpu.cfs_period_us; none
// for no quota or text that is neither.
std::optional<int> CoresOfCpuMax(std::string_view cpuMax);
std::optional<int> CoresOfCfsQuota(std::string_view quota, std::string_view period);

// Judges a second thread, from that thread, after each of its steps.
class HelperWatch {
public:
    virtual ~HelperWatch() = default;
    // True once the thread has been kept from the processor by other work
    // too long: it should leave, and the engine go on alone.
    virtual bool Behind() = 0;
};

class ThreadPlan {
public:
    // A second thread beside this one, from `pass` on (0 before the first).
    virtual bool MayAddThread(int pass) = 0;
    // A watch for the calling thread, made on it as it starts.
    virtual std::unique_ptr<HelperWatch> WatchHelper() = 0;

protected:
    ~ThreadPlan() = default;
};

// The plan that reads the machine: a second thread where the process has
// two usable cores; a helper is behind where, over each run of kSteps steps,
// or of the steps in a millisecond if fewer, it waited for a core more than
// a quarter of the time (its own scheduler's count of time spent ready but
// not running, so waiting on the system, a lock or the disk is not counted).
class MachineThreads final : public ThreadPlan {
public:
    static constexpr double kMostWaiting = 0.25;
    static constexpr int kSteps = 16;
    static constexpr long long kRunNanoseconds = 1'000'000;

    bool MayAddThread(int pass) override;
    std::unique_ptr<HelperWatch> WatchHelper() override;
};
ThreadPlan& MachinePlan();

// After the bands of passes were found behind, or were not to be tried:
// passes run alone for a while before they are tried again, twice as long
// each time they meet other work again at once.
class BackOff {
public:
    static constexpr int kPassesAlone = 64;

    // The bands may be tried at this pass.
    bool MayTry(int pass) const { return pass >= from_; }
    // Not tried at `pass`: the plan said no.
    void Refused(int pass) { from_ = pass + kPassesAlone; }
    // Bands tried from `tried` ran to `next` and were behind. Bands that ran
    // as long as the last wait met other work that came and went; else it is
    // still there.
    void Behind(int tried, int next) {
        wait_ = next - tried >= wait_ ? kPassesAlone : 2 * wait_;
        from_ = next + wait_;
    }

private:
    int from_ = 0;
    int wait_ = kPassesAlone;
};

// Runs first() here and second() on a thread of its own. An error on either
// calls stop(), so that the other returns soon, and comes out here once both
// have returned (the first one's if both fail).
template <typename First, typename Second, typename Stop>
void RunTwo(First&& first, Second&& second, Stop&& stop) {
    std::exception_ptr secondError;
    std::thread helper([&] {
        try {
            std::forward<Second>(second)();
        } catch (...) {
            secondError = std::current_exception();
            stop();
        }
    });
    try {
        std::forward<First>(first)();
    } catch (...) {
        stop();
        helper.join();
        throw;
    }
    helper.join();
    if (secondError) std::rethrow_exception(secondError);
}

// Runs the two halves of one piece of work: side by side where `plan` gives
// a second thread, else one after the other. For halves that write memory
// of their own, so that the result is the same either way.
template <typename First, typename Second>
void RunHalves(ThreadPlan& plan, First&& first, Second&& second) {
    if (plan.MayAddThread(0)) {
        RunTwo(std::forward<First>(first), std::forward<Second>(second), [] {});
    } else {
        std::forward<First>(first)();
        std::forward<Second>(second)();
    }
}
