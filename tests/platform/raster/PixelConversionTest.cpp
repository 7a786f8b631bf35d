/*
 * Builds small rasters by hand, converts them to 24 bits and compares the result with bytes worked
 * out beforehand. Most formats go through one table of single-row cases, in which raw bytes,
 * colour table and masks are set on the source before the conversion. Separate tests cover what
 * one row cannot show: row order, carried-over header settings, pixel sharing and empty rasters.
 */
#include "platform/raster/PixelConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-row raster holding the given bytes at the start of its row.
TBitmap OneRow(int width, TPixelFormat format, const Bytes& bytes) {
    TBitmap bitmap;
    // The size must be set first, since it gives the row its storage. The copy is not bounded by
    // the row, so a case may not list more bytes than its width and format hold.
    bitmap.SetSize(width, 1, format);
    std::copy(bytes.begin(), bytes.end(), bitmap.ScanLine(0));
    return bitmap;
}

// The converted row's pixels, without padding: blue, green, red each.
Bytes Pixels(const TBitmap& bitmap, int y = 0) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    return Bytes(row, row + 3 * bitmap.Width());
}

TEST(To24Bit, ConvertsEachFormat) {
    // Entries are in blue, green, red order with an unused fourth byte, so index 1 comes out as
    // 40, 50, 60. The last valid index is 2, which makes 3, 15 and 255 out of range below.
    const std::vector<TRGBQuad> table = {{1, 2, 3, 0}, {40, 50, 60, 0}, {200, 201, 202, 0}};
    struct Case {
        const char* name;
        TPixelFormat format;
        int width;
        Bytes bytes;
        std::vector<TRGBQuad> table;
        ColourMasks masks;
        Bytes expected;  // blue, green, red per pixel
    };
    // Packed pixels are read from the top of each byte: 0b10110000 gives indexes 1, 0, 1, 1, 0, 0,
    // 0, 0, and the next byte supplies 0 and 1 for pixels nine and ten. 16-bit pixels are low byte
    // first, so 0x00, 0x02 is 0x0200, which under mask 0x03E0 is green 16.
    const Case cases[] = {
        {"1-bit, high bit first",
         pf1bit,
         10,
         {0b10110000, 0b01000000},
         table,
         {},
         {40, 50, 60, 1, 2, 3, 40, 50, 60, 40, 50, 60, 1,  2,  3,
          1,  2,  3,  1, 2, 3, 1,  2,  3,  1,  2,  3,  40, 50, 60}},
        {"4-bit, high nibble first",
         pf4bit,
         3,
         {0x21, 0x00},
         table,
         {},
         {200, 201, 202, 40, 50, 60, 1, 2, 3}},
        {"4-bit, index past the table is black", pf4bit, 2, {0x3F}, table, {}, {0, 0, 0, 0, 0, 0}},
        {"8-bit", pf8bit, 3, {2, 0, 1}, table, {}, {200, 201, 202, 1, 2, 3, 40, 50, 60}},
        {"8-bit, index past the table is black",
         pf8bit,
         2,
         {3, 255},
         table,
         {},
         {0, 0, 0, 0, 0, 0}},
        {"8-bit without a table is black", pf8bit, 1, {0}, {}, {}, {0, 0, 0}},
        // 5-bit channels scale as value * 255 / 31, truncated, as Pillow does:
        // 16 gives 131.
        {"16-bit 5-5-5",
         pf16bit,
         4,
         {0xFF, 0x7F, 0x1F, 0x00, 0x00, 0x7C, 0x00, 0x02},
         {},
         {0x7C00, 0x03E0, 0x001F},
         {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 131, 0}},
        // 6-bit green: 32 gives 32 * 255 / 63 = 129.
        {"16-bit 5-6-5",
         pf16bit,
         3,
         {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x04},
         {},
         {0xF800, 0x07E0, 0x001F},
         {0, 0, 255, 0, 255, 0, 0, 129, 0}},
        {"32-bit default masks",
         pf32bit,
         2,
         {10, 20, 30, 99, 1, 2, 3, 4},
         {},
         {0xFF0000, 0xFF00, 0xFF},
         {10, 20, 30, 1, 2, 3}},
        {"32-bit red in the low byte",
         pf32bit,
         1,
         {10, 20, 30, 0},
         {},
         {0xFF, 0xFF00, 0xFF0000},
         {30, 20, 10}},
        {"32-bit full-width and empty masks",
         pf32bit,
         1,
         {0xFF, 0xFF, 0xFF, 0xFF},
         {},
         {0xFFFFFFFF, 0, 0x0F},
         {255, 0, 255}},
        {"device kind drops its fourth byte",
         pfDevice,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {},
         {},
         {1, 2, 3, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        TBitmap source = OneRow(c.width, c.format, c.bytes);
        // Each case sets both table and masks, empty where its format has no use for them.
        source.SetColourTable(c.table);
        source.SetMasks(c.masks);
        const TBitmap result = To24Bit(source);
        EXPECT_EQ(result.PixelFormat(), pf24bit) << c.name;
        EXPECT_EQ(result.Width(), c.width) << c.name;
        EXPECT_EQ(result.Height(), 1) << c.name;
        EXPECT_EQ(Pixels(result), c.expected) << c.name;
    }
}

TEST(To24Bit, KeepsRowOrderResolutionAndCoreForm) {
    TBitmap source;
    source.SetSize(2, 3, pf8bit);
    source.SetColourTable({{0, 0, 0, 0}, {10, 10, 10, 0}, {20, 20, 20, 0}});
    // Each row's first pixel is its own row number, which the table turns into 0, 10 and 20. A
    // flipped result would read 20, 10, 0.
    for (int y = 0; y < 3; ++y) source.ScanLine(y)[0] = static_cast<std::uint8_t>(y);
    source.SetResolution(2835, 3780);
    source.SetCoreHeader(true);

    const TBitmap result = To24Bit(source);
    ASSERT_EQ(result.Height(), 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(result.ScanLine(y)[0], 10 * y) << "row " << y;
    EXPECT_EQ(result.XPelsPerMeter(), 2835);
    EXPECT_EQ(result.YPelsPerMeter(), 3780);
    EXPECT_TRUE(result.CoreHeader());
    // Two pixels take 6 bytes, and the row is padded to 8.
    EXPECT_EQ(result.RowBytes(), 8u);
}

TEST(To24Bit, TwentyFourBitSourceIsSharedNotCopied) {
    TBitmap source = OneRow(2, pf24bit, {1, 2, 3, 4, 5, 6});
    const TBitmap result = To24Bit(source);
    EXPECT_TRUE(result.SharesPixels());
    // Equal row addresses show that no pixels were copied; std::as_const keeps the access to the
    // source read-only.
    EXPECT_EQ(result.ScanLine(0), std::as_const(source).ScanLine(0));
    EXPECT_EQ(Pixels(result), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(To24Bit, EmptyRasterGivesAnEmptyRaster) {
    for (TPixelFormat format : {pf1bit, pf8bit, pf24bit, pf32bit, pfDevice}) {
        TBitmap empty;
        empty.SetSize(0, 0, format);
        EXPECT_TRUE(To24Bit(empty).Empty()) << BitsPerPixel(format) << " bits";
    }
}

}  // namespace
}  // namespace platform
