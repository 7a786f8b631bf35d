#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TBitmap;

// Reads a PNG file (libspng) into the smallest raster that holds it: grey of
// 1, 2, 4 or 8 bits and palettes as palette rasters (pf1bit, pf4bit, or
// pf8bit; 2-bit samples take a byte each), with a transparent colour or
// palette alpha composited over white into the colour table; 8-bit RGB as
// pf24bit; every other form (16 bits a sample, an alpha channel, a
// transparent RGB colour) composited over white into pf8bit greys or
// pf24bit. Interlaced files too. The resolution of a pHYs chunk in metres
// carries over. Raises Error (Png with the library's message, TooLarge when
// the raster or the library's buffers would pass MaxPixelBytes(),
// CannotOpen) and leaves the raster empty.
void LoadPng(const std::string& fileName, TBitmap& bitmap);

// The whole PNG file of a raster: 1-bit grey for a black-and-white picture,
// 8-bit grey for a grey one, 8-bit RGB otherwise; with its resolution when
// it has one. An empty raster raises Error(BadSize).
std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap);

}  // namespace platform
