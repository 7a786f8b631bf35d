#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TBitmap;

// Reads a Netpbm file, plain or raw, its first picture: PBM (P1, P4) as a
// pf1bit raster with the table white, black; PGM (P2, P5) as pf8bit with a
// table of greys; PPM (P3, P6) as pf24bit. Samples are scaled from maxval
// (1 to 65535) to 0..255, rounding. Raises Error (ShortFileHeader,
// BadSignature, BadSize, BadMaxval, BadSample, ShortPixelData, TooLarge,
// CannotOpen) and leaves the raster empty.
void LoadPnm(const std::string& fileName, TBitmap& bitmap);

// The raster as a raw PBM file (P4). Raises Error(NotBlackAndWhite) unless
// every pixel is black or white; an empty raster raises Error(BadSize).
std::vector<std::uint8_t> EncodePbm(const TBitmap& bitmap);

}  // namespace platform
