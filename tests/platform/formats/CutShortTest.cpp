// The warning for a picture file cut short, which the command line and the
// Python module give: it counts the rows missing and says what they were
// made, which each case checks against the pixels read.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/CutShort.h"
#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using testing_support::BmpFile;
using testing_support::FileRows;
using testing_support::IndexRows;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<std::uint8_t, 3>;  // blue, green, red, as a 24-bit row holds it

constexpr Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255};

Bytes Cut(Bytes file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

// 2 x 4, every pixel red.
Bytes RedBmp24() {
    Bytes pixels;
    for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), kRed.begin(), kRed.end());
    return testing_support::Bmp24(2, 4, pixels);
}

// 4 x 3 of index 1, its colour table as given.
Bytes PaletteBmp(std::uint16_t bits, const std::vector<Colour>& table) {
    BmpFile file;
    file.width = 4;
    file.height = 3;
    file.bitCount = bits;
    file.coloursUsed = static_cast<std::uint32_t>(table.size());
    for (const Colour& c : table) file.palette.push_back({c[0], c[1], c[2], 0});
    file.pixels = FileRows(IndexRows({"1111", "1111", "1111"}, bits));
    return file.Build();
}

// 4 x 3, run-length: the bottom row of index 1, then the data ends.
Bytes RunLengthBmpLackingTwoRows() {
    BmpFile file;
    file.width = 4;
    file.height = 3;
    file.bitCount = 8;
    file.compression = testing_support::kRle8;
    file.coloursUsed = 2;
    file.palette = {{255, 255, 255, 0}, {0, 0, 255, 0}};
    file.pixels = {0x04, 0x01, 0x00, 0x00};
    return file.Build();
}

// 8 x 4 black and white, 0 white (min-is-white), uncompressed in two strips
// of two rows, its directory before them; every pixel white. The SHORT
// pairs of offsets and counts fit in their entries.
Bytes MinIsWhiteTiff() {
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint32_t kStrips = 8 + 2 + 9 * 12 + 4;
    const std::array<std::array<std::uint32_t, 3>, 9> entries = {{
        {256, 1, 8},                              // ImageWidth
        {257, 1, 4},                              // ImageLength
        {258, 1, 1},                              // BitsPerSample
        {259, 1, 1},                              // Compression: none
        {262, 1, 0},                              // Photometric: min-is-white
        {273, 2, kStrips | (kStrips + 2) << 16},  // StripOffsets
        {277, 1, 1},                              // SamplesPerPixel
        {278, 1, 2},                              // RowsPerStrip
        {279, 2, 2 | 2 << 16},                    // StripByteCounts
    }};
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0, static_cast<std::uint8_t>(entries.size()), 0};
    for (const auto& [tag, count, value] : entries) {
        testing_support::Put16(out, tag);
        testing_support::Put16(out, kShort);
        testing_support::Put32(out, count);
        testing_support::Put32(out, value);
    }
    testing_support::Put32(out, 0);  // no next directory
    out.resize(kStrips + 4, 0x00);
    return out;
}

struct Case {
    const char* name;
    Bytes file;
    std::optional<std::string> warning;
    int firstMissing;  // the top row of the missing ones: a BMP stores its bottom row first
    Colour kept, made;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

TEST(CutShortWarning, CountsTheRowsMissingAndSaysWhatTheyWereMade) {
    const std::string firstColour = ", made the first colour of its colour table";
    const Case cases[] = {
        {"a whole BMP", RedBmp24(), std::nullopt, 4, kRed, kBlack},
        {"24-bit BMP lacking its top row", Cut(RedBmp24(), 8),
         "scan is cut short: 1 row missing, made black", 0, kRed, kBlack},
        {"24-bit BMP lacking three rows", Cut(RedBmp24(), 24),
         "scan is cut short: 3 rows missing, made black", 0, kRed, kBlack},
        {"1-bit BMP whose first colour is black", Cut(PaletteBmp(1, {kBlack, kWhite}), 8),
         "scan is cut short: 2 rows missing, made black", 0, kWhite, kBlack},
        {"8-bit BMP whose first colour is white", Cut(PaletteBmp(8, {kWhite, kRed}), 4),
         "scan is cut short: 1 row missing" + firstColour, 0, kRed, kWhite},
        {"4-bit BMP whose first colour is red", Cut(PaletteBmp(4, {kRed, kWhite}), 8),
         "scan is cut short: 2 rows missing" + firstColour, 0, kWhite, kRed},
        // Its colours are in its pixels: the missing ones stay black.
        {"run-length BMP whose first colour is white", RunLengthBmpLackingTwoRows(),
         "scan is cut short: 2 rows missing, made black", 0, kRed, kBlack},
        // Black is 1 bits here, not 0 bytes.
        {"1-bit min-is-white TIFF lacking its second strip", Cut(MinIsWhiteTiff(), 1),
         "scan is cut short: 2 rows missing, made black", 2, kWhite, kBlack},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("scan"), c.file);
        TBitmap read;
        const PictureFormat format = LoadPictureByContent(dir.File("scan"), read);
        EXPECT_EQ(CutShortWarning(read, format, "scan"), c.warning) << c;

        const int missing = read.MissingRows();
        const TBitmap picture = To24Bit(read);
        for (int y = 0; y < picture.Height(); ++y) {
            const bool madeRow = y >= c.firstMissing && y < c.firstMissing + missing;
            const Colour expected = madeRow ? c.made : c.kept;
            const std::uint8_t* row = picture.ScanLine(y);
            for (int x = 0; x < picture.Width(); ++x)
                EXPECT_EQ((Colour{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), expected)
                    << c << ", pixel " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace platform
