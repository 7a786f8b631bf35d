#include "app/engine/SkeletonPixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "app/engine/BlackInRow.h"
#include "app/engine/Neighbourhood.h"
#include "app/engine/Threads.h"
#include "platform/system/Error.h"

namespace {

// Bit k of a neighbourhood byte stands for Neighbour[k]; even k are edges.
static_assert(Neighbour[0].x == 1 && Neighbour[0].y == 0 && Neighbour[1].y == -1,
              "direction 0 is right, 1 the upper right corner");

constexpr std::array<std::uint8_t, 256> MakeLinkTable() {
    std::array<std::uint8_t, 256> table{};
    for (int around = 0; around < 256; ++around) {
        int links = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(around >> k & 1)) continue;
            const bool corner = k % 2 == 1;
            const bool besideBlack = (around >> ((k + 1) % 8) & 1) || (around >> ((k + 7) % 8) & 1);
            if (!corner || !besideBlack) links |= 1 << k;
        }
        table[static_cast<std::size_t>(around)] = static_cast<std::uint8_t>(links);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kLinkTable = MakeLinkTable();

// Set bits of a byte, without relying on a popcount instruction.
constexpr std::array<std::uint8_t, 256> MakeBitCounts() {
    std::array<std::uint8_t, 256> counts{};
    for (int byte = 0; byte < 256; ++byte)
        counts[static_cast<std::size_t>(byte)] =
            static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(byte)));
    return counts;
}

constexpr std::array<std::uint8_t, 256> kBitCounts = MakeBitCounts();

}  // namespace

std::uint8_t LinksOf(std::uint8_t blackNeighbours) {
    return kLinkTable[blackNeighbours];
}

SkeletonPixels::SkeletonPixels(const PixelRows& rows)
    : width_(rows.width),
      height_(rows.height),
      rowBegin_(static_cast<std::size_t>(rows.height) + 1) {
    // One pass over the picture, which is much larger than the skeleton;
    // on a big picture its lower half on a second thread where the machine
    // gives one. The lists grow as they fill; the room a vector takes ahead
    // and never writes is never given pages, so it costs no memory.
    const bool two = static_cast<std::int64_t>(rows.width) * rows.height >= kTwoThreadPixels &&
                     MachinePlan().MayAddThread(0);
    const int middle = two ? rows.height / 2 : rows.height;
    std::vector<std::uint32_t> lower;
    if (two)
        RunTwo([&] { CollectRows(rows, 0, middle, xs_); },
               [&] { CollectRows(rows, middle, rows.height, lower); }, [] {});
    else
        CollectRows(rows, 0, rows.height, xs_);
    const auto upper = static_cast<std::uint32_t>(xs_.size());
    if (static_cast<std::uint64_t>(upper) + lower.size() >=
        std::numeric_limits<std::uint32_t>::max())
        throw platform::Error("the skeleton has too many pixels for its graph",
                              platform::Reason::TooLarge);
    xs_.insert(xs_.end(), lower.begin(), lower.end());
    std::vector<std::uint32_t>().swap(lower);
    for (int y = middle; y < rows.height; ++y) rowBegin_[static_cast<std::size_t>(y)] += upper;
    rowBegin_.back() = static_cast<std::uint32_t>(xs_.size());
    ys_.resize(xs_.size());
    for (int y = 0; y < rows.height; ++y)
        std::fill(ys_.begin() + RowBegin(y), ys_.begin() + RowBegin(y + 1),
                  static_cast<std::uint32_t>(y));
    FindLinks(two);
}

// The black pixels of rows [from, to) into xs; each row's begin counted
// from the start of xs.
void SkeletonPixels::CollectRows(const PixelRows& rows, int from, int to,
                                 std::vector<std::uint32_t>& xs) {
    for (int y = from; y < to; ++y) {
        rowBegin_[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(xs.size());
        ForEachBlack(rows, rows.origin + y * rows.rowStride,
                     [&](int x) { xs.push_back(static_cast<std::uint32_t>(x)); });
        if (xs.size() >= std::numeric_limits<std::uint32_t>::max())
            throw platform::Error("the skeleton has too many pixels for its graph",
                                  platform::Reason::TooLarge);
    }
}

// The neighbours of each pixel from the rows of pixels found, not from the
// picture: the rows above and below are walked beside the row, so the
// pixel lists are read in order and the picture only once.
void SkeletonPixels::FindLinks(bool twoThreads) {
    links_.assign(xs_.size(), 0);
    belowFrom_.assign(xs_.size(), 0);
    // Each row's pixels are written from that row alone.
    const int middle = height_ / 2;
    if (twoThreads)
        RunTwo([&] { FindLinksOfRows(0, middle); }, [&] { FindLinksOfRows(middle, height_); },
               [] {});
    else
        FindLinksOfRows(0, height_);
}

void SkeletonPixels::FindLinksOfRows(int from, int to) {
    for (int y = from; y < to; ++y) {
        const std::uint32_t begin = RowBegin(y), end = RowBegin(y + 1);
        if (begin == end) continue;
        std::uint32_t above = y > 0 ? RowBegin(y - 1) : begin, aboveEnd = y > 0 ? begin : begin;
        std::uint32_t below = y + 1 < height_ ? end : end,
                      belowEnd = y + 1 < height_ ? RowBegin(y + 2) : end;
        for (std::uint32_t p = begin; p < end; ++p) {
            const std::uint32_t x = xs_[p];
            std::uint8_t around = 0;
            if (p > begin && xs_[p - 1] + 1 == x) around |= 1 << 4;    // left
            if (p + 1 < end && xs_[p + 1] == x + 1) around |= 1 << 0;  // right
            // Bits for x - 1, x, x + 1 in the rows above (3, 2, 1) and below (5, 6, 7).
            while (above < aboveEnd && xs_[above] + 1 < x) ++above;
            for (std::uint32_t q = above; q < aboveEnd && xs_[q] <= x + 1; ++q)
                around |= static_cast<std::uint8_t>(1 << (3 - (xs_[q] + 1 - x)));
            while (below < belowEnd && xs_[below] + 1 < x) ++below;
            belowFrom_[p] = below;
            for (std::uint32_t q = below; q < belowEnd && xs_[q] <= x + 1; ++q)
                around |= static_cast<std::uint8_t>(1 << (5 + (xs_[q] + 1 - x)));
            links_[p] = LinksOf(around);
        }
    }
}

int SkeletonPixels::Degree(std::uint32_t pixel) const {
    return kBitCounts[links_[pixel]];
}

std::uint32_t SkeletonPixels::Linked(std::uint32_t pixel, int k) const {
    const auto& step = Neighbour[static_cast<std::size_t>(k)];
    if (step.y == 0) return step.x > 0 ? pixel + 1 : pixel - 1;  // same row, next in order
    const std::uint32_t x = xs_[pixel] + static_cast<std::uint32_t>(step.x);
    if (step.y < 0) {
        const std::uint32_t y = ys_[pixel] - 1;
        const auto begin = xs_.begin() + rowBegin_[y], end = xs_.begin() + rowBegin_[y + 1];
        return static_cast<std::uint32_t>(std::lower_bound(begin, end, x) - xs_.begin());
    }
    // Below, the first pixel at x - 1 or beyond is known; the one linked is
    // at most two further.
    std::uint32_t q = belowFrom_[pixel];
    while (xs_[q] != x) ++q;
    return q;
}
