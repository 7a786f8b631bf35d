#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The marks one pass makes, as positions in the plane, in raster order, kept
// for the pass after it, which whitens them and decides their black
// neighbours again. One thread at a time writes (the marking pass) and one
// reads (the pass after); they may be different threads, and change between
// turns. Positions are numbered from 0 in the order they are added.
//
// Invariants:
// - Positions are added in increasing order; position k lives in slot
//   k & mask of the ring, a power of two in size.
// - The reader reads position k only once Publish has counted it: Publish
//   stores the count with release and Counted loads it with acquire, then
//   loads the ring with acquire, so every position below the count it saw is
//   in the ring it got.
// - The reader says with release which positions it no longer needs
//   (Release); the writer loads that with acquire and reuses only their
//   slots. When the ring is full of positions still needed, the writer copies
//   them into a ring twice the size and publishes it (release); the old ring
//   is left as it is until Reset, so a reader still holding it finds there
//   every position it was told of.
class MarkQueue {
public:
    using Position = std::uint64_t;

    MarkQueue() = default;
    MarkQueue(const MarkQueue&) = delete;
    MarkQueue& operator=(const MarkQueue&) = delete;

    // Empties the queue for a new pass, before either side uses it; neither
    // may be in use.
    void Reset();

    // ---- The writer

    // Adds positions without going through the queue each time: up to the
    // number Append made room for, then Commit.
    struct Appender {
        // Writes a position after the others and keeps it if `keep` is 1
        // (not if 0), so that a caller deciding in a loop need not branch.
        void Put(Position position, std::uint64_t keep) {
            slots[count & mask] = position;
            count += keep;
        }
        // Whether n more positions fit.
        bool Fits(std::size_t n) const { return count + n <= end; }
        // A position kept, read back by the writer.
        Position At(std::uint64_t k) const { return slots[k & mask]; }
        Position* slots;
        std::uint64_t mask;
        std::uint64_t count;
        std::uint64_t end;  // count may not pass this
    };
    Appender Append(std::size_t n) {
        if (count_ + n - keepSeen_ > capacity_) MakeRoom(n);
        return {slots_, mask_, count_, keepSeen_ + capacity_};
    }
    void Commit(const Appender& appender) { count_ = appender.count; }
    // The writer's own positions from this one on are still to whiten (the
    // marking pass whitens its marks once it no longer reads them).
    std::uint64_t& OwnWhitened() { return ownWhitened_; }
    // Lets the reader read every position added so far.
    void Publish() { published_.store(count_, std::memory_order_release); }
    // Positions added that the reader still needs, as far as it has said.
    std::uint64_t Unread() const { return count_ - released_.load(std::memory_order_relaxed); }

    // ---- The reader

    // The number of positions it may read now.
    std::uint64_t Counted() {
        const std::uint64_t count = published_.load(std::memory_order_acquire);
        if (count != knownCount_) {
            knownCount_ = count;
            const Ring* ring = ring_.load(std::memory_order_acquire);
            readSlots_ = ring->slots.get();
            readMask_ = ring->mask;
        }
        return count;
    }
    // The positions counted, to read; good until the next Counted.
    struct View {
        Position At(std::uint64_t k) const { return slots[k & mask]; }
        const Position* slots;
        std::uint64_t mask;
    };
    View Read() const { return {readSlots_, readMask_}; }
    // Positions below k are no longer needed.
    void Release(std::uint64_t k) { released_.store(k, std::memory_order_release); }

    // Where the reader is, kept here between its turns: the next mark to
    // take as a mark of the row above the one decided, of that row and of
    // the row below.
    struct Cursors {
        std::uint64_t above = 0;
        std::uint64_t level = 0;
        std::uint64_t below = 0;
    };
    Cursors& ReaderCursors() { return cursors_; }

private:
    struct Ring {
        explicit Ring(std::size_t size) : slots(new Position[size]), mask(size - 1) {}
        std::unique_ptr<Position[]> slots;
        std::uint64_t mask;
    };
    static constexpr std::size_t kFirstRing = 256;
    // A ring left to a new pass if no bigger than this; a bigger one goes.
    static constexpr std::size_t kKeptRing = 1 << 14;

    void MakeRoom(std::size_t n);
    void UseRing(std::unique_ptr<Ring> ring);

    std::vector<std::unique_ptr<Ring>> rings_;  // the last is the current one

    // The writer's side.
    Position* slots_ = nullptr;
    std::uint64_t mask_ = 0;
    std::uint64_t capacity_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t keepSeen_ = 0;  // the reader's release, as last seen
    std::uint64_t ownWhitened_ = 0;

    alignas(64) std::atomic<std::uint64_t> published_{0};
    std::atomic<const Ring*> ring_{nullptr};

    // The reader's side.
    alignas(64) std::atomic<std::uint64_t> released_{0};
    std::uint64_t knownCount_ = 0;
    const Position* readSlots_ = nullptr;
    std::uint64_t readMask_ = 0;
    Cursors cursors_;
};
