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
      stride_(picture.RowBytes()),
      rowBytes_(storedRowBytes) {
    if (orientation_ != 1 && orientation_ != 4)
        scratch_.resize(Grouped() ? 8 * storedRowBytes : storedRowBytes);
}

std::uint8_t* OrientedRows::Row(std::uint32_t y) {
    if (orientation_ == 1) return pixels_ + y * stride_;
    if (orientation_ == 4) return pixels_ + (height_ - 1 - y) * stride_;
    std::uint8_t* row = scratch_.data() + (Grouped() ? (y % 8) * rowBytes_ : 0);
    std::memset(row, 0, rowBytes_);
    return row;
}

namespace {

// The 8 x 8 bits of eight bytes, first byte highest, turned over their
// diagonal: bit 7 - i of byte k is bit 7 - k of byte i (Hacker's Delight,
// transpose8).
std::uint64_t Transposed(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

std::uint8_t Reversed(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Stored rows first .. first + count - 1 (first a multiple of 8) as columns:
// each byte of theirs at one x gives the bits of one seen row.
void OrientedRows::PlaceGroup(std::uint32_t first, std::uint32_t count) {
    const std::ptrdiff_t lastX = static_cast<std::ptrdiff_t>(width_) - 1;
    const std::ptrdiff_t lastY = static_cast<std::ptrdiff_t>(height_) - 1;
    // 5 and 8 put stored row y in column y, 6 and 7 in column lastY - y; 5
    // and 6 put stored column x in row x, 7 and 8 in row lastX - x.
    const bool columnsBack = orientation_ == 6 || orientation_ == 7;
    const bool rowsBack = orientation_ == 7 || orientation_ == 8;
    // The group's columns as seen: from `low`, eight of them; those of rows
    // past the group are zeros and may lie before the picture.
    const std::ptrdiff_t low = columnsBack ? lastY - first - 7 : first;
    const std::ptrdiff_t byte = low >= 0 ? low / 8 : -1;
    const int shift = static_cast<int>(low - 8 * byte);
    for (std::size_t b = 0; b < rowBytes_; ++b) {
        std::uint64_t rows = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            rows |= static_cast<std::uint64_t>(scratch_[i * rowBytes_ + b]) << (56 - 8 * i);
        if (rows == 0) continue;
        const std::uint64_t columns = Transposed(rows);
        const std::size_t pixels = std::min<std::size_t>(8, width_ - 8 * b);
        for (std::size_t k = 0; k < pixels; ++k) {
            auto bits = static_cast<std::uint8_t>(columns >> (56 - 8 * k));
            if (bits == 0) continue;
            if (columnsBack) bits = Reversed(bits);
            const auto x = static_cast<std::ptrdiff_t>(8 * b + k);
            std::uint8_t* seen =
                pixels_ + static_cast<std::size_t>(rowsBack ? lastX - x : x) * stride_;
            const unsigned pair = static_cast<unsigned>(bits) << (8 - shift);
            if (byte >= 0) seen[byte] |= static_cast<std::uint8_t>(pair >> 8);
            if ((pair & 0xFF) != 0) seen[byte + 1] |= static_cast<std::uint8_t>(pair);
        }
    }
}

void OrientedRows::Place(std::uint32_t y) {
    if (orientation_ == 1 || orientation_ == 4) return;
    if (Grouped()) {
        if (y % 8 == 7 || y + 1 == height_) PlaceGroup(y - y % 8, y % 8 + 1);
        return;
    }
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
    if (bits_ == 8) {
        at += px;
        for (std::size_t x = 0; x < width_; ++x, at += step) pixels_[at] = stored[x];
    } else {
        at += 3 * px;
        for (std::size_t x = 0; x < width_; ++x, at += step)
            std::memcpy(pixels_ + at, stored + 3 * x, 3);
    }
}

}  // namespace platform
