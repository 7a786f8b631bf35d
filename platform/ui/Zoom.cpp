#include "platform/ui/Zoom.h"

#include <algorithm>
#include <cmath>

namespace platform::zoom {

namespace {

// Levels are compared in half steps of the ladder, so that a level reached by
// arithmetic counts as the ladder's level it lies on.
constexpr double kSlack = 1e-6;

double HalfSteps(double zoom) {
    return 2 * std::log2(zoom);
}

double Level(double halfSteps) {
    return std::exp2(halfSteps / 2);
}

}  // namespace

double StepIn(double zoom) {
    const double next = Level(std::floor(HalfSteps(zoom) + kSlack) + 1);
    return std::min(next, std::max(zoom, kLargest));
}

double StepOut(double zoom) {
    const double next = Level(std::ceil(HalfSteps(zoom) - kSlack) - 1);
    return std::max(next, std::min(zoom, kSmallest));
}

double Fit(int width, int height, int roomWidth, int roomHeight) {
    if (width <= 0 || height <= 0) return 1;
    return std::max(0.0, std::min(static_cast<double>(roomWidth) / width,
                                  static_cast<double>(roomHeight) / height));
}

int Shown(int length, double zoom) {
    if (length <= 0) return 0;
    const double shown = std::floor(length * zoom + kSlack);
    return static_cast<int>(std::clamp(shown, 1.0, 1e9));
}

}  // namespace platform::zoom
