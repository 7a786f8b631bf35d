#pragma once

#include <atomic>
#include <climits>
#include <memory>

#include "app/engine/Threads.h"

// A thread plan that follows a script instead of the machine, so that the
// engine's answers to a busy machine are tested the same on any machine:
// the cores are busy from pass `busyFrom` on (no second thread may start
// there), and a helper is behind from its `behindAfter`-th turn on. It
// counts what the engine asked.
class ScriptedThreads final : public ThreadPlan {
public:
    struct Script {
        int busyFrom = INT_MAX;
        int behindAfter = INT_MAX;
    };

    ScriptedThreads() = default;
    explicit ScriptedThreads(Script script) : script_(script) {}

    bool MayAddThread(int pass) override {
        const bool may = pass < script_.busyFrom;
        (may ? added_ : refused_).fetch_add(1, std::memory_order_relaxed);
        return may;
    }

    std::unique_ptr<HelperWatch> WatchHelper() override { return std::make_unique<Watch>(*this); }

    // Times a second thread was let start, and refused.
    int Added() const { return added_.load(std::memory_order_relaxed); }
    int Refused() const { return refused_.load(std::memory_order_relaxed); }
    // Times a watched helper was found behind.
    int FoundBehind() const { return behind_.load(std::memory_order_relaxed); }

private:
    class Watch final : public HelperWatch {
    public:
        explicit Watch(ScriptedThreads& plan) : plan_(plan) {}
        bool Behind() override {
            if (++turns_ < plan_.script_.behindAfter) return false;
            plan_.behind_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }

    private:
        ScriptedThreads& plan_;
        int turns_ = 0;
    };

    Script script_;
    std::atomic<int> added_{0};
    std::atomic<int> refused_{0};
    std::atomic<int> behind_{0};
};
