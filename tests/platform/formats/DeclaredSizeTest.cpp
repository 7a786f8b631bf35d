// What a file's header declares, read without decoding: the size of the
// picture every fixture decodes to, and nothing from a header cut short.

#include "platform/formats/DeclaredSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "tests/support/TestFiles.h"

namespace platform {
namespace {

using namespace testing_support;

// Every fixture, each format and form: the header's size is the decoded one.
TEST(ReadDeclaredSize, GivesTheSizeEveryFixtureDecodesTo) {
    int files = 0;
    for (const std::string& folder : {DataFile(""), DataFile("codecs")}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().string();
            SCOPED_TRACE(name);
            TBitmap picture;
            try {
                LoadPictureByContent(name, picture);
            } catch (const Error&) {
                continue;  // the bad files' own tests judge them
            }
            const std::optional<DeclaredSize> size = ReadDeclaredSize(name);
            ASSERT_TRUE(size.has_value());
            // A TIFF turned by its orientation swaps the two sides.
            const std::int64_t w = picture.Width(), h = picture.Height();
            EXPECT_EQ(std::min(size->width, size->height), std::min(w, h));
            EXPECT_EQ(std::max(size->width, size->height), std::max(w, h));
            EXPECT_EQ(size->format, PictureFormatOfFile(name));
            EXPECT_GE(size->bitsPerPixel, 1);
            EXPECT_LE(size->bitsPerPixel, 64);
            ++files;
        }
    }
    EXPECT_GT(files, 50);
}

TEST(ReadDeclaredSize, TellsTheBitsOfEachForm) {
    const std::map<std::string, int> bits = {
        {"codecs/pbm-raw.pbm", 1},
        {"codecs/pgm-raw-16bit.pgm", 16},
        {"codecs/ppm-raw.ppm", 24},
        {"codecs/png-grey1.png", 1},
        {"codecs/png-rgba16.png", 64},
        {"codecs/png-palette4.png", 4},
        {"codecs/tiff-bw-g4.tif", 1},
        {"codecs/tiff-rgb-bigtiff.tif", 24},
        {"codecs/tiff-rgb-separate.tif", 24},
        {"codecs/tiff-rgba.tif", 32},
        {"pillow-8bit-palette.bmp", 8},
        {"colour-baseline.jpg", 24},
        {"grey.jpg", 8},
    };
    for (const auto& [name, expected] : bits) {
        SCOPED_TRACE(name);
        const std::optional<DeclaredSize> size = ReadDeclaredSize(DataFile(name));
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->bitsPerPixel, expected);
    }
}

// A small file may declare a huge picture: the header says so, whatever
// follows. A header cut anywhere gives nothing rather than a guess.
TEST(ReadDeclaredSize, ReadsHugeDeclarationsAndRefusesCutHeaders) {
    TempDir dir;
    WriteBytes(dir.File("huge.ppm"), {'P',  '6', '\n', '6', '0', '0', '0',  '0', ' ', '#', 'c',
                                      '\n', '8', '0',  '0', '0', '0', '\n', '2', '5', '5', '\n'});
    const std::optional<DeclaredSize> huge = ReadDeclaredSize(dir.File("huge.ppm"));
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->width, 60000);
    EXPECT_EQ(huge->height, 80000);
    EXPECT_EQ(huge->bitsPerPixel, 24);

    for (const std::string name :
         {"codecs/png-rgb8.png", "codecs/tiff-bw-g4.tif", "codecs/tiff-rgb-bigtiff.tif",
          "colour-baseline.jpg", "pillow-24bit.bmp", "codecs/ppm-raw.ppm"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = ReadBytes(DataFile(name));
        ASSERT_TRUE(ReadDeclaredSize(DataFile(name)).has_value());
        // Cut before its size is whole (a PNM's "19 1" of "19 13"), it gives nothing.
        for (const std::size_t keep :
             {std::size_t{4}, std::size_t{6}, std::size_t{8}, std::size_t{10}}) {
            WriteBytes(dir.File("cut"), {whole.begin(), whole.begin() + keep});
            EXPECT_FALSE(ReadDeclaredSize(dir.File("cut")).has_value()) << keep;
        }
    }
    EXPECT_FALSE(ReadDeclaredSize(dir.File("missing")).has_value());
}

}  // namespace
}  // namespace platform
