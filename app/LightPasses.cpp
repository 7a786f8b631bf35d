#include "app/LightPasses.h"

#include <algorithm>
#include <bit>

namespace {

using Position = LightPasses::Position;

// Past every position of a plane, and far enough from overflow that the
// cursors may add a stride to it.
constexpr Position kEnd = Position{1} << 62;

// By value: std::min's references would keep the cursors in memory.
Position Least(Position a, Position b, Position c) {
    const Position ab = a < b ? a : b;
    return ab < c ? ab : c;
}

}  // namespace

void LightPasses::Marks::Grow(std::size_t n) {
    const std::size_t grown = std::max(2 * capacity_, count_ + n + 1024);
    std::unique_ptr<Position[]> bigger(new Position[grown]);
    std::copy_n(data_.get(), count_, bigger.get());
    data_ = std::move(bigger);
    capacity_ = grown;
}

bool LightPasses::Next(const std::atomic<bool>& stop, std::size_t& marked) {
    const std::size_t s = plane_.Stride();
    Cell* const plane = plane_.Row(0);
    before_.Reserve(0);
    before_.data_[before_.count_] = kEnd;
    // A pass marks only neighbours of the marks before it, eight at most
    // around each.
    made_.Clear();
    made_.Reserve(8 * before_.count_ + 64);
    Position* const made = made_.data_.get();
    std::size_t count = 0;

    const Position* up = before_.Begin();  // centres m - s
    const Position* level = up;            // centres m
    const Position* down = up;             // centres m + s
    Position u = *up - s, l = *level, d = *down + s;
    // Centres in the frame row above have nothing to decide and no row
    // above to read.
    while (u < s) u = *++up - s;
    const Position end = (static_cast<Position>(plane_.Height()) + 1) * s;
    Position first = Least(u, l, d);  // the first centre not yet taken
    std::uint64_t carried = 0;
    Position* const batch = batch_.get();
    while (first < end) {
        if (stop.load(std::memory_order_relaxed)) return false;
        // A few windows: the positions next to a mark in each that may be
        // border pixels. Marks never change whether another cell is black
        // or has a white edge neighbour, so this is read before any of the
        // windows' positions is decided.
        std::size_t found = 0;
        for (std::size_t taken = 0; taken < kWindows && first < end; ++taken) {
            const Position base = first - 1;
            const Position last = base + 62;  // the last centre taken
            std::uint64_t due = carried;
            for (; u <= last; u = *++up - s) due |= 7ull << (u - first);
            for (; l <= last; l = *++level) due |= 7ull << (l - first);
            for (; d <= last; d = *++down + s) due |= 7ull << (d - first);
            first = Least(u, l, d);
            // Positions from first - 1 on may still gain bits: carried.
            const Position complete = first - 1 - base;
            carried = 0;
            if (complete < 64) {
                carried = due >> complete;
                due &= (1ull << complete) - 1;
            }
            std::uint64_t border = StatePlane::BlackBorder16(plane + base, s);
            if (due >> 16 != 0)
                border |= StatePlane::BlackBorder16(plane + base + 16, s) << 16 |
                          StatePlane::BlackBorder16(plane + base + 32, s) << 32 |
                          StatePlane::BlackBorder16(plane + base + 48, s) << 48;
            for (due &= border; due != 0; due &= due - 1)
                batch[found++] = base + static_cast<unsigned>(std::countr_zero(due));
        }
        // Decided in raster order, each seeing the marks before it.
        for (std::size_t k = 0; k < found; ++k) {
            const Position x = batch[k];
            Cell* const cell = plane + x;
            const unsigned goes = removable_.Goes(cell, s);
            *cell = static_cast<Cell>(static_cast<unsigned>(Cell::Black) + goes);
            made[count] = x;
            count += goes;
        }
    }

    for (std::size_t k = 0; k < count; ++k) plane[made[k]] = Cell::Whitened;
    made_.count_ = count;
    marked = count;
    std::swap(before_, made_);
    return true;
}
