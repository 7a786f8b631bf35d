/*
 * Copies pixels between strided grids and 24-bit rasters, and has a direct binarisation that needs
 * no raster. Input grids are walked by their own strides from each row's start, so padded,
 * transposed and reversed views need no special case, while the output arrays are packed with no
 * gap between rows. Colour copies swap the channel order on the way, red first in the arrays and
 * blue first in the rasters.
 */
#include "Conversions.h"

#include <cstddef>

#include "app/engine/Thinning.h"
#include "platform/raster/PixelConversion.h"

namespace corvanel_python {
namespace {

using platform::TBitmap;

TBitmap Raster24(int width, int height) {
    TBitmap raster;
    raster.SetSize(width, height, platform::pf24bit);
    return raster;
}

}  // namespace

// The loops take the grid's fields into locals first: a write through a byte
// pointer might otherwise change them, so the compiler would read them
// again for every pixel.

TBitmap FiguresToRaster(const ByteGrid& figures) {
    TBitmap raster = Raster24(figures.width, figures.height);
    const int width = figures.width;
    const std::ptrdiff_t step = figures.columnStride;
    for (int y = 0; y < figures.height; ++y) {
        const std::uint8_t* in = figures.At(y, 0);
        std::uint8_t* pixel = raster.ScanLine(y);
        for (int x = 0; x < width; ++x, in += step, pixel += 3) {
            const std::uint8_t v = *in != 0 ? kBlack : kWhite;
            pixel[0] = pixel[1] = pixel[2] = v;
        }
    }
    return raster;
}

void FiguresFromRaster(const TBitmap& thinned, const ByteGrid& figures, bool isBool,
                       std::uint8_t* out) {
    const int width = figures.width;
    const std::ptrdiff_t step = figures.columnStride;
    for (int y = 0; y < figures.height; ++y, out += width) {
        const std::uint8_t* red = thinned.ScanLine(y) + 2;
        if (isBool) {
            for (int x = 0; x < width; ++x) out[x] = red[3 * x] == kBlack;
        } else {
            const std::uint8_t* in = figures.At(y, 0);
            // A kept pixel takes the grid's own byte: 7 stays 7 and does not become 1 or 255.
            for (int x = 0; x < width; ++x, in += step) out[x] = red[3 * x] == kBlack ? *in : 0;
        }
    }
}

TBitmap RgbToRaster(const ByteGrid& rgb) {
    TBitmap raster = Raster24(rgb.width, rgb.height);
    const int width = rgb.width;
    const std::ptrdiff_t step = rgb.columnStride, c = rgb.channelStride;
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* in = rgb.At(y, 0);
        std::uint8_t* pixel = raster.ScanLine(y);
        for (int x = 0; x < width; ++x, in += step, pixel += 3) {
            // c may be negative: in a blue, green, red array viewed with its last axis reversed it
            // is -1 and in points at the red byte, so in[2 * c] is the blue one two bytes before.
            pixel[0] = in[2 * c];
            pixel[1] = in[c];
            pixel[2] = in[0];
        }
    }
    return raster;
}

void RgbFromRaster(const TBitmap& picture, std::uint8_t* out) {
    // Hands out each row as 24-bit, so the loop needs no case for other pixel formats.
    platform::RowsIn24Bit rows(picture);
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* pixel = rows.Row(y);
        for (int x = 0; x < width; ++x, pixel += 3, out += 3) {
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
}

void BinarizeRgb(const ByteGrid& rgb, int threshold, std::uint8_t* out) {
    const int width = rgb.width;
    const std::ptrdiff_t step = rgb.columnStride, blue = 2 * rgb.channelStride;
    for (int y = 0; y < rgb.height; ++y, out += width) {
        // Starting on the blue byte lets one step per pixel do; at threshold 128 a blue of 128
        // gives 1 and 129 gives 0.
        const std::uint8_t* in = rgb.At(y, 0) + blue;
        for (int x = 0; x < width; ++x, in += step) out[x] = *in <= threshold;
    }
}

}  // namespace corvanel_python
