/*
 * Clamps W x H to the store and describes that part of its raster in place, three bytes a pixel.
 */
#include "app/engine/StoreRows.h"

#include <algorithm>

#include "image/Cimg.h"

PixelRows RowsOfStore(Cimg& store, int W, int H) {
    PixelRows rows;
    rows.width = std::clamp(W, 0, static_cast<int>(store.GetWidth()));
    rows.height = std::clamp(H, 0, static_cast<int>(store.GetHeight()));
    if (rows.width == 0 || rows.height == 0) {
        // One empty side empties both, and origin stays null.
        rows.width = rows.height = 0;
        return rows;
    }
    rows.origin = store.Row(0);
    rows.rowStride = static_cast<std::ptrdiff_t>(store.Bitmap()->RowBytes());
    rows.pixelStride = 3;
    rows.blackIsZero = true;
    return rows;
}
