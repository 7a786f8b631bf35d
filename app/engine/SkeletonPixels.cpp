/*
 * Numbers a picture's black pixels in raster order and records how each links to its neighbours.
 * The constructor packs the rows into bits and counts them, turns the counts into each row's first
 * pixel number, and then lists every pixel's column and links from the bits. Those steps cannot
 * change places: listing a row needs its final first number and the finished bits of the rows
 * beside it, which at the middle belong to the other thread's half. Pixels without exactly two
 * links are kept in lists of their own, and a bitmap with running counts leads from a pixel number
 * to its place there.
 */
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

// Edge neighbours are linked whenever black; a corner is linked only when both edge neighbours
// beside it are white, since otherwise the path goes through one of them. Right and upper right
// black (binary 11) give the link right alone (1); upper right alone (binary 10) keeps its corner
// link. The two pixels of a corner step share the same two pixels beside it, so a link is seen
// from both its ends, as walks that drop the way they came from need.
constexpr std::array<std::uint8_t, 256> MakeLinkTable() {
    std::array<std::uint8_t, 256> table{};
    for (int around = 0; around < 256; ++around) {
        int links = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(around >> k & 1)) continue;
            const bool corner = k % 2 == 1;
            // The remainder wraps the circle: corner 7 lies between directions 6 and 0.
            const bool besideBlack = (around >> ((k + 1) % 8) & 1) || (around >> ((k + 7) % 8) & 1);
            if (!corner || !besideBlack) links |= 1 << k;
        }
        table[static_cast<std::size_t>(around)] = static_cast<std::uint8_t>(links);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kLinkTable = MakeLinkTable();

void TooManyPixels() {
    throw platform::Error("the skeleton has too many pixels for its graph",
                          platform::Reason::TooLarge);
}

}  // namespace

std::uint8_t LinksOf(std::uint8_t blackNeighbours) {
    return kLinkTable[blackNeighbours];
}

SkeletonPixels::SkeletonPixels(const PixelRows& rows) : SkeletonPixels(rows, MachinePlan()) {}

SkeletonPixels::SkeletonPixels(const PixelRows& rows, ThreadPlan& plan)
    : width_(rows.width),
      height_(rows.height),
      words_((static_cast<std::size_t>(rows.width) + 63) / 64),
      spans_((words_ + kSpanWords - 1) / kSpanWords),
      bits_(words_ * static_cast<std::size_t>(rows.height)),
      spanBegin_(spans_ * static_cast<std::size_t>(rows.height)),
      before_(words_ * static_cast<std::size_t>(rows.height)),
      rowBegin_(static_cast<std::size_t>(rows.height) + 1),
      xs_(0),
      links_(0) {
    // The picture, much larger than the skeleton, is read once into bits
    // with the count of each row; the lists are then made at their size
    // from the bits, each row's pixels from that row and the rows beside
    // it. On a big picture both on two threads, by halves.
    const bool two = static_cast<std::int64_t>(rows.width) * rows.height >= kTwoThreadPixels &&
                     plan.MayAddThread(0);
    // Each half writes only its own rows' words and counts, so the threads need no lock.
    const int middle = two ? rows.height / 2 : rows.height;
    if (two)
        RunTwo([&] { CountRows(rows, 0, middle); }, [&] { CountRows(rows, middle, rows.height); },
               [] {});
    else
        CountRows(rows, 0, rows.height);
    // Counts become first pixel numbers, the extra last entry becoming the total: 3, 0, 2 turn
    // into 0, 3, 3, 5. The sum has 64 bits and is checked after each row, so the next number
    // stored always fits in 32.
    std::uint64_t total = 0;
    for (std::size_t y = 0; y < rowBegin_.size(); ++y) {
        const std::uint32_t inRow = rowBegin_[y];
        rowBegin_[y] = static_cast<std::uint32_t>(total);
        total += inRow;
        if (total >= std::numeric_limits<std::uint32_t>::max()) TooManyPixels();
    }
    count_ = static_cast<std::uint32_t>(total);
    // With the row's start added, a span's entry plus a word's count in before_ is the number of
    // the first pixel in that word.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y)
        for (std::size_t span = 0; span < spans_; ++span)
            spanBegin_[y * spans_ + span] += rowBegin_[y];
    xs_ = platform::ZeroedArray<std::uint32_t>(count_);
    links_ = platform::ZeroedArray<std::uint8_t>(count_);
    NodeList upper, lower;
    if (two)
        RunTwo([&] { ListRows(0, middle, upper); }, [&] { ListRows(middle, rows.height, lower); },
               [] {});
    else
        ListRows(0, rows.height, upper);
    // The lower half's node pixels after the upper half's.
    const auto join = [](auto& into, auto& upperPart, const auto& lowerPart) {
        // Pixels of the upper half have the lower numbers, so the joined lists stay ascending, and
        // a node pixel's place in them is its rank among the bits set below.
        into = std::move(upperPart);
        into.insert(into.end(), lowerPart.begin(), lowerPart.end());
    };
    join(nodePixels_, upper.pixels, lower.pixels);
    join(nodeXs_, upper.xs, lower.xs);
    join(nodeYs_, upper.ys, lower.ys);
    join(nodeLinks_, upper.links, lower.links);
    nodeBits_.assign((static_cast<std::size_t>(count_) + 63) / 64, 0);
    for (const std::uint32_t p : nodePixels_) nodeBits_[p / 64] |= std::uint64_t{1} << (p % 64);
    // Node pixels before each word of the bitmap. With node pixels 3, 70 and 71 the counts are 0
    // and 1, and pixel 71 has rank 1 + 1 = 2, its index in the lists.
    nodesBefore_.resize(nodeBits_.size());
    std::uint32_t running = 0;
    for (std::size_t i = 0; i < nodeBits_.size(); ++i) {
        nodesBefore_[i] = running;
        running += static_cast<std::uint32_t>(BitsSet(nodeBits_[i]));
    }
}

const std::uint64_t* SkeletonPixels::BitRow(int y) const {
    return bits_.data() + static_cast<std::size_t>(y) * words_;
}

// Rows [from, to) into bits; each row's count into rowBegin_[y], and the
// counts before each of its spans (from the row's start, for now) and
// words.
void SkeletonPixels::CountRows(const PixelRows& rows, int from, int to) {
    for (int y = from; y < to; ++y) {
        std::uint64_t* const words = bits_.data() + static_cast<std::size_t>(y) * words_;
        std::uint16_t* const before = before_.data() + static_cast<std::size_t>(y) * words_;
        std::uint32_t* const spans = spanBegin_.data() + static_cast<std::size_t>(y) * spans_;
        const std::uint32_t count = BlackBitsOf(rows, rows.origin + y * rows.rowStride, words);
        std::uint32_t running = 0, spanStart = 0;
        if (count > 0)
            for (std::size_t i = 0; i < words_; ++i) {
                if (i % kSpanWords == 0) spans[i / kSpanWords] = spanStart = running;
                // Counted from the span's start rather than the row's, to stay small enough for 16
                // bits.
                before[i] = static_cast<std::uint16_t>(running - spanStart);
                running += static_cast<std::uint32_t>(BitsSet(words[i]));
            }
        rowBegin_[static_cast<std::size_t>(y)] = count;
    }
}

// Each pixel of rows [from, to): its column and its links; the node
// pixels into `nodes`.
void SkeletonPixels::ListRows(int from, int to, NodeList& nodes) {
    // Stands in for the row above the first and below the last, so pixels outside the picture read
    // as white.
    const std::vector<std::uint64_t> blank(words_ + 2, 0);
    // Word i of a row, with i - 1 and i + 1 read as blank beyond its ends.
    const auto word = [&](const std::uint64_t* row, std::ptrdiff_t i) {
        return i < 0 || static_cast<std::size_t>(i) >= words_ ? std::uint64_t{0}
                                                              : row[static_cast<std::size_t>(i)];
    };
    for (int y = from; y < to; ++y) {
        std::uint32_t p = rowBegin_[static_cast<std::size_t>(y)];
        if (p == rowBegin_[static_cast<std::size_t>(y) + 1]) continue;
        const std::uint64_t* const row = BitRow(y);
        const std::uint64_t* const above = y > 0 ? BitRow(y - 1) : blank.data();
        const std::uint64_t* const below = y + 1 < height_ ? BitRow(y + 1) : blank.data();
        for (std::size_t i = 0; i < words_; ++i) {
            std::uint64_t own = row[i];
            if (own == 0) continue;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Bit b of each: the pixel left of, at, or right of column 64 i + b.
            const auto left = [&](const std::uint64_t* r) {
                // Columns grow with the bit number, so the left neighbour comes by a shift up; bit
                // 0 takes bit 63 of the word before, as column 64 needs column 63.
                return r[i] << 1 | word(r, at - 1) >> 63;
            };
            const auto right = [&](const std::uint64_t* r) {
                return r[i] >> 1 | word(r, at + 1) << 63;
            };
            const std::uint64_t leftOf = left(row), rightOf = right(row);
            const std::uint64_t aboveLeft = left(above), aboveAt = above[i],
                                aboveRight = right(above);
            const std::uint64_t belowLeft = left(below), belowAt = below[i],
                                belowRight = right(below);
            // Clearing the lowest set bit each time visits columns in rising order, with p in
            // step. Every set bit takes a number, so a row's bits must match its count or p would
            // run into the next row's numbers.
            for (; own != 0; own &= own - 1, ++p) {
                const int b = std::countr_zero(own);
                const auto bit = [b](std::uint64_t w, int k) {
                    return static_cast<unsigned>(w >> b & 1) << k;
                };
                // The bit positions must follow the order of Neighbour, which the link table and
                // the walks share.
                const auto around = static_cast<std::uint8_t>(
                    bit(rightOf, 0) | bit(aboveRight, 1) | bit(aboveAt, 2) | bit(aboveLeft, 3) |
                    bit(leftOf, 4) | bit(belowLeft, 5) | bit(belowAt, 6) | bit(belowRight, 7));
                const std::uint8_t links = kLinkTable[around];
                xs_[p] = static_cast<std::uint32_t>(64 * i + static_cast<std::size_t>(b));
                links_[p] = links;
                if (kLinkCount[links] != 2) {
                    nodes.pixels.push_back(p);
                    nodes.xs.push_back(xs_[p]);
                    nodes.ys.push_back(static_cast<std::uint32_t>(y));
                    nodes.links.push_back(links);
                }
            }
        }
    }
}

std::uint32_t SkeletonPixels::Y(std::uint32_t pixel) const {
    if (IsNodePixel(pixel)) return nodeYs_[NodePixelNumber(pixel)];
    // The last row that begins at or before the pixel, which passes over empty rows: with
    // beginnings 0, 3, 3, 5, pixel 3 is in row 2, not in the empty row 1.
    const auto after = std::upper_bound(rowBegin_.begin(), rowBegin_.end(), pixel);
    return static_cast<std::uint32_t>(after - rowBegin_.begin() - 1);
}
