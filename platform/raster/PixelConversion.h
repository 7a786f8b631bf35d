#pragma once

#include "Bitmap.h"

namespace platform {

// The same picture as a 24-bit raster: palette rasters through their colour
// table (an index past the table is black), 16- and 32-bit ones through their
// masks, the device kind from its blue, green, red bytes. Resolution and the
// core-header form carry over. An empty raster gives an empty raster.
TBitmap To24Bit(const TBitmap& source);

}  // namespace platform
