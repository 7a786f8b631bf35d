/*
 * Turns a stretch of a bitmap row into blue, green, red bytes: the constructor prepares a palette
 * and, for two formats, a whole-row converter, and Read chooses its path by the pixel format,
 * which must therefore stay the same in between.
 */
#include "platform/ui/RowSpans.h"

#include <cstring>

namespace platform {

RowSpans::RowSpans(const TBitmap& picture) : picture_(picture) {
    const std::vector<TRGBQuad>& table = picture.ColourTable();
    for (std::size_t i = 0; i < table.size() && i < palette_.size(); ++i)
        palette_[i] = {table[i].blue, table[i].green, table[i].red};
    const TPixelFormat format = picture.PixelFormat();
    // Read's default case uses whole_ unchecked, so the formats tested here must cover each one
    // that has no case of its own there.
    if (format == pf16bit || format == pf32bit) whole_.emplace(picture);
}

void RowSpans::Read(int y, int from, int to, std::uint8_t* out) {
    const std::uint8_t* row = picture_.ScanLine(y);
    const std::size_t count = static_cast<std::size_t>(to - from);
    switch (picture_.PixelFormat()) {
        case pf24bit:
            std::memcpy(out, row + 3 * static_cast<std::size_t>(from), 3 * count);
            return;
        case pfDevice:
            for (int x = from; x < to; ++x, out += 3)
                std::memcpy(out, row + 4 * static_cast<std::size_t>(x), 3);
            return;
        case pf1bit:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            for (int x = from; x < to; ++x, out += 3)
                std::memcpy(out, palette_[(row[x / 8] >> (7 - x % 8)) & 1].data(), 3);
            return;
        case pf4bit:
            // An even column sits in the high half of its byte.
            for (int x = from; x < to; ++x, out += 3)
                std::memcpy(out, palette_[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F].data(), 3);
            return;
        case pf8bit:
            for (int x = from; x < to; ++x, out += 3) std::memcpy(out, palette_[row[x]].data(), 3);
            return;
        default:
            if (y != wholeY_) {
                wholeRow_ = whole_->Row(y);
                wholeY_ = y;
            }
            std::memcpy(out, wholeRow_ + 3 * static_cast<std::size_t>(from), 3 * count);
            return;
    }
}

}  // namespace platform
