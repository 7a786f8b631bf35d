#include "PixelConversion.h"

#include <array>
#include <bit>
#include <cstring>

namespace platform {
namespace {

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

// One channel of a 16- or 32-bit pixel: its bits, scaled to 0..255 the way
// common decoders do (value * 255 / largest value, truncated).
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), largest_(mask >> shift_) {}

    std::uint8_t operator()(std::uint32_t pixel) const {
        if (largest_ == 0) return 0;
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<std::uint8_t>(value * 255 / largest_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint32_t largest_;
};

// The colour of every index; an index past the table is black.
std::array<Colour, 256> PaletteColours(const std::vector<TRGBQuad>& table) {
    std::array<Colour, 256> colours{};
    for (std::size_t i = 0; i < table.size() && i < colours.size(); ++i)
        colours[i] = {table[i].blue, table[i].green, table[i].red};
    return colours;
}

std::uint8_t PaletteIndex(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 0x01;
        case 4:
            return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
        default:
            return row[x];
    }
}

void ConvertPalette(const TBitmap& source, TBitmap& target) {
    const std::array<Colour, 256> colours = PaletteColours(source.ColourTable());
    const int bits = BitsPerPixel(source.PixelFormat());
    for (int y = 0; y < source.Height(); ++y) {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* out = target.ScanLine(y);
        for (int x = 0; x < source.Width(); ++x)
            std::memcpy(out + 3 * x, colours[PaletteIndex(in, x, bits)].data(), 3);
    }
}

void ConvertMasked(const TBitmap& source, TBitmap& target) {
    const ColourMasks masks = source.Masks();
    const Channel red(masks.red);
    const Channel green(masks.green);
    const Channel blue(masks.blue);
    const int bytes = BitsPerPixel(source.PixelFormat()) / 8;
    for (int y = 0; y < source.Height(); ++y) {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* out = target.ScanLine(y);
        for (int x = 0; x < source.Width(); ++x) {
            const std::uint8_t* p = in + bytes * x;
            std::uint32_t pixel = p[0] | (p[1] << 8);
            if (bytes == 4) pixel |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
            out[3 * x + 0] = blue(pixel);
            out[3 * x + 1] = green(pixel);
            out[3 * x + 2] = red(pixel);
        }
    }
}

// The device kind holds blue, green, red and one unused byte.
void ConvertDevice(const TBitmap& source, TBitmap& target) {
    for (int y = 0; y < source.Height(); ++y) {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* out = target.ScanLine(y);
        for (int x = 0; x < source.Width(); ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
}

}  // namespace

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
    switch (source.PixelFormat()) {
        case pf1bit:
        case pf4bit:
        case pf8bit:
            ConvertPalette(source, target);
            break;
        case pf16bit:
        case pf32bit:
            ConvertMasked(source, target);
            break;
        default:
            ConvertDevice(source, target);
            break;
    }
    return target;
}

}  // namespace platform
