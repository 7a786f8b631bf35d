#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"

namespace platform {

// Reads part of a row of any raster as blue, green, red bytes, converted as
// To24Bit converts it (an index past the colour table is black), without
// converting the rest of the row: a view of a wide page reads only the
// columns it shows. The raster must outlive this.
class RowSpans {
public:
    explicit RowSpans(const TBitmap& picture);

    // Writes columns [from, to) of row y as 3 * (to - from) bytes.
    void Read(int y, int from, int to, std::uint8_t* out);

private:
    using Colour = std::array<std::uint8_t, 3>;

    const TBitmap& picture_;
    std::array<Colour, 256> palette_{};  // black past the colour table
    // For the kinds read through whole converted rows (16 and 32 bits).
    std::optional<RowsIn24Bit> whole_;
    // The row whole_ converted last: a column at a time reads it once.
    int wholeY_ = -1;
    const std::uint8_t* wholeRow_ = nullptr;
};

}  // namespace platform
