/*
 * Lends out bytes of one total: Take adds to held_ under the mutex and returns a Share, whose
 * Release subtracts them again through GiveBack and wakes the waiters.
 */
#include "platform/system/MemoryBudget.h"

#include "platform/system/Error.h"
#include "platform/system/Messages.h"

namespace platform {

MemoryBudget::Share& MemoryBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        // The old share goes back first, because the next lines overwrite its budget_ and bytes_.
        Release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
    }
    return *this;
}

void MemoryBudget::Share::Release() noexcept {
    if (budget_) budget_->GiveBack(bytes_);
    budget_ = nullptr;
}

MemoryBudget::Share MemoryBudget::Take(std::size_t bytes) {
    if (bytes > total_) throw Error(messages::kOutOfResources, Reason::TooLarge);
    std::unique_lock<std::mutex> lock(mutex_);
    // held_ never passes total_, so this subtraction cannot wrap, whereas held_ + bytes could.
    freed_.wait(lock, [&] { return bytes <= total_ - held_; });
    held_ += bytes;
    return Share(this, bytes);
}

std::size_t MemoryBudget::Held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void MemoryBudget::GiveBack(std::size_t bytes) noexcept {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ -= bytes;
    }
    // Waiters want different amounts, so all are woken to test their own.
    freed_.notify_all();
}

}  // namespace platform
