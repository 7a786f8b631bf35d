/*
 * Checks the memory rules of TBitmap without reading a file: the padded row length, zeroed and
 * limited allocation, pixels shared after Assign until one side writes, the row range check, and
 * Clear. ScanLine has two forms, and the tests depend on which one is called: on a non-const
 * bitmap it counts as a write and ends the sharing, so reads of shared pixels go through
 * std::as_const.
 */
#include "platform/raster/Bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

namespace platform {
namespace {

// The row-range error as the user reads it in the error box.
const std::string kRowRangeText = "スキャンライン のインデックスが範囲を越えました";

TBitmap Picture(int width, int height, std::uint8_t fill) {
    TBitmap bitmap;
    bitmap.SetSize(width, height, pf24bit);
    // Fills the padding bytes as well, since RowBytes counts them.
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < bitmap.RowBytes(); ++i) bitmap.ScanLine(y)[i] = fill;
    return bitmap;
}

TEST(RowStride, PadsEachRowToFourBytes) {
    struct Case {
        std::int64_t width;
        int bits;
        std::size_t bytes;
    };
    // Bits are rounded up to whole groups of 32: 5 pixels at 24 bits are 120 bits or 15 bytes, so
    // 16. Widths of 0 and -1 give 0, and so does INT_MAX at 32 bits, whose row would need
    // 8,589,934,588 bytes.
    const Case cases[] = {
        {1, 1, 4},   {32, 1, 4},  {33, 1, 8}, {1, 4, 4},   {9, 4, 8},        {3, 8, 4},
        {5, 8, 8},   {1, 16, 4},  {3, 16, 8}, {1, 24, 4},  {2, 24, 8},       {4, 24, 12},
        {5, 24, 16}, {3, 32, 12}, {0, 24, 0}, {-1, 24, 0}, {INT_MAX, 32, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowStride(c.width, c.bits), c.bytes)
            << c.width << " pixels at " << c.bits << " bits";
}

TEST(Bitmap, SetSizeMakesZeroedRowsOfTheFormat) {
    TBitmap bitmap;
    bitmap.SetSize(5, 3, pf8bit);
    EXPECT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.RowBytes(), 8u);
    // Five pixels fill 5 bytes; the loop covers all 8, so the padding must be zero too.
    for (int y = 0; y < 3; ++y)
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(bitmap.ScanLine(y)[i], 0) << y << "," << i;
}

TEST(Bitmap, SetSizeRefusesMemoryPastTheLimit) {
    const std::size_t stride = RowStride(4096, 24);
    // The smallest row count past the limit, since the division rounds down: with a limit of
    // 100,000 bytes and the stride of 12,288, 8 rows would fit and this would give 9.
    const int tooManyRows = static_cast<int>(MaxPixelBytes() / stride) + 1;
    struct Case {
        int width;
        int height;
        TPixelFormat format;
    };
    // RowStride gives 0 for INT_MAX pixels at 32 bits, so a product of 0 bytes must not pass as a
    // small raster. The other cases are too big through rows times stride.
    const Case cases[] = {
        {4096, tooManyRows, pf24bit},
        {60000, 60000, pf24bit},
        {INT_MAX, 1, pf32bit},
        {INT_MAX, INT_MAX, pf1bit},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        try {
            bitmap.SetSize(c.width, c.height, c.format);
            ADD_FAILURE() << c.width << " x " << c.height << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::TooLarge) << c.width << " x " << c.height;
        }
        EXPECT_TRUE(bitmap.Empty());
    }
}

TEST(Bitmap, AssignSharesPixelsUntilOneSideWrites) {
    TBitmap source = Picture(3, 2, 0x11);
    TBitmap copy;
    copy.Assign(source);

    // Sharing copies nothing: both read the same bytes.
    EXPECT_TRUE(source.SharesPixels());
    EXPECT_TRUE(copy.SharesPixels());
    // Equal addresses prove the sharing; the non-const ScanLine would make a private copy first.
    EXPECT_EQ(std::as_const(copy).ScanLine(1), std::as_const(source).ScanLine(1));
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(copy.PixelFormat(), pf24bit);

    // The writer takes a private copy; the other keeps what it had.
    copy.ScanLine(1)[0] = 0x99;
    EXPECT_EQ(std::as_const(source).ScanLine(1)[0], 0x11);
    EXPECT_EQ(std::as_const(copy).ScanLine(1)[0], 0x99);
    EXPECT_EQ(std::as_const(copy).ScanLine(0)[0], 0x11);  // the rest came along
    // After the split each raster is the sole holder of its pixels.
    EXPECT_FALSE(source.SharesPixels());
    EXPECT_FALSE(copy.SharesPixels());

    // The same holds the other way round.
    TBitmap second;
    second.Assign(source);
    source.ScanLine(0)[2] = 0x42;
    EXPECT_EQ(std::as_const(second).ScanLine(0)[2], 0x11);
}

TEST(Bitmap, AssignCarriesEveryProperty) {
    TBitmap source = Picture(2, 2, 0);
    // The setters take these values whatever the format, here a table and masks on a 24-bit
    // picture. The two resolutions differ so that a swap shows.
    source.SetColourTable({{1, 2, 3, 0}});
    source.SetMasks({0xF800, 0x07E0, 0x001F});
    source.SetResolution(2835, 3780);
    source.SetCoreHeader(true);
    TBitmap copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ColourTable(), source.ColourTable());
    EXPECT_EQ(copy.Masks(), source.Masks());
    EXPECT_EQ(copy.XPelsPerMeter(), 2835);
    EXPECT_EQ(copy.YPelsPerMeter(), 3780);
    EXPECT_TRUE(copy.CoreHeader());
}

TEST(Bitmap, ScanLineOfAMissingRowRaisesTheRowRangeError) {
    const TBitmap picture = Picture(4, 3, 0);
    const TBitmap empty;
    struct Case {
        const char* name;
        const TBitmap* bitmap;
        int row;
    };
    // With height 3 the rows run from 0 to 2. An empty raster has height 0, so even row 0 is out
    // of range.
    const Case cases[] = {
        {"row -1", &picture, -1},
        {"row = height", &picture, 3},
        {"row INT_MAX", &picture, INT_MAX},
        {"row INT_MIN", &picture, INT_MIN},
        {"row 0 of an empty raster", &empty, 0},
    };
    for (const Case& c : cases) {
        for (bool writing : {false, true}) {
            // The pictures are const, so the writing form needs a copy to be called on.
            TBitmap copy;
            copy.Assign(*c.bitmap);
            try {
                if (writing)
                    copy.ScanLine(c.row);
                else
                    std::as_const(copy).ScanLine(c.row);
                ADD_FAILURE() << c.name << " was handed out";
            } catch (const Error& e) {
                EXPECT_EQ(e.reason(), Reason::ScanLineOutOfRange) << c.name;
                EXPECT_EQ(std::string(e.what()), kRowRangeText) << c.name;
            }
        }
    }
}

TEST(Bitmap, ClearForgetsPixelsAndProperties) {
    // Non-default values come first, so that a property left behind by Clear shows.
    TBitmap bitmap = Picture(2, 2, 7);
    bitmap.SetColourTable({{1, 2, 3, 0}});
    bitmap.SetResolution(1, 2);
    bitmap.SetCoreHeader(true);
    bitmap.Clear();
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.ColourTable().empty());
    EXPECT_EQ(bitmap.XPelsPerMeter(), 0);
    EXPECT_FALSE(bitmap.CoreHeader());
}

}  // namespace
}  // namespace platform
