#pragma once

// BMP files built from bytes, written from the public description of the
// format and independent of the product's code: field by field for the
// reader's and writer's tests, so malformed and unusual files need no
// committed blobs, and the plain 24- and 8-bit files other tests load.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Header sizes by their Windows names.
inline constexpr std::uint32_t kCoreHeader = 12;    // BITMAPCOREHEADER
inline constexpr std::uint32_t kInfoHeader = 40;    // BITMAPINFOHEADER
inline constexpr std::uint32_t kV2InfoHeader = 52;  // BITMAPV2INFOHEADER
inline constexpr std::uint32_t kV3InfoHeader = 56;  // BITMAPV3INFOHEADER
inline constexpr std::uint32_t kV4Header = 108;     // BITMAPV4HEADER
inline constexpr std::uint32_t kV5Header = 124;     // BITMAPV5HEADER

// biCompression values.
inline constexpr std::uint32_t kRgb = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitfields = 3;

using Quad = std::array<std::uint8_t, 4>;  // blue, green, red, reserved

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One BMP file, field by field. Build() fills in bfSize and, unless
// pixelOffset overrides it, bfOffBits.
struct BmpFile {
    std::string signature = "BM";
    std::uint32_t headerSize = kInfoHeader;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = kRgb;
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    // Red, green, blue (and alpha): after a 40-byte header, or inside a
    // longer one at its offset 40.
    std::vector<std::uint32_t> masks;
    // Written with 3 bytes an entry after a core header, 4 otherwise.
    std::vector<Quad> palette;
    // Filler bytes between the colour table and the pixels.
    std::size_t gap = 0;
    std::optional<std::uint32_t> pixelOffset;
    // Pixel data exactly as stored in the file.
    std::vector<std::uint8_t> pixels;

    std::vector<std::uint8_t> Build() const {
        std::vector<std::uint8_t> info = InfoHeader();
        std::vector<std::uint8_t> afterHeader;
        if (headerSize == kInfoHeader)
            for (std::uint32_t m : masks) Put32(afterHeader, m);
        for (const Quad& q : palette)
            afterHeader.insert(afterHeader.end(), q.begin(),
                               q.begin() + (headerSize == kCoreHeader ? 3 : 4));
        afterHeader.resize(afterHeader.size() + gap, 0xEE);

        const std::uint32_t offset =
            static_cast<std::uint32_t>(14 + info.size() + afterHeader.size());
        std::vector<std::uint8_t> out(signature.begin(), signature.end());
        Put32(out, static_cast<std::uint32_t>(offset + pixels.size()));  // bfSize
        Put16(out, 0);                                                   // bfReserved1
        Put16(out, 0);                                                   // bfReserved2
        Put32(out, pixelOffset.value_or(offset));                        // bfOffBits
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), afterHeader.begin(), afterHeader.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }

private:
    std::vector<std::uint8_t> InfoHeader() const {
        std::vector<std::uint8_t> out;
        Put32(out, headerSize);  // biSize
        if (headerSize == kCoreHeader) {
            Put16(out, static_cast<std::uint32_t>(width));   // bcWidth
            Put16(out, static_cast<std::uint32_t>(height));  // bcHeight
            Put16(out, planes);                              // bcPlanes
            Put16(out, bitCount);                            // bcBitCount
            return out;
        }
        Put32(out, static_cast<std::uint32_t>(width));          // biWidth
        Put32(out, static_cast<std::uint32_t>(height));         // biHeight
        Put16(out, planes);                                     // biPlanes
        Put16(out, bitCount);                                   // biBitCount
        Put32(out, compression);                                // biCompression
        Put32(out, imageSize);                                  // biSizeImage
        Put32(out, static_cast<std::uint32_t>(xPelsPerMeter));  // biXPelsPerMeter
        Put32(out, static_cast<std::uint32_t>(yPelsPerMeter));  // biYPelsPerMeter
        Put32(out, coloursUsed);                                // biClrUsed
        Put32(out, 0);                                          // biClrImportant
        if (headerSize > kInfoHeader && headerSize <= 256) {
            for (std::uint32_t m : masks) Put32(out, m);
            out.resize(headerSize, 0);
        }
        return out;
    }
};

// A picture held row after row, top first, cut into rows of rowBytes bytes.
inline std::vector<std::vector<std::uint8_t>> SplitRows(const std::vector<std::uint8_t>& topFirst,
                                                        std::size_t rowBytes, int height) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
        const auto row = topFirst.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        rows.emplace_back(row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return rows;
}

// Rows given top first, each padded to a multiple of 4 bytes, in the order a
// file stores them: bottom row first unless the file is top-down.
inline std::vector<std::uint8_t> FileRows(const std::vector<std::vector<std::uint8_t>>& topFirst,
                                          bool bottomUp = true) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < topFirst.size(); ++i) {
        const auto& row = topFirst[bottomUp ? topFirst.size() - 1 - i : i];
        out.insert(out.end(), row.begin(), row.end());
        out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

// A row of palette indices written as hex digits ("0f3a"), packed at 1, 4
// or 8 bits a pixel, high bits first.
inline std::vector<std::uint8_t> IndexRow(const std::string& digits, int bits) {
    std::vector<std::uint8_t> out((digits.size() * bits + 7) / 8, 0);
    for (std::size_t x = 0; x < digits.size(); ++x) {
        const auto value =
            static_cast<std::uint8_t>(std::stoi(std::string(1, digits[x]), nullptr, 16));
        const std::size_t bit = x * bits;
        out[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
    }
    return out;
}

inline std::vector<std::vector<std::uint8_t>> IndexRows(const std::vector<std::string>& rows,
                                                        int bits) {
    std::vector<std::vector<std::uint8_t>> out;
    out.reserve(rows.size());
    for (const std::string& row : rows) out.push_back(IndexRow(row, bits));
    return out;
}

// count distinct, non-black colours, so a decoded pixel tells its index.
inline std::vector<Quad> DistinctPalette(std::size_t count) {
    std::vector<Quad> palette;
    for (std::size_t i = 0; i < count; ++i)
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(100 + i % 100), 0});
    return palette;
}

// A 24-bit bottom-up file as the product's writer lays it out. pixels holds
// width * height (blue, green, red) triples, top row first.
inline std::vector<std::uint8_t> Bmp24(int width, int height,
                                       const std::vector<std::uint8_t>& pixels) {
    BmpFile file;
    file.width = width;
    file.height = height;
    file.pixels = FileRows(SplitRows(pixels, static_cast<std::size_t>(width) * 3, height));
    file.imageSize = static_cast<std::uint32_t>(file.pixels.size());
    return file.Build();
}

// An 8-bit bottom-up file: palette entries as (blue, green, red), and
// width * height indices, top row first.
inline std::vector<std::uint8_t> Bmp8(int width, int height,
                                      const std::vector<std::array<std::uint8_t, 3>>& palette,
                                      const std::vector<std::uint8_t>& indices) {
    BmpFile file;
    file.width = width;
    file.height = height;
    file.bitCount = 8;
    file.coloursUsed = static_cast<std::uint32_t>(palette.size());
    for (const auto& entry : palette) file.palette.push_back({entry[0], entry[1], entry[2], 0});
    file.pixels = FileRows(SplitRows(indices, static_cast<std::size_t>(width), height));
    file.imageSize = static_cast<std::uint32_t>(file.pixels.size());
    return file.Build();
}

}  // namespace testing_support
