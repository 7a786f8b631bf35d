#pragma once

// The TIFF Orientation tag applied while rows are read. Internal to
// platform/formats.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/Bitmap.h"

namespace platform {

// The picture's width and height for a stored width and height: swapped by
// the orientations that turn rows into columns (5 to 8).
struct OrientedSize {
    std::uint32_t width;
    std::uint32_t height;
};
OrientedSize SizeAsSeen(std::uint16_t orientation, std::uint32_t storedWidth,
                        std::uint32_t storedHeight);
bool TurnsRowsIntoColumns(std::uint16_t orientation);

// Places the rows of a picture as the file stores them into the picture as
// its Orientation tag says it is seen (1 top-left as stored, 2 mirrored, 3
// turned half round, 4 upside down, 5 transposed, 6 turned a quarter
// clockwise, 7 transverse, 8 a quarter anticlockwise). A stored row is
// decoded into Row(y), then Place(y) puts it where it belongs; for 1 and 4
// Row(y) is the picture's own row. Any other value counts as 1. The picture
// must be of SizeAsSeen() in pf1bit, pf8bit or pf24bit, all zeros, and the
// stored rows placed once each, top first.
class OrientedRows {
public:
    OrientedRows(TBitmap& picture, std::uint16_t orientation, std::uint32_t storedWidth,
                 std::uint32_t storedHeight, std::size_t storedRowBytes);

    std::uint8_t* Row(std::uint32_t y);
    void Place(std::uint32_t y);

private:
    // 1-bit rows that become columns go eight at a time, a byte of each
    // column at once.
    bool Grouped() const noexcept { return bits_ == 1 && TurnsRowsIntoColumns(orientation_); }
    void PlaceGroup(std::uint32_t first, std::uint32_t count);

    std::uint16_t orientation_;
    std::uint32_t width_;   // stored
    std::uint32_t height_;  // stored
    int bits_;
    std::uint8_t* pixels_;
    std::size_t stride_;
    std::size_t rowBytes_;               // stored
    std::vector<std::uint8_t> scratch_;  // one stored row, or a group of eight
};

}  // namespace platform
