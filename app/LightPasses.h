#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/StatePlane.h"

// The passes that have few pixels to decide, run one after another on one
// thread once the chain has handed them over (PassChain): a picture that
// wears away a ring or a column a pass needs thousands of them, and there
// each pass costs the pixels around the marks of the pass before, with no
// turns, no rows and no hand-offs between threads.
//
// What a pass decides. Only the black neighbours of the marks of the pass
// before can go (see Thinning.cpp): they are decided in raster order, each
// marked at once where it goes, and the pass whitens its marks at its end,
// so the next pass sees them white and this pass never sees them so.
//
// Finding them. A black pixel next to a mark m is next to the centre
// m - s, m or m + s (s the stride of the plane: the mark seen from the row
// above it, its own row and the row below), so three cursors walk the marks
// as three sorted runs of centres. Centres are taken in windows of 64
// positions, as bits: bit i of a window at `base` stands for position
// base + i, and a centre c sets the bits of c - 1 .. c + 1. A window starts
// one before the first centre not yet taken and takes every centre whose
// three bits it holds; it then decides the positions before the first that
// a centre still to come may reach, and carries the rest to the next window,
// which starts exactly there.
//
// A position decided must be black and have a white edge neighbour (else it
// is no border pixel and stays); both are read sixteen cells at a time for a
// batch of windows before any of its positions is decided: decisions change
// only the decided cell, and only from black to marked.
class LightPasses {
public:
    using Position = std::uint64_t;

    // Positions in raster order, with room for one more after the last (the
    // end marker the cursors stop at).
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

private:
    // Windows are taken and their positions found a few at a time before
    // they are decided.
    static constexpr std::size_t kWindows = 64;

    StatePlane& plane_;
    const RemovalTable& removable_;
    std::unique_ptr<Position[]> batch_;
    Marks before_;
    Marks made_;
};
