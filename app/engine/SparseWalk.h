#pragma once

#include <cstdint>

// The walk of a sparse pass, for the chain's later passes (Thinning.cpp) and
// the light passes (LightPasses): the positions next to a mark of the pass
// before, in raster order, found without looking at the positions between.
//
// A position next to a mark m is next to the centre m - s, m or m + s (s the
// stride: the mark seen from the row above it, its own row and the row
// below), so three cursors walk the marks as three sorted runs of centres.
// Centres are taken in windows of 64 positions, as bits: bit i of the window
// at `base` stands for position base + i, and a centre c sets the bits of
// c - 1 .. c + 1 (never past the frame, so a centre reaches only its own
// row). A window starts one before the first centre not yet taken and takes
// every centre whose three bits it holds, up to the one before `stop`; it
// hands back the bits of the positions before the first that a centre still
// to come may reach, and carries the rest to the next window, which starts
// exactly there.
//
// A run is a cursor over the marks, which each caller keeps its own way,
// standing on its next centre, the mark plus a shift; at its end it stands
// past every position, far enough from overflow to add a stride to:
//   struct Run { Position centre; void Next(Position shift); };
template <typename Run>
class SparseWalk {
public:
    using Position = std::uint64_t;

    // The runs, standing on their centres: up, the marks seen from the row
    // above them (mark - stride), level, from their own row, and down, from
    // the row below (mark + stride). No centre from `stop` on is taken;
    // `carried`: the bits a walk before left for the next window.
    SparseWalk(std::uint64_t stride, Run up, Run level, Run down, Position stop,
               std::uint64_t carried = 0)
        : stride_(stride),
          up_(up),
          level_(level),
          down_(down),
          stop_(stop),
          carried_(carried),
          first_(Least()) {}

    // The first centre not yet taken: the next window starts one before it,
    // and every position before that is decided.
    Position First() const { return first_; }
    // The bits carried into the next window: a walk may stop only without
    // any, unless it keeps them.
    std::uint64_t Carried() const { return carried_; }

    // Takes the window at First() - 1 and returns the bits of the positions
    // it hands back.
    std::uint64_t Take() {
        const Position base = first_ - 1;
        // The last centre taken: its bits must fit, and lie before stop.
        const Position last = base + 62 < stop_ ? base + 62 : stop_ - 1;
        std::uint64_t due = carried_;
        for (; up_.centre <= last; up_.Next(-stride_)) due |= 7ull << (up_.centre - first_);
        for (; level_.centre <= last; level_.Next(0)) due |= 7ull << (level_.centre - first_);
        for (; down_.centre <= last; down_.Next(stride_)) due |= 7ull << (down_.centre - first_);
        first_ = Least();
        // Positions from first - 1 on may still gain bits: carried.
        const Position complete = first_ - 1 - base;
        carried_ = 0;
        if (complete < 64) {
            carried_ = due >> complete;
            due &= (1ull << complete) - 1;
        }
        return due;
    }

    const Run& Up() const { return up_; }
    const Run& Level() const { return level_; }
    const Run& Down() const { return down_; }

private:
    // By value: std::min's references would keep the cursors in memory.
    Position Least() const {
        const Position least = up_.centre < level_.centre ? up_.centre : level_.centre;
        return least < down_.centre ? least : down_.centre;
    }

    std::uint64_t stride_;
    Run up_;
    Run level_;
    Run down_;
    Position stop_;
    std::uint64_t carried_;
    Position first_;
};
