#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/raster/Bitmap.h"

namespace platform {

// The same picture as a 24-bit raster: palette rasters through their colour
// table (an index past the table is black), 16- and 32-bit ones through their
// masks, the device kind from its blue, green, red bytes. Resolution and the
// core-header form carry over. An empty raster gives an empty raster.
TBitmap To24Bit(const TBitmap& source);

// The rows of a raster as blue, green, red bytes whatever its pixel format,
// converted as To24Bit converts them, one row at a time. The source must
// outlive this.
class RowsIn24Bit {
public:
    explicit RowsIn24Bit(const TBitmap& source);

    // Writes row y of the source as 3 * Width() bytes.
    void CopyRow(int y, std::uint8_t* out) const;
    // Row y as 3 * Width() bytes: the source's own row when it is 24-bit,
    // otherwise a converted copy, valid until the next call.
    const std::uint8_t* Row(int y);

private:
    using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

    void CopyBitRow(const std::uint8_t* in, std::uint8_t* out) const;

    const TBitmap& source_;
    std::array<Colour, 256> palette_{};  // black past the colour table
    // For a 1-bit raster, the 8 pixels of each byte value, 24 bytes each:
    // a row converts a byte at a time.
    std::vector<std::uint8_t> eightPixels_;
    std::vector<std::uint8_t> row_;
};

}  // namespace platform
