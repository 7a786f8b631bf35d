#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/PixelConversion.h"

namespace platform {

class TBitmap;

// What colours a picture's pixels have, as a writer chooses its file's form
// by them: only black (0, 0, 0) and white (255, 255, 255); only greys
// (blue = green = red); or any colour. Ordered: each kind holds the ones
// before it.
enum class PictureKind { BlackAndWhite, Grey, Colour };

// One pass at most over the pixels; a palette raster whose table holds only
// black and white needs none. An empty raster is black and white.
PictureKind KindOfPicture(const TBitmap& picture);

// Every pixel black or white: the form of a thinned picture.
bool IsBlackAndWhite(const TBitmap& picture);

// Rows of a picture laid out as a file stores its samples:
//   Bits: one bit a pixel, the first pixel in the high bit, 1 for black or
//         for white as the format has it; the picture must be black and white;
//   Grey: one byte a pixel, its blue byte; the picture must be grey;
//   Rgb:  red, green, blue bytes a pixel.
// The bits past the width in a row's last byte are 0.
enum class SampleLayout { Bits, Grey, Rgb };

class SampleRows {
public:
    SampleRows(const TBitmap& picture, SampleLayout layout, bool blackIsOne = true);

    std::size_t RowBytes() const noexcept { return row_.size(); }
    // Row y in a buffer of this object's, which the caller may change (an
    // encoder may work in it); the next call overwrites it.
    std::uint8_t* Row(int y);

private:
    RowsIn24Bit source_;
    SampleLayout layout_;
    bool blackIsOne_;
    std::size_t width_;
    std::vector<std::uint8_t> row_;
};

}  // namespace platform
