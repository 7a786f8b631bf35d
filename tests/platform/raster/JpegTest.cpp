// The JPEG picture and its decoding into a raster. The fixtures in tests/data
// and their expected pixels (djpeg -dct float from the same libjpeg-turbo)
// come from make_jpeg_fixtures.py beside this file.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The library's own message codes, which the errors must carry.
#include <jerror.h>

#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/system/Error.h"
#include "platform/system/Messages.h"
#include "support/BmpBuilder.h"
#include "support/JpegSegments.h"
#include "support/PnmFile.h"
#include "support/TestFiles.h"

namespace {

using platform::Error;
using platform::Reason;
using platform::TBitmap;
using platform::TJPEGImage;
using platform::TPixelFormat;
using platform::TRGBQuad;
using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// Runs both stages on a picture expected to be good: LoadFromFile reads the file and Assign
// decodes it into the raster. An Error from either stage goes straight through to the calling
// test, so failure tests that need the raster afterwards use DecodeExpectingFailure instead.
TBitmap Decode(const std::string& fileName, bool quantise = false) {
    TJPEGImage jpeg;
    jpeg.SetQuantizeColours(quantise);
    jpeg.LoadFromFile(fileName);
    TBitmap raster;
    raster.Assign(jpeg);
    return raster;
}

// The colour of pixel (x, y), through the colour table of an 8-bit raster.
TRGBQuad PixelAt(const TBitmap& raster, int x, int y) {
    // The raster is const here, so this is the reading ScanLine, which leaves a shared raster
    // shared.
    const std::uint8_t* row = raster.ScanLine(y);
    // at() throws on an index past the table, so tests of 8-bit rasters assert IndicesInTable
    // before they compare colours; a bad index is then reported with its position.
    if (raster.PixelFormat() == platform::pf8bit) return raster.ColourTable().at(row[x]);
    // The three bytes of a 24-bit pixel are in the same order as the fields of TRGBQuad, so they
    // are copied straight across. Pixel 2, for example, is bytes 6, 7 and 8 of its row.
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
}

// Every pixel against the PNM's samples (red, green, blue, or grey per pixel).
testing::AssertionResult SamePixels(const TBitmap& raster, const Pnm& expected) {
    // The loops run over the expected size, not the raster's, so the caller must have asserted
    // that the two sizes agree; otherwise rows or columns outside the raster would be read.
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const TRGBQuad got = PixelAt(raster, x, y);
            // PNM samples are packed without row padding, so one running pixel number finds them.
            // In a colour picture 37 wide, pixel (2, 1) starts at sample (1 * 37 + 2) * 3 = 117.
            // The cast makes the multiplication run in size_t.
            const std::uint8_t* want =
                &expected.samples[(static_cast<std::size_t>(y) * expected.width + x) *
                                  expected.channels];
            // A PGM has one sample per pixel, and all three channels must equal it. For a grey
            // raster this also proves that the table entries in use are true greys.
            const bool same =
                expected.channels == 1
                    ? got.red == want[0] && got.green == want[0] && got.blue == want[0]
                    : got.red == want[0] && got.green == want[1] && got.blue == want[2];
            if (!same) {
                // Stops at the first wrong pixel, in row order, because one position and its two
                // colours say more than thousands of repeated failures.
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is (r " << int(got.red) << ", g "
                       << int(got.green) << ", b " << int(got.blue) << "), djpeg gives "
                       << (expected.channels == 1 ? "grey " : "r ") << int(want[0])
                       << (expected.channels == 1 ? ""
                                                  : ", g " + std::to_string(want[1]) + ", b " +
                                                        std::to_string(want[2]));
            }
        }
    }
    return testing::AssertionSuccess();
}

// Bytes past the pixels of each row stay as the raster made them: zero.
testing::AssertionResult PaddingUntouched(const TBitmap& raster) {
    // A 24-bit row 37 pixels wide uses 37 * 24 / 8 = 111 bytes, so checking starts at byte 111.
    // Where RowBytes equals the used width, the inner loop has nothing to check and the row
    // passes.
    const std::size_t used =
        static_cast<std::size_t>(raster.Width()) * platform::BitsPerPixel(raster.PixelFormat()) / 8;
    for (int y = 0; y < raster.Height(); ++y) {
        const std::uint8_t* row = raster.ScanLine(y);
        for (std::size_t i = used; i < raster.RowBytes(); ++i)
            if (row[i] != 0) return testing::AssertionFailure() << "padding written in row " << y;
    }
    return testing::AssertionSuccess();
}

// Meant for 8-bit rasters only, since it takes each byte of a row as one pixel. An index equal to
// the table size is already out of range: with 236 colours the highest valid index is 235.
testing::AssertionResult IndicesInTable(const TBitmap& raster) {
    for (int y = 0; y < raster.Height(); ++y) {
        const std::uint8_t* row = raster.ScanLine(y);
        for (int x = 0; x < raster.Width(); ++x)
            if (row[x] >= raster.ColourTable().size())
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is index " << int(row[x]) << " of "
                       << raster.ColourTable().size() << " colours";
    }
    return testing::AssertionSuccess();
}

// ---- Files written for a test, edited byte by byte (support/JpegSegments.h).

class JpegFiles : public testing::Test {
protected:
    // Returns the full path so that a call can be passed directly to LoadFromFile or Decode. Loops
    // write the same name again and again, and so rely on each write replacing the previous
    // contents.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = dir_.File(name);
        WriteBytes(path, bytes);
        return path;
    }
    // GoogleTest builds a new fixture object for every test, so each test has its own TempDir.
    TempDir dir_;
};

// A raster holding a picture, so a test can see that a failure empties it.
TBitmap FilledRaster() {
    TBitmap raster;
    raster.SetSize(3, 2, platform::pf24bit);
    raster.ScanLine(0)[0] = 7;
    return raster;
}

// Decodes the picture into a raster holding another, which must fail; the
// error, and the raster left behind.
struct DecodeFailure {
    // Empty when the decode unexpectedly succeeded, so callers assert has_value() before they look
    // inside.
    std::optional<Error> error;
    TBitmap raster;
};

// ADD_FAILURE marks the test as failed but does not leave the function, so a result comes back in
// either case. Only platform errors are caught; any other exception reaches GoogleTest, which
// fails the test.
DecodeFailure DecodeExpectingFailure(const TJPEGImage& jpeg) {
    DecodeFailure failure{std::nullopt, FilledRaster()};
    try {
        failure.raster.Assign(jpeg);
        ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
        failure.error = e;
    }
    return failure;
}

// ---- Files that decode like djpeg -dct float, byte for byte.

struct DjpegCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and contain only
    // letters, digits and underscores.
    const char* name;
    const char* jpeg;
    // A PGM or PPM file. Its channel count also settles whether the picture must report itself as
    // greyscale.
    const char* expected;
    bool quantise;
    // The format the raster must have, which also selects the colour table checks: a table of 1 to
    // 236 entries for pf8bit, none otherwise.
    TPixelFormat format;
};

// Names the case in failure messages and test listings.
void PrintTo(const DjpegCase& c, std::ostream* out) {
    *out << c.jpeg << (c.quantise ? " quantised" : "");
}

class DecodesLikeDjpeg : public testing::TestWithParam<DjpegCase> {};

TEST_P(DecodesLikeDjpeg, SizeFormatAndEveryPixel) {
    const DjpegCase& c = GetParam();
    // ReadPnm gives nothing for a file it cannot use, so the assertion has to come before the
    // optional is dereferenced.
    const std::optional<Pnm> djpeg = ReadPnm(DataFile(c.expected));
    ASSERT_TRUE(djpeg) << c.expected << " is not a binary PGM/PPM file with maxval 255";
    const Pnm& expected = *djpeg;

    TJPEGImage jpeg;
    jpeg.SetQuantizeColours(c.quantise);
    jpeg.LoadFromFile(DataFile(c.jpeg));
    // Size and greyness are checked before any decoding, because they must already be known from
    // the header once the file is loaded.
    EXPECT_EQ(jpeg.Width(), expected.width);
    EXPECT_EQ(jpeg.Height(), expected.height);
    EXPECT_EQ(jpeg.Grayscale(), expected.channels == 1);
    // The picture keeps the file's bytes unchanged, including those of the truncated fixtures,
    // whose missing data is filled in only in the decoded raster.
    EXPECT_EQ(jpeg.Data(), ReadBytes(DataFile(c.jpeg)));

    TBitmap raster;
    raster.Assign(jpeg);
    // These checks are fatal because the later ones depend on them: SamePixels indexes by the
    // expected size, and PixelAt interprets the row bytes by the pixel format.
    ASSERT_FALSE(raster.Empty());
    ASSERT_EQ(raster.Width(), expected.width);
    ASSERT_EQ(raster.Height(), expected.height);
    ASSERT_EQ(raster.PixelFormat(), c.format);
    if (c.format == platform::pf8bit) {
        EXPECT_GE(raster.ColourTable().size(), 1u);
        EXPECT_LE(raster.ColourTable().size(), 236u);
        // Fatal, so that SamePixels below cannot look up an index outside the table.
        ASSERT_TRUE(IndicesInTable(raster));
    } else {
        EXPECT_TRUE(raster.ColourTable().empty());
    }
    EXPECT_EQ(raster.XPelsPerMeter(), 0);
    EXPECT_TRUE(PaddingUntouched(raster));
    EXPECT_TRUE(SamePixels(raster, expected));
}

// Two fixtures appear with the switch both off and on. grey.jpg must give the same pixels either
// way, as greys are always reduced to 236 levels, while colour-baseline.jpg changes from a 24-bit
// raster to an 8-bit one with a table.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodesLikeDjpeg,
    testing::Values(DjpegCase{"ColourBaseline", "colour-baseline.jpg", "colour-baseline.ppm", false,
                              platform::pf24bit},
                    DjpegCase{"ColourProgressive", "colour-progressive.jpg",
                              "colour-progressive.ppm", false, platform::pf24bit},
                    DjpegCase{"Colour444RowsWithoutPadding", "colour-444-unpadded.jpg",
                              "colour-444-unpadded.ppm", false, platform::pf24bit},
                    DjpegCase{"ColourStoredAsRgb", "colour-rgb.jpg", "colour-rgb.ppm", false,
                              platform::pf24bit},
                    // The library fills what is missing; djpeg does the same.
                    DjpegCase{"TruncatedBaseline", "truncated-baseline.jpg",
                              "truncated-baseline.ppm", false, platform::pf24bit},
                    DjpegCase{"TruncatedProgressive", "truncated-progressive.jpg",
                              "truncated-progressive.ppm", false, platform::pf24bit},
                    // Adobe CMYK: djpeg gives R = C * K / 255 and so on, as we do.
                    DjpegCase{"AdobeCmyk", "cmyk.jpg", "cmyk.ppm", false, platform::pf24bit},
                    // Greys through the one-pass quantiser, 236 levels, Floyd-Steinberg.
                    DjpegCase{"Grey", "grey.jpg", "grey-236.pgm", false, platform::pf8bit},
                    DjpegCase{"GreyProgressive", "grey-progressive.jpg", "grey-progressive-236.pgm",
                              false, platform::pf8bit},
                    DjpegCase{"GreyWithQuantising", "grey.jpg", "grey-236.pgm", true,
                              platform::pf8bit},
                    // Colour through the two-pass quantiser, 236 colours, Floyd-Steinberg.
                    DjpegCase{"ColourQuantised", "colour-baseline.jpg", "colour-baseline-236.ppm",
                              true, platform::pf8bit}),
    [](const testing::TestParamInfo<DjpegCase>& info) { return std::string(info.param.name); });

TEST(JpegGrey, PaletteIs236RisingGreyLevelsFromBlackToWhite) {
    const TBitmap raster = Decode(DataFile("grey.jpg"));
    const std::vector<TRGBQuad>& table = raster.ColourTable();
    // Fatal, because front() and back() below need a table that is not empty.
    ASSERT_EQ(table.size(), 236u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(table[i].red, table[i].green);
        EXPECT_EQ(table[i].red, table[i].blue);
        if (i > 0) {
            // Strictly greater, so no level may occur twice. Together with the ends at 0 and 255,
            // this means the table leaves out exactly 256 - 236 = 20 of the possible grey values.
            EXPECT_GT(table[i].red, table[i - 1].red);
        }
    }
    EXPECT_EQ(table.front().red, 0);
    EXPECT_EQ(table.back().red, 255);
}

// ---- Files cut short.

TEST(JpegTruncated, MissingDataIsFilledWithGrey) {
    // Only the first block row is in the file, so the last row is the
    // library's fill: zero coefficients, mid grey.
    const TBitmap raster = Decode(DataFile("truncated-baseline.jpg"));
    // The check below depends on this height: the last row is row 22, which lies beyond the first
    // block row whether that covers 8 picture rows or, with halved chroma, 16.
    ASSERT_EQ(raster.Height(), 23);
    for (int x = 0; x < raster.Width(); ++x) {
        const TRGBQuad pixel = PixelAt(raster, x, raster.Height() - 1);
        // Zero coefficients decode to the middle sample value, 128. Chroma of 128 means no colour,
        // so red, green and blue all come out as 128. The final 0 matches what PixelAt puts in the
        // fourth field.
        EXPECT_EQ(pixel, (TRGBQuad{128, 128, 128, 0})) << "x " << x;
    }
}

// Checks only that such files decode to the full size and format; the pixel values of truncated
// pictures are compared in DecodesLikeDjpeg.
TEST_F(JpegFiles, FilesCutInsideTheFirstScanStillDecode) {
    for (const char* name :
         {"colour-baseline.jpg", "colour-progressive.jpg", "grey.jpg", "cmyk.jpg"}) {
        const Bytes whole = ReadBytes(DataFile(name));
        // The first byte after the scan header. A cut here keeps every header and table that
        // precedes the scan, but none of its data.
        const std::size_t begin = SegmentEnd(whole, FindMarker(whole, kSos));
        const std::size_t end = ScanDataEnd(whole, begin);
        const TBitmap full = Decode(DataFile(name));
        // The four cuts leave no scan data, a single byte, about half, and all of the first scan
        // with no marker after it. In a progressive file the last cut still loses every later
        // scan.
        for (const std::size_t keep : {begin, begin + 1, (begin + end) / 2, end}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep) + " bytes");
            TBitmap raster;
            ASSERT_NO_THROW(
                raster = Decode(Write("cut.jpg", Bytes(whole.begin(), whole.begin() + keep))));
            EXPECT_FALSE(raster.Empty());
            EXPECT_EQ(raster.Width(), full.Width());
            EXPECT_EQ(raster.Height(), full.Height());
            EXPECT_EQ(raster.PixelFormat(), full.PixelFormat());
        }
    }
}

// ---- Files that must fail, with the library's message code.

struct BadFile {
    const char* name;
    Bytes bytes;
    // A JERR_ code from jerror.h; the tests turn it into the expected text with
    // messages::JpegError.
    int code;
};

std::vector<BadFile> BadFiles() {
    const Bytes baseline = ReadBytes(DataFile("colour-baseline.jpg"));
    const std::size_t sof = FindMarker(baseline, kSof0);
    const std::size_t sos = FindMarker(baseline, kSos);
    Bytes zeroWidth = baseline;
    // Only the width field changes, so the header stays well formed and the refusal must come from
    // the value itself.
    Put16BigEndian(zeroWidth, sof + kSofWidth, 0);
    Bytes twelveBit = baseline;
    // The frame segment begins with a two-byte marker and a two-byte length, so offset 4 is the
    // sample precision, which is 8 in ordinary files.
    twelveBit[sof + 4] = 12;
    const std::string text = "not a picture\n";
    // The cases get further into the header one by one: no bytes, a wrong start, a start marker
    // with nothing after it, a frame without a scan, and finally complete headers with one
    // unacceptable value. The BMP is 2 x 2 pixels of three bytes, hence 12 bytes.
    return {
        {"empty file", {}, JERR_INPUT_EMPTY},
        {"text", Bytes(text.begin(), text.end()), JERR_NO_SOI},
        {"BMP file", Bmp24(2, 2, Bytes(12, 200)), JERR_NO_SOI},
        {"start-of-image marker only", {0xFF, 0xD8}, JERR_NO_IMAGE},
        {"cut before the first scan", Bytes(baseline.begin(), baseline.begin() + sos),
         JERR_SOF_NO_SOS},
        {"zero width", zeroWidth, JERR_EMPTY_IMAGE},
        {"12-bit samples", twelveBit, JERR_BAD_PRECISION},
    };
}

TEST_F(JpegFiles, BadHeadersFailWithTheLibrarysCodeAndLeaveNothingBehind) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        TJPEGImage jpeg;
        // Loads a good picture first, so that the failed load has something to clear; with a fresh
        // object the checks for zero size and empty data would prove nothing.
        jpeg.LoadFromFile(DataFile("colour-baseline.jpg"));
        try {
            jpeg.LoadFromFile(Write("bad.jpg", bad.bytes));
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::Jpeg);
            EXPECT_EQ(std::string(e.what()), platform::messages::JpegError(bad.code));
        }
        // The earlier picture is gone, so decoding the object fails too.
        EXPECT_EQ(jpeg.Width(), 0);
        EXPECT_EQ(jpeg.Height(), 0);
        EXPECT_TRUE(jpeg.Data().empty());
        // With its data gone, the object decodes like an empty file. The code is therefore
        // JERR_INPUT_EMPTY for every case, whatever was wrong with the rejected file.
        const DecodeFailure failure = DecodeExpectingFailure(jpeg);
        ASSERT_TRUE(failure.error.has_value());
        EXPECT_EQ(failure.error->reason(), Reason::Jpeg);
        EXPECT_EQ(std::string(failure.error->what()),
                  platform::messages::JpegError(JERR_INPUT_EMPTY));
        EXPECT_TRUE(failure.raster.Empty());
    }
}

TEST_F(JpegFiles, BadPictureDataBehindAGoodHeaderFailsTheDecodeAndEmptiesTheRaster) {
    const Bytes baseline = ReadBytes(DataFile("colour-baseline.jpg"));
    Bytes noQuantTable = baseline;
    // Table number 3 is legal in a frame header, but this file defines no such table. The header
    // can therefore be read, and the fault appears only when decoding needs the table.
    noQuantTable[FindMarker(baseline, kSof0) + kSofFirstQuantTable] = 3;
    Bytes noHuffmanTable = baseline;
    // One byte holds two table numbers, DC in the high four bits and AC in the low four, so 0x33
    // selects table 3 for both.
    noHuffmanTable[FindMarker(baseline, kSos) + kSosFirstTables] = 0x33;
    const BadFile cases[] = {
        {"undefined quantisation table", noQuantTable, JERR_NO_QUANT_TABLE},
        {"undefined Huffman table", noHuffmanTable, JERR_NO_HUFF_TABLE},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(Write("bad.jpg", bad.bytes));
        // Shows that the load succeeded and read the real width, which places the failure in the
        // decode and not in LoadFromFile.
        EXPECT_EQ(jpeg.Width(), 37);
        const DecodeFailure failure = DecodeExpectingFailure(jpeg);
        ASSERT_TRUE(failure.error.has_value());
        EXPECT_EQ(failure.error->reason(), Reason::Jpeg);
        EXPECT_EQ(std::string(failure.error->what()), platform::messages::JpegError(bad.code));
        EXPECT_TRUE(failure.raster.Empty());
        EXPECT_TRUE(failure.raster.ColourTable().empty());
    }
}

TEST_F(JpegFiles, FilesThatCannotBeReadFailToOpen) {
    // Each case pairs a path with the system's own wording of the cause. A directory must be
    // reported with the same reason as a missing file, and only the text tells them apart.
    const std::pair<std::string, const char*> cases[] = {
        {dir_.File("missing.jpg"), "No such file or directory"},
        {dir_.Path().string(), "Is a directory"}};
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromFile(name);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::CannotOpen);
            EXPECT_EQ(std::string(e.what()), platform::messages::CannotOpenFile(name, why));
        }
    }
}

// ---- Declared sizes beyond the memory limit.

struct HugeCase {
    const char* name;
    const char* jpeg;
    // The frame marker the file really uses, kSof0 for baseline and kSof2 for progressive;
    // FindMarker needs the right one to locate the size fields.
    std::uint8_t sof;
    // Used for both width and height. The frame header stores each in 16 bits, so it cannot exceed
    // 65535.
    unsigned size;
    Reason reason;
};

TEST_F(JpegFiles, HugeDeclaredSizesAreRefusedBeforeDecoding) {
    // At 60000 x 60000 a 24-bit raster needs 10.8 GB. At 24000 x 24000 the grey raster needs 576
    // MB, and its coefficients, at two bytes each, another 1152 MB.
    const HugeCase cases[] = {
        // The raster alone would pass the limit.
        {"baseline 60000 x 60000", "colour-baseline.jpg", kSof0, 60000, Reason::TooLarge},
        {"progressive 60000 x 60000", "colour-progressive.jpg", kSof2, 60000, Reason::TooLarge},
        // The 8-bit raster fits, but a progressive file keeps every
        // coefficient, twice the raster's size: the library's limit refuses it.
        {"grey progressive 24000 x 24000", "grey-progressive.jpg", kSof2, 24000, Reason::Jpeg},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = ReadBytes(DataFile(c.jpeg));
        const std::size_t sof = FindMarker(file, c.sof);
        SetFrameSize(file, sof, c.size, c.size);
        // Keeps the headers and only 8 bytes of scan data, so the file stays tiny and nothing but
        // the declared size can cause the refusal.
        file.resize(SegmentEnd(file, FindMarker(file, kSos)) + 8);

        TJPEGImage jpeg;
        jpeg.LoadFromFile(Write("huge.jpg", file));
        // Loading accepts the huge size, since it allocates no raster; the refusal belongs to
        // Assign.
        EXPECT_EQ(jpeg.Width(), static_cast<int>(c.size));
        EXPECT_EQ(jpeg.Height(), static_cast<int>(c.size));
        const DecodeFailure failure = DecodeExpectingFailure(jpeg);
        ASSERT_TRUE(failure.error.has_value());
        EXPECT_EQ(failure.error->reason(), c.reason) << failure.error->what();
        // Only a refusal by the library carries one of its message codes. For TooLarge the reason
        // alone is checked.
        if (c.reason == Reason::Jpeg) {
            EXPECT_EQ(std::string(failure.error->what()),
                      platform::messages::JpegError(JERR_NO_BACKING_STORE));
        }
        EXPECT_TRUE(failure.raster.Empty());
    }
}

// ---- The quantising switch.

// Mean red, green and blue over the picture.
std::array<double, 3> MeanColour(const TBitmap& raster) {
    std::array<double, 3> sum{};
    for (int y = 0; y < raster.Height(); ++y) {
        for (int x = 0; x < raster.Width(); ++x) {
            // PixelAt resolves the colour table, so 8-bit and 24-bit rasters give means that can
            // be compared directly.
            const TRGBQuad p = PixelAt(raster, x, y);
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
        }
    }
    // The cast makes the pixel count a double before multiplying, so it cannot overflow int. The
    // raster must not be empty, or this would divide zero by zero.
    for (double& s : sum) s /= static_cast<double>(raster.Width()) * raster.Height();
    return sum;
}

TEST(JpegQuantising, EveryColourFileBecomesAnEightBitPictureOfTheSameColours) {
    for (const char* name :
         {"colour-baseline.jpg", "colour-progressive.jpg", "colour-rgb.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(name);
        const TBitmap full = Decode(DataFile(name));
        const TBitmap quantised = Decode(DataFile(name), true);
        ASSERT_EQ(full.PixelFormat(), platform::pf24bit);
        ASSERT_EQ(quantised.PixelFormat(), platform::pf8bit);
        EXPECT_EQ(quantised.Width(), full.Width());
        EXPECT_EQ(quantised.Height(), full.Height());
        // A lower bound as well as an upper one, so that a table collapsed to a few colours fails
        // even if its average happens to be right.
        EXPECT_GE(quantised.ColourTable().size(), 16u);
        EXPECT_LE(quantised.ColourTable().size(), 236u);
        // Must come before MeanColour, whose lookups through PixelAt would throw on an index
        // outside the table.
        ASSERT_TRUE(IndicesInTable(quantised));
        EXPECT_TRUE(PaddingUntouched(quantised));
        // Floyd-Steinberg dithering keeps the picture's average colour.
        const std::array<double, 3> want = MeanColour(full);
        const std::array<double, 3> got = MeanColour(quantised);
        // The means may differ by up to 4 levels of 255, because dithering loses the error it
        // would pass beyond the picture's edges and a limited table cannot match every colour.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 4.0) << "channel " << c;
    }
}

// ---- Four-component files: decoded to 24 bits.

struct CmykPatch {
    // The centres are 8 apart, so each patch fills exactly one 8 x 8 block: x 4 lies in columns 0
    // to 7, x 12 in columns 8 to 15. The tests read row 4, the middle of the block row.
    int x;                   // centre of an 8 x 8 patch in the top block row of cmyk.jpg
    std::array<int, 4> ink;  // as drawn: cyan, magenta, yellow, black; 255 = full
};

// The patches make_jpeg_fixtures.py draws.
constexpr CmykPatch kCmykPatches[] = {
    {4, {255, 0, 0, 0}},
    {12, {0, 255, 0, 0}},
    {20, {64, 128, 192, 64}},
    {28, {255, 128, 0, 255}},
};

// Scales one channel's light by the light that black lets through, both from 0 to 255. Adding 127
// rounds to the nearest whole number: Lit(127, 191) is (24257 + 127) / 255 = 95. Full light on
// either side returns the other value unchanged.
int Lit(int light, int blackLight) {
    return (light * blackLight + 127) / 255;
}

// Allows 3 levels per channel, since JPEG compression does not return the drawn values exactly.
void ExpectNear(const TRGBQuad& got, std::array<int, 3> rgb) {
    EXPECT_NEAR(got.red, rgb[0], 3);
    EXPECT_NEAR(got.green, rgb[1], 3);
    EXPECT_NEAR(got.blue, rgb[2], 3);
}

TEST_F(JpegFiles, CmykFollowsTheAdobeMarkerForWhichWayTheSamplesRun) {
    // Pillow stores 255 - ink and marks the file as Adobe's; the same
    // samples without the marker are read as the amount of ink, so every
    // patch shows ink where the marked file shows light.
    Bytes unmarked = ReadBytes(DataFile("cmyk.jpg"));
    const std::size_t app14 = FindMarker(unmarked, kApp14);
    // Removes the whole segment, marker and length included, so the next segment follows directly
    // and the file remains well formed. The samples themselves are untouched.
    unmarked.erase(unmarked.begin() + app14, unmarked.begin() + SegmentEnd(unmarked, app14));

    const TBitmap adobe = Decode(DataFile("cmyk.jpg"));
    const TBitmap plain = Decode(Write("plain-cmyk.jpg", unmarked));
    ASSERT_EQ(adobe.PixelFormat(), platform::pf24bit);
    ASSERT_EQ(plain.PixelFormat(), platform::pf24bit);
    for (const CmykPatch& patch : kCmykPatches) {
        SCOPED_TRACE("patch at x " + std::to_string(patch.x));
        const auto [c, m, y, k] = patch.ink;
        // Marked file: light is 255 minus ink. For the patch at x 20, with ink 64, 128, 192 and
        // black 64, this gives Lit(191, 191), Lit(127, 191) and Lit(63, 191), which is 143, 95 and
        // 47.
        ExpectNear(PixelAt(adobe, patch.x, 4),
                   {Lit(255 - c, 255 - k), Lit(255 - m, 255 - k), Lit(255 - y, 255 - k)});
        // Unmarked file: the ink values stand where light stood. The patch at x 20 becomes 16, 32
        // and 48, and the first two patches turn black because their black value is 0.
        ExpectNear(PixelAt(plain, patch.x, 4), {Lit(c, k), Lit(m, k), Lit(y, k)});
    }
}

// ---- The raster as a whole.

TEST(JpegAssign, ReplacesTheWholeRasterAndNeverWritesIntoASharedOne) {
    TBitmap working = Decode(DataFile("grey.jpg"));
    TBitmap published;
    // From here the two rasters may share one set of pixels, which is the state the later decode
    // into working must not disturb.
    published.Assign(working);
    // Read through a const raster: the writing ScanLine would unshare it.
    const TBitmap& shown = published;
    // A copy, not a reference, so that it still holds the old colours if the decode were to change
    // the published table.
    const std::vector<TRGBQuad> table = shown.ColourTable();
    // Copies all rows in one block, padding included, which relies on the rows lying one after
    // another in memory from row 0 on.
    const Bytes pixels(shown.ScanLine(0), shown.ScanLine(0) + shown.RowBytes() * shown.Height());

    TJPEGImage colour;
    colour.LoadFromFile(DataFile("colour-baseline.jpg"));
    // The new picture differs from the old one in format and has no colour table, so anything left
    // over from the grey picture would show in the next two checks.
    working.Assign(colour);
    EXPECT_EQ(working.PixelFormat(), platform::pf24bit);
    EXPECT_TRUE(working.ColourTable().empty());

    EXPECT_EQ(shown.PixelFormat(), platform::pf8bit);
    EXPECT_EQ(shown.ColourTable(), table);
    // Compares the bytes themselves, since a decode that wrote into shared pixels could leave the
    // format and table of the published raster looking intact.
    EXPECT_EQ(Bytes(shown.ScanLine(0), shown.ScanLine(0) + shown.RowBytes() * shown.Height()),
              pixels);
}

}  // namespace
