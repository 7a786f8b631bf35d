#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/Bitmap.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;

// Each row of the raster as it sits in memory, padding included, top first.
inline Rows ScanLinesOf(const platform::TBitmap& bitmap) {
    Rows rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        rows.emplace_back(row, row + bitmap.RowBytes());
    }
    return rows;
}

}  // namespace testing_support
