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

// The links of a pixel go to at most four others.
constexpr int kMostLinks = 4;
static_assert([] {
    for (int around = 0; around < 256; ++around)
        if (kLinkCount[kLinkTable[static_cast<std::size_t>(around)]] > kMostLinks) return false;
    return true;
}());

int BitsBelow(std::uint8_t links, int k) {
    return kLinkCount[links & ((1u << k) - 1)];
}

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
      bits_(words_ * static_cast<std::size_t>(rows.height)),
      before_(words_ * static_cast<std::size_t>(rows.height)),
      rowBegin_(static_cast<std::size_t>(rows.height) + 1),
      xs_(0),
      links_(0),
      linked_(0) {
    // The picture, much larger than the skeleton, is read once into bits
    // with the count of each row; the lists are then made at their size
    // from the bits, each row's pixels written from that row and the rows
    // beside it. On a big picture both on two threads, by halves.
    const bool two = static_cast<std::int64_t>(rows.width) * rows.height >= kTwoThreadPixels &&
                     plan.MayAddThread(0);
    const int middle = two ? rows.height / 2 : rows.height;
    if (two)
        RunTwo([&] { CountRows(rows, 0, middle); }, [&] { CountRows(rows, middle, rows.height); },
               [] {});
    else
        CountRows(rows, 0, rows.height);
    std::uint64_t total = 0;
    for (std::size_t y = 0; y < rowBegin_.size(); ++y) {
        const std::uint32_t inRow = rowBegin_[y];
        rowBegin_[y] = static_cast<std::uint32_t>(total);
        total += inRow;
        if (total >= std::numeric_limits<std::uint32_t>::max()) TooManyPixels();
    }
    count_ = static_cast<std::uint32_t>(total);
    xs_ = platform::ZeroedArray<std::uint32_t>(count_);
    links_ = platform::ZeroedArray<std::uint8_t>(count_);
    linked_ = platform::ZeroedArray<std::array<std::uint32_t, 2>>(count_);
    NodeList lower;
    if (two)
        RunTwo([&] { FindLinksOfRows(0, middle, nodes_); },
               [&] { FindLinksOfRows(middle, rows.height, lower); }, [] {});
    else
        FindLinksOfRows(0, rows.height, nodes_);
    // The lower half's node pixels after the upper half's, then the links
    // between the two halves.
    const auto offset = static_cast<std::uint32_t>(nodes_.pixels.size());
    for (const std::uint32_t p : lower.pixels) linked_[p][0] += offset;
    nodes_.pixels.insert(nodes_.pixels.end(), lower.pixels.begin(), lower.pixels.end());
    nodes_.ys.insert(nodes_.ys.end(), lower.ys.begin(), lower.ys.end());
    nodes_.linked.insert(nodes_.linked.end(), lower.linked.begin(), lower.linked.end());
    lower = NodeList();
    if (two && middle > 0) JoinRows(middle, nodes_);
    bits_ = platform::ZeroedArray<std::uint64_t>(0);
    before_ = platform::ZeroedArray<std::uint32_t>(0);
}

const std::uint64_t* SkeletonPixels::BitRow(int y) const {
    return bits_.data() + static_cast<std::size_t>(y) * words_;
}

// Rows [from, to) into bits; each row's count into rowBegin_[y], and the
// count before each of its words.
void SkeletonPixels::CountRows(const PixelRows& rows, int from, int to) {
    for (int y = from; y < to; ++y) {
        std::uint64_t* const words = bits_.data() + static_cast<std::size_t>(y) * words_;
        std::uint32_t* const before = before_.data() + static_cast<std::size_t>(y) * words_;
        const std::uint32_t count = BlackBitsOf(rows, rows.origin + y * rows.rowStride, words);
        std::uint32_t running = 0;
        if (count > 0)
            for (std::size_t i = 0; i < words_; ++i) {
                before[i] = running;
                running += static_cast<std::uint32_t>(std::popcount(words[i]));
            }
        rowBegin_[static_cast<std::size_t>(y)] = count;
    }
}

// The pixel at column x of row y, which is black.
std::uint32_t SkeletonPixels::RankInRow(int y, std::uint32_t x) const {
    const std::size_t word = x / 64;
    const std::uint64_t below = (std::uint64_t{1} << (x % 64)) - 1;
    return rowBegin_[static_cast<std::size_t>(y)] +
           before_[static_cast<std::size_t>(y) * words_ + word] +
           static_cast<std::uint32_t>(std::popcount(BitRow(y)[word] & below));
}

// Records q as the pixel linked to p in direction k.
void SkeletonPixels::SetLinked(std::uint32_t p, int k, std::uint32_t q, NodeList& nodes) {
    const std::uint8_t links = links_[p];
    if (kLinkCount[links] == 2)
        linked_[p][static_cast<std::size_t>(BitsBelow(links, k))] = q;
    else
        nodes.linked[linked_[p][0]][static_cast<std::size_t>(BitsBelow(links, k))] = q;
}

void SkeletonPixels::Connect(std::uint32_t p, int k, std::uint32_t q, NodeList& nodes) {
    SetLinked(p, k, q, nodes);
    SetLinked(q, (k + 4) % 8, p, nodes);
}

// Each pixel of rows [from, to): its column, its links, and the pixels it
// is linked to on its left and in the row above (the row above `from`
// excepted: JoinRows links it once both halves are made). Node pixels are
// numbered from 0 in `nodes`.
void SkeletonPixels::FindLinksOfRows(int from, int to, NodeList& nodes) {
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
        const bool linkAbove = y > 0 && y != from;
        for (std::size_t i = 0; i < words_; ++i) {
            std::uint64_t own = row[i];
            if (own == 0) continue;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Bit b of each: the pixel left of, at, or right of column 64 i + b.
            const auto left = [&](const std::uint64_t* r) {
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
            for (; own != 0; own &= own - 1, ++p) {
                const int b = std::countr_zero(own);
                const auto bit = [b](std::uint64_t w, int k) {
                    return static_cast<unsigned>(w >> b & 1) << k;
                };
                const auto around = static_cast<std::uint8_t>(
                    bit(rightOf, 0) | bit(aboveRight, 1) | bit(aboveAt, 2) | bit(aboveLeft, 3) |
                    bit(leftOf, 4) | bit(belowLeft, 5) | bit(belowAt, 6) | bit(belowRight, 7));
                const std::uint8_t links = kLinkTable[around];
                const auto x = static_cast<std::uint32_t>(64 * i + static_cast<std::size_t>(b));
                xs_[p] = x;
                links_[p] = links;
                if (kLinkCount[links] != 2) {
                    linked_[p][0] = static_cast<std::uint32_t>(nodes.pixels.size());
                    nodes.pixels.push_back(p);
                    nodes.ys.push_back(static_cast<std::uint32_t>(y));
                    nodes.linked.push_back({});
                }
                if (links & 1u << 4) Connect(p, 4, p - 1, nodes);
                if (!linkAbove) continue;
                for (int k = 1; k <= 3; ++k)
                    if (links >> k & 1)
                        Connect(p, k,
                                RankInRow(y - 1, x + static_cast<std::uint32_t>(Neighbour[k].x)),
                                nodes);
            }
        }
    }
}

// The links between row y and the row above, made after both.
void SkeletonPixels::JoinRows(int y, NodeList& nodes) {
    for (std::uint32_t p = RowBegin(y); p < RowBegin(y + 1); ++p)
        for (int k = 1; k <= 3; ++k)
            if (links_[p] >> k & 1)
                Connect(p, k, RankInRow(y - 1, xs_[p] + static_cast<std::uint32_t>(Neighbour[k].x)),
                        nodes);
}

std::uint32_t SkeletonPixels::Y(std::uint32_t pixel) const {
    if (IsNodePixel(pixel)) return nodes_.ys[NodePixelNumber(pixel)];
    const auto after = std::upper_bound(rowBegin_.begin(), rowBegin_.end(), pixel);
    return static_cast<std::uint32_t>(after - rowBegin_.begin() - 1);
}
