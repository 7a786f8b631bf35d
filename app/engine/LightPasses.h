#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/engine/StatePlane.h"

// The passes that have few pixels to decide, once the chain has handed them
// over (PassChain): a picture that wears away a ring or a column a pass needs
// thousands of them, and there each pass costs the pixels around the marks of
// the pass before, with no rows and no turns. One LightPasses runs one pass
// at a time, over the whole plane (Next) or over a band of its rows in steps
// (Begin, DecideBefore, End), as BandedPasses runs them on two threads.
//
// What a pass decides. Only the black neighbours of the marks of the pass
// before can go (see Thinning.cpp): they are decided in raster order, each
// marked at once where it goes, and the pass whitens its marks at its end,
// so the next pass sees them white and this pass never sees them so.
//
// Finding them: the walk of SparseWalk.h, from the marks as an array that
// ends in the bound the cursors stop at. A band skips the centres before
// its first row, which reach only their own row.
//
// A position decided must be black and have a white edge neighbour (else it
// is no border pixel and stays); both are read sixteen cells at a time for a
// batch of windows before any of its positions is decided: decisions change
// only the decided cell, and only from black to marked.
//
// Marks of the pass before may come in while a pass runs (Arrived): every
// mark still to come lies at a bound past those known, which the cursors
// stop at. Windows stop short of the bound by more than a window's reach
// (DecideBefore's limit), so no bits are carried over a place where marks
// may still come.
class LightPasses {
public:
    using Position = std::uint64_t;

    // Past every position of a plane, and far enough from overflow that the
    // cursors may add a stride to it.
    static constexpr Position kEnd = Position{1} << 62;

    // Positions in raster order, with room for one more after the last (the
    // bound the cursors stop at).
    class Marks {
    public:
        std::size_t Count() const { return count_; }
        const Position* Begin() const { return data_.get(); }
        // Room for n more positions.
        void Reserve(std::size_t n) {
            if (count_ + n >= capacity_) Grow(n);
        }
        void Append(Position position) {
            Reserve(1);
            data_[count_++] = position;
        }
        void Append(const Position* positions, std::size_t n);
        // Puts n positions, all before the others, in front of them.
        void Prepend(const Position* positions, std::size_t n);
        // Keeps the first n.
        void Keep(std::size_t n) { count_ = n; }
        void Clear() { count_ = 0; }

    private:
        friend class LightPasses;
        void Grow(std::size_t n);
        std::unique_ptr<Position[]> data_;
        std::size_t count_ = 0;
        std::size_t capacity_ = 0;  // one more than positions may take
    };

    LightPasses(StatePlane& plane, const RemovalTable& removable)
        : plane_(plane), removable_(removable), batch_(new Position[64 * kWindows]) {}

    // The marks of the pass before the next, whitened; the caller fills it
    // before the first pass.
    Marks& Before() { return before_; }

    // Runs the next pass and sets `marked` to the number of pixels it marked
    // (and then whitened); false if `stop` was seen set before a window.
    bool Next(const std::atomic<bool>& stop, std::size_t& marked);

    // ---- A pass in steps, over the positions from `start` to `end`

    // Starts the next pass over Before(): every mark still to come lies at
    // `bound` or past it (kEnd if none comes).
    void Begin(Position bound, Position start, Position end);
    // Adds marks of the pass before, past those known, and the new bound.
    void Arrived(const Position* marks, std::size_t n, Position bound);
    // Takes the windows that start before `limit`, at most `batches` times
    // kWindows of them; false if `stop` was seen set before a window.
    bool DecideBefore(Position limit, const std::atomic<bool>& stop,
                      std::size_t batches = SIZE_MAX);
    // Every position before this is decided (kEnd once all are).
    Position Decided() const { return first_ >= end_ ? kEnd : first_ - 1; }
    // The pass's marks so far.
    const Marks& Made() const { return made_; }
    // Whitens the pass's marks before `position`, which it reads no more.
    void WhitenBefore(Position position);
    // Ends the pass: whitens its marks before `whiten` and makes them all
    // Before().
    void End(Position whiten = kEnd);

private:
    // Windows are taken and their positions found a few at a time before
    // they are decided.
    static constexpr std::size_t kWindows = 64;

    void StandOnCentres();

    StatePlane& plane_;
    const RemovalTable& removable_;
    std::unique_ptr<Position[]> batch_;
    Marks before_;
    Marks made_;
    // The pass in steps: the cursors into before_ (as indices, as it may
    // grow), the first centre not yet taken, the bits carried to the window
    // that starts one before it, the marks whitened so far.
    std::size_t up_ = 0, level_ = 0, down_ = 0;
    Position first_ = 0;
    Position start_ = 0;
    Position end_ = 0;
    std::uint64_t carried_ = 0;
    std::size_t whitened_ = 0;
};
