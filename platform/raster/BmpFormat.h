#pragma once

// The Windows BMP file layout, shared by the reader and the writer. Internal
// to platform/raster.

#include <cstddef>
#include <cstdint>

namespace platform::bmp {

// Header sizes, by their Windows names.
inline constexpr std::uint32_t kBitmapFileHeader = 14;
inline constexpr std::uint32_t kBitmapCoreHeader = 12;
inline constexpr std::uint32_t kBitmapInfoHeader = 40;
inline constexpr std::uint32_t kBitmapV2InfoHeader = 52;  // adds the three colour masks
inline constexpr std::uint32_t kBitmapV3InfoHeader = 56;  // adds the alpha mask
inline constexpr std::uint32_t kBitmapV4Header = 108;
inline constexpr std::uint32_t kBitmapV5Header = 124;

// biCompression values.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;

// Bytes of one colour-table entry: RGBTRIPLE in core files, RGBQUAD otherwise.
inline constexpr std::size_t kRgbTriple = 3;
inline constexpr std::size_t kRgbQuad = 4;
// The three 32-bit channel masks of a bit-field file.
inline constexpr std::size_t kMaskBlock = 12;

// A file header announces at most this many colours; more is refused.
inline constexpr std::uint32_t kMaxColours = 256;

// "BM" read as a little-endian 16-bit number.
inline constexpr std::uint16_t kSignature = 0x4D42;

inline std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t GetS32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetU32(p));
}

inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace platform::bmp
