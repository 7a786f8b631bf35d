#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TBitmap;

// Reads the first page of a TIFF file (libtiff; either byte order, BigTIFF
// too), with read() and never a memory map. Strips of 1-bit pixels with
// either photometric (uncompressed, PackBits, CCITT G3 and G4, LZW,
// Deflate, any compression libtiff decodes) become pf1bit with the table
// their photometric means, 8-bit greys pf8bit with a table of greys, 8-bit
// RGB pf24bit. Every other form libtiff reads (palettes, 16-bit samples,
// alpha, tiles, separate planes, YCbCr, CMYK) becomes pf24bit through
// libtiff's RGBA interface, alpha composited over white. The picture is
// turned as the Orientation tag says (its resolution with it). Any error
// libtiff reports while reading pixels stops the read: when the data of a
// strip or tile runs past the end of the file, the rows before its band are
// kept, the rest black, and MissingRows() counts those; otherwise, and when
// no row came before, Error(Tiff) with libtiff's reason. Also raises Error
// (BadSize, TooLarge past MaxPixelBytes(), CannotOpen, Changed for a file
// written while read) and leaves the raster empty.
void LoadTiff(const std::string& fileName, TBitmap& bitmap);

// The whole TIFF file of a raster, one page, little-endian: a
// black-and-white picture as 1 bit a pixel, CCITT G4, white is zero; a grey
// one as 8-bit grey and any other as 8-bit RGB, both Deflate with the
// horizontal predictor; with its resolution when it has one. An empty raster
// raises Error(BadSize).
std::vector<std::uint8_t> EncodeTiff(const TBitmap& bitmap);

}  // namespace platform
