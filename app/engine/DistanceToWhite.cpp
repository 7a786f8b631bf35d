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

// The lower envelope of the parabolas (x - q)^2 + f(q), evaluated at
// increasing x.
class Envelope {
public:
    explicit Envelope(int width)
        : v_(static_cast<std::size_t>(width)), z_(static_cast<std::size_t>(width) + 1) {}

    void Build(const std::vector<double>& f) {
        k_ = -1;
        for (std::size_t q = 0; q < f.size(); ++q) {
            if (f[q] == kInfinity) continue;
            const double dq = static_cast<double>(q);
            while (true) {
                if (k_ < 0) {
                    k_ = 0;
                    v_[0] = q;
                    z_[0] = -kInfinity;
                    z_[1] = kInfinity;
                    break;
                }
                const std::size_t p = v_[static_cast<std::size_t>(k_)];
                const double dp = static_cast<double>(p);
                const double s = ((f[q] + dq * dq) - (f[p] + dp * dp)) / (2.0 * (dq - dp));
                if (s <= z_[static_cast<std::size_t>(k_)]) {
                    --k_;
                    continue;
                }
                ++k_;
                v_[static_cast<std::size_t>(k_)] = q;
                z_[static_cast<std::size_t>(k_)] = s;
                z_[static_cast<std::size_t>(k_) + 1] = kInfinity;
                break;
            }
        }
        j_ = 0;
    }

    double At(double x, const std::vector<double>& f) {
        if (k_ < 0) return kInfinity;
        while (z_[j_ + 1] < x) ++j_;
        const double dv = x - static_cast<double>(v_[j_]);
        return dv * dv + f[v_[j_]];
    }

private:
    std::vector<std::size_t> v_;
    std::vector<double> z_;
    long k_ = -1;
    std::size_t j_ = 0;
};

}  // namespace

std::vector<float> DistanceToWhite(const PixelRows& picture, const SkeletonPixels& at) {
    std::vector<float> distance(at.Count(), std::numeric_limits<float>::infinity());
    ColumnDistances columns(picture);
    Envelope envelope(picture.width);
    std::vector<double> f(static_cast<std::size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        columns.EnterRow(y);
        const std::uint32_t begin = at.RowBegin(y), end = at.RowBegin(y + 1);
        if (begin == end) continue;
        for (int x = 0; x < picture.width; ++x)
            f[static_cast<std::size_t>(x)] = columns.SquaredAt(x, y);
        envelope.Build(f);
        for (std::uint32_t p = begin; p < end; ++p)
            distance[p] = static_cast<float>(std::sqrt(envelope.At(at.X(p), f)));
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
