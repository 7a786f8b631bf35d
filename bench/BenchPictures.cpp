/*
 * Paints grey test pictures in memory and writes them to disk. The line and shape generators paint
 * onto a white square Canvas and move the finished picture out of it, while the noise and
 * single-pixel ones fill the value vector directly. Within a generator one random stream feeds the
 * choices in turn, so adding or dropping a draw changes what is painted after it. SaveAsBmp turns
 * the result into a 24-bit bitmap.
 */
#include "bench/BenchPictures.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/raster/Bitmap.h"

namespace bench {

namespace {

class Canvas {
public:
    explicit Canvas(int side)
        : picture_{side, side, std::vector<std::uint8_t>(std::size_t(side) * side, 255)} {}

    // The bounding box is clamped to the picture, so a disc may hang over an edge. One wholly
    // outside paints nothing: cx = -50 with r = 10 gives x0 = 0 and x1 = -40.
    void Disc(double cx, double cy, double r, std::uint8_t value = 0) {
        const int x0 = std::max(0, int(std::floor(cx - r))),
                  x1 = std::min(picture_.width - 1, int(std::ceil(cx + r)));
        const int y0 = std::max(0, int(std::floor(cy - r))),
                  y1 = std::min(picture_.height - 1, int(std::ceil(cy + r)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) At(x, y) = value;
    }

    // Unlike Disc's box, x1 and y1 are excluded: (2, 2, 5, 4) paints 3 x 2 pixels.
    void Rectangle(int x0, int y0, int x1, int y1, std::uint8_t value = 0) {
        for (int y = std::max(0, y0); y < std::min(picture_.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(picture_.width, x1); ++x) At(x, y) = value;
    }

    // Does no bounds check, so callers must clip first.
    std::uint8_t& At(int x, int y) { return picture_.values[std::size_t(y) * picture_.width + x]; }
    // Ends the painting: the values are moved out, but width and height stay, so a later At would
    // index an empty vector.
    GreyPicture Take() { return std::move(picture_); }

private:
    GreyPicture picture_;
};

}  // namespace

double GreyPicture::BlackFraction() const {
    if (values.empty()) return 0;
    return double(std::count(values.begin(), values.end(), 0)) / double(values.size());
}

GreyPicture LineDrawing(int side, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Canvas canvas(side);
    // Squared below to follow the area: side 4096 gives 604 strokes, side 1024 gives 37 + 4 = 41.
    const double scale = side / 4096.0;
    // A bigger picture is more paper with the same kind of drawing on it:
    // strokes, blots and specks grow in number with the area and keep their
    // sizes, so the share of black and the passes stay alike at every size.
    const int strokes = int(600 * scale * scale) + 4;
    for (int s = 0; s < strokes; ++s) {
        // A quadratic curve from p0 to p2 bent towards p1, stamped with discs
        // whose radius wanders a little, like ink on scanned paper.
        const double x0 = unit(random) * side, y0 = unit(random) * side;
        const double length = 88 + unit(random) * 700;
        const double angle = unit(random) * 2 * M_PI;
        const double x2 = x0 + std::cos(angle) * length, y2 = y0 + std::sin(angle) * length;
        const double x1 = (x0 + x2) / 2 + (unit(random) - 0.5) * length,
                     y1 = (y0 + y2) / 2 + (unit(random) - 0.5) * length;
        const double width = 3 + unit(random) * 22;
        // A chord of 100 pixels gets 152 steps, close enough for neighbouring discs to overlap
        // into an unbroken stroke.
        const int steps = int(length * 1.5) + 2;
        double wobble = 0;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double x = (1 - t) * (1 - t) * x0 + 2 * (1 - t) * t * x1 + t * t * x2;
            const double y = (1 - t) * (1 - t) * y0 + 2 * (1 - t) * t * y1 + t * t * y2;
            // A random walk of at most 0.15 a step, so the edge drifts instead of jumping.
            wobble = std::clamp(wobble + (unit(random) - 0.5) * 0.3, -1.0, 1.0);
            // The thinnest stroke, 3 / 2 - 1 = 0.5, is raised to 1.
            canvas.Disc(x, y, std::max(1.0, width / 2 + wobble));
        }
    }
    const int blots = int(60 * scale * scale) + 1;
    for (int b = 0; b < blots; ++b)
        canvas.Disc(unit(random) * side, unit(random) * side, 8 + unit(random) * 24);
    const int specks = int(20000 * scale * scale);
    // The draws stay below 1, so both coordinates end at side - 1 at most.
    for (int k = 0; k < specks; ++k)
        canvas.At(int(unit(random) * side), int(unit(random) * side)) = 0;
    return canvas.Take();
}

GreyPicture FilledShapes(int side, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Canvas canvas(side);
    // Here the sizes grow with the side and the count stays 14.
    const double scale = side / 2048.0;
    for (int s = 0; s < 14; ++s) {
        const double cx = unit(random) * side, cy = unit(random) * side;
        const double size = (100 + unit(random) * 500) * scale;
        switch (s % 3) {
            case 0:
                canvas.Disc(cx, cy, size / 2);
                break;
            case 1:
                canvas.Rectangle(int(cx - size / 2), int(cy - size / 3), int(cx + size / 2),
                                 int(cy + size / 3));
                break;
            case 2:
                canvas.Disc(cx, cy, size / 2);
                // The white hole also erases earlier shapes beneath it. A size of 600 leaves a
                // ring 300 - 120 = 180 pixels thick.
                canvas.Disc(cx, cy, size / 5, 255);
                break;
        }
    }
    return canvas.Take();
}

GreyPicture Noise(int side, unsigned seed) {
    std::mt19937 random(seed);
    GreyPicture picture{side, side, std::vector<std::uint8_t>(std::size_t(side) * side)};
    for (auto& v : picture.values) v = (random() & 1) ? 255 : 0;
    return picture;
}

GreyPicture BlackWithOneWhitePixel(int width, int height, int x, int y) {
    GreyPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 0)};
    picture.values[std::size_t(y) * width + x] = 255;
    return picture;
}

void SaveAsBmp(const GreyPicture& picture, const std::string& fileName) {
    platform::TBitmap bitmap;
    bitmap.SetSize(picture.width, picture.height, platform::pf24bit);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        const std::uint8_t* values = &picture.values[std::size_t(y) * picture.width];
        // Three equal bytes make the picture read the same whichever channel is used.
        for (int x = 0; x < picture.width; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = values[x];
    }
    bitmap.SaveToFile(fileName);
}

}  // namespace bench
