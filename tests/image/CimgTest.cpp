/*
 * Checks how Cimg loads a picture, remembers its size and hands out pixels and rows. A test writes
 * a small BMP or copies a fixture into its temporary directory, loads it into the store, then
 * compares the accessors with the bytes that went in. Two states run through the tests: the raster
 * itself and the recorded size, which can disagree after a failed read. The later tests copy the
 * raster into a second TBitmap before writing, because the copy shows whether the store converted
 * or overwrote pixels it shares.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Cimg.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

using testing_support::Bmp24;
using testing_support::Bmp8;
using testing_support::DataFile;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

// A 3 x 2 colour picture whose pixels all differ.
std::vector<std::uint8_t> ColourPixels() {
    std::vector<std::uint8_t> bgr;
    // Blue runs 0 to 50, green 100 to 105 and red 200 to 205, so a swapped channel shows as well
    // as a swapped pixel. Pixel (x, y) starts at byte (y * 3 + x) * 3, top row first; the red of
    // (2, 1) is byte 17, which is 205.
    for (int i = 0; i < 6; ++i)
        bgr.insert(bgr.end(), {std::uint8_t(10 * i), std::uint8_t(100 + i), std::uint8_t(200 + i)});
    return bgr;
}

// GoogleTest builds a new fixture object for every test, so each starts with an empty directory
// and a store that has loaded nothing.
class CimgTest : public ::testing::Test {
protected:
    std::string WriteColourBmp(const std::string& name) {
        std::string file = dir.File(name);
        WriteBytes(file, Bmp24(3, 2, ColourPixels()));
        return file;
    }
    std::string CopyOf(const std::string& source, const std::string& name) {
        std::string file = dir.File(name);
        // copy_file throws when the target exists, so a test must give each copy a name of its
        // own.
        std::filesystem::copy_file(source, file);
        return file;
    }

    TempDir dir;
    Cimg store;
};

TEST_F(CimgTest, AFreshStoreHasNoPicture) {
    EXPECT_EQ(store.GetWidth(), 0u);
    EXPECT_EQ(store.GetHeight(), 0u);
    EXPECT_FALSE(store.Is24Bit());
    EXPECT_EQ(store.Bitmap(), nullptr);
    // A recorded size of 0 x 0 puts even (0, 0) outside, so the read gives 0 and needs no raster.
    EXPECT_EQ(store.GetR(0, 0), 0);
}

TEST_F(CimgTest, LoadsABmpFileWithItsSizeAndPixels) {
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    EXPECT_EQ(store.GetWidth(), 3u);
    EXPECT_EQ(store.GetHeight(), 2u);
    EXPECT_TRUE(store.Is24Bit());
    const auto bgr = ColourPixels();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(store.GetB(x, y), bgr[(y * 3 + x) * 3]);
            EXPECT_EQ(store.GetR(x, y), bgr[(y * 3 + x) * 3 + 2]);
        }
}

// The decoder is chosen by the extension alone, case ignored.
TEST_F(CimgTest, ChoosesTheDecoderByExtension) {
    const std::string jpeg = DataFile("colour-baseline.jpg");
    EXPECT_TRUE(store.Load(CopyOf(jpeg, "upper.JPG")));
    EXPECT_TRUE(store.Load(CopyOf(jpeg, "mixed.Jpg")));
    EXPECT_TRUE(store.Load(WriteColourBmp("upper.BMP")));
    // The bytes are a good JPEG, but the name sends them to the BMP decoder, which refuses them;
    // the next line is the reverse case.
    EXPECT_FALSE(store.Load(CopyOf(jpeg, "jpeg-named.bmp")));
    EXPECT_FALSE(store.Load(WriteColourBmp("bmp-named.jpg")));
}

TEST_F(CimgTest, OtherExtensionsFailAndLeaveTheStoreAsItWas) {
    ASSERT_TRUE(store.Load(WriteColourBmp("first.bmp")));
    const platform::TBitmap* before = store.Bitmap();
    // The dot in the directory's name must not count as the start of an extension: "a.b/picture"
    // has none.
    std::filesystem::create_directory(dir.Path() / "a.b");
    for (const std::string name : {"picture.jpeg", "picture.bmpx", "picture", "a.b/picture"}) {
        const std::string file = dir.File(name);
        // The content is a valid BMP, so only the name can be the cause of the refusal.
        WriteBytes(file, ReadBytes(dir.File("first.bmp")));
        EXPECT_FALSE(store.Load(file)) << name;
        EXPECT_EQ(store.Bitmap(), before) << name;
        EXPECT_EQ(store.GetWidth(), 3u) << name;
        EXPECT_EQ(store.GetR(2, 1), ColourPixels()[17]) << name;
    }
}

TEST_F(CimgTest, AFirstLoadWithAnUnknownExtensionLeavesNoRaster) {
    EXPECT_FALSE(store.Load(dir.File("picture.png")));
    // The null pointer tells this case from a failed read, which leaves a raster that exists but
    // is empty.
    EXPECT_EQ(store.Bitmap(), nullptr);
    EXPECT_FALSE(store.Is24Bit());
}

// A failed read leaves an empty raster but the previous recorded size, so a
// pixel operation inside that size meets the raster's row error.
TEST_F(CimgTest, AFailedReadLeavesAnEmptyRasterAndTheStaleSize) {
    WriteBytes(dir.File("corrupt.bmp"), {'B', 'X', 1, 2, 3});
    WriteBytes(dir.File("corrupt.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 1, 2});
    WriteBytes(dir.File("empty.bmp"), {});
    for (const std::string name :
         {"missing.bmp", "corrupt.bmp", "empty.bmp", "missing.jpg", "corrupt.jpg"}) {
        // Loaded afresh for each name, since the failure before it emptied the raster; the 3 x 2
        // size checked below comes from this load.
        ASSERT_TRUE(store.Load(WriteColourBmp("good.bmp")));
        EXPECT_FALSE(store.Load(dir.File(name))) << name;
        ASSERT_NE(store.Bitmap(), nullptr) << name;
        EXPECT_TRUE(store.Bitmap()->Empty()) << name;
        EXPECT_FALSE(store.Is24Bit()) << name;
        EXPECT_EQ(store.GetWidth(), 3u) << name;
        EXPECT_EQ(store.GetHeight(), 2u) << name;
        try {
            store.GetR(0, 0);
            ADD_FAILURE() << name << ": no error";
        } catch (const platform::Error& e) {
            EXPECT_STREQ(e.what(), "スキャンライン のインデックスが範囲を越えました") << name;
        }
        EXPECT_EQ(store.GetR(3, 0), 0) << name;  // outside the stale size: no row is asked for
    }
}

TEST_F(CimgTest, ACutShortBmpLoadsWithTheMissingPixelsBlack) {
    auto bytes = Bmp24(3, 2, ColourPixels());
    // A row of three pixels takes 9 bytes, padded to 12. Taking off 12 and giving back 3 leaves
    // the whole bottom row and the first pixel of the top one.
    bytes.resize(bytes.size() - 12 + 3);  // the top row (stored last) keeps one pixel
    WriteBytes(dir.File("short.bmp"), bytes);
    ASSERT_TRUE(store.Load(dir.File("short.bmp")));
    const auto bgr = ColourPixels();
    EXPECT_EQ(store.GetR(0, 0), bgr[2]);
    EXPECT_EQ(store.GetR(1, 0), 0);
    EXPECT_EQ(store.GetB(2, 0), 0);
    EXPECT_EQ(store.GetR(2, 1), bgr[17]);
}

TEST_F(CimgTest, TellsWhichPicturesAre24Bit) {
    WriteBytes(dir.File("palette.bmp"), Bmp8(2, 2, {{0, 0, 0}, {255, 255, 255}}, {0, 1, 1, 0}));
    const struct {
        std::string file;
        bool is24Bit;
    } cases[] = {
        {WriteColourBmp("colour.bmp"), true},
        {CopyOf(DataFile("colour-baseline.jpg"), "colour.jpg"), true},
        {CopyOf(DataFile("grey.jpg"), "grey.jpg"), false},
        {dir.File("palette.bmp"), false},
    };
    // The answer follows the decoded raster and not the file type: the two JPEG files differ, and
    // so do the two BMP files.
    for (const auto& c : cases) {
        ASSERT_TRUE(store.Load(c.file)) << c.file;
        EXPECT_EQ(store.Is24Bit(), c.is24Bit) << c.file;
    }
}

TEST_F(CimgTest, PixelOperationsIgnorePositionsOutsideTheRecordedSize) {
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    // The positions lie just past each edge of the 3 x 2 picture; INT32_MIN is there for index
    // arithmetic that would overflow before the range check.
    for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT32_MIN, 0}}) {
        EXPECT_EQ(store.GetR(x, y), 0);
        EXPECT_EQ(store.GetB(x, y), 0);
        store.SetRGB(x, y, 77);
    }
    // No red in the picture is 77, so a stray write that landed on a pixel would show here.
    const auto bgr = ColourPixels();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(store.GetR(x, y), bgr[(y * 3 + x) * 3 + 2]);
}

TEST_F(CimgTest, SettersWriteOneByteAndSetRGBAllThree) {
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    store.SetRGB(1, 1, 128);
    const std::uint8_t* row = store.Row(1);
    EXPECT_EQ(row[3], 128);
    EXPECT_EQ(row[4], 128);
    EXPECT_EQ(row[5], 128);
    store.SetR(0, 0, 1);
    store.SetG(0, 0, 2);
    store.SetB(0, 0, 3);
    // Bytes lie in the order blue, green, red, so the value given to SetR is found at index 2.
    EXPECT_EQ(store.Row(0)[0], 3);
    EXPECT_EQ(store.Row(0)[1], 2);
    EXPECT_EQ(store.Row(0)[2], 1);
    EXPECT_EQ(store.GetR(0, 0), 1);
    EXPECT_EQ(store.GetB(0, 0), 3);
}

// Writes through the store never show in a raster that shares its pixels.
TEST_F(CimgTest, WritesDoNotShowInAPublishedCopy) {
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    platform::TBitmap published;
    published.Assign(*store.Bitmap());
    store.SetRGB(0, 0, 9);
    EXPECT_EQ(store.GetR(0, 0), 9);
    EXPECT_EQ(published.ScanLine(0)[2], ColourPixels()[2]);
}

// A picture put into the store shares its pixels until the store writes,
// and its size becomes the recorded size.
TEST_F(CimgTest, AssignTakesAPictureWithItsSize) {
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    platform::TBitmap kept;
    kept.Assign(*store.Bitmap());
    // Written after the copy was taken, so `other` must show the original red, 200, and not 9.
    store.SetRGB(0, 0, 9);

    Cimg other;
    other.Assign(kept);
    EXPECT_EQ(other.GetWidth(), 3u);
    EXPECT_EQ(other.GetHeight(), 2u);
    EXPECT_EQ(other.GetR(0, 0), ColourPixels()[2]);
    other.SetRGB(1, 1, 7);
    // Byte 5 of row 1 is the red of pixel (1, 1), number 14 in the source bytes: still 204 after
    // `other` wrote 7 there.
    EXPECT_EQ(static_cast<const platform::TBitmap&>(kept).ScanLine(1)[5], ColourPixels()[14]);

    // Assigning an empty picture resets the recorded size to zero, where a failed Load keeps the
    // old one.
    other.Assign(platform::TBitmap());
    EXPECT_EQ(other.GetWidth(), 0u);
    EXPECT_EQ(other.GetHeight(), 0u);
}

// A palette picture is converted for the pixel operations; the published
// copy keeps its own form.
TEST_F(CimgTest, APalettePictureIsReadThroughItsColoursAndItsCopyKeepsItsForm) {
    WriteBytes(dir.File("palette.bmp"), Bmp8(2, 1, {{1, 2, 3}, {4, 5, 6}}, {1, 0}));
    ASSERT_TRUE(store.Load(dir.File("palette.bmp")));
    platform::TBitmap published;
    // Taken before the first pixel read, while the store's raster still has its palette form.
    published.Assign(*store.Bitmap());
    // Pixel 0 holds index 1, the colour {4, 5, 6} in blue, green, red order, hence blue 4 and red
    // 6; pixel 1 holds index 0, hence red 3.
    EXPECT_EQ(store.GetB(0, 0), 4);
    EXPECT_EQ(store.GetR(0, 0), 6);
    EXPECT_EQ(store.GetR(1, 0), 3);
    store.SetRGB(1, 0, 200);
    EXPECT_EQ(store.GetR(1, 0), 200);
    EXPECT_EQ(published.PixelFormat(), platform::pf8bit);
    EXPECT_EQ(static_cast<const platform::TBitmap&>(published).ScanLine(0)[1], 0);
}

// After MakePrivate24Bit the store's rows are its own 24-bit rows: the
// published picture keeps its form and memory, and a later row read hands
// out the same memory (nothing converts or copies any more).
TEST_F(CimgTest, MakePrivate24BitConvertsAndUnsharesOnce) {
    WriteBytes(dir.File("palette.bmp"), Bmp8(2, 1, {{1, 2, 3}, {4, 5, 6}}, {1, 0}));
    ASSERT_TRUE(store.Load(dir.File("palette.bmp")));
    platform::TBitmap published;
    published.Assign(*store.Bitmap());
    store.MakePrivate24Bit();
    EXPECT_EQ(store.Bitmap()->PixelFormat(), platform::pf24bit);
    const std::uint8_t* row = store.Bitmap()->ScanLine(0);
    // Both rasters are alive here, so equal addresses could only mean shared memory.
    EXPECT_NE(row, static_cast<const platform::TBitmap&>(published).ScanLine(0));
    EXPECT_EQ(store.Row(0), row);
    EXPECT_EQ(published.PixelFormat(), platform::pf8bit);
}

TEST_F(CimgTest, MakePrivate24BitWithoutRowsRaisesTheRowErrorOnlyForARecordedSize) {
    EXPECT_NO_THROW(store.MakePrivate24Bit());  // a fresh store: nothing to do
    ASSERT_TRUE(store.Load(WriteColourBmp("colour.bmp")));
    WriteBytes(dir.File("bad.bmp"), {'B', 'M'});
    // Two bytes are too few for a BMP header. The load fails and leaves an empty raster under the
    // recorded 3 x 2, so the call below asks for a row that is not there.
    ASSERT_FALSE(store.Load(dir.File("bad.bmp")));
    EXPECT_THROW(store.MakePrivate24Bit(), platform::Error);
}

}  // namespace
