#include "app/engine/LightPasses.h"

#include <algorithm>
#include <bit>

#include "app/engine/SparseWalk.h"

namespace {

using Position = LightPasses::Position;

// The marks of the pass before as centres, up to the bound after the last.
struct ArrayRun {
    ArrayRun(const Position* first, Position shift) : at(first), centre(*first + shift) {}
    void Next(Position shift) { centre = *++at + shift; }

    const Position* at;
    Position centre;
};

}  // namespace

void LightPasses::Marks::Grow(std::size_t n) {
    const std::size_t grown = std::max(2 * capacity_, count_ + n + 1024);
    std::unique_ptr<Position[]> bigger(new Position[grown]);
    std::copy_n(data_.get(), count_, bigger.get());
    data_ = std::move(bigger);
    capacity_ = grown;
}

void LightPasses::Marks::Append(const Position* positions, std::size_t n) {
    Reserve(n);
    std::copy_n(positions, n, data_.get() + count_);
    count_ += n;
}

void LightPasses::Marks::Prepend(const Position* positions, std::size_t n) {
    Reserve(n);
    std::copy_backward(data_.get(), data_.get() + count_, data_.get() + count_ + n);
    std::copy_n(positions, n, data_.get());
    count_ += n;
}

bool LightPasses::Next(const std::atomic<bool>& stop, std::size_t& marked) {
    Begin(kEnd, plane_.Stride(), kEnd);
    if (!DecideBefore(kEnd, stop)) return false;
    marked = made_.Count();
    End();
    return true;
}

void LightPasses::Begin(Position bound, Position start, Position end) {
    made_.Clear();
    up_ = level_ = down_ = 0;
    carried_ = 0;
    whitened_ = 0;
    start_ = start;
    end_ = std::min(end, (static_cast<Position>(plane_.Height()) + 1) * plane_.Stride());
    Arrived(nullptr, 0, bound);
}

void LightPasses::Arrived(const Position* marks, std::size_t n, Position bound) {
    before_.Append(marks, n);  // leaves room for the bound
    // Marks still to come lie past those known, and none lies before row 1:
    // the bound keeps the runs sorted.
    const Position after =
        before_.count_ == 0 ? plane_.Stride() + 1 : before_.data_[before_.count_ - 1] + 1;
    before_.data_[before_.count_] = std::max(bound, after);
    StandOnCentres();
}

// Where the cursors stand: past the centres before the first row to decide
// (the frame row above it, or another band's), which reach only their own
// row; and the first centre not yet taken.
void LightPasses::StandOnCentres() {
    const std::size_t s = plane_.Stride();
    const Position* const marks = before_.Begin();
    const std::size_t count = before_.count_;
    while (up_ < count && marks[up_] - s < start_) ++up_;
    while (level_ < count && marks[level_] < start_) ++level_;
    while (down_ < count && marks[down_] + s < start_) ++down_;
    first_ = SparseWalk<ArrayRun>(s, ArrayRun(marks + up_, -s), ArrayRun(marks + level_, 0),
                                  ArrayRun(marks + down_, s), end_)
                 .First();
}

bool LightPasses::DecideBefore(Position limit, const std::atomic<bool>& stop, std::size_t batches) {
    const std::size_t s = plane_.Stride();
    Cell* const plane = plane_.Row(0);
    const Position* const marks = before_.Begin();
    SparseWalk<ArrayRun> walk(s, ArrayRun(marks + up_, -s), ArrayRun(marks + level_, 0),
                              ArrayRun(marks + down_, s), end_, carried_);
    limit = std::min(limit, end_);
    Position* const batch = batch_.get();
    bool stopped = false;
    for (; walk.First() < limit && batches != 0; --batches) {
        if (stop.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        // A few windows: the positions next to a mark in each that may be
        // border pixels. Marks never change whether another cell is black
        // or has a white edge neighbour, so this is read before any of the
        // windows' positions is decided.
        std::size_t found = 0;
        for (std::size_t taken = 0; taken < kWindows && walk.First() < limit; ++taken) {
            const Position base = walk.First() - 1;
            std::uint64_t due = walk.Take();
            std::uint64_t border = StatePlane::BlackBorder16(plane + base, s);
            if (due >> 16 != 0)
                border |= StatePlane::BlackBorder16(plane + base + 16, s) << 16 |
                          StatePlane::BlackBorder16(plane + base + 32, s) << 32 |
                          StatePlane::BlackBorder16(plane + base + 48, s) << 48;
            for (due &= border; due != 0; due &= due - 1)
                batch[found++] = base + static_cast<unsigned>(std::countr_zero(due));
        }
        // Decided in raster order, each seeing the marks before it.
        made_.Reserve(found);
        Position* const made = made_.data_.get();
        std::size_t count = made_.count_;
        for (std::size_t k = 0; k < found; ++k) {
            const Position x = batch[k];
            Cell* const cell = plane + x;
            const unsigned goes = removable_.Goes(cell, s);
            *cell = static_cast<Cell>(static_cast<unsigned>(Cell::Black) + goes);
            made[count] = x;
            count += goes;
        }
        made_.count_ = count;
    }
    up_ = static_cast<std::size_t>(walk.Up().at - marks);
    level_ = static_cast<std::size_t>(walk.Level().at - marks);
    down_ = static_cast<std::size_t>(walk.Down().at - marks);
    first_ = walk.First();
    carried_ = walk.Carried();
    return !stopped;
}

void LightPasses::WhitenBefore(Position position) {
    Cell* const plane = plane_.Row(0);
    const Position* const made = made_.Begin();
    const std::size_t count = made_.count_;
    std::size_t k = whitened_;
    for (; k < count && made[k] < position; ++k) plane[made[k]] = Cell::Whitened;
    whitened_ = k;
}

void LightPasses::End(Position whiten) {
    WhitenBefore(whiten);
    std::swap(before_, made_);
}
