#pragma once

// Between the module's arrays and the engine's 24-bit rasters (blue, green,
// red per pixel, rows padded to 4 bytes). None of these touch Python, so
// they run with the interpreter lock released.

#include <cstdint>

#include "Arrays.h"
#include "platform/raster/Bitmap.h"

namespace corvanel_python {

// A black-and-white picture of the figures: black (0) where the grid is
// non-zero, white (255) elsewhere. Raises platform::Error(TooLarge) past the
// raster limit.
platform::TBitmap FiguresToRaster(const ByteGrid& figures);

// The figures left in a picture made by FiguresToRaster and thinned, into
// `out` (C order, as many bytes as the grid has pixels): a pixel is figure
// while its red byte is black. Bool output holds 1 there; uint8 output
// keeps the grid's own value there, so a 0/255 mask stays a 0/255 mask.
void FiguresFromRaster(const platform::TBitmap& thinned, const ByteGrid& figures, bool isBool,
                       std::uint8_t* out);

// An H x W x 3 red, green, blue grid as a 24-bit raster; and a raster of
// any pixel format into `out` (C order, H x W x 3), palettes and masks
// turned into colours as the image store makes its rasters 24-bit.
platform::TBitmap RgbToRaster(const ByteGrid& rgb);
void RgbFromRaster(const platform::TBitmap& picture, std::uint8_t* out);

// The window's binarisation on an H x W x 3 red, green, blue grid: a pixel
// is figure (1 in `out`, C order, H x W) when its blue byte is at most the
// threshold. Red and green play no part.
void BinarizeRgb(const ByteGrid& rgb, int threshold, std::uint8_t* out);

}  // namespace corvanel_python
