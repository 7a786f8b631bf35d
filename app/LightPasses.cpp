#include "app/LightPasses.h"

#include <algorithm>
#include <bit>

namespace {

using Position = LightPasses::Position;

// Past every position of a plane, and far enough from overflow that the
// cursors may add a stride to it.
constexpr Position kEnd = Position{1} << 62;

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
    const RemovalTable& removable = removable_;
    before_.Reserve(0);
    before_.data_[before_.count_] = kEnd;
    made_.Clear();

    const Position* up = before_.Begin();  // centres m - s
    const Position* level = up;            // centres m
    const Position* down = up;             // centres m + s
    Position u = *up - s, l = *level, d = *down + s;
    // Centres in the frame rows have nothing to decide, and the frame has no
    // rows beyond to read: those of the marks of the first row seen from
    // above are skipped, those of the last row seen from below never taken.
    while (u < s) u = *++up - s;
    const Position end = (static_cast<Position>(plane_.Height()) + 1) * s;
    Position first = std::min({u, l, d});  // the first centre not yet taken
    std::uint64_t carried = 0;
    // Each turn takes the next window and then decides the one taken before:
    // marks never change what a window reads to find its positions (black
    // cells, white ones), so it is read before the window before it marks.
    Position base = 0;
    std::uint64_t due = 0;  // the positions of the window at base still to decide
    for (;;) {
        const bool more = first < end;
        Position nextBase = first - 1;
        std::uint64_t nextDue = 0;
        if (more) {
            const Position last = std::min(nextBase + 62, end - 1);  // the last centre taken
            std::uint64_t around = carried;
            for (; u <= last; u = *++up - s) {
                around |= 7ull << (u - first);
                __builtin_prefetch(plane + up[8] - 2 * s);
            }
            for (; l <= last; l = *++level) around |= 7ull << (l - first);
            for (; d <= last; d = *++down + s) around |= 7ull << (d - first);
            const Position next = std::min({u, l, d});
            // Positions from next - 1 on may still gain bits: carried.
            const Position complete = next - first;
            carried = 0;
            if (complete < 64) {
                carried = around >> complete;
                around &= (1ull << complete) - 1;
            }
            first = next;
            std::uint64_t border = StatePlane::BlackBorder16(plane + nextBase, s);
            if (around >> 16 != 0)
                border |= StatePlane::BlackBorder16(plane + nextBase + 16, s) << 16 |
                          StatePlane::BlackBorder16(plane + nextBase + 32, s) << 32 |
                          StatePlane::BlackBorder16(plane + nextBase + 48, s) << 48;
            nextDue = around & border;
        }
        made_.Reserve(64);
        Position* const out = made_.data_.get();
        std::size_t count = made_.count_;
        for (; due != 0; due &= due - 1) {
            const Position x = base + static_cast<unsigned>(std::countr_zero(due));
            Cell* const cell = plane + x;
            const unsigned goes = removable.Bit(StatePlane::CodeAt(cell, s));
            *cell = static_cast<Cell>(static_cast<unsigned>(Cell::Black) + goes);
            out[count] = x;
            count += goes;
        }
        made_.count_ = count;
        if (!more) break;
        if (stop.load(std::memory_order_relaxed)) return false;
        base = nextBase;
        due = nextDue;
    }

    for (std::size_t k = 0; k < made_.count_; ++k) plane[made_.data_[k]] = Cell::Whitened;
    marked = made_.count_;
    std::swap(before_, made_);
    return true;
}
