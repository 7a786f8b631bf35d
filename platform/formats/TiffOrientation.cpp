#include "platform/formats/TiffOrientation.h"

#include <algorithm>
#include <cstddef>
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
    const std::ptrdiff_t lastX = static_cast<std::ptrdiff_t>(width_) - 1;
    const std::ptrdiff_t lastY = static_cast<std::ptrdiff_t>(height_) - 1;
    const auto row = static_cast<std::ptrdiff_t>(y);
    // Where stored pixel (0, y) is seen, and the step to the next one's place.
    std::ptrdiff_t px = 0, py = 0, ax = 0, ay = 0;
    switch (orientation_) {
        case 2:
            px = lastX, py = row, ax = -1;
            break;
        case 3:
            px = lastX, py = lastY - row, ax = -1;
            break;
        case 5:
            px = row, ay = 1;
            break;
        case 6:
            px = lastY - row, ay = 1;
            break;
        case 7:
            px = lastY - row, py = lastX, ay = -1;
            break;
        default:  // 8
            px = row, py = lastX, ay = -1;
            break;
    }
    if (ay == 0) {
        std::uint8_t* seen = pixels_ + static_cast<std::size_t>(py) * stride_;
        for (std::size_t x = 0; x < width_; ++x)
            PutPixel(seen, static_cast<std::size_t>(px + ax * static_cast<std::ptrdiff_t>(x)),
                     bits_, PixelAt(stored, x, bits_));
        return;
    }
    // A stored row becomes a column: one place a row, a stride apart.
    const std::ptrdiff_t step = ay * static_cast<std::ptrdiff_t>(stride_);
    std::ptrdiff_t at = py * static_cast<std::ptrdiff_t>(stride_);
    if (bits_ == 1) {
        // The picture starts as zeros and each place is written once, so
        // only the ones are set, and a byte of zeros is eight steps on.
        at += px / 8;
        const auto bit = static_cast<std::uint8_t>(0x80u >> (px % 8));
        for (std::size_t x = 0; x < width_; x += 8) {
            const std::uint8_t eight = stored[x / 8];
            const std::size_t count = std::min<std::size_t>(8, width_ - x);
            for (std::size_t k = 0; eight != 0 && k < count; ++k)
                if ((eight >> (7 - k)) & 1u)
                    pixels_[at + static_cast<std::ptrdiff_t>(k) * step] |= bit;
            at += 8 * step;
        }
    } else if (bits_ == 8) {
        at += px;
        for (std::size_t x = 0; x < width_; ++x, at += step) pixels_[at] = stored[x];
    } else {
        at += 3 * px;
        for (std::size_t x = 0; x < width_; ++x, at += step)
            std::memcpy(pixels_ + at, stored + 3 * x, 3);
    }
}

}  // namespace platform
