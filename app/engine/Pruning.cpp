#include "app/engine/Pruning.h"

#include <bit>
#include <cstddef>

#include "app/engine/BlackInRow.h"
#include "app/engine/Neighbourhood.h"
#include "app/engine/StoreRows.h"
#include "app/engine/Threads.h"
#include "image/Cimg.h"

namespace {

static_assert(Neighbour[0].x == 1 && Neighbour[0].y == 0 && Neighbour[1].y == -1,
              "bit k of a neighbourhood byte stands for Neighbour[k]");

// Bit k set: the neighbour in direction k is black (outside the picture is not).
std::uint8_t BlackAround(const PixelRows& rows, int x, int y) {
    const bool inside = x > 0 && y > 0 && x + 1 < rows.width && y + 1 < rows.height;
    unsigned around = 0;
    for (int k = 0; k < 8; ++k) {
        const int nx = x + Neighbour[static_cast<std::size_t>(k)].x;
        const int ny = y + Neighbour[static_cast<std::size_t>(k)].y;
        if (!inside && (nx < 0 || ny < 0 || nx >= rows.width || ny >= rows.height)) continue;
        if (rows.IsBlack(nx, ny)) around |= 1u << k;
    }
    return static_cast<std::uint8_t>(around);
}

// The direction back along a step taken in direction k.
int Back(int k) {
    return (k + 4) % 8;
}

// Follows the chain from end point (x, y), whose one link is `links`, and
// adds its pixels to `spurs` when it reaches a junction within
// minLength - 1 pixels of its own; a chain that reaches another end point
// is a line and stays. Links are symmetric, so a chain's pixel of two links
// has one besides the way back, and a chain from an end point cannot close
// on itself.
void WalkFromEnd(const PixelRows& rows, int x, int y, std::uint8_t links, int minLength,
                 std::vector<platform::TPoint>& spurs) {
    const std::size_t start = spurs.size();
    spurs.push_back({x, y});
    int heading = std::countr_zero(static_cast<unsigned>(links));
    for (;;) {
        x += Neighbour[static_cast<std::size_t>(heading)].x;
        y += Neighbour[static_cast<std::size_t>(heading)].y;
        const std::uint8_t next = LinksOf(BlackAround(rows, x, y));
        const int degree = std::popcount(static_cast<unsigned>(next));
        if (degree >= 3) return;  // a junction: a spur
        const bool longEnough = spurs.size() - start + 1 >= static_cast<std::size_t>(minLength);
        if (degree < 2 || longEnough) break;  // another end point, or not short
        spurs.push_back({x, y});
        heading = std::countr_zero(static_cast<unsigned>(next & ~(1u << Back(heading)) & 0xffu));
    }
    spurs.resize(start);
}

// The spurs that start at the end points of rows [from, to).
void SpursFromRows(const PixelRows& rows, int from, int to, int minLength,
                   std::vector<platform::TPoint>& spurs) {
    for (int y = from; y < to; ++y)
        ForEachBlack(rows, rows.origin + y * rows.rowStride, [&](int x) {
            const std::uint8_t links = LinksOf(BlackAround(rows, x, y));
            if (std::has_single_bit(static_cast<unsigned>(links)))
                WalkFromEnd(rows, x, y, links, minLength, spurs);
        });
}

// Pictures from this size on are scanned on two threads where there are two.
constexpr std::int64_t kTwoThreadPixels = 4'000'000;

}  // namespace

std::vector<platform::TPoint> SpurPixels(const PixelRows& rows, int minLength) {
    std::vector<platform::TPoint> spurs;
    if (minLength <= 1 || rows.width <= 0 || rows.height <= 0) return spurs;
    // Each half's end points walk wherever their chains go; nothing is
    // written to the picture, and every spur has one end point, so the
    // halves find each pixel once between them.
    const bool two = static_cast<std::int64_t>(rows.width) * rows.height >= kTwoThreadPixels &&
                     MachinePlan().MayAddThread(0);
    if (!two) {
        SpursFromRows(rows, 0, rows.height, minLength, spurs);
        return spurs;
    }
    const int middle = rows.height / 2;
    std::vector<platform::TPoint> lower;
    RunTwo([&] { SpursFromRows(rows, 0, middle, minLength, spurs); },
           [&] { SpursFromRows(rows, middle, rows.height, minLength, lower); }, [] {});
    spurs.insert(spurs.end(), lower.begin(), lower.end());
    return spurs;
}

std::uint64_t Prune(Cimg& store, int W, int H, int minLength) {
    if (minLength <= 1) return 0;
    // Every spur is found on the picture as thinned before any is whitened.
    const std::vector<platform::TPoint> spurs = SpurPixels(RowsOfStore(store, W, H), minLength);
    for (const platform::TPoint p : spurs) store.SetRGB(p.x, p.y, kWhite);
    return spurs.size();
}
