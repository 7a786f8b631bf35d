/*
 * Turns raster rows of each supported pixel format into packed blue, green, red bytes. RowsIn24Bit
 * builds its lookup tables once, in the constructor; CopyRow then chooses a conversion by format,
 * Row wraps it with a reusable buffer, and To24Bit runs it over a whole raster. The colour table
 * is copied at construction while pixels, masks and width are read from the source on each call,
 * so a later change to the source's colours would not be seen.
 */
#include "platform/raster/PixelConversion.h"

#include <bit>
#include <cstring>

namespace platform {
namespace {

// One channel of a 16- or 32-bit pixel: its bits, scaled to 0..255 the way
// common decoders do (value * 255 / largest value, truncated).
class Channel {
public:
    // A mask of 0x07E0 gives shift 5 and largest value 63. An empty mask gets shift 0, because
    // countr_zero would return 32 and shifting a 32-bit value that far is undefined. largest_ uses
    // shift_, so shift_ must stay declared before it.
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), largest_(mask >> shift_) {}

    std::uint8_t operator()(std::uint32_t pixel) const {
        if (largest_ == 0) return 0;
        // 64 bits wide, since a mask of more than 24 bits could overflow when multiplied by 255.
        // With a 5-bit mask, 16 becomes 4080 / 31 = 131 and 31 becomes 255.
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<std::uint8_t>(value * 255 / largest_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint32_t largest_;
};

// The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits,
// even x is the high half.
std::uint8_t PaletteIndex(const std::uint8_t* row, std::size_t x, int bits) {
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 0x01;
        case 4:
            return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
        default:
            return row[x];
    }
}

void ConvertMasked(const TBitmap& source, const std::uint8_t* in, std::uint8_t* out) {
    const ColourMasks masks = source.Masks();
    const Channel red(masks.red);
    const Channel green(masks.green);
    const Channel blue(masks.blue);
    const std::size_t bytes = static_cast<std::size_t>(BitsPerPixel(source.PixelFormat())) / 8;
    const std::size_t width = static_cast<std::size_t>(source.Width());
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* p = in + bytes * x;
        std::uint32_t pixel = p[0] | (p[1] << 8);
        // Widened before the shift, as a top byte of 0x80 or more would not fit a signed int.
        if (bytes == 4) pixel |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        out[3 * x + 0] = blue(pixel);
        out[3 * x + 1] = green(pixel);
        out[3 * x + 2] = red(pixel);
    }
}

}  // namespace

RowsIn24Bit::RowsIn24Bit(const TBitmap& source) : source_(source) {
    const std::vector<TRGBQuad>& table = source.ColourTable();
    // Bounded by both sizes. With 256 entries in palette_, no index byte can reach outside it.
    for (std::size_t i = 0; i < table.size() && i < palette_.size(); ++i)
        palette_[i] = {table[i].blue, table[i].green, table[i].red};
    if (source.PixelFormat() != pf1bit) return;
    eightPixels_.resize(256 * 24);
    // Byte 0x80 becomes one pixel of colour 1 followed by seven of colour 0.
    for (std::size_t byte = 0; byte < 256; ++byte)
        for (std::size_t k = 0; k < 8; ++k)
            std::memcpy(&eightPixels_[byte * 24 + 3 * k], palette_[(byte >> (7 - k)) & 1].data(),
                        3);
}

void RowsIn24Bit::CopyBitRow(const std::uint8_t* in, std::uint8_t* out) const {
    const std::size_t width = static_cast<std::size_t>(source_.Width());
    const std::size_t whole = width / 8;
    for (std::size_t i = 0; i < whole; ++i)
        std::memcpy(out + 24 * i, &eightPixels_[in[i] * 24], 24);
    // Only the pixels that exist are copied, as a full 24 bytes would run past the output row.
    // Width 10 copies 24 bytes for in[0], then 6 for the first two pixels of in[1].
    if (width % 8 != 0)
        std::memcpy(out + 24 * whole, &eightPixels_[in[whole] * 24], 3 * (width % 8));
}

void RowsIn24Bit::CopyRow(int y, std::uint8_t* out) const {
    const std::uint8_t* in = source_.ScanLine(y);
    const std::size_t width = static_cast<std::size_t>(source_.Width());
    switch (source_.PixelFormat()) {
        case pf1bit:
            CopyBitRow(in, out);
            break;
        case pf4bit:
        case pf8bit: {
            const int bits = BitsPerPixel(source_.PixelFormat());
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(out + 3 * x, palette_[PaletteIndex(in, x, bits)].data(), 3);
            break;
        }
        case pf16bit:
        case pf32bit:
            ConvertMasked(source_, in, out);
            break;
        case pf24bit:
            std::memcpy(out, in, 3 * width);
            break;
        case pfDevice:
            // Blue, green, red and one unused byte.
            for (std::size_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
            break;
    }
}

const std::uint8_t* RowsIn24Bit::Row(int y) {
    if (source_.PixelFormat() == pf24bit) return source_.ScanLine(y);
    // The buffer is reused for each row, which is why an earlier pointer from here does not
    // outlast the next call.
    row_.resize(3 * static_cast<std::size_t>(source_.Width()));
    CopyRow(y, row_.data());
    return row_.data();
}

TBitmap To24Bit(const TBitmap& source) {
    TBitmap target;
    if (source.Empty()) return target;
    if (source.PixelFormat() == pf24bit) {
        target.Assign(source);
        return target;
    }
    target.SetSize(source.Width(), source.Height(), pf24bit);
    target.SetResolution(source.XPelsPerMeter(), source.YPelsPerMeter());
    target.SetCoreHeader(source.CoreHeader());
    const RowsIn24Bit rows(source);
    // `rows` refers to `source` and writes straight into the target's rows, so the target must
    // have its size and format by now.
    for (int y = 0; y < source.Height(); ++y) rows.CopyRow(y, target.ScanLine(y));
    return target;
}

}  // namespace platform
