/*
 * Finds the narrowest kind that covers a picture's colours, and lays out its rows in the samples a
 * file stores. Palette pictures are judged by their colour table, others pixel by pixel in 24-bit
 * rows. The kind has to be known before a layout is picked, because the one-bit and grey layouts
 * look at the blue byte alone.
 */
#include "platform/formats/PictureKind.h"

#include <algorithm>
#include <bitset>

#include "platform/raster/Bitmap.h"

namespace platform {
namespace {

PictureKind KindOfColour(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    if (blue != green || green != red) return PictureKind::Colour;
    return blue == 0 || blue == 255 ? PictureKind::BlackAndWhite : PictureKind::Grey;
}

// Kinds are ordered: a picture is of the widest kind among its pixels.
PictureKind Widest(PictureKind a, PictureKind b) {
    return std::max(a, b);
}

bool IsPalette(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

// The kind of the table entries marked; an index past the table is black.
PictureKind KindOfEntries(const TBitmap& picture, const std::bitset<256>& entries) {
    const std::vector<TRGBQuad>& table = picture.ColourTable();
    PictureKind kind = PictureKind::BlackAndWhite;
    for (std::size_t i = 0; i < table.size() && i < entries.size(); ++i)
        if (entries[i])
            kind = Widest(kind, KindOfColour(table[i].blue, table[i].green, table[i].red));
    return kind;
}

std::bitset<256> UsedEntries(const TBitmap& picture) {
    std::bitset<256> used;
    const int bits = BitsPerPixel(picture.PixelFormat());
    const std::size_t width = static_cast<std::size_t>(picture.Width());
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            // Brings the pixel's bits down to the low end, the first pixel being in the high bits.
            // With 4 bits, x = 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, mask 15, so the
            // low half of that byte.
            used.set((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        }
    }
    return used;
}

PictureKind KindOfPalettePicture(const TBitmap& picture) {
    // The table alone is tried first, with every entry marked: if it is black and white the pixels
    // need no reading. Otherwise an unused entry may be what widened the kind, so only the entries
    // in use decide.
    const PictureKind whole = KindOfEntries(picture, std::bitset<256>().set());
    if (whole == PictureKind::BlackAndWhite) return whole;
    return KindOfEntries(picture, UsedEntries(picture));
}

PictureKind KindOfPixels(const TBitmap& picture) {
    RowsIn24Bit rows(picture);
    const std::size_t width = static_cast<std::size_t>(picture.Width());
    PictureKind kind = PictureKind::BlackAndWhite;
    // Colour is the widest kind, so no later row can change the answer once it is found.
    for (int y = 0; y < picture.Height() && kind != PictureKind::Colour; ++y) {
        const std::uint8_t* p = rows.Row(y);
        for (std::size_t x = 0; x < width; ++x, p += 3)
            kind = Widest(kind, KindOfColour(p[0], p[1], p[2]));
    }
    return kind;
}

}  // namespace

PictureKind KindOfPicture(const TBitmap& picture) {
    if (picture.Empty()) return PictureKind::BlackAndWhite;
    if (IsPalette(picture.PixelFormat())) return KindOfPalettePicture(picture);
    return KindOfPixels(picture);
}

bool IsBlackAndWhite(const TBitmap& picture) {
    return KindOfPicture(picture) == PictureKind::BlackAndWhite;
}

SampleRows::SampleRows(const TBitmap& picture, SampleLayout layout, bool blackIsOne)
    : source_(picture),
      layout_(layout),
      blackIsOne_(blackIsOne),
      width_(static_cast<std::size_t>(picture.Width())) {
    switch (layout) {
        case SampleLayout::Bits:
            // Rounded up to whole bytes: 10 pixels take 2.
            row_.resize((width_ + 7) / 8);
            break;
        case SampleLayout::Grey:
            row_.resize(width_);
            break;
        case SampleLayout::Rgb:
            row_.resize(3 * width_);
            break;
    }
}

std::uint8_t* SampleRows::Row(int y) {
    const std::uint8_t* bgr = source_.Row(y);
    switch (layout_) {
        case SampleLayout::Bits: {
            // The loop below only sets bits, so what the last row or the caller left must be
            // cleared.
            std::fill(row_.begin(), row_.end(), 0);
            for (std::size_t x = 0; x < width_; ++x) {
                const bool black = bgr[3 * x] == 0;
                // Black sets the bit when blackIsOne_ is true, white when it is false. Pixel 10 is
                // 0x80 >> 2 = 0x20 in byte 1.
                if (black == blackIsOne_) row_[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            break;
        }
        case SampleLayout::Grey:
            for (std::size_t x = 0; x < width_; ++x) row_[x] = bgr[3 * x];
            break;
        case SampleLayout::Rgb:
            for (std::size_t x = 0; x < width_; ++x) {
                // The source row has blue first, the file layout red first, so the outer two bytes
                // change places.
                row_[3 * x + 0] = bgr[3 * x + 2];
                row_[3 * x + 1] = bgr[3 * x + 1];
                row_[3 * x + 2] = bgr[3 * x + 0];
            }
            break;
    }
    return row_.data();
}

}  // namespace platform
