#include "app/engine/DistanceToWhite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kNoWhite = std::numeric_limits<std::int64_t>::max() / 4;

// Each column's nearest white pixel above and at or below the row, moving
// down the picture one row at a time; every pixel is looked at a bounded
// number of times over the whole picture.
class ColumnDistances {
public:
    explicit ColumnDistances(const PixelRows& picture)
        : picture_(picture),
          above_(static_cast<std::size_t>(picture.width), -kNoWhite),
          below_(static_cast<std::size_t>(picture.width), -1) {}

    // Call for every row, top to bottom.
    void EnterRow(int y) {
        for (int x = 0; x < picture_.width; ++x)
            if (!picture_.IsBlack(x, y)) above_[static_cast<std::size_t>(x)] = y;
    }

    // The squared distance along the column from (x, y) to white.
    double SquaredAt(int x, int y) {
        const auto column = static_cast<std::size_t>(x);
        if (above_[column] == y) return 0.0;
        std::int64_t& below = below_[column];
        if (below != kNoWhite && below <= y) {
            below = std::max<std::int64_t>(below + 1, y + 1);
            while (below < picture_.height && picture_.IsBlack(x, static_cast<int>(below))) ++below;
            if (below == picture_.height) below = kNoWhite;
        }
        const std::int64_t nearest = std::min(y - above_[column], below - y);
        if (nearest >= kNoWhite / 2) return kInfinity;
        return static_cast<double>(nearest) * static_cast<double>(nearest);
    }

private:
    const PixelRows& picture_;
    std::vector<std::int64_t> above_, below_;
};

}  // namespace

std::vector<float> DistanceToWhite(const PixelRows& picture, const SkeletonPixels& at) {
    std::vector<float> distance(at.Count(), std::numeric_limits<float>::infinity());
    ColumnDistances columns(picture);
    for (int y = 0; y < picture.height; ++y) {
        columns.EnterRow(y);
        for (std::uint32_t p = at.RowBegin(y); p < at.RowBegin(y + 1); ++p) {
            // The nearest white pixel lies in a column within the distance
            // found so far: search outward from the pixel's own column.
            const int x = static_cast<int>(at.X(p));
            double best = columns.SquaredAt(x, y);
            for (int dx = 1; static_cast<double>(dx) * dx < best; ++dx) {
                const double across = static_cast<double>(dx) * dx;
                if (x - dx < 0 && x + dx >= picture.width) break;
                if (x - dx >= 0) best = std::min(best, across + columns.SquaredAt(x - dx, y));
                if (x + dx < picture.width)
                    best = std::min(best, across + columns.SquaredAt(x + dx, y));
            }
            distance[p] = static_cast<float>(std::sqrt(best));
        }
    }
    return distance;
}

std::vector<BranchWidth> BranchWidths(const SkeletonGraph& graph,
                                      const std::vector<float>& distance) {
    std::vector<BranchWidth> widths;
    widths.reserve(graph.Branches().size());
    for (const SkeletonBranch& branch : graph.Branches()) {
        double sum = 0.0, most = -kInfinity;
        for (const std::uint32_t p : graph.StepsOf(branch)) {
            const double width = 2.0 * distance[p] - 1.0;
            sum += width;
            most = std::max(most, width);
        }
        widths.push_back({sum / branch.steps, most});
    }
    return widths;
}
