// The PNG, TIFF and PBM writers: each form read back by Pillow (read_back.py)
// and libtiff's tiffinfo, and by our own readers; and the telling of black
// and white, grey and colour pictures the writers choose their form by.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/formats/PictureKind.h"
#include "platform/formats/Png.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Tiff.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/Error.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using testing_support::Bmp24;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Checks the PNG, TIFF and PBM encoders and the KindOfPicture test on small pictures made from
// formulas. The pixel functions give plain blue, green, red bytes; Picture24 and BlackAndWhite1Bit
// turn those into bitmaps, and PixelsOf turns a bitmap back into bytes for comparison. Encoded
// bytes go to a temporary file, which outside programs started by RunCommand and
// LoadPictureByContent then read. The pixel functions assume the fixed size below, so all of them
// change with it.
constexpr int kWidth = 13;  // rows of bits end inside a byte
constexpr int kHeight = 5;

// Blue, green, red triples of the three kinds of picture, top row first.
Bytes BlackAndWhitePixels() {
    Bytes bgr;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Black falls on every third pixel and moves one column to the right with each row:
        // columns 0, 3, 6, 9 and 12 in row 0, then 1, 4, 7 and 10 in row 1. A skewed or shifted
        // row therefore shows up.
        const std::uint8_t v = (i * 7 + i / kWidth) % 3 == 0 ? 0 : 255;
        bgr.insert(bgr.end(), {v, v, v});
    }
    return bgr;
}

Bytes GreyPixels() {
    Bytes bgr;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // The values run 1, 5, 9 up to 253, and the last pixel, 4 * 64 + 1 = 257, wraps to 1. None
        // is 0 or 255, so the picture cannot pass for black and white.
        const auto v = static_cast<std::uint8_t>(i * 4 + 1);
        bgr.insert(bgr.end(), {v, v, v});
    }
    return bgr;
}

// The three channels follow different slopes, so swapped channels change the picture. Red wraps
// past 255: pixel 24 gives 264, stored as 8.
Bytes ColourPixels() {
    Bytes bgr;
    for (int i = 0; i < kWidth * kHeight; ++i)
        bgr.insert(bgr.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(250 - i),
                               static_cast<std::uint8_t>(i * 11)});
    return bgr;
}

// Copies row by row through ScanLine, 39 bytes each, so it does not depend on how the bitmap pads
// or orders its rows. The input must hold all 195 bytes.
TBitmap Picture24(const Bytes& bgr) {
    TBitmap picture;
    picture.SetSize(kWidth, kHeight, pf24bit);
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(bgr.begin() + 3 * kWidth * y, 3 * kWidth, picture.ScanLine(y));
    return picture;
}

// The black-and-white picture as a thinned picture loaded from a PBM would
// hold it: 1 bit a pixel, white at index 0.
TBitmap BlackAndWhite1Bit() {
    const Bytes bgr = BlackAndWhitePixels();
    TBitmap picture;
    picture.SetSize(kWidth, kHeight, pf1bit);
    // With white at index 0, a set bit means black. Code that took the bits for brightness without
    // asking the table would produce a negative.
    picture.SetColourTable({{255, 255, 255, 0}, {0, 0, 0, 0}});
    // Only black pixels are written; white ones rely on SetSize leaving the rows at zero. The
    // leftmost pixel is the highest bit, so x = 9 sets 0x40 in byte 1, and row 0 becomes 0x92,
    // 0x48. One byte of each triple is enough to test, as all three are equal.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (bgr[3 * (y * kWidth + x)] == 0) picture.ScanLine(y)[x / 8] |= 0x80 >> (x % 8);
    return picture;
}

// The reverse of Picture24 for any raster: it converts to 24 bits and joins the rows without their
// padding, so the result compares directly with the pixel functions.
Bytes PixelsOf(const TBitmap& picture) {
    const TBitmap converted = To24Bit(picture);
    Bytes bgr;
    for (int y = 0; y < converted.Height(); ++y)
        bgr.insert(bgr.end(), converted.ScanLine(y), converted.ScanLine(y) + 3 * converted.Width());
    return bgr;
}

struct CommandRun {
    // Stays -1 when the command could not be started, and is -1 too when it did not exit by
    // itself, so it never looks like success.
    int status = -1;
    std::string output;
};

// Runs the command through the shell and collects its standard output until the end, then takes
// the exit code. Callers that want error messages as well add the redirection to the command.
CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    // pclose gives a wait status and not the exit code, so it has to be unpacked; a program killed
    // by a signal has no exit code.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// ---------------------------------------------------------------------------
// What kind of picture a raster holds.

TEST(KindOfPicture, TellsBlackAndWhiteGreyAndColour) {
    TBitmap palette8;
    palette8.SetSize(3, 1, pf8bit);
    // Entry 1 is grey and entry 2 coloured, but only 0 and 3 are used.
    palette8.SetColourTable({{0, 0, 0, 0}, {9, 9, 9, 0}, {1, 2, 3, 0}, {255, 255, 255, 0}});
    // The middle pixel is not set and keeps index 0; the copies below change just that pixel, so
    // each differs from palette8 in one index.
    palette8.ScanLine(0)[0] = 3;
    palette8.ScanLine(0)[2] = 3;
    TBitmap usedGrey = palette8;
    usedGrey.ScanLine(0)[1] = 1;
    TBitmap usedColour = palette8;
    usedColour.ScanLine(0)[1] = 2;
    TBitmap pastTheTable;  // an index past the table is black
    pastTheTable.SetSize(2, 1, pf8bit);
    pastTheTable.SetColourTable({{255, 255, 255, 0}});
    pastTheTable.ScanLine(0)[1] = 7;
    TBitmap masked;  // 16 bits, 5-5-5: all ones is white, (1, 1, 1) a dark grey
    masked.SetSize(2, 1, pf16bit);
    masked.SetMasks(DefaultMasks(16));
    // The low byte comes first: 0xFF, 0x7F is 0x7FFF, all fifteen colour bits set. The second
    // pixel stays 0, which is black.
    masked.ScanLine(0)[0] = 0xFF;
    masked.ScanLine(0)[1] = 0x7F;
    TBitmap maskedGrey = masked;
    // The second pixel becomes 0x0421, which is 1 in each of the three 5-bit fields.
    maskedGrey.ScanLine(0)[2] = 0x21;
    maskedGrey.ScanLine(0)[3] = 0x04;
    Bytes oneColouredPixel = GreyPixels();
    // Changes the green of pixel 40 from 161 to 160: one level in one channel of one pixel must be
    // enough to make the picture coloured.
    oneColouredPixel[3 * 40 + 1] ^= 1;

    const struct {
        const char* name;
        TBitmap picture;
        PictureKind kind;
    } cases[] = {
        {"24-bit black and white", Picture24(BlackAndWhitePixels()), PictureKind::BlackAndWhite},
        {"24-bit grey", Picture24(GreyPixels()), PictureKind::Grey},
        {"24-bit colour", Picture24(ColourPixels()), PictureKind::Colour},
        {"24-bit grey but one pixel", Picture24(oneColouredPixel), PictureKind::Colour},
        {"1-bit black and white", BlackAndWhite1Bit(), PictureKind::BlackAndWhite},
        {"8-bit using only black and white", palette8, PictureKind::BlackAndWhite},
        {"8-bit using a grey", usedGrey, PictureKind::Grey},
        {"8-bit using a colour", usedColour, PictureKind::Colour},
        {"8-bit with an index past the table", pastTheTable, PictureKind::BlackAndWhite},
        {"16-bit black and white", masked, PictureKind::BlackAndWhite},
        {"16-bit with a grey", maskedGrey, PictureKind::Grey},
        {"empty", TBitmap(), PictureKind::BlackAndWhite},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfPicture(c.picture), c.kind) << c.name;
        // The two functions must agree on each case, the empty picture included, which counts as
        // black and white.
        EXPECT_EQ(IsBlackAndWhite(c.picture), c.kind == PictureKind::BlackAndWhite) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Each writer on each kind of picture.

struct WriteCase {
    const char* name;
    std::function<Bytes(const TBitmap&)> encode;
    // A function and not a finished bitmap, so the picture is built when its test runs.
    std::function<TBitmap()> picture;
    // The expected pixels, kept apart from the bitmap so that the check does not depend on the
    // raster the encoder was given.
    Bytes (*pixels)();
    std::string pillowSays;  // format, mode and compression as Pillow reads them
    TPixelFormat readsBackAs;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
    return out << c.name;
}

const auto kBlackAndWhite = [] { return Picture24(BlackAndWhitePixels()); };
const auto kGrey = [] { return Picture24(GreyPixels()); };
const auto kColour = [] { return Picture24(ColourPixels()); };

// Black and white comes both as 24-bit and as 1-bit input with the same expected result, since the
// encoders go by content and not by raster. Pillow reports a PBM under the name PPM.
std::vector<WriteCase> WriteCases() {
    return {
        {"PngBlackAndWhite", EncodePng, kBlackAndWhite, BlackAndWhitePixels, "PNG 1 -", pf1bit},
        {"PngBlackAndWhiteFrom1Bit", EncodePng, BlackAndWhite1Bit, BlackAndWhitePixels, "PNG 1 -",
         pf1bit},
        {"PngGrey", EncodePng, kGrey, GreyPixels, "PNG L -", pf8bit},
        {"PngColour", EncodePng, kColour, ColourPixels, "PNG RGB -", pf24bit},
        {"TiffBlackAndWhite", EncodeTiff, kBlackAndWhite, BlackAndWhitePixels, "TIFF 1 group4",
         pf1bit},
        {"TiffBlackAndWhiteFrom1Bit", EncodeTiff, BlackAndWhite1Bit, BlackAndWhitePixels,
         "TIFF 1 group4", pf1bit},
        {"TiffGrey", EncodeTiff, kGrey, GreyPixels, "TIFF L tiff_adobe_deflate", pf8bit},
        {"TiffColour", EncodeTiff, kColour, ColourPixels, "TIFF RGB tiff_adobe_deflate", pf24bit},
        {"PbmBlackAndWhite", EncodePbm, kBlackAndWhite, BlackAndWhitePixels, "PPM 1 -", pf1bit},
        {"PbmBlackAndWhiteFrom1Bit", EncodePbm, BlackAndWhite1Bit, BlackAndWhitePixels, "PPM 1 -",
         pf1bit},
    };
}

class WritesPicture : public testing::TestWithParam<WriteCase> {};

TEST_P(WritesPicture, ThatPillowAndOurReaderReadBack) {
    const WriteCase& c = GetParam();
    TempDir dir;
    // No extension, so nothing but the content can tell a reader the format.
    const std::string file = dir.File("written");
    const std::string reference = dir.File("reference.bmp");
    WriteBytes(file, c.encode(c.picture()));
    WriteBytes(reference, Bmp24(kWidth, kHeight, c.pixels()));

    // The written file goes first and the reference second. Error output is merged in, so even a
    // warning breaks the exact comparison with pillowSays.
    const CommandRun pillow =
        RunCommand(std::string(CORVANEL_PILLOW_PYTHON) + " " + CORVANEL_READ_BACK + " " + file +
                   " " + reference + " 2>&1");
    EXPECT_EQ(pillow.status, 0) << "Pillow reads other pixels: " << pillow.output;
    EXPECT_EQ(pillow.output, c.pillowSays + "\n");

    // Our own reader comes second to Pillow because a mistake shared by writer and reader, such as
    // swapped channels, would cancel out here.
    TBitmap again;
    LoadPictureByContent(file, again);
    EXPECT_EQ(again.PixelFormat(), c.readsBackAs);
    EXPECT_EQ(PixelsOf(again), c.pixels());
}

INSTANTIATE_TEST_SUITE_P(Codecs, WritesPicture, testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return info.param.name; });

TEST(EncodeTiff, WritesBlackAndWhiteAsG4WithWhiteZero) {
    TempDir dir;
    const std::string file = dir.File("g4.tif");
    WriteBytes(file, EncodeTiff(BlackAndWhite1Bit()));
    const CommandRun tiffinfo = RunCommand(std::string(CORVANEL_TIFFINFO) + " " + file + " 2>&1");
    EXPECT_EQ(tiffinfo.status, 0) << tiffinfo.output;
    EXPECT_NE(tiffinfo.output.find("Compression Scheme: CCITT Group 4"), std::string::npos)
        << tiffinfo.output;
    EXPECT_NE(tiffinfo.output.find("Photometric Interpretation: min-is-white"), std::string::npos)
        << tiffinfo.output;
    EXPECT_NE(tiffinfo.output.find("Bits/Sample: 1"), std::string::npos) << tiffinfo.output;
}

// The PNG signature and IHDR's bit depth and colour type: 1-bit grey for a
// black-and-white picture, which Pillow's mode "1" alone does not prove.
TEST(EncodePng, WritesBlackAndWhiteAsOneBitGrey) {
    const Bytes file = EncodePng(Picture24(BlackAndWhitePixels()));
    // Guards the fixed offsets below: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
    // then width and height at 4 each put the bit depth at 24 and the colour type at 25.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(SniffPictureFormat(file.data(), file.size()), PictureFormat::Png);
    EXPECT_EQ(file[24], 1);  // bit depth
    EXPECT_EQ(file[25], 0);  // colour type: grey
}

TEST(Encoders, KeepTheResolution) {
    TBitmap picture = kGrey();
    // The two directions differ, so an encoder or reader that swapped them or used one for both
    // would fail.
    picture.SetResolution(11811, 23622);  // 300 and 600 dpi
    TempDir dir;
    // The first pair spells out its type so that the list's element type can be deduced; the
    // second is converted to it.
    for (const auto& [name, encode] :
         {std::pair<const char*, Bytes (*)(const TBitmap&)>{"picture.png", EncodePng},
          {"picture.tif", EncodeTiff}}) {
        WriteBytes(dir.File(name), encode(picture));
        TBitmap again;
        LoadPictureByContent(dir.File(name), again);
        EXPECT_EQ(again.XPelsPerMeter(), 11811) << name;
        EXPECT_EQ(again.YPelsPerMeter(), 23622) << name;
    }
}

TEST(Encoders, RefuseWhatTheirFormatCannotHold) {
    // An empty picture counts as black and white, so the PBM encoder cannot rely on that test to
    // refuse it: the reason has to be BadSize. The encoded bytes are dropped, as only the Error
    // matters.
    const struct {
        const char* name;
        Bytes (*encode)(const TBitmap&);
        TBitmap picture;
        Reason reason;
    } cases[] = {
        {"PBM of a grey picture", EncodePbm, kGrey(), Reason::NotBlackAndWhite},
        {"PBM of a colour picture", EncodePbm, kColour(), Reason::NotBlackAndWhite},
        {"empty PBM", EncodePbm, TBitmap(), Reason::BadSize},
        {"empty PNG", EncodePng, TBitmap(), Reason::BadSize},
        {"empty TIFF", EncodeTiff, TBitmap(), Reason::BadSize},
    };
    for (const auto& c : cases) {
        try {
            c.encode(c.picture);
            ADD_FAILURE() << c.name << " was written";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.name;
        }
    }
}

}  // namespace
}  // namespace platform
