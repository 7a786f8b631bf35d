// Reading pictures by content: the format told from the first bytes, and
// the PNG, TIFF and Netpbm readers on files written by other programs
// (make_codec_fixtures.py), each compared with the picture it must show,
// written by Pillow as a 24-bit BMP.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/Error.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using testing_support::DataFile;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Drives LoadPictureByContent, which picks a reader from what a file holds, fills a TBitmap and
// returns the format it found, and SniffPictureFormat, which tells the format from bytes in
// memory. A table of fixtures feeds one parameterised test, where each loaded picture meets a
// reference BMP through LargestDifference. The other tests cover resolution, misleading names,
// files reached through descriptors, and refusals, which arrive as an Error carrying a Reason.
// Tests share no mutable state and run in any order: each makes its own bitmaps, and temporary
// folders where it needs them.
std::string Codecs(const std::string& name) {
    return DataFile("codecs/" + name);
}

// The largest difference between two pictures' bytes, or -1 when their sizes
// differ; compared as 24-bit pictures.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
    // The loops below take their bounds from a alone, so equal sizes are what keep the reads of b
    // inside its rows.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    // Both sides go to one layout first, so a 1-bit or palette picture is compared by the colours
    // it shows and not by its indices.
    const TBitmap a24 = To24Bit(a);
    const TBitmap b24 = To24Bit(b);
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* p = a24.ScanLine(y);
        const std::uint8_t* q = b24.ScanLine(y);
        // Only the 3 * Width() colour bytes of a row count, not any padding after them. The bytes
        // are promoted to int before the subtraction, so 10 against 250 gives -240 and then 240,
        // with no wrap.
        for (int i = 0; i < 3 * a.Width(); ++i) largest = std::max(largest, std::abs(p[i] - q[i]));
    }
    return largest;
}

// Loads the expected picture with the bitmap's own BMP reader and not by content, so the
// expectation does not rest on the format detection under test. The name "grey" becomes
// codecs/ref-grey.bmp.
TBitmap Reference(const std::string& name) {
    TBitmap reference;
    reference.LoadFromFile(Codecs("ref-" + name + ".bmp"));
    return reference;
}

// ---------------------------------------------------------------------------
// Files that must load, with the raster format they keep.

struct GoodFile {
    const char* file;
    // The middle part of a reference's file name, as Reference() takes it. Many rows share one,
    // since the same picture is stored in many forms.
    const char* reference;
    TPixelFormat format;
    // The largest difference allowed in a colour byte. A row that leaves it out gets 0; only
    // tiff-rgba.tif asks for more.
    int tolerance = 0;
};

// GoogleTest finds this operator when it prints a parameter, so a failure names the file in place
// of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const GoodFile& c) {
    return out << c.file;
}

// Each row becomes a test of its own. The expected raster is the one the reader must choose: 2-bit
// grey and 2-bit palette files widen to pf8bit, 16-bit samples come down to 8 bits, and alpha
// leaves no fourth channel, as the RGBA rows expect pf24bit. A new row needs a file name that
// stays unique after CaseName has replaced its punctuation.
const GoodFile kGoodFiles[] = {
    // PNG: every colour type and depth, transparency, interlacing.
    {"png-grey1.png", "bw", pf1bit},
    {"png-grey1-interlaced.png", "bw", pf1bit},
    {"png-grey2.png", "grey2", pf8bit},
    {"png-grey2-interlaced.png", "grey2", pf8bit},
    {"png-grey4.png", "grey4", pf4bit},
    {"png-grey8.png", "grey", pf8bit},
    {"png-grey8-interlaced.png", "grey", pf8bit},
    {"png-grey16.png", "grey", pf8bit},
    {"png-grey8-transparent.png", "grey-key", pf8bit},
    {"png-grey-alpha8.png", "grey-alpha", pf8bit},
    {"png-grey-alpha16.png", "grey-alpha", pf8bit},
    {"png-palette1.png", "palette2", pf1bit},
    {"png-palette2.png", "palette4", pf8bit},
    {"png-palette4.png", "palette16", pf4bit},
    {"png-palette8.png", "palette200", pf8bit},
    {"png-palette8-interlaced.png", "palette200", pf8bit},
    {"png-palette4-alpha.png", "palette16-alpha", pf4bit},
    {"png-rgb8.png", "colour", pf24bit},
    {"png-rgb8-interlaced.png", "colour", pf24bit},
    {"png-rgb16.png", "colour", pf24bit},
    {"png-rgb8-transparent.png", "colour-key", pf24bit},
    {"png-rgba8.png", "rgba", pf24bit},
    {"png-rgba16.png", "rgba", pf24bit},
    {"png-rgba16-interlaced.png", "rgba", pf24bit},
    // TIFF: bilevel in every compression and both photometrics, grey, RGB,
    // both byte orders, BigTIFF; then the forms read through RGBA.
    {"tiff-bw-none-minisblack.tif", "bw", pf1bit},
    {"tiff-bw-none-miniswhite.tif", "bw", pf1bit},
    {"tiff-bw-packbits.tif", "bw", pf1bit},
    {"tiff-bw-g3.tif", "bw", pf1bit},
    {"tiff-bw-g3-1d.tif", "bw", pf1bit},
    {"tiff-bw-g4.tif", "bw", pf1bit},
    {"tiff-bw-g4-minisblack.tif", "bw", pf1bit},
    {"tiff-bw-g4-bigendian.tif", "bw", pf1bit},
    {"tiff-bw-lzw.tif", "bw", pf1bit},
    {"tiff-bw-deflate.tif", "bw", pf1bit},
    {"tiff-grey-lzw.tif", "grey", pf8bit},
    {"tiff-grey-deflate.tif", "grey", pf8bit},
    {"tiff-grey-miniswhite.tif", "grey", pf8bit},
    {"tiff-rgb-none.tif", "colour", pf24bit},
    {"tiff-rgb-lzw.tif", "colour", pf24bit},
    {"tiff-rgb-deflate-bigendian.tif", "colour", pf24bit},
    {"tiff-rgb-bigtiff.tif", "colour", pf24bit},
    {"tiff-two-pages.tif", "colour", pf24bit},
    {"tiff-rgb-tiled.tif", "colour", pf24bit},
    {"tiff-rgb-separate.tif", "colour", pf24bit},
    {"tiff-palette.tif", "palette16", pf24bit},
    {"tiff-grey16.tif", "grey", pf24bit},
    // libtiff multiplies alpha out before compositing: a level may differ.
    {"tiff-rgba.tif", "rgba", pf24bit, 1},
    {"tiff-rgb-jpeg.tif", "colour-jpeg", pf24bit},
    // Netpbm, plain and raw, byte and 16-bit samples, another maxval.
    {"pbm-raw.pbm", "bw", pf1bit},
    {"pbm-plain.pbm", "bw", pf1bit},
    {"pgm-raw.pgm", "grey", pf8bit},
    {"pgm-plain.pgm", "grey", pf8bit},
    {"pgm-raw-16bit.pgm", "grey", pf8bit},
    {"pgm-plain-maxval15.pgm", "grey4", pf8bit},
    {"ppm-raw.ppm", "colour", pf24bit},
    {"ppm-plain.ppm", "colour", pf24bit},
    {"ppm-raw-16bit.ppm", "colour", pf24bit},
};

class ReadsGoodFile : public testing::TestWithParam<GoodFile> {};

TEST_P(ReadsGoodFile, AsTheSamePictureInTheSmallestRaster) {
    const GoodFile& c = GetParam();
    TBitmap picture;
    LoadPictureByContent(Codecs(c.file), picture);
    // The raster is checked on the picture as loaded, because LargestDifference converts to 24
    // bits and would hide a wrong choice.
    EXPECT_EQ(picture.PixelFormat(), c.format);
    EXPECT_LE(LargestDifference(picture, Reference(c.reference)), c.tolerance)
        << "(-1: another size)";
}

// GoogleTest accepts only letters, digits and underscores in a case name, and wants each name once
// in the suite. So png-grey1.png becomes png_grey1_png.
std::string CaseName(const testing::TestParamInfo<GoodFile>& info) {
    std::string name = info.param.file;
    // The cast in the test below matters: isalnum is undefined for a negative value, which a plain
    // char can hold.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReadsGoodFile, testing::ValuesIn(kGoodFiles), CaseName);

TEST(ReadByContent, TellsTheFormatOfEachFile) {
    // Pnm stands for both the plain PBM and the raw PPM, and Tiff covers classic and BigTIFF in
    // either byte order.
    const std::pair<const char*, PictureFormat> files[] = {
        {"png-rgb8.png", PictureFormat::Png},
        {"tiff-rgb-lzw.tif", PictureFormat::Tiff},
        {"tiff-rgb-deflate-bigendian.tif", PictureFormat::Tiff},
        {"tiff-rgb-bigtiff.tif", PictureFormat::Tiff},
        {"pbm-plain.pbm", PictureFormat::Pnm},
        {"ppm-raw.ppm", PictureFormat::Pnm},
        {"ref-colour.bmp", PictureFormat::Bmp},
    };
    for (const auto& [file, format] : files) {
        TBitmap picture;
        EXPECT_EQ(LoadPictureByContent(Codecs(file), picture), format) << file;
        // Shows that the call which named the format filled the picture too.
        EXPECT_FALSE(picture.Empty()) << file;
    }
}

// The resolution travels with the picture: 300 dpi is 11811 pixels a metre.
TEST(ReadByContent, KeepsTheResolution) {
    // PNG counts pixels a metre while TIFF counts them by the inch or centimetre, so one expected
    // number checks two different conversions.
    for (const char* file : {"png-grey1.png", "tiff-bw-g4.tif"}) {
        TBitmap picture;
        LoadPictureByContent(Codecs(file), picture);
        EXPECT_EQ(picture.XPelsPerMeter(), 11811) << file;
        EXPECT_EQ(picture.YPelsPerMeter(), 11811) << file;
    }
}

// BMP and JPEG go through the readers the window uses, whatever the name.
TEST(ReadByContent, ReadsBmpAndJpegUnderAnyName) {
    TempDir dir;
    // The expected pictures come straight from the BMP and JPEG classes, so the loop compares
    // reading by content with reading by a reader chosen by hand.
    TBitmap bmp;
    bmp.LoadFromFile(DataFile("pillow-24bit.bmp"));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(DataFile("colour-baseline.jpg"));
    TBitmap decoded;
    decoded.Assign(jpeg);

    // The names mislead on purpose: a BMP called picture.png must still come back as Bmp, and
    // names without an extension must work as well.
    const struct {
        const char* source;
        const char* name;
        // A reference to bmp or decoded above, both of which outlive the table.
        const TBitmap& expected;
        PictureFormat format;
    } cases[] = {
        {"pillow-24bit.bmp", "picture.png", bmp, PictureFormat::Bmp},
        {"pillow-24bit.bmp", "picture", bmp, PictureFormat::Bmp},
        {"colour-baseline.jpg", "picture.jpeg", decoded, PictureFormat::Jpeg},
        {"colour-baseline.jpg", "picture.jpe", decoded, PictureFormat::Jpeg},
        {"colour-baseline.jpg", "picture.jfif", decoded, PictureFormat::Jpeg},
        {"colour-baseline.jpg", "PICTURE", decoded, PictureFormat::Jpeg},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File(c.name);
        std::filesystem::copy_file(DataFile(c.source), file,
                                   std::filesystem::copy_options::overwrite_existing);
        TBitmap picture;
        EXPECT_EQ(LoadPictureByContent(file, picture), c.format) << c.name;
        EXPECT_EQ(picture.PixelFormat(), c.expected.PixelFormat()) << c.name;
        // The test asks for exactly 0, so a result of -1 for another size fails as well.
        EXPECT_EQ(LargestDifference(picture, c.expected), 0) << c.name;
    }
}

// Standard input reaches the readers spooled into a memory file and named
// by its /proc path: every reader takes that, libtiff's mapping too.
TEST(ReadByContent, ReadsAMemoryFileByItsProcPath) {
    // One file for each of the PNG, TIFF, Netpbm and BMP readers; JPEG follows after the loop, as
    // its sample lies outside the codecs folder.
    for (const char* file : {"png-rgb8.png", "tiff-bw-g4.tif", "pgm-raw.pgm", "ref-colour.bmp"}) {
        const Bytes bytes = testing_support::ReadBytes(Codecs(file));
        const int fd = ::memfd_create("picture", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The write leaves this descriptor's offset at the end, yet no seek back is needed:
        // opening the /proc path gives a new open file that starts at offset 0.
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        TBitmap fromMemory;
        // The path names the descriptor, so fd has to stay open until the load has returned.
        LoadPictureByContent("/proc/self/fd/" + std::to_string(fd), fromMemory);
        ::close(fd);
        TBitmap fromFile;
        LoadPictureByContent(Codecs(file), fromFile);
        EXPECT_EQ(LargestDifference(fromMemory, fromFile), 0) << file;
    }
    const int fd = ::memfd_create("jpeg", MFD_CLOEXEC);
    const Bytes jpeg = testing_support::ReadBytes(DataFile("colour-baseline.jpg"));
    ASSERT_EQ(::write(fd, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
    TBitmap picture;
    EXPECT_EQ(LoadPictureByContent("/proc/self/fd/" + std::to_string(fd), picture),
              PictureFormat::Jpeg);
    ::close(fd);
}

// A pipe is no regular file: it cannot be read twice, nor sought in.
TEST(ReadByContent, RefusesAPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    TBitmap picture;
    try {
        // Nothing is ever written to the pipe and its write end stays open, so a loader that tried
        // to read would block here. The refusal has to come before the first read.
        LoadPictureByContent("/proc/self/fd/" + std::to_string(ends[0]), picture);
        ADD_FAILURE() << "a pipe was read";
    } catch (const Error& e) {
        // The reason must be CannotOpen and not UnknownFormat: the pipe is turned away for what it
        // is, not for its content.
        EXPECT_EQ(e.reason(), Reason::CannotOpen);
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// ---------------------------------------------------------------------------
// The first bytes decide.

TEST(SniffPictureFormat, KnowsEachSignatureAndNothingShorter) {
    // The refused rows sit one step away from the accepted ones. The PNG signature has its
    // carriage return changed, TIFF has version 44 where 42 and 43 are known, and a Netpbm digit
    // is followed by something other than white space or a comment sign.
    const struct {
        const char* name;
        Bytes bytes;
        PictureFormat format;
    } cases[] = {
        {"BMP", {'B', 'M', 0, 0}, PictureFormat::Bmp},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureFormat::Png},
        {"TIFF little-endian", {'I', 'I', 42, 0}, PictureFormat::Tiff},
        {"TIFF big-endian", {'M', 'M', 0, 42}, PictureFormat::Tiff},
        {"BigTIFF little-endian", {'I', 'I', 43, 0}, PictureFormat::Tiff},
        {"BigTIFF big-endian", {'M', 'M', 0, 43}, PictureFormat::Tiff},
        {"PBM plain", {'P', '1', '\n'}, PictureFormat::Pnm},
        {"PPM raw, a comment at once", {'P', '6', '#'}, PictureFormat::Pnm},
        {"PGM raw, a tab", {'P', '5', '\t'}, PictureFormat::Pnm},
        {"empty", {}, PictureFormat::Unknown},
        {"B alone", {'B'}, PictureFormat::Unknown},
        {"JPEG cut short", {0xFF, 0xD8}, PictureFormat::Unknown},
        {"PNG with a line ending changed",
         {0x89, 'P', 'N', 'G', '\n', '\n', 0x1A, '\n'},
         PictureFormat::Unknown},
        {"TIFF with a bad version", {'I', 'I', 44, 0}, PictureFormat::Unknown},
        {"TIFF of mixed byte order", {'I', 'M', 42, 0}, PictureFormat::Unknown},
        {"PAM (P7)", {'P', '7', '\n'}, PictureFormat::Unknown},
        {"P and a digit, then text", {'P', '1', '2'}, PictureFormat::Unknown},
        {"P and a digit, then a zero byte", {'P', '5', 0}, PictureFormat::Unknown},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, PictureFormat::Unknown},
    };
    // The length goes along with the pointer, so short rows test that it is respected. For the
    // empty row data() may be null, with a length of 0.
    for (const auto& c : cases)
        EXPECT_EQ(SniffPictureFormat(c.bytes.data(), c.bytes.size()), c.format) << c.name;
}

TEST(ReadByContent, RefusesWhatItDoesNotKnowNamingTheFile) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty.bmp", {}},
        {"notes.png", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"animation.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File(c.name);
        WriteBytes(file, c.bytes);
        TBitmap picture;
        // The picture starts out filled, so the Empty() check after the catch proves that a failed
        // load clears the old content and does not leave it standing.
        picture.SetSize(2, 2, pf24bit);
        try {
            LoadPictureByContent(file, picture);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::UnknownFormat) << c.name;
            // The message has to hold the very path that was passed in, so that a user can tell
            // which file was refused.
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("not recognised"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(picture.Empty()) << c.name;
    }
}

TEST(ReadByContent, AMissingFileOrAFolderCannotBeOpened) {
    TempDir dir;
    // The folder exists, and Linux lets a folder be opened for reading, so a successful open alone
    // is not enough to accept a path.
    for (const std::string& file : {dir.File("missing.png"), dir.Path().string()}) {
        TBitmap picture;
        try {
            LoadPictureByContent(file, picture);
            ADD_FAILURE() << file << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::CannotOpen) << file;
        }
    }
}

}  // namespace
}  // namespace platform
