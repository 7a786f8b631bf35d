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

// Bit k set: the neighbour in direction k is black (outside the picture is
// not). Stride is the picture's pixel stride, or 0 for one known only at
// run time; inside the picture's frame the eight bytes are read at once,
// with no test of the edge.
template <int Stride>
std::uint8_t BlackAround(const PixelRows& rows, int x, int y) {
    const std::ptrdiff_t step = Stride > 0 ? Stride : rows.pixelStride;
    const bool inside = x > 0 && y > 0 && x + 1 < rows.width && y + 1 < rows.height;
    if (inside) {
        const std::uint8_t* p = rows.origin + y * rows.rowStride + x * step;
        const std::ptrdiff_t up = -rows.rowStride, down = rows.rowStride;
        const unsigned zero = unsigned{p[step] == 0} | unsigned{p[up + step] == 0} << 1 |
                              unsigned{p[up] == 0} << 2 | unsigned{p[up - step] == 0} << 3 |
                              unsigned{p[-step] == 0} << 4 | unsigned{p[down - step] == 0} << 5 |
                              unsigned{p[down] == 0} << 6 | unsigned{p[down + step] == 0} << 7;
        return static_cast<std::uint8_t>(rows.blackIsZero ? zero : ~zero & 0xffu);
    }
    unsigned around = 0;
    for (int k = 0; k < 8; ++k) {
        const int nx = x + Neighbour[static_cast<std::size_t>(k)].x;
        const int ny = y + Neighbour[static_cast<std::size_t>(k)].y;
        if (nx < 0 || ny < 0 || nx >= rows.width || ny >= rows.height) continue;
        if (rows.IsBlack(nx, ny)) around |= 1u << k;
    }
    return static_cast<std::uint8_t>(around);
}

// Link counts without a popcount instruction, which the build does not assume.
bool AtMostOneLink(unsigned links) {
    return (links & (links - 1)) == 0;
}
bool OneLink(unsigned links) {
    return links != 0 && AtMostOneLink(links);
}
bool ThreeLinksOrMore(unsigned links) {
    return !AtMostOneLink(links & (links - 1));
}

// Follows the chain from end point (x, y), whose one link is `links`, and
// adds its pixels to `spurs` when it reaches a junction within
// minLength - 1 pixels of its own; a chain that reaches another end point
// is a line and stays. Links are symmetric, so a chain's pixel of two links
// has one besides the way back, and a chain from an end point cannot close
// on itself.
template <int Stride>
void WalkFromEnd(const PixelRows& rows, int x, int y, unsigned links, int minLength,
                 std::vector<platform::TPoint>& spurs) {
    const std::size_t start = spurs.size();
    spurs.push_back({x, y});
    int heading = std::countr_zero(static_cast<unsigned>(links));
    for (;;) {
        x += Neighbour[static_cast<std::size_t>(heading)].x;
        y += Neighbour[static_cast<std::size_t>(heading)].y;
        const unsigned next = LinksOf(BlackAround<Stride>(rows, x, y));
        if (ThreeLinksOrMore(next)) return;  // a junction: a spur
        const bool longEnough = spurs.size() - start + 1 >= static_cast<std::size_t>(minLength);
        if (AtMostOneLink(next) || longEnough) break;  // another end point, or not short
        spurs.push_back({x, y});
        heading = std::countr_zero(next & ~(1u << Back(heading)));
    }
    spurs.resize(start);
}

// The spurs that start at the end points of rows [from, to). Row y's
// pixels are looked at once row y + 1 has been scanned: the scan, read in
// order, brings the row below into the cache for their neighbourhoods.
template <int Stride>
void SpursFromRowsOf(const PixelRows& rows, int from, int to, int minLength,
                     std::vector<platform::TPoint>& spurs) {
    std::vector<int> row, below;
    const auto scan = [&](int y, std::vector<int>& xs) {
        xs.clear();
        if (y < rows.height)
            ForEachBlack(rows, rows.origin + y * rows.rowStride, [&](int x) { xs.push_back(x); });
    };
    scan(from, row);
    for (int y = from; y < to; ++y) {
        scan(y + 1, below);
        for (const int x : row) {
            const unsigned links = LinksOf(BlackAround<Stride>(rows, x, y));
            if (OneLink(links)) WalkFromEnd<Stride>(rows, x, y, links, minLength, spurs);
        }
        row.swap(below);
    }
}

void SpursFromRows(const PixelRows& rows, int from, int to, int minLength,
                   std::vector<platform::TPoint>& spurs) {
    switch (rows.pixelStride) {
        case 1:
            return SpursFromRowsOf<1>(rows, from, to, minLength, spurs);
        case 3:
            return SpursFromRowsOf<3>(rows, from, to, minLength, spurs);
        default:
            return SpursFromRowsOf<0>(rows, from, to, minLength, spurs);
    }
}

}  // namespace

std::vector<platform::TPoint> SpurPixels(const PixelRows& rows, int minLength) {
    std::vector<platform::TPoint> spurs;
    if (minLength <= 1 || rows.width <= 0 || rows.height <= 0) return spurs;
    // Each half's end points walk wherever their chains go; nothing is
    // written to the picture, and every spur has one end point, so the
    // halves find each pixel once between them.
    // Pictures as large as the skeleton graph reads on two threads.
    if (static_cast<std::int64_t>(rows.width) * rows.height < SkeletonPixels::kTwoThreadPixels) {
        SpursFromRows(rows, 0, rows.height, minLength, spurs);
        return spurs;
    }
    const int middle = rows.height / 2;
    std::vector<platform::TPoint> lower;
    RunHalves(
        MachinePlan(), [&] { SpursFromRows(rows, 0, middle, minLength, spurs); },
        [&] { SpursFromRows(rows, middle, rows.height, minLength, lower); });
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
