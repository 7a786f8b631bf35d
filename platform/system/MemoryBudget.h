#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform {

// The memory of a whole run, shared by the pictures worked on at once: each
// takes its share, told by its header before it is decoded, and gives it
// back when done. A share larger than what is left waits for others to give
// theirs back; one larger than the whole budget is refused.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t total) : total_(total) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // A share held until destroyed or Release.
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
            other.budget_ = nullptr;
        }
        Share& operator=(Share&& other) noexcept;
        ~Share() { Release(); }
        void Release() noexcept;
        std::size_t Bytes() const noexcept { return budget_ ? bytes_ : 0; }

    private:
        friend class MemoryBudget;
        Share(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // Waits until `bytes` fit beside the shares held, and takes them. Raises
    // Error(TooLarge) at once when they would not fit in the whole budget.
    Share Take(std::size_t bytes);

    std::size_t Total() const noexcept { return total_; }
    std::size_t Held() const;

private:
    void GiveBack(std::size_t bytes) noexcept;

    const std::size_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t held_ = 0;
};

}  // namespace platform
