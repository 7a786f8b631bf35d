#include "app/engine/Threshold.h"

#include <array>
#include <cstdint>

#include "app/engine/Binarize.h"
#include "image/Cimg.h"

namespace {

using Histogram = std::array<std::uint64_t, 256>;

// Counts the blue bytes, row by row as Binarize reads them.
Histogram BlueHistogram(Cimg& store) {
    Histogram counts{};
    const auto h = static_cast<int>(store.GetHeight());
    const std::size_t w = store.GetWidth();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* pixel = store.Row(y);
        for (std::size_t x = 0; x < w; ++x, pixel += 3) ++counts[*pixel];
    }
    return counts;
}

}  // namespace

int OtsuThreshold(Cimg& store) {
    const Histogram counts = BlueHistogram(store);
    std::uint64_t total = 0;
    std::uint64_t totalSum = 0;
    for (int v = 0; v < 256; ++v) {
        total += counts[v];
        totalSum += counts[v] * static_cast<std::uint64_t>(v);
    }

    // A t whose split is the one before it (counts[t] == 0) repeats the very
    // same sums, so a range of equal splits gives exactly equal variances.
    double best = 0;
    int first = -1;
    int last = -1;
    std::uint64_t darkCount = 0;
    std::uint64_t darkSum = 0;
    for (int t = 0; t < 255; ++t) {
        darkCount += counts[t];
        darkSum += counts[t] * static_cast<std::uint64_t>(t);
        const std::uint64_t lightCount = total - darkCount;
        if (darkCount == 0 || lightCount == 0) continue;
        const double darkMean = double(darkSum) / double(darkCount);
        const double lightMean = double(totalSum - darkSum) / double(lightCount);
        const double between = double(darkCount) * double(lightCount) * (lightMean - darkMean) *
                               (lightMean - darkMean);
        if (between > best) {
            best = between;
            first = last = t;
        } else if (between == best && last == t - 1) {
            last = t;
        }
    }
    return first < 0 ? kDefaultThreshold : (first + last) / 2;
}
