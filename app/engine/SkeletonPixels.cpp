#include "app/engine/SkeletonPixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "app/engine/Neighbourhood.h"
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

std::uint8_t BlackNeighbours(const PixelRows& rows, int x, int y) {
    std::uint8_t around = 0;
    for (int k = 0; k < 8; ++k) {
        const int nx = x + Neighbour[static_cast<std::size_t>(k)].x;
        const int ny = y + Neighbour[static_cast<std::size_t>(k)].y;
        if (nx < 0 || ny < 0 || nx >= rows.width || ny >= rows.height) continue;
        if (rows.IsBlack(nx, ny)) around |= static_cast<std::uint8_t>(1 << k);
    }
    return around;
}

}  // namespace

std::uint8_t LinksOf(std::uint8_t blackNeighbours) {
    return kLinkTable[blackNeighbours];
}

SkeletonPixels::SkeletonPixels(const PixelRows& rows)
    : width_(rows.width),
      height_(rows.height),
      rowBegin_(static_cast<std::size_t>(rows.height) + 1) {
    for (int y = 0; y < rows.height; ++y) {
        rowBegin_[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(xs_.size());
        const std::uint8_t* row = rows.origin + y * rows.rowStride;
        for (int x = 0; x < rows.width; ++x) {
            const std::uint8_t v = row[x * rows.pixelStride];
            if ((v == 0) != rows.blackIsZero) continue;
            if (xs_.size() == std::numeric_limits<std::uint32_t>::max())
                throw platform::Error("the skeleton has too many pixels for its graph",
                                      platform::Reason::TooLarge);
            xs_.push_back(static_cast<std::uint32_t>(x));
            ys_.push_back(static_cast<std::uint32_t>(y));
            links_.push_back(LinksOf(BlackNeighbours(rows, x, y)));
        }
    }
    rowBegin_.back() = static_cast<std::uint32_t>(xs_.size());
}

int SkeletonPixels::Degree(std::uint32_t pixel) const {
    return std::popcount(static_cast<unsigned>(links_[pixel]));
}

std::uint32_t SkeletonPixels::Linked(std::uint32_t pixel, int k) const {
    const auto& step = Neighbour[static_cast<std::size_t>(k)];
    if (step.y == 0) return step.x > 0 ? pixel + 1 : pixel - 1;  // same row, next in order
    return Find(xs_[pixel] + static_cast<std::uint32_t>(step.x),
                ys_[pixel] + static_cast<std::uint32_t>(step.y));
}

std::uint32_t SkeletonPixels::Find(std::uint32_t x, std::uint32_t y) const {
    const auto begin = xs_.begin() + rowBegin_[y], end = xs_.begin() + rowBegin_[y + 1];
    return static_cast<std::uint32_t>(std::lower_bound(begin, end, x) - xs_.begin());
}
