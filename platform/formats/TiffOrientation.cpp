#include "platform/formats/TiffOrientation.h"

#include <cstring>

namespace platform {
namespace {

bool Known(std::uint16_t orientation) {
    return orientation >= 1 && orientation <= 8;
}

// Pixel x of a row of 1, 8 or 24 bits a pixel; 1-bit pixels from the high
// bit of each byte.
std::uint32_t PixelAt(const std::uint8_t* row, std::size_t x, int bits) {
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1u;
        case 8:
            return row[x];
        default:
            return row[3 * x] | (row[3 * x + 1] << 8) |
                   (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
    }
}

void PutPixel(std::uint8_t* row, std::size_t x, int bits, std::uint32_t v) {
    switch (bits) {
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
            row[x / 8] = static_cast<std::uint8_t>(v != 0 ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case 8:
            row[x] = static_cast<std::uint8_t>(v);
            break;
        default:
            row[3 * x] = static_cast<std::uint8_t>(v);
            row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
    }
}

}  // namespace

bool TurnsRowsIntoColumns(std::uint16_t orientation) {
    return orientation >= 5 && orientation <= 8;
}

OrientedSize SizeAsSeen(std::uint16_t orientation, std::uint32_t storedWidth,
                        std::uint32_t storedHeight) {
    if (TurnsRowsIntoColumns(orientation)) return {storedHeight, storedWidth};
    return {storedWidth, storedHeight};
}

OrientedRows::OrientedRows(TBitmap& picture, std::uint16_t orientation, std::uint32_t storedWidth,
                           std::uint32_t storedHeight, std::size_t storedRowBytes)
    : orientation_(Known(orientation) ? orientation : 1),
      width_(storedWidth),
      height_(storedHeight),
      bits_(BitsPerPixel(picture.PixelFormat())),
      pixels_(picture.ScanLine(0)),
      stride_(picture.RowBytes()) {
    if (orientation_ != 1 && orientation_ != 4) scratch_.resize(storedRowBytes);
}

std::uint8_t* OrientedRows::Row(std::uint32_t y) {
    if (orientation_ == 1) return pixels_ + y * stride_;
    if (orientation_ == 4) return pixels_ + (height_ - 1 - y) * stride_;
    std::memset(scratch_.data(), 0, scratch_.size());
    return scratch_.data();
}

void OrientedRows::Place(std::uint32_t y) {
    if (orientation_ == 1 || orientation_ == 4) return;
    const std::uint8_t* stored = scratch_.data();
    const std::size_t lastX = width_ - 1;
    const std::size_t lastY = height_ - 1;
    for (std::size_t x = 0; x < width_; ++x) {
        // Where stored pixel (x, y) is seen.
        std::size_t px = x, py = y;
        switch (orientation_) {
            case 2:
                px = lastX - x;
                break;
            case 3:
                px = lastX - x, py = lastY - y;
                break;
            case 5:
                px = y, py = x;
                break;
            case 6:
                px = lastY - y, py = x;
                break;
            case 7:
                px = lastY - y, py = lastX - x;
                break;
            case 8:
                px = y, py = lastX - x;
                break;
        }
        PutPixel(pixels_ + py * stride_, px, bits_, PixelAt(stored, x, bits_));
    }
}

}  // namespace platform
