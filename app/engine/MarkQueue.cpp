#include "app/engine/MarkQueue.h"

#include <algorithm>
#include <bit>

// A queue takes a ring when a pass first uses it: a small picture needs few
// passes, and a call on it should not pay for the rest.
void MarkQueue::Reset() {
    std::unique_ptr<Ring> kept = rings_.empty() ? nullptr : std::move(rings_.back());
    rings_.clear();
    if (!kept || kept->mask + 1 > kKeptRing) kept = std::make_unique<Ring>(kFirstRing);
    UseRing(std::move(kept));
    count_ = keepSeen_ = ownWhitened_ = 0;
    published_.store(0, std::memory_order_relaxed);
    released_.store(0, std::memory_order_relaxed);
    knownCount_ = 0;
    readSlots_ = slots_;
    readMask_ = mask_;
    cursors_ = Cursors{};
}

void MarkQueue::UseRing(std::unique_ptr<Ring> ring) {
    slots_ = ring->slots.get();
    mask_ = ring->mask;
    capacity_ = ring->mask + 1;
    ring_.store(ring.get(), std::memory_order_release);
    rings_.push_back(std::move(ring));
}

// Reuses the slots the reader has let go of, or else moves the positions it
// still needs into a bigger ring.
void MarkQueue::MakeRoom(std::size_t n) {
    keepSeen_ = released_.load(std::memory_order_acquire);
    const std::uint64_t needed = count_ + n - keepSeen_;
    if (needed <= capacity_) return;
    auto ring =
        std::make_unique<Ring>(std::bit_ceil(std::max<std::uint64_t>(2 * capacity_, needed)));
    for (std::uint64_t k = keepSeen_; k < count_; ++k)
        ring->slots[k & ring->mask] = slots_[k & mask_];
    UseRing(std::move(ring));
}
